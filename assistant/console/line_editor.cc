// The one-line editor of the prompts: a rule with the function-key texts and
// the mode, the prompt and an editable field, and the function-key bar near
// the bottom. Shift-JIS aware: two-byte characters are inserted, stepped over
// and deleted as wholes, and the cursor never rests inside one.
//
// Built for a slow console and fast typists: a typed byte is echoed at once,
// while the field is repainted only when no key waits, and the repaint stops
// at the first key that arrives. The repaint writes only the cells whose
// text has changed since they were last written, so a key typed alone costs
// its echo and little more.
//
// On a screen narrower than 80 columns the rule, the numbered row, the mode
// indicator and the key bar are cut to the width, never past the last
// column, and the mode indicator keeps its place at the right end.
//
// Also the plain buffered line input of the menus and its full-width fix.
#include "assistant/console/line_editor.h"

#include <cstddef>
#include <cstring>

#include "assistant/console/console_setup.h"
#include "assistant/console/screen.h"
#include "platform/dos/dos_console.h"
#include "platform/dos/dos_dbcs.h"

static_assert(offsetof(LineBuffer, capacity) == 0 && offsetof(LineBuffer, length) == 1 &&
                  offsetof(LineBuffer, text) == 2,
              "LineBuffer is the DOS line input record, byte for byte");

// Places in a KeyTable.
constexpr int EDIT_KEY_PREFIX = 0;
constexpr int EDIT_KEY_RIGHT = 1;
constexpr int EDIT_KEY_LEFT = 2;
constexpr int EDIT_KEY_INSERT = 3;
constexpr int EDIT_KEY_DELETE = 4;
constexpr int EDIT_KEY_F1 = 5;
constexpr int EDIT_FKEY_COUNT = 12;
constexpr int EDIT_KEY_HOME = 17;
constexpr int EDIT_KEY_END = 18;
// Ctrl-A and Ctrl-E go to the start and the end of the text as well: both
// keyboards leave these codes free.
constexpr unsigned char CTRL_A = 0x01;
constexpr unsigned char CTRL_E = 0x05;

// The IBM extended key codes: 00h and the scan code.
const unsigned char KeyTableDosV[KEY_TABLE_SIZE] = {
    // prefix, right, left, Ins, Del
    IBM_EXTENDED_PREFIX, IBM_SCAN_RIGHT, IBM_SCAN_LEFT, IBM_SCAN_INSERT, IBM_SCAN_DELETE,
    // F1 to F10
    IBM_SCAN_F1, IBM_SCAN_F1 + 1, IBM_SCAN_F1 + 2, IBM_SCAN_F1 + 3, IBM_SCAN_F1 + 4,
    IBM_SCAN_F1 + 5, IBM_SCAN_F1 + 6, IBM_SCAN_F1 + 7, IBM_SCAN_F1 + 8, IBM_SCAN_F1 + 9,
    IBM_SCAN_F11, IBM_SCAN_F11 + 1,  // F11, F12
    IBM_SCAN_HOME, IBM_SCAN_END,     // Home, End
};

// ESC and a letter: the codes that pc98_keys_begin gives the keys, and the
// standard ESC P and ESC D of Insert and Delete. PC-98 has no F11 and F12.
const unsigned char KeyTablePc98[KEY_TABLE_SIZE] = {
    0x1B, 'M', 'K', 'P', 'D',                                // prefix, right, left, Ins, Del
    'S', 'T', 'U', 'V', 'W', 'X', 'Y', 'Z', '[', '\\',       // f·1 to f·10
    0x00, 0x00,                                              // no F11, F12
    'H', 0x00,                                               // HOME/CLR; no End
};

unsigned char SavedFkeys[PC98_FKEY_COUNT][PC98_FKEY_DEF_SIZE];

