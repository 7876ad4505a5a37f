// The terminal's own bytes beneath the emulated keyboard, for debugging aids
// such as key_bytes that show what a key sends before the key decoder
// (term/terminal_input.h) turns it into DOS keyboard bytes. No DOS service
// stood for this; the programs themselves use dos_console.h.
#pragma once

// Takes the terminal on standard input and output in raw mode, with the
// restoring signal handlers. Returns false, with the terminal given back,
// when standard input is not a terminal.
bool dos_raw_keyboard_open();

// Gives the user's terminal mode back. Safe to call twice.
void dos_raw_keyboard_close();

// Reads what the terminal has sent, waiting up to wait_ms (-1: as long as it
// takes) for the first byte. Returns the byte count, 0 when the time ran
// out, -1 when the input has ended.
int dos_raw_keyboard_read(unsigned char* buffer, int cap, int wait_ms);

// How long the console waits for the rest of a key string after ESC, in
// milliseconds.
int dos_raw_key_wait_ms();

// Writes n bytes to the terminal as they are.
void dos_raw_write(const unsigned char* bytes, int n);
