// The rest of the DOS services: the command line, the environment, the clock
// and the execution of command lines through the command interpreter.
// Texts are Shift-JIS inside; they cross into the system in the locale's encoding.
#pragma once

#include <cstddef>

// The longest command line that dos_exec takes, in Shift-JIS, NUL included.
// The command interpreter gets the line as one argument, and Linux takes an
// argument of up to 32 pages (MAX_ARG_STRLEN, 128 KiB); a line grows by at
// most half in the locale's encoding (a two-byte character becomes three
// bytes of UTF-8), which half of that leaves room for.
constexpr size_t DOS_COMMAND_LINE_SIZE = 64 * 1024;

// Converts the words of the command line to Shift-JIS for the program, with
// word 0 replaced by the program's own absolute path, as DOS gives it (also
// when the program was started without any words). The words live as long
// as the program. A word that does not come back the same from Shift-JIS is
// a given name (below).
void dos_command_words(int argc, char** argv, char*** words);

// The value of an environment variable in Shift-JIS, copied into dst (cap
// bytes, cut at a whole character). Returns false, with dst empty, when unset.
// A value that does not come back the same from Shift-JIS is a given name.
bool dos_getenv(const char* name, char* dst, size_t cap);

// The settings file in the places a Linux user keeps it: the value of the
// environment variable `variable` when it is set and not empty, else
// zorvik/`file` in the user's configuration folder ($XDG_CONFIG_HOME when it
// is an absolute name, else ~/.config) when that file is there. Writes the
// name into `name` (cap bytes; the variable's value cut at a whole
// character, so a caller that must not take a cut name gives room to spare).
// False, with `name` empty, when there is none: the program then looks
// beside itself.
bool dos_user_settings_file(const char* variable, const char* file, char* name, size_t cap);

// Given names: a name is the user's bytes. A word of the command line or a
// value of the environment holding a character that Shift-JIS lacks or maps
// to another one (an emoji, "é", U+301C, U+2212) reaches the program in a
// Shift-JIS form that names another file; such a word is kept with its own
// bytes. When `sjis` is the Shift-JIS form of a kept word, or begins with one
// and a "/" or "\" after it, writes the kept bytes into out (cap bytes,
// NUL-terminated) and returns the length of the form matched; else 0.
size_t dos_given_name(const char* sjis, char* out, size_t cap);

struct DosDateTime {
  int year;     // four digits
  int month;    // 1 to 12
  int day;      // 1 to 31
  int weekday;  // 0 Sunday to 6 Saturday
  int hour, minute, second;
};

// INT 21h 2Ah and 2Ch: the local date and time.
void dos_get_date_time(DosDateTime* now);

// INT 15h 86h (wait): returns after about ms milliseconds.
void dos_wait_ms(int ms);
// Test seam: the clock that dos_get_date_time reads (the system's by default).
extern void (*dos_clock)(DosDateTime* now);

// Runs a command line through the command interpreter (COMSPEC, else
// /bin/sh) with "-c", and waits for it. An empty line starts the interpreter
// interactively. The terminal is the user's while the child runs (the console
// is suspended and resumed around it). Returns -1 when the interpreter could
// not be started, else the return code that INT 21h 4Dh gives after the
// child: the interpreter's exit status, which is the command's (0 to 255;
// 126 and 127 when the shell could not run or find it; 128 + a signal's
// number when one ended the interpreter). A word quoted by dos_append_quoted
// that is a given name whole reaches the command as the user's bytes.
int dos_exec(const char* command_line);

// Appends `word` to `dst` (cap bytes, NUL-terminated) quoted for the command
// interpreter, so that it reaches the program unchanged. Returns false, with
// dst unchanged, when it does not fit.
bool dos_append_quoted(char* dst, size_t cap, const char* word);
