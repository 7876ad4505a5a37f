// The terminal the console runs on, as the system gives it: its file
// descriptors, its mode, reading with a time limit and writing everything.
// One routine gives the user's mode back; it is called before every child
// program, at every end, and from the handler of SIGINT, SIGTERM, SIGHUP,
// SIGQUIT, SIGPIPE and SIGABRT, which also removes the break file
// (os_set_break_file) before the signal ends the program, and from the
// handler of SIGTSTP, SIGTTIN and SIGTTOU before the program stops.
// SIGWINCH and SIGCONT are noted and wake a waiting terminal_read.
#pragma once

// How long the console waits, in milliseconds, for the rest of a key string
// after ESC, and for the terminal's answer to a position query. Tests may
// shorten them.
extern int terminal_key_wait_ms;    // 50
extern int terminal_reply_wait_ms;  // 1000
// How long output may stay gathered while the program only polls the
// keyboard (a read always writes it out first).
extern int terminal_output_hold_ms;  // 30

// The number of write calls made on the terminal so far (to measure output).
extern long terminal_write_calls;

// Takes the terminal on these descriptors: where they are terminals, the
// user's mode is saved and raw mode set (no echo, no line discipline, no
// signals from keys, no output processing). Installs the restoring signal
// handlers the first time.
void terminal_take(int in_fd, int out_fd);

bool terminal_input_is_tty();

// True when in_fd is a terminal and TERM is unset, empty or "dumb".
bool terminal_is_dumb(int in_fd);

// True when the user asks for no colours: NO_COLOR is set and not empty.
bool terminal_no_color();
bool terminal_output_is_tty();

// Gives the user's mode back, and the cursor if the program hid it. Safe to
// call twice, and from a signal handler.
void terminal_give_back();

// Raw mode again after terminal_give_back, for the same descriptors.
void terminal_take_again();

// What terminal_give_back has to undo on the screen: the cursor is hidden,
// the alternate screen is in use.
void terminal_note_cursor_hidden(bool hidden);
void terminal_note_alternate_screen(bool on);

// Reads what the terminal has sent, waiting up to wait_ms (-1: as long as it
// takes) for the first byte. Returns the byte count, 0 when the time ran
// out, -1 when the input has ended, TERMINAL_EVENT when a resize or a
// continue after a stop came first (terminal_take_resize, _continue).
constexpr int TERMINAL_EVENT = -2;
int terminal_read(unsigned char* buffer, int cap, int wait_ms);

// The window has been resized (SIGWINCH) since the last call.
bool terminal_take_resize();
// The program has been stopped and continued (SIGCONT) since the last call.
// A stop from outside (SIGTSTP, or SIGTTIN / SIGTTOU for a program in the
// background) gives the user's mode back before the program stops, as
// terminal_give_back does; the program takes the terminal again itself.
bool terminal_take_continue();

// The program's process group has the terminal (it runs in the foreground).
bool terminal_in_foreground();

// Stops the program as the suspend key does in a shell (SIGTSTP with its
// standard action), after the caller gave the terminal back; returns once
// it is continued. Where no shell can continue it (an orphaned process
// group), the system does not stop it, and it returns at once.
void terminal_stop();

// True while the program has the terminal in its own mode.
bool terminal_is_taken();

// The window's size as the terminal tells it now (not LINES and COLUMNS,
// which do not follow a resize); false when it does not tell.
bool terminal_window_size(int* rows, int* columns);

// Writes all n bytes, in as few calls as the system allows. Output that
// cannot be written (a hung-up terminal) is dropped.
void terminal_write(const unsigned char* bytes, int n);

// The screen's size: LINES and COLUMNS when set, else the terminal's own
// size, else 25 rows by 80 columns.
void terminal_size(int* rows, int* columns);
