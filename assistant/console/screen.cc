// The assistant's console: output through the fast console output, the
// colours and the cursor by escape sequences, the screen height measured with
// the position query.
//
// Sequences written:
//   ESC [ K            erase to the end of the line
//   ESC [ 33 m         yellow text
//   ESC [ 0 m          the terminal's own colours, nothing highlighted
//   ESC [ 7 m          reverse video: readable on a dark theme and a light one
//   ESC [ rr ; cc H    cursor to row rr, column cc (two digits each)
//   ESC [ > 5 l / h    PC-98 cursor shown / hidden
//   ESC [ > 1 h / l    PC-98 function-key display line off / on
//   ESC [ 2 J          clear the screen, cursor to the top left
//   ESC [ 6 n          position query; the answer ESC [ rr ; cc R arrives as keys
#include "assistant/console/screen.h"

#include "assistant/console/console_setup.h"
#include "platform/dos/dos_console.h"
#include "platform/dos/dos_dbcs.h"

short ScreenHeight = 25;

static unsigned char machine() { return *console_setup.machine_kind; }

// The rows between which the screen height is looked for.
constexpr int SCREEN_HEIGHT_MIN = 19;
constexpr int SCREEN_HEIGHT_MAX = 50;

void put_text(const char* text) {
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != '\0'; p++) {
    dos_put_byte(*p);
  }
}

void put_log_text(const char* text) {
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != '\0'; p++) {
    bool layout = *p == '\t' || *p == '\n' || *p == '\r';
    dos_put_byte(sjis_is_control(*p) && !layout ? CONTROL_MARK : *p);
  }
}

void put_char(unsigned char c) {
  if (machine() == MACHINE_PC98) {
    pc98_put_char(c);
  } else {
    dos_put_byte(c);
  }
}

void put_number(int n) {
  // Wider than the 0 to 32767 that callers pass, so that no value writes a
  // byte that is not a digit.
  long long value = n;
  if (value < 0) {
    dos_put_byte('-');
    value = -value;
  }
  bool written = false;
  for (long long divisor = 1000000000; divisor >= 1; divisor /= 10) {
    int digit = static_cast<int>(value / divisor);
    if (digit > 0 || written || divisor == 1) {
      dos_put_byte(static_cast<unsigned char>('0' + digit));
      written = true;
    }
    value %= divisor;
  }
}

void beep() { dos_put_byte(0x07); }
void clear_eol() { put_text("\x1b[K"); }
void color_yellow() { put_text("\x1b[33m"); }
void color_normal() { put_text("\x1b[0m"); }
void color_reverse() { put_text("\x1b[7m"); }

// Two decimal digits; a value outside 1 to 99 (a garbled position reply) is
// held at the nearest end so that the sequence keeps its form.
static void put_two_digits(int n) {
  if (n < 1) n = 1;
  if (n > 99) n = 99;
  dos_put_byte(static_cast<unsigned char>('0' + n / 10));
  dos_put_byte(static_cast<unsigned char>('0' + n % 10));
}

void move_cursor(int column, int row) {
  put_text("\x1b[");
  put_two_digits(row);
  dos_put_byte(';');
  put_two_digits(column);
  dos_put_byte('H');
}

void cursor_show() {
  if (machine() == MACHINE_PC98) {
    put_text("\x1b[>5l");
  } else if (machine() == MACHINE_DOS_V) {
    dosv_set_cursor_shape(6, 7);
  }
}

void cursor_hide() {
  if (machine() == MACHINE_PC98) {
    put_text("\x1b[>5h");
  } else if (machine() == MACHINE_DOS_V) {
    dosv_set_cursor_shape(0x20, 0);
  }
}

void screen_begin() {
  cursor_show();
  put_text("\x1b[>1h\x1b[2J");
}

void screen_end() { put_text("\x1b[>1l\x1b[2J"); }

// The reply is taken by position, not parsed: ESC [ r r ; c c R, and every
// byte that waits is read, so typed-ahead keys shift the positions.
void query_cursor(int* column, int* row) {
  put_text("\x1b[6n");
  int r = 0;
  int c = 0;
  int index = 0;
  do {
    int digit = dos_read_key() - '0';
    switch (index) {
      case 2: r += digit * 10; break;
      case 3: r += digit; break;
      case 5: c += digit * 10; break;
      case 6: c += digit; break;
      default: break;
    }
    index++;
  } while (dos_key_waiting());
  *column = c;
  *row = r;
}

// Walks the cursor down from row 19 until a line feed no longer moves it,
// that is until the screen scrolls; then puts it back where it was.
int find_screen_height() {
  int column;
  int row;
  query_cursor(&column, &row);
  move_cursor(1, SCREEN_HEIGHT_MIN);
  int last = SCREEN_HEIGHT_MIN;
  int count = SCREEN_HEIGHT_MIN;
  while (count < SCREEN_HEIGHT_MAX) {
    dos_put_byte('\n');
    dos_put_byte(' ');
    int c;
    int r;
    query_cursor(&c, &r);
    if (r <= last) break;
    last = r;
    count++;
  }
  move_cursor(column, row);
  return count;
}

// n line feeds make the rows below exist (scrolling at the bottom); the
// cursor then goes back up n rows to a cleared line.
void reserve_lines(int n) {
  int column;
  int row;
  query_cursor(&column, &row);
  move_cursor(1, row);
  for (int i = 0; i < n; i++) {
    dos_put_byte('\n');
    dos_put_byte(' ');
  }
  query_cursor(&column, &row);
  move_cursor(1, row - n);
  clear_eol();
}

int is_blank(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == 0x0B || c == 0x0C || c == '\r' || c == '\0';
}
