// The assistant's program entry: the options of today, the DOS console and
// command words, then main's steps.
#include "assistant/main_flow.h"
#include "platform/dos/dos_console.h"
#include "platform/dos/dos_system.h"
#include "platform/dos/dos_usage.h"
#include "zorvik_version.h"

// The operand forms mirror the word counts choose_settings_file accepts: LOG LINE gives argc 3,
// one more word 4, IGNORED SETTINGS 5, with the last word naming the settings file in the latter
// two. A change to either must be made in both.
static const char USAGE[] =
    "usage: zorvik LOG LINE [SETTINGS]\n"
    "       zorvik LOG LINE IGNORED SETTINGS\n"
    "       zorvik -h | --help | -V | --version\n"
    "\n"
    "Prepares an offline reply to the PC-VAN or NIFTY-Serve message whose\n"
    "header stands at line LINE of the downloaded log LOG: asks for its title\n"
    "and how to reply, writes the next numbered upload script for the board and\n"
    "opens the editor batch on it.\n"
    "\n"
    "  LOG       the downloaded log (Shift-JIS, or UTF-8 as today's programs save it)\n"
    "  LINE      the line the log viewer's cursor stands on, counted from 1\n"
    "  SETTINGS  the settings file; without it $ZORVIK_CONFIG, else\n"
    "            ${XDG_CONFIG_HOME:-~/.config}/zorvik/Zorvik.CFG when it exists,\n"
    "            else the program's own path up to its first \".\", then \".CFG\"\n"
    "            (zorvik-init makes a settings folder)\n"
    "  IGNORED   any word, taken by log viewers that pass one more\n"
    "\n"
    "Exit status: 0 a reply prepared or cancelled; 1 a failure, a wrong command\n"
    "line, a terminal that cannot show the screen, or a break (Ctrl-C); 255 no\n"
    "PC-VAN or NIFTY-Serve header at LINE.\n"
    "\n"
    "The manual: man zorvik (doc/zorvik.1 in the source).\n";

static const char NO_SCREEN[] =
    "zorvik: this terminal cannot show zorvik's screen (TERM is unset or \"dumb\").\n"
    "Run it in a terminal emulator (TERM=xterm-256color, screen, ...), or give\n"
    "its keys on standard input for a scripted run.\n";

int main(int argc, char** argv) {
  // Options are settled before the screen test, so help and version also work where TERM is
  // "dumb".
  switch (dos_standard_option(argc, argv)) {
    // No break follows: this case and the next rely on the call not returning, or help would run
    // on into the version text.
    case DOS_OPTION_HELP: dos_print_and_exit(USAGE);
    // Literal concatenation, so ZORVIK_VERSION must be a string literal macro.
    case DOS_OPTION_VERSION: dos_print_and_exit("zorvik " ZORVIK_VERSION "\n");
    case DOS_OPTION_NONE: break;
  }
  if (!dos_console_can_show_screen()) dos_refuse_and_exit(NO_SCREEN);
  dos_console_open();
  char** words = nullptr;
  // Only the words are replaced; argc still counts them, program path included.
  dos_command_words(argc, argv, &words);
  // The status is 0 or 255 here; failures such as abort_run end the run inside zorvik_main.
  dos_exit(zorvik_main(argc, words));
}
