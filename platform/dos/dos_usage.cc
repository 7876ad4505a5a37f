// The standard options, answered on standard output.
#include "platform/dos/dos_usage.h"

#include <cstdlib>
#include <cstring>

#include "platform/os/files.h"

// Matches only argv[1], exactly, so a later --help yields DOS_OPTION_NONE; the two printers write
// straight to a descriptor and end the process.
DosStandardOption dos_standard_option(int argc, char** argv) {
  if (argc < 2 || argv[1] == nullptr) return DOS_OPTION_NONE;
  const char* word = argv[1];
  if (strcmp(word, "-h") == 0 || strcmp(word, "--help") == 0) return DOS_OPTION_HELP;
  if (strcmp(word, "-V") == 0 || strcmp(word, "--version") == 0) return DOS_OPTION_VERSION;
  return DOS_OPTION_NONE;
}

void dos_print_and_exit(const char* text) {
  bool written = os_write_all(1, text, strlen(text));
  exit(written ? 0 : 1);
}

void dos_refuse_and_exit(const char* text) {
  // The write's result is dropped because the status is 1 either way.
  os_write_all(2, text, strlen(text));
  exit(1);
}
