// What the console takes from the program that uses it: the machine it
// draws for, the function-key texts, whether the numbered row of F1 to F4
// is shown, and how the user's own initial texts are expanded. The console
// reads it at every entry, so that values read later (a settings file, a
// test) are in force at once. The assistant fills it (console_setup.cc).
#pragma once

// The function keys whose texts the console shows and inserts.
constexpr int CONSOLE_FKEY_COUNT = 12;

struct ConsoleSetup {
  const unsigned char* machine_kind;          // a MachineKind (screen.h)
  const unsigned char* no_fkey_guide;         // nonzero: no numbered row
  const char* fkey_text[CONSOLE_FKEY_COUNT];  // F1 to F12, NUL-terminated
  void (*expand_initial_text)(char* text);    // the macros of a text, in place; may be null
};

extern const ConsoleSetup console_setup;