// The DOS screen is 80 columns wide.
constexpr int SCREEN_WIDTH = 80;
// The mode indicator stands at columns 75 to 80 of the rule row: 6 columns
// at the right end.
constexpr int MODE_COLUMN = 75;
constexpr int MODE_WIDTH = SCREEN_WIDTH - MODE_COLUMN + 1;
// The numbered row shows the texts of F1 to F4.
constexpr int NUMBERED_KEYS = 4;

// The function-key bar: cells of the first columns of F1, F2, ..., separated
// by a blank, with one more blank between groups.
constexpr int PC98_BAR_CELLS = 10;
constexpr int PC98_BAR_CELL_WIDTH = 7;
constexpr int DOSV_BAR_CELLS = 12;
constexpr int DOSV_BAR_CELL_WIDTH = 5;

// Standard PC-98 codes of the cursor keys, put back when an entry ends; the
// code of left is the same as Backspace's, hence the redefinition meanwhile.
constexpr unsigned char PC98_LEFT_CODE = 0x08;
constexpr unsigned char PC98_RIGHT_CODE = 0x0C;
constexpr unsigned char PC98_HOME_CODE = 0x1E;

constexpr unsigned char BACKSPACE = 0x08;
constexpr unsigned char ENTER = 0x0D;
constexpr unsigned char ESC = 0x1B;

// The key codes of the entry in progress, chosen when it starts.
static const unsigned char* key_table = KeyTableDosV;

// Where the field of the entry in progress stands.
static int field_column = 1;
static int field_row = 1;
// The length of an initial text longer than the field, which is shown whole
// and must be blanked as it shrinks; 0 otherwise.
static int overlong_width = 0;
// What each column of the field shows since it was last written (0: not
// known, so it is written), for a repaint of the changed cells only.
constexpr int FIELD_SHOWN_SIZE = 256;
static_assert(FIELD_SHOWN_SIZE >= LINE_TEXT_SIZE);
static unsigned char field_shown[FIELD_SHOWN_SIZE];

// The screen's width, 80 at most; the mode indicator's column in it.
static int screen_width() {
  int columns = dos_screen_columns();
  return columns < SCREEN_WIDTH ? columns : SCREEN_WIDTH;
}
static int mode_column() {
  int column = screen_width() - MODE_WIDTH + 1;
  return column > 1 ? column : 1;
}

static unsigned char byte_at(const LineBuffer* buffer, int i) {
  return static_cast<unsigned char>(buffer->text[i]);
}

static int text_length(const LineBuffer* buffer) {
  return static_cast<int>(strnlen(buffer->text, LINE_TEXT_SIZE - 1));
}

// Width of the character that starts at i: 2 for a lead byte with its second byte.
static int char_width(const LineBuffer* buffer, int i) { return sjis_char_width(buffer->text + i); }

// Start of the character that ends exactly at `index`, walking from the
// start of the text (a second byte may look like a lead byte); -1 if none.
static int char_start_before(const LineBuffer* buffer, int index) {
  int i = 0;
  while (i < index && buffer->text[i] != '\0') {
    int w = char_width(buffer, i);
    if (i + w == index) return i;
    i += w;
  }
  return -1;
}

// Removes a first byte that lost its second byte at the end of the text, and
// turns any other first byte without its second (the initial text may come
// from the log) into the mark it is shown as: left as it is, an edit next to
// it could join it with the byte after it into a character, with the cursor
// inside that character.
static void drop_lone_lead(LineBuffer* buffer) {
  int i = 0;
  while (buffer->text[i] != '\0') {
    if (sjis_is_lead(byte_at(buffer, i)) && buffer->text[i + 1] == '\0') {
      buffer->text[i] = '\0';
      return;
    }
    int w = char_width(buffer, i);
    if (w == 1 && sjis_is_lead(byte_at(buffer, i))) buffer->text[i] = CONTROL_MARK;
    i += w;
  }
}

// Columns that a repaint covers: the field, capacity - 1 columns, or the
// over-long initial text.
static int field_width(const LineBuffer* buffer) {
  return buffer->capacity - 1 > overlong_width ? buffer->capacity - 1 : overlong_width;
}

