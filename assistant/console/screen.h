// The assistant's console: output, colours, the cursor, the screen height.
// Every character that the assistant shows goes through these routines.
#pragma once

enum MachineKind : unsigned char {
  MACHINE_OTHER = 0,
  MACHINE_DOS_V = 5,
  MACHINE_PC98 = 98,
};

// The last text row of the screen, 19 to 50, measured once at start.
extern short ScreenHeight;

void put_text(const char* text);
void put_char(unsigned char c);

// What a control byte of a text that somebody else wrote shows and is kept
// as, so that an escape sequence in a log never drives the terminal, answers
// its position query for the user, or comes back from a registry.
constexpr char CONTROL_MARK = '?';
// Shows text that came from the log: every control byte but TAB, LF and CR
// (the layout of a message) shows as CONTROL_MARK.
void put_log_text(const char* text);
void put_number(int n);  // 0 to 32767, decimal without leading zeros
void beep();
void clear_eol();
void color_yellow();
void color_normal();
void color_reverse();
void move_cursor(int column, int row);  // 1 to 99 each

void cursor_show();
void cursor_hide();
void screen_begin();
void screen_end();
void query_cursor(int* column, int* row);
int find_screen_height();
void reserve_lines(int n);

// 1 for space, TAB, LF, VT, FF, CR and NUL; 0 for every other byte.
int is_blank(unsigned char c);
