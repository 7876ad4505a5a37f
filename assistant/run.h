// The small routines the whole assistant uses to end a run in an orderly
// way, open its files and start other programs through the command
// interpreter.
#pragma once

#include "platform/dos/dos_file.h"
#include "platform/dos/dos_system.h"

// A command line as the platform takes it, not the 127 bytes of DOS: a log
// at a deep path, and the upload scripts after it, still reach the editor.
// Half of it: the quotes of the shell's form take room too.
constexpr int COMMAND_LINE_SIZE = static_cast<int>(DOS_COMMAND_LINE_SIZE / 2);
// The same line with its data words quoted for the shell.
constexpr int SHELL_LINE_SIZE = static_cast<int>(DOS_COMMAND_LINE_SIZE);

// The message, a key wait, the screen restored, exit status 1.
[[noreturn]] void abort_run();
// The help text, then as abort_run.
[[noreturn]] void show_help();

// Opens for reading ("r" or "rb"); when that fails, the name, the label, the
// "cannot read" message and the help text end the run.
DosFile* open_read(const char* name, const char* mode, const char* label);
// Creates or truncates for writing ("w+"); when that fails, the name, the
// label and the reason end the run through abort_run.
DosFile* open_write(const char* name, const char* label);
// The same, but only creating: a file of that name that is there already
// (and that a failed look may have missed) stays as it is, and the run ends
// as when it cannot be created.
DosFile* open_new(const char* name, const char* label);
// True when the file can be opened for reading (it is closed again at once);
// in a folder held for a run of lookups (dos_hold_folder), when its listing
// holds the name.
bool file_exists(const char* name);
// Ends the run, naming the file and its label, when `name` is a symbolic
// link: written through, the file would land at the link's target.
void refuse_link(const char* name, const char* label);

// A command line being built: `text` as the user reads it (what the length
// rules count and what messages show), `shell` with every data word quoted.
struct CommandLine {
  char text[COMMAND_LINE_SIZE];
  char shell[SHELL_LINE_SIZE];
};
// Starts a line with a program or command that the user wrote; it runs as written.
void command_start(CommandLine* line, const char* program);
// Appends a blank and a data word (quoted in `shell`). Returns false, with
// the line unchanged, when either form would not fit.
bool command_add_word(CommandLine* line, const char* word);
// Appends a blank and text of the user's own that goes in as written, not
// quoted, as the program does (an argument text from the settings). Returns
// false, with the line unchanged, when `text` would grow beyond 127 bytes or
// `shell` beyond its size.
bool command_add_raw(CommandLine* line, const char* raw);
// The line built so far and the message that it is too long, then abort_run.
[[noreturn]] void command_too_long(const CommandLine* line);

// Runs a command line through the command interpreter with the screen
// restored around it; does not return when the interpreter cannot start.
void run_command(const char* command_line);
// The same for a built line, a program the run hands over to (the editor
// batch, the file selector): `shell` runs, `text` is what a failure shows.
// When the shell could not find or run the program (return code 127 or
// 126), the run ends with status 1 and the message on the normal screen.
void run_command(const CommandLine* line);