// The field whose characters the layout walks (the entry in progress).
static const LineBuffer* laid_out = nullptr;

// Where index `index` of the field stands. A field that reaches past the
// last column goes on at the start of the next row, as the console wraps
// it, and a two-byte character that does not fit the row's end goes to the
// next row whole, as the console puts it; so the characters before the
// index are walked. After the text, every cell takes one column.
static void field_place(int index, int* column, int* row) {
  int columns = dos_screen_columns();
  int length = laid_out != nullptr ? text_length(laid_out) : 0;
  int c = field_column;
  int r = field_row;
  auto width_at = [&](int i) { return i < length ? char_width(laid_out, i) : 1; };
  for (int i = 0; i < index;) {
    int w = width_at(i);
    if (i + w > index) w = 1;
    if (w == 2 && c + 1 > columns) {
      c = 1;
      r++;
    }
    c += w;
    if (c > columns) {
      c = 1;
      r++;
    }
    i += w;
  }
  if (width_at(index) == 2 && c + 1 > columns) {
    c = 1;
    r++;
  }
  *column = c;
  *row = r;
}

static int field_row_of(int cursor) {
  int column, row;
  field_place(cursor, &column, &row);
  return row;
}

// True when the field's cells stand on more than one row, where a change of
// the characters before a cell can move it.
static bool field_wraps(const LineBuffer* buffer);

static void move_to_cursor(int cursor) {
  int column, row;
  field_place(cursor, &column, &row);
  move_cursor(column, row < ScreenHeight ? row : ScreenHeight);
}

// One byte into the field at index i, where the cursor stands.
static void put_field_byte(int i, unsigned char c) {
  put_char(c);
  if (i < FIELD_SHOWN_SIZE) field_shown[i] = c;
}

// The bytes of one character (n of them) at index i of the field, if the
// field does not show them already (or `always`); true when painted.
static bool paint_cells(int i, const unsigned char* bytes, int n, bool always = false) {
  bool same = !always;
  for (int k = 0; k < n; k++)
    if (i + k >= FIELD_SHOWN_SIZE || field_shown[i + k] != bytes[k]) same = false;
  if (same) return false;
  move_to_cursor(i);
  for (int k = 0; k < n; k++) put_field_byte(i + k, bytes[k]);
  return true;
}

int draw_rule() {
  int column, row;
  query_cursor(&column, &row);
  move_cursor(1, row);
  for (int i = screen_width(); i > 0; i--) dos_put_byte('-');
  move_cursor(1, row + 1);
  return row + 1;
}

// A settings text on the help rows: control bytes show as blanks so that the
// layout keeps its columns.
static void put_help_byte(unsigned char c) { dos_put_byte(sjis_is_control(c) ? ' ' : c); }

// The key bar's row as it is written: the next column, and the last one
// that may be written (the screen's width).
static int bar_column = 1;
static int bar_last_column = SCREEN_WIDTH;

// One character of the bar (n bytes, n columns), if it fits the row whole.
static bool bar_put(const unsigned char* bytes, int n) {
  if (bar_column + n - 1 > bar_last_column) {
    bar_column = bar_last_column + 1;  // the rest of the row is cut
    return false;
  }
  for (int i = 0; i < n; i++) put_help_byte(bytes[i]);
  bar_column += n;
  return true;
}

static void bar_blank() {
  const unsigned char blank = ' ';
  bar_put(&blank, 1);
}

// One cell of the bar: the first `width` columns of `text`, padded with
// blanks; a two-byte character that would stick out shows as one blank.
static void put_bar_cell(const char* text, int width) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  int column = 0;
  color_reverse();
  while (column < width && *p != '\0') {
    if (sjis_is_pair(p[0], p[1])) {
      if (column + 2 > width) {
        bar_blank();
        column = width;
        break;
      }
      bar_put(p, 2);
      p += 2;
      column += 2;
    } else if (sjis_is_lead(*p)) {
      bar_blank();  // a first byte without its second
      p++;
      column++;
    } else {
      bar_put(p++, 1);
      column++;
    }
  }
  for (; column < width; column++) bar_blank();
  color_normal();
}

