// The console of the emulated DOS machine, on the terminal that runs the program.
//
// Output (the fast console output, INT 29h) is Shift-JIS; it is gathered and
// written out once the keys that have come are read, before the console
// waits for the next; at a status poll when a query for the terminal waits
// in it or it has waited a short while (the line editor polls between the
// bytes it draws); before a child program and at exit. It is transcoded to
// the terminal's encoding. A two-byte character always takes two columns, a
// bad byte shows as "?", a character the terminal's encoding lacks as a
// two-column substitute. The PC-98-only sequences become what the terminal
// understands; with NO_COLOR set (not empty) the colours of ESC [ ... m are
// left out and bold and reverse video stay; ESC [ 2 J also homes the cursor, and writing a row's last
// column goes on to the next row, as the DOS console driver does.
//
// The console keeps the DOS screen it emulates: every cell's character and
// the colours it was drawn with (the log lines, the messages, the rule, the
// prompt and its text, the key bar), and the cursor. From it, it draws the
// whole screen again, in one go and without the program's help: at Ctrl-L,
// when the window is resized (the rows keep their distance from the bottom,
// as the key bar does, and the rows a shrink cut off the top come back when
// it grows; the width is cut as at start), and when a stopped
// run goes on. Ctrl-Z typed at any key wait, and SIGTSTP from outside, give
// the terminal back as a child program gets it (the user's mode, the
// user's screen, the cursor shown) and stop the run; once continued in the
// foreground it takes the terminal again and draws the screen again, and
// the run goes on where it was. A run continued in the background (bg)
// stops again before it touches the terminal (SIGTTIN and SIGTTOU give the
// terminal back first). Ctrl-L and Ctrl-Z are taken as the terminal sends
// them, not as key codes, so a key definition that sends 0Ch or 1Ah stays
// a key; keys from a script are all keys.
//
// The run has the terminal's alternate screen; a child program gets the
// user's screen, and at the end the user's screen comes back with the run's
// last messages written on it where the run failed or ran a child program.
//
// Input arrives as the emulated keyboard delivers it: Shift-JIS bytes for
// text (both bytes of a two-byte character at once), and for editing and
// function keys the codes of the keyboard chosen with dos_select_keyboard.
// The console's answer to the position query ESC [ 6 n is placed in the
// keyboard input as ESC [ RR ; CC R with two digits each. The console
// answers from its own record of the cursor wherever that is exact (from the
// start, and after a child program from the next clear or cursor move on);
// otherwise the terminal is asked, and where it is not a terminal (a
// script) or does not answer within about a second, the record answers all
// the same (LINES and COLUMNS, else 25 by 80).
#pragma once

#include <cstddef>

#include "platform/term/keyboard.h"

// False when the keys come from a terminal whose TERM is unset, empty or
// "dumb": such a terminal cannot show the run's screen (no cursor moves, no
// alternate screen, no answers to the position query). A run whose keys are
// a script is not asked. Call before dos_console_open; it writes nothing.
bool dos_console_can_show_screen();

// Takes the terminal: raw mode, restore on every way out (exit, signals),
// the width of East Asian ambiguous characters. Called once at start.
void dos_console_open();

// Gives the user's terminal mode back (output flushed). Safe to call twice.
void dos_console_suspend();

// Takes the terminal again after dos_console_suspend.
void dos_console_resume();

// INT 29h: one byte of console output.
void dos_put_byte(unsigned char c);

// Writes the gathered output to the terminal now.
void dos_console_flush();

// INT 10h 0Fh (get video mode): AH, the number of text columns: the
// terminal's width, 80 at most (the DOS screen's; a wider terminal shows it
// in its first 80 columns).
int dos_screen_columns();

// The BIOS data area's row count (40:84h plus one): the terminal's height,
// which follows a resize of the window.
int dos_screen_rows();

// The program's hook for a new size of the screen (as a DOS program hooks
// an interrupt): called at a key wait, after the console has drawn the
// resized screen again, so that what depends on the size (a bar at the
// bottom, a rule across) is drawn again. nullptr: none.
void dos_console_set_resize_hook(void (*hook)());

// INT 21h 07h: the next keyboard byte, waiting for it, without echo. A Ctrl-C
// arrives as the byte 03h. When the input has ended, the run ends as a break.
int dos_read_key();

// INT 21h 0Bh: true when a byte waits. A pending Ctrl-C ends the run at once
// with exit status 1 (terminal mode restored and the break file removed,
// dos_remove_at_break; nothing else).
bool dos_key_waiting();

// INT 21h 0Ah, the buffered line input, on a line record: byte 0 the
// capacity, byte 1 set to the count, then the text ending with CR. Echoes,
// handles Backspace over two-byte characters, refuses with a beep beyond
// capacity - 1 bytes, ends on Enter. A Ctrl-C ends the run as a break.
void dos_read_line(unsigned char* record);

// The keyboard that the console emulates (DosKeyboard in keyboard.h).
void dos_select_keyboard(DosKeyboard keyboard);

// INT DCh 10h/00h: one character of PC-98 console output.
void pc98_put_char(unsigned char c);

// PC-98 key definition numbers and widths: PC98_KEY_* in keyboard.h.
// INT DCh 0Ch / 0Dh: read or write the definition of a PC-98 key.
void pc98_read_key(int key_number, unsigned char* definition);
void pc98_write_key(int key_number, const unsigned char* definition);

// INT 10h 01h on DOS/V: the cursor shape (start line 20h hides the cursor).
void dosv_set_cursor_shape(int start_line, int end_line);

// The run stays on the user's screen instead of the terminal's alternate
// one: for a program that only writes a line or two and ends (the add-in
// started alone), or a driver whose screen a test reads after it ended.
// Call before dos_console_open.
void dos_console_keep_user_screen();

// Test seam: the console reads keys from in_fd and writes to out_fd instead
// of standard input and output (call before dos_console_open). With pipes,
// the layer answers the position query itself, as for any non-terminal.
void dos_console_use_fds(int in_fd, int out_fd);

// Ends the program: output flushed, terminal mode restored, exit status.
[[noreturn]] void dos_exit(int status);
