// The options of today that the programs take before their DOS command
// line: -h / --help and -V / --version as the first word. They are answered
// on standard output before the console is opened, so that they write no
// escape sequence and wait for no key.
#pragma once

enum DosStandardOption {
  DOS_OPTION_NONE,     // the command line is the program's own
  DOS_OPTION_HELP,     // -h, --help
  DOS_OPTION_VERSION,  // -V, --version
};

// Which standard option the first word after the program's name is.
DosStandardOption dos_standard_option(int argc, char** argv);

// INT 21h 40h on handle 1, then INT 21h 4Ch with status 0: the text (ASCII,
// LF line ends) to standard output as it stands, and the program ends. An
// output that cannot be written (a closed pipe) ends it with status 1.
[[noreturn]] void dos_print_and_exit(const char* text);


// The same on handle 2 (standard error), ending with status 1: a refusal
// to run, said before the console writes anything.
[[noreturn]] void dos_refuse_and_exit(const char* text);