static void draw_key_bar() {
  move_cursor(1, ScreenHeight - 1);
  bar_column = 1;
  bar_last_column = screen_width();
  bool pc98 = *console_setup.machine_kind == MACHINE_PC98;
  int cells = pc98 ? PC98_BAR_CELLS : DOSV_BAR_CELLS;
  int width = pc98 ? PC98_BAR_CELL_WIDTH : DOSV_BAR_CELL_WIDTH;
  if (!pc98) {
    bar_blank();
    bar_blank();
  }
  for (int k = 0; k < cells && bar_column <= bar_last_column; k++) {
    if (k > 0) bar_blank();
    // Groups of five on PC-98, of four on DOS/V.
    if (pc98 ? k == 5 : (k == 4 || k == 8)) bar_blank();
    put_bar_cell(console_setup.fkey_text[k], width);
  }
}

// The row above the field: a blank, then the numbers 1 to 4 each with the
// text of its key in reverse; the hyphens of the rule stay to the right. The
// texts stop before the mode indicator, never inside a two-byte character.
static void draw_numbered_row() {
  move_cursor(1, field_row - 1);
  put_text(" ");
  color_normal();
  int column = 2;  // the next column to write
  const int last_column = mode_column() - 1;
  // A number is written only with room for at least one column of its text.
  for (int k = 1; k <= NUMBERED_KEYS && column + 1 <= last_column; k++) {
    put_number(k);
    column++;
    color_reverse();
    const unsigned char* p = reinterpret_cast<const unsigned char*>(console_setup.fkey_text[k - 1]);
    if (*p == '\0') p = reinterpret_cast<const unsigned char*>("  ");
    while (*p != '\0') {
      int w = sjis_is_pair(p[0], p[1]) ? 2 : 1;
      if (column + w - 1 > last_column || (w == 1 && sjis_is_lead(*p))) break;
      for (int i = 0; i < w; i++) put_help_byte(*p++);
      column += w;
    }
    color_normal();
  }
}

void draw_key_help(int* column, int* row) {
  query_cursor(column, row);
  field_column = *column;
  field_row = *row;
  if (!*console_setup.no_fkey_guide) draw_numbered_row();
  draw_key_bar();
  move_cursor(*column, *row);
}

void show_mode(bool insert_mode, int row) {
  move_cursor(mode_column(), row);
  // Cut at the last whole character on a screen narrower than the indicator.
  const char* text = insert_mode ? "<挿入>" : "[上書]";
  int room = screen_width() - mode_column() + 1;
  for (int i = 0; text[i] != '\0'; ) {
    int w = sjis_is_lead(static_cast<unsigned char>(text[i])) ? 2 : 1;
    if (i + w > room) break;
    for (int k = 0; k < w; k++) dos_put_byte(static_cast<unsigned char>(text[i + k]));
    i += w;
  }
}

// The byte that the field shows for a byte of its text that is not part of
// a two-byte character. The text may hold bytes that came from the log: a
// control byte never reaches the terminal as it is (an ESC [ 6 n there would
// be answered into the keyboard and typed into the field), nor does a first
// byte without its second, which would join the byte after it into a
// character.
static unsigned char shown_byte(unsigned char c) {
  return sjis_is_control(c) || sjis_is_lead(c) ? CONTROL_MARK : c;
}

// Shows the character at p, one or two bytes, and returns its width.
static int put_field_char(const char* p) {
  unsigned char c = static_cast<unsigned char>(p[0]);
  if (sjis_is_pair(c, static_cast<unsigned char>(p[1]))) {
    put_char(c);
    put_char(static_cast<unsigned char>(p[1]));
    return 2;
  }
  put_char(shown_byte(c));
  return 1;
}

