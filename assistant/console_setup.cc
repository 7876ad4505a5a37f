// The console's view of the assistant: its settings and its macros.
#include "assistant/console/console_setup.h"

#include "assistant/log/macros.h"
#include "assistant/settings.h"

// Hands the console the addresses of live settings and the macro expander in one constant table,
// whose key texts are listed one by one, so both key counts must agree.
static_assert(CONSOLE_FKEY_COUNT == SETTINGS_FKEY_COUNT);

// Holds addresses, not copies, so settings read later, as for a NIFTY-Serve log, show through it;
// constinit makes it ready before any dynamic initialiser runs.
constinit const ConsoleSetup console_setup = {
    &Settings.machine_kind,
    &Settings.no_fkey_guide,
    {Settings.fkey_text[0], Settings.fkey_text[1], Settings.fkey_text[2], Settings.fkey_text[3],
     Settings.fkey_text[4], Settings.fkey_text[5], Settings.fkey_text[6], Settings.fkey_text[7],
     Settings.fkey_text[8], Settings.fkey_text[9], Settings.fkey_text[10], Settings.fkey_text[11]},
    expand_macros,
};
