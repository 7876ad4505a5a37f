// Stand-in until this module is written.
#include "console/screen.h"
// Draws nothing and gives fixed answers: the cursor at 1, 1 and a height of 25.
short ScreenHeight = 25;
void put_text(const char*) {}
void put_char(unsigned char) {}
void put_number(int) {}
void beep() {}
void clear_eol() {}
void color_yellow() {}
void color_normal() {}
void color_reverse() {}
void move_cursor(int, int) {}
void cursor_show() {}
void cursor_hide() {}
void screen_begin() {}
void screen_end() {}
void query_cursor(int* c, int* r) { *c = *r = 1; }
int find_screen_height() { return 25; }
void reserve_lines(int) {}
// NUL counts as blank too, beside space and 9 to 13 (tab through CR).
int is_blank(unsigned char c) { return c == 0 || c == 32 || (c >= 9 && c <= 13); }