// Walks the field from index `from` (a character boundary), painting the
// cells that differ from what the field shows.
static void repaint_field_from(int from, int* cursor, LineBuffer* buffer) {
  laid_out = buffer;
  // On a field over several rows, the cells after a changed one are painted
  // too: the change may have moved them.
  bool wraps = field_wraps(buffer);
  bool moved = false;
  int i = from;
  while (buffer->text[i] != '\0') {
    if (dos_key_waiting()) return;
    unsigned char c = byte_at(buffer, i);
    if (sjis_is_lead(c) && buffer->text[i + 1] == '\0') {
      // A first byte without its second: it goes, and the cursor with it.
      buffer->text[i] = '\0';
      if (*cursor > i) *cursor = i;
      break;
    }
    if (char_width(buffer, i) == 2) {
      if (*cursor == i + 1) *cursor = i;
      const unsigned char pair[2] = {c, byte_at(buffer, i + 1)};
      if (paint_cells(i, pair, 2, moved) && wraps) moved = true;
      i += 2;
    } else {
      const unsigned char shown = shown_byte(c);
      if (paint_cells(i, &shown, 1, moved) && wraps) moved = true;
      i++;
    }
  }
  // The blanks after the text stop above the key bar, which a wide field
  // on a narrow screen would otherwise reach.
  const unsigned char blank = ' ';
  for (; i < field_width(buffer) && field_row_of(i) < ScreenHeight - 1; i++) {
    if (dos_key_waiting()) return;
    paint_cells(i, &blank, 1, moved);
  }
}

static bool field_wraps(const LineBuffer* buffer) {
  const LineBuffer* before = laid_out;
  laid_out = buffer;
  bool wraps = field_row_of(field_width(buffer)) != field_row;
  laid_out = before;
  return wraps;
}

void redraw_field(int* cursor, LineBuffer* buffer) { repaint_field_from(0, cursor, buffer); }

void insert_byte(unsigned char c, int* cursor, LineBuffer* buffer) {
  put_field_byte(*cursor, sjis_is_control(c) ? CONTROL_MARK : c);
  int n = text_length(buffer);
  memmove(buffer->text + *cursor + 1, buffer->text + *cursor, n - *cursor + 1);
  buffer->text[*cursor] = static_cast<char>(c);
  ++*cursor;
}

void insert_fkey_text(int k, int* cursor, LineBuffer* buffer) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(console_setup.fkey_text[k]);
  while (*p != '\0') {
    int w = sjis_is_pair(p[0], p[1]) ? 2 : 1;
    if (w == 1 && sjis_is_lead(*p)) return;  // a first byte without its second
    if (text_length(buffer) + w >= buffer->capacity) {
      beep();
      return;
    }
    for (int i = 0; i < w; i++) insert_byte(*p++, cursor, buffer);
  }
}

// One byte typed in overwrite mode; the caller has checked the room and
// echoes. Over the first byte of a two-byte character, its second byte
// becomes a blank, so that no half of it is left; returns true then.
static bool overwrite_byte(unsigned char c, int* cursor, LineBuffer* buffer) {
  int i = *cursor;
  unsigned char under = byte_at(buffer, i);
  bool blanked = false;
  buffer->text[i] = static_cast<char>(c);
  if (under == '\0') {
    buffer->text[i + 1] = '\0';
  } else if (sjis_is_pair(under, byte_at(buffer, i + 1))) {
    buffer->text[i + 1] = ' ';
    blanked = true;
  }
  ++*cursor;
  return blanked;
}

// The second byte of a two-byte character that has just begun: true with
// the byte when one waits. Any other byte (a control byte, a blank, "%") is
// no second byte; it is kept in *pending to be taken as a key of its own.
static bool read_second_byte(unsigned char* second, int* pending) {
  if (!dos_key_waiting()) return false;
  int c = dos_read_key();
  if (!sjis_is_trail(static_cast<unsigned char>(c))) {
    *pending = c;
    return false;
  }
  *second = static_cast<unsigned char>(c);
  return true;
}

