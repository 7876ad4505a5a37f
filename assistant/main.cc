// The assistant's program entry: the DOS console and command words, then main's steps.
#include "assistant/main_flow.h"
#include "platform/dos/dos_console.h"
#include "platform/dos/dos_system.h"

int main(int argc, char** argv) {
  dos_console_open();
  char** words = nullptr;
  dos_command_words(argc, argv, &words);
  dos_exit(zorvik_main(argc, words));
}
