// Stand-in until this module is written.
#include "platform/dos_console.h"
#include <cstdio>
#include <cstdlib>
// Sends console output to stdout and reads keys from stdin; suspend, resume and cursor calls do
// nothing.
void dos_console_open() {}
void dos_console_use_fds(int, int) {}
void dos_console_suspend() {}
void dos_console_resume() {}
void dos_put_byte(unsigned char c) { fputc(c, stdout); }
void dos_console_flush() { fflush(stdout); }
// End of input exits with status 1, so callers never get a negative key.
int dos_read_key() { int c = getchar(); if (c < 0) exit(1); return c; }
bool dos_key_waiting() { return false; }
// An empty line: length 0, then its carriage return.
void dos_read_line(unsigned char* r) { r[1] = 0; r[2] = 13; }
void dos_select_keyboard(DosKeyboard) {}
void pc98_put_char(unsigned char c) { dos_put_byte(c); }
void pc98_read_key(int, unsigned char* d) { d[0] = 0; }
void pc98_write_key(int, const unsigned char*) {}
void dosv_set_cursor_shape(int, int) {}
void dos_exit(int status) { fflush(stdout); exit(status); }