static void type_insert(unsigned char b, int* cursor, LineBuffer* buffer, int* pending) {
  int n = text_length(buffer);
  if (!sjis_is_lead(b)) {
    if (n + 1 >= buffer->capacity) {
      beep();
    } else {
      insert_byte(b, cursor, buffer);
    }
    return;
  }
  unsigned char second;
  bool whole = read_second_byte(&second, pending);
  if (n + 2 >= buffer->capacity) {
    beep();  // refused whole; its second byte has been read and dropped
  } else if (whole) {
    insert_byte(b, cursor, buffer);
    insert_byte(second, cursor, buffer);
  }
}

// A one-byte character replaces the byte under the cursor, a two-byte one
// the two bytes under it; either is appended at the end. A character that
// would make the text too long is refused whole.
static void type_overwrite(unsigned char b, int* cursor, LineBuffer* buffer, int* pending) {
  int n = text_length(buffer);
  unsigned char second = 0;
  int w = 1;
  if (sjis_is_lead(b)) {
    if (!read_second_byte(&second, pending)) return;
    w = 2;
  }
  int new_length = *cursor + w > n ? *cursor + w : n;
  if (new_length > n && new_length >= buffer->capacity) {
    beep();
    return;
  }
  int at = *cursor;
  bool blanked = overwrite_byte(b, cursor, buffer);
  if (w == 2) blanked = overwrite_byte(second, cursor, buffer);
  put_field_byte(at, b);
  if (w == 2) put_field_byte(at + 1, second);
  if (blanked) put_field_byte(*cursor, ' ');
}

static void backspace(int* cursor, LineBuffer* buffer) {
  if (*cursor == 0) {
    beep();
    return;
  }
  int start = char_start_before(buffer, *cursor);
  if (start < 0) return;
  int n = text_length(buffer);
  memmove(buffer->text + start, buffer->text + *cursor, n - *cursor + 1);
  *cursor = start;
  // The rest of the field is painted anew from here while no key waits.
  repaint_field_from(start, cursor, buffer);
}

// The code after the prefix of an editing key.
static void editing_key(unsigned char code, int* cursor, LineBuffer* buffer, bool* insert_mode) {
  int n = text_length(buffer);
  if (code == key_table[EDIT_KEY_LEFT]) {
    // Straight onto the start of the character before, so that a key typed
    // before the next repaint never lands inside a two-byte character.
    if (*cursor > 0) {
      int start = char_start_before(buffer, *cursor);
      *cursor = start >= 0 ? start : *cursor - 1;
    }
  } else if (code == key_table[EDIT_KEY_RIGHT]) {
    if (*cursor < n) *cursor += char_width(buffer, *cursor);
  } else if (code == key_table[EDIT_KEY_DELETE]) {
    if (*cursor < n) {
      int w = char_width(buffer, *cursor);
      memmove(buffer->text + *cursor, buffer->text + *cursor + w, n - *cursor - w + 1);
    }
  } else if (code != 0 && code == key_table[EDIT_KEY_HOME]) {
    *cursor = 0;
  } else if (code != 0 && code == key_table[EDIT_KEY_END]) {
    *cursor = n;
  } else if (code == key_table[EDIT_KEY_INSERT]) {
    *insert_mode = !*insert_mode;
    show_mode(*insert_mode, field_row - 1);
  } else {
    // A 00h entry is a key the keyboard does not have.
    for (int k = 0; k < EDIT_FKEY_COUNT; k++) {
      unsigned char entry = key_table[EDIT_KEY_F1 + k];
      if (entry != 0 && code == entry) {
        insert_fkey_text(k, cursor, buffer);
        return;
      }
    }
  }
}

// The entry in progress, for the resize hook.
struct EntryInProgress {
  LineBuffer* buffer;
  int* cursor;
  const bool* insert_mode;
  int rows;     // the screen's size the entry is laid out for
  int columns;
};
static EntryInProgress entry;

