// ZOVA: the quote-paste add-in, started by its host editor.
#include "addin/main_loop.h"
#include "platform/dos/addin_host.h"
#include "platform/dos/dos_console.h"
#include "platform/dos/dos_system.h"

int main(int argc, char** argv) {
  char** words = nullptr;
  dos_command_words(argc, argv, &words);
  run_addin(words[0]);
  addin_settle();
  dos_exit(0);
}
