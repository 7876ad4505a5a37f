// ZOVA: the quote-paste add-in, started by its host editor.
#include "addin/main_loop.h"
#include "platform/dos/addin_host.h"
#include "platform/dos/dos_console.h"
#include "platform/dos/dos_system.h"
#include "platform/dos/dos_usage.h"
#include "zorvik_version.h"

// F10 restates the default quote_fkey of 10 in addin_settings.cc, and the exit status restates the
// dos_exit(0) below; a change to either belongs here too.
static const char USAGE[] =
    "usage: zova\n"
    "       zova -h | --help | -V | --version\n"
    "\n"
    "The quote-paste add-in for a text editor. Its host editor starts it (in\n"
    "Neovim the plugin in share/zorvik/nvim/, for trying out the stand-in\n"
    "zova-host): on its function key (F10 unless ZOVA.CFG says otherwise) it\n"
    "pastes the editor's paste buffer with a quote mark before every line, and\n"
    "on the shifted key it offers a menu that ends it. Started alone, it says\n"
    "that it is an add-in and ends.\n"
    "\n"
    "The settings file: $ZOVA_CONFIG, else ${XDG_CONFIG_HOME:-~/.config}/zorvik/\n"
    "ZOVA.CFG when it exists, else the program's own file name up to its first\n"
    "\".\", then \".CFG\", in the program's folder (zova.CFG, or ZOVA.CFG in any case).\n"
    "\n"
    "Exit status: 0.\n"
    "\n"
    "The manual: man zova (doc/zova.1 in the source).\n";

int main(int argc, char** argv) {
  // The help and version cases have no break: they rely on dos_print_and_exit not returning. The
  // options are handled before the editor is asked anything.
  switch (dos_standard_option(argc, argv)) {
    case DOS_OPTION_HELP: dos_print_and_exit(USAGE);
    case DOS_OPTION_VERSION: dos_print_and_exit("zova " ZORVIK_VERSION "\n");
    case DOS_OPTION_NONE: break;
  }
  char** words = nullptr;
  dos_command_words(argc, argv, &words);
  // The first word is the program's own path, from which the settings file beside it is named when
  // the user has none.
  run_addin(words[0]);
  // run_addin returns from each of its endings, a missing editor included, so this call and exit
  // status 0 follow in every case.
  addin_settle();
  dos_exit(0);
}