// The console has drawn a resized screen again, its rows as far from the
// bottom as before: the field and the key bar move with them, and what is
// cut to the width (the rule, the numbered row, the mode, the key bar) is
// drawn again for the new one, with the field.
static void follow_resize() {
  int rows = dos_screen_rows();
  int columns = dos_screen_columns();
  int shift = rows - entry.rows;
  field_row += shift;
  ScreenHeight = static_cast<short>(ScreenHeight + shift);
  entry.rows = rows;
  if (columns == entry.columns) return;
  entry.columns = columns;
  if (field_row > 1) {
    move_cursor(1, field_row - 1);
    for (int i = screen_width(); i > 0; i--) dos_put_byte('-');
    if (!*console_setup.no_fkey_guide) draw_numbered_row();
    show_mode(*entry.insert_mode, field_row - 1);
  }
  if (ScreenHeight > 1) {
    move_cursor(1, ScreenHeight - 1);
    clear_eol();
    draw_key_bar();
  }
  memset(field_shown, 0, sizeof field_shown);
  repaint_field_from(0, entry.cursor, entry.buffer);
  move_to_cursor(*entry.cursor);
}

void edit_line(LineBuffer* buffer) {
  bool insert_mode = true;
  int column, row;
  draw_key_help(&column, &row);
  drop_lone_lead(buffer);
  int cursor = text_length(buffer);
  overlong_width = cursor > buffer->capacity - 1 ? cursor : 0;
  memset(field_shown, 0, sizeof field_shown);  // nothing of the field is drawn yet
  show_mode(insert_mode, field_row - 1);

  // A control byte that came where a second byte was expected.
  int pending = -1;
  entry = {buffer, &cursor, &insert_mode, dos_screen_rows(), dos_screen_columns()};
  laid_out = buffer;
  dos_console_set_resize_hook(follow_resize);
  for (;;) {
    if (pending < 0 && !dos_key_waiting()) redraw_field(&cursor, buffer);
    move_to_cursor(cursor);
    unsigned char b;
    if (pending >= 0) {
      b = static_cast<unsigned char>(pending);
      pending = -1;
    } else {
      cursor_show();
      b = static_cast<unsigned char>(dos_read_key());
      cursor_hide();
    }

    if (!sjis_is_control(b)) {
      if (insert_mode) {
        type_insert(b, &cursor, buffer, &pending);
      } else {
        type_overwrite(b, &cursor, buffer, &pending);
      }
    } else if (b == BACKSPACE) {
      backspace(&cursor, buffer);
    } else if (b == CTRL_A) {
      cursor = 0;
    } else if (b == CTRL_E) {
      cursor = text_length(buffer);
    } else if (b == key_table[EDIT_KEY_PREFIX]) {
      if (dos_key_waiting()) {
        editing_key(static_cast<unsigned char>(dos_read_key()), &cursor, buffer, &insert_mode);
      }
    } else if (b == ENTER) {
      cursor_show();
      move_cursor(1, ScreenHeight - 1);
      clear_eol();
      move_cursor(1, field_row - 1);
      draw_rule();
      buffer->length = static_cast<unsigned char>(text_length(buffer));
      dos_console_set_resize_hook(nullptr);
      return;
    }
    // Every other control byte (TAB, ESC on DOS/V, a Ctrl-C read as 03h) is ignored.
  }
}

void pc98_keys_begin() {
  key_table = KeyTablePc98;
  // Each key a blank label, then ESC and its code.
  static_assert(PC98_LABEL_WIDTH + 3 <= PC98_FKEY_DEF_SIZE);
  for (int k = 0; k < PC98_FKEY_COUNT; k++) {
    pc98_read_key(PC98_KEY_F1 + k, SavedFkeys[k]);
    unsigned char definition[PC98_FKEY_DEF_SIZE] = {PC98_LABEL_MARK};
    for (int i = 1; i <= PC98_LABEL_WIDTH; i++) definition[i] = ' ';
    definition[PC98_LABEL_WIDTH + 1] = ESC;
    definition[PC98_LABEL_WIDTH + 2] = key_table[EDIT_KEY_F1 + k];
    pc98_write_key(PC98_KEY_F1 + k, definition);
  }
  const unsigned char left[PC98_CURSOR_DEF_SIZE] = {ESC, key_table[EDIT_KEY_LEFT]};
  const unsigned char right[PC98_CURSOR_DEF_SIZE] = {ESC, key_table[EDIT_KEY_RIGHT]};
  const unsigned char home[PC98_CURSOR_DEF_SIZE] = {ESC, key_table[EDIT_KEY_HOME]};
  pc98_write_key(PC98_KEY_LEFT, left);
  pc98_write_key(PC98_KEY_RIGHT, right);
  pc98_write_key(PC98_KEY_HOME, home);
  cursor_hide();
}

void pc98_keys_end() {
  for (int k = 0; k < PC98_FKEY_COUNT; k++) pc98_write_key(PC98_KEY_F1 + k, SavedFkeys[k]);
  const unsigned char left[PC98_CURSOR_DEF_SIZE] = {PC98_LEFT_CODE};
  const unsigned char right[PC98_CURSOR_DEF_SIZE] = {PC98_RIGHT_CODE};
  const unsigned char home[PC98_CURSOR_DEF_SIZE] = {PC98_HOME_CODE};
  pc98_write_key(PC98_KEY_LEFT, left);
  pc98_write_key(PC98_KEY_RIGHT, right);
  pc98_write_key(PC98_KEY_HOME, home);
}

void dv_keys_begin() { key_table = KeyTableDosV; }

void dv_keys_end() {}

void input_line(LineBuffer* buffer, const char* prompt, InitialText initial) {
  buffer->text[LINE_TEXT_SIZE - 1] = '\0';
  if (initial == INITIAL_EXPANDED && console_setup.expand_initial_text != nullptr)
    console_setup.expand_initial_text(buffer->text);
  // Room below for the rule, the prompt with the field on as many rows as
  // the screen's width makes of them, and the key bar under them all.
  int columns = dos_screen_columns();
  int text = text_length(buffer);
  int field = buffer->capacity - 1 > text ? buffer->capacity - 1 : text;
  int prompt_width = static_cast<int>(strlen(prompt));
  int field_rows = columns > 0 ? (prompt_width + field + columns - 1) / columns : 1;
  if (field_rows < 1) field_rows = 1;
  reserve_lines(2 + field_rows);
  int prompt_row = draw_rule();
  put_text(prompt);
  switch (*console_setup.machine_kind) {
    case MACHINE_DOS_V:
      dv_keys_begin();
      edit_line(buffer);
      dv_keys_end();
      break;
    case MACHINE_PC98:
      pc98_keys_begin();
      edit_line(buffer);
      pc98_keys_end();
      break;
    default:
      buffer->text[0] = '\0';
      read_line(buffer);
      break;
  }
  move_cursor(1, prompt_row);
  clear_eol();
  move_cursor(1, prompt_row);
  put_text(prompt);
  for (const char* p = buffer->text; *p != '\0';) p += put_field_char(p);
  put_text("\r\n");
}

char* read_line(LineBuffer* buffer) {
  dos_read_line(reinterpret_cast<unsigned char*>(buffer));
  int most = buffer->capacity > 0 ? buffer->capacity - 1 : 0;
  if (buffer->length > most) buffer->length = static_cast<unsigned char>(most);
  buffer->text[buffer->length] = '\0';  // in place of the CR
  return buffer->text;
}

void fullwidth_fix(LineBuffer* buffer) {
  if (buffer->length != 2 || byte_at(buffer, 0) != 0x82) return;
  unsigned char second = byte_at(buffer, 1);
  // Only the full-width digits and capitals have a one-byte form 1Fh below.
  bool digit = second >= 0x4F && second <= 0x58;
  bool capital = second >= 0x60 && second <= 0x79;
  if (!digit && !capital) return;
  buffer->text[0] = static_cast<char>(second - 0x1F);
  buffer->text[1] = '\0';
  buffer->length = 1;
}
