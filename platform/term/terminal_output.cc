// DOS console output to terminal bytes, with the cursor followed alongside.
#include "platform/term/terminal_output.h"

#include <cstring>

#include "platform/term/charset.h"
#include "platform/term/sjis.h"

namespace {

constexpr unsigned char ESC = 0x1B;
constexpr int TAB_WIDTH = 8;

// The sequences a DOS console knows and a terminal of today does not, and
// what stands for them there.
struct SequenceMap {
  const char* dos;
  const char* terminal;
};
// The PC-98 cursor on and off (ESC [ ? 25 h and l) are taken as the
// cursor's visibility, written when the buffer goes out.
const char PC98_CURSOR_ON[] = "\x1b[>5l";
const char PC98_CURSOR_OFF[] = "\x1b[>5h";
const SequenceMap SEQUENCE_MAP[] = {
    {"\x1b[>1h", ""},                // PC-98: function-key line off
    {"\x1b[>1l", ""},                // PC-98: function-key line on
    {"\x1b[2J", "\x1b[2J\x1b[H"},    // clear the screen, and home as DOS does
};
const char CURSOR_SHOW[] = "\x1b[?25h";
const char CURSOR_HIDE[] = "\x1b[?25l";
const char POSITION_QUERY[] = "\x1b[6n";

void append(ConsoleOutput* out, const void* bytes, int n) {
  if (n > OUTPUT_BUFFER_SIZE - out->length) n = OUTPUT_BUFFER_SIZE - out->length;
  memcpy(out->buffer + out->length, bytes, static_cast<size_t>(n));
  out->length += n;
}

void append_byte(ConsoleOutput* out, unsigned char c) { append(out, &c, 1); }

// --- The kept screen ---

// The kept cells of screen row `row` (1-based), below the hidden rows;
// nullptr for a row that is not kept.
const ScreenCell* row_cells(const DosScreen* screen, int row) {
  if (row < 1 || screen->hidden + row > SCREEN_ROWS_MAX) return nullptr;
  return screen->cells[screen->hidden + row - 1];
}

ScreenCell* row_cells(DosScreen* screen, int row) {
  return const_cast<ScreenCell*>(row_cells(static_cast<const DosScreen*>(screen), row));
}

ScreenCell* cell_at(ConsoleOutput* out, int row, int column) {
  ScreenCell* cells = row_cells(&out->screen, row);
  if (cells == nullptr || column < 1 || column > SCREEN_COLUMNS_MAX) return nullptr;
  return &cells[column - 1];
}

// A cell about to be written: the other half of the two-byte character it
// belongs to becomes a blank, as a terminal shows it.
void break_pair(ConsoleOutput* out, int row, int column) {
  ScreenCell* c = cell_at(out, row, column);
  if (c == nullptr) return;
  ScreenCell* other = nullptr;
  if (c->part == CELL_FIRST) other = cell_at(out, row, column + 1);
  if (c->part == CELL_SECOND) other = cell_at(out, row, column - 1);
  if (other != nullptr) {
    other->byte = 0;
    other->part = CELL_SINGLE;
  }
}

// The character of n bytes (n columns) into the cells at the cursor.
void keep_glyph(ConsoleOutput* out, const unsigned char* bytes, int n) {
  if (out->screen.replaying) return;
  int row = out->cursor.row;
  int column = out->cursor.column;
  for (int i = 0; i < n; i++) break_pair(out, row, column + i);
  for (int i = 0; i < n; i++) {
    ScreenCell* c = cell_at(out, row, column + i);
    if (c == nullptr) continue;
    c->byte = bytes[i];
    c->part = n == 1 ? CELL_SINGLE : (i == 0 ? CELL_FIRST : CELL_SECOND);
    c->pen = out->screen.pen;
  }
}

// Blanks the cells of a row from column `from` to `to`.
void blank_cells(ConsoleOutput* out, int row, int from, int to) {
  if (out->screen.replaying || row_cells(&out->screen, row) == nullptr) return;
  break_pair(out, row, from);
  break_pair(out, row, to);
  for (int column = from; column <= to && column <= SCREEN_COLUMNS_MAX; column++) {
    ScreenCell* c = cell_at(out, row, column);
    if (c != nullptr) *c = ScreenCell{};
  }
}

// The screen scrolls up one row, a blank one coming at the bottom. The
// hidden rows above it scroll with it, as on the taller screen they were
// cut from.
void scroll_cells(ConsoleOutput* out) {
  if (out->screen.replaying) return;
  int rows = out->screen.hidden + out->cursor.rows;
  if (rows > SCREEN_ROWS_MAX) rows = SCREEN_ROWS_MAX;
  if (rows < 1) return;
  memmove(out->screen.cells[0], out->screen.cells[1], sizeof out->screen.cells[0] * (rows - 1));
  memset(out->screen.cells[rows - 1], 0, sizeof out->screen.cells[0]);
}

// ESC [ params m: the pen the next characters are drawn with.
void keep_pen(ConsoleOutput* out, const int* numbers, int count) {
  if (out->screen.replaying) return;  // the program's pen stays what it was
  ScreenPen& pen = out->screen.pen;
  if (count == 0) pen = ScreenPen{};
  for (int i = 0; i < count; i++) {
    int p = numbers[i];
    if (p == 0) pen = ScreenPen{};
    else if (p == 1) pen.bold = true;
    else if (p == 22) pen.bold = false;
    else if (p == 7) pen.reverse = true;
    else if (p == 27) pen.reverse = false;
    else if (p >= 30 && p <= 37) pen.foreground = static_cast<unsigned char>(p - 30 + 1);
    else if (p == 39) pen.foreground = 0;
    else if (p >= 40 && p <= 47) pen.background = static_cast<unsigned char>(p - 40 + 1);
    else if (p == 49) pen.background = 0;
    else if (p >= 90 && p <= 97) pen.foreground = static_cast<unsigned char>(p - 90 + 9);
    else if (p >= 100 && p <= 107) pen.background = static_cast<unsigned char>(p - 100 + 9);
    else if (p == 38 || p == 48) break;  // colours of 256 or more: not kept
  }
}

// --- The cursor record ---

void new_line(ConsoleOutput* out) {
  CursorRecord* c = &out->cursor;
  if (c->row < c->rows) {
    c->row++;
  } else {
    scroll_cells(out);  // at the bottom the screen scrolls
  }
}

// A character of `width` columns (its bytes) is drawn at the cursor; one
// that does not fit the row goes to the next one whole. Returns true when it
// filled the row's last column, where the DOS console goes on to the next row.
bool track_glyph(ConsoleOutput* out, const unsigned char* bytes, int width) {
  CursorRecord* c = &out->cursor;
  if (c->column + width - 1 > c->columns) {
    c->column = 1;
    new_line(out);
  }
  keep_glyph(out, bytes, width);
  c->column += width;
  if (c->column <= c->columns) return false;
  c->column = 1;
  new_line(out);
  return true;
}

void track_control(ConsoleOutput* out, unsigned char b) {
  CursorRecord* c = &out->cursor;
  switch (b) {
    case '\r':
      c->column = 1;
      break;
    case '\n':
      new_line(out);
      break;
    case '\b':
      if (c->column > 1) c->column--;
      break;
    case '\t':
      c->column = ((c->column - 1) / TAB_WIDTH + 1) * TAB_WIDTH + 1;
      if (c->column > c->columns) c->column = c->columns;
      break;
    default:
      return;  // BEL and the rest do not move the cursor
  }
}

int clamp(int v, int low, int high) { return v < low ? low : (v > high ? high : v); }

// The numbers of a CSI sequence's parameters ("5;10"); a missing one is 0.
int csi_numbers(const unsigned char* p, int n, int* numbers, int most) {
  int count = 0;
  int value = 0;
  bool any = false;
  for (int i = 0; i < n; i++) {
    if (p[i] >= '0' && p[i] <= '9') {
      if (value < 10000) value = value * 10 + (p[i] - '0');
      any = true;
    } else if (p[i] == ';') {
      if (count < most) numbers[count++] = value;
      value = 0;
      any = true;
    } else {
      return -1;  // a private or unknown form
    }
  }
  if (any && count < most) numbers[count++] = value;
  return count;
}

// The moves of the cursor that the record follows, and what the kept
// screen takes from a sequence; other sequences leave them.
void track_sequence(ConsoleOutput* out, const unsigned char* s, int n) {
  CursorRecord* c = &out->cursor;
  if (n < 3 || s[1] != '[') return;
  unsigned char final = s[n - 1];
  if (final == 'm') {
    int all[OUTPUT_SEQUENCE_SIZE];
    int count = csi_numbers(s + 2, n - 3, all, OUTPUT_SEQUENCE_SIZE);
    if (count >= 0) keep_pen(out, all, count);
    return;
  }
  int numbers[2] = {0, 0};
  int count = csi_numbers(s + 2, n - 3, numbers, 2);
  if (count < 0) return;
  int step = count > 0 && numbers[0] > 0 ? numbers[0] : 1;
  switch (final) {
    case 'H':
    case 'f':
      c->row = clamp(count > 0 && numbers[0] > 0 ? numbers[0] : 1, 1, c->rows);
      c->column = clamp(count > 1 && numbers[1] > 0 ? numbers[1] : 1, 1, c->columns);
      c->exact = true;
      break;
    case 'A': c->row = clamp(c->row - step, 1, c->rows); break;
    case 'B': c->row = clamp(c->row + step, 1, c->rows); break;
    case 'C': c->column = clamp(c->column + step, 1, c->columns); break;
    case 'D': c->column = clamp(c->column - step, 1, c->columns); break;
    case 'J':
      if (count == 1 && numbers[0] == 2) {
        if (!out->screen.replaying) {
          // The hidden rows go with the rest: a grown screen shows no
          // rows from before the clear.
          memset(out->screen.cells, 0, sizeof out->screen.cells);
          out->screen.hidden = 0;
        }
        c->row = c->column = 1;
        c->exact = true;
      }
      break;
    case 'K':
      if (count == 0 || numbers[0] == 0) blank_cells(out, c->row, c->column, SCREEN_COLUMNS_MAX);
      else if (numbers[0] == 1) blank_cells(out, c->row, 1, c->column);
      else if (numbers[0] == 2) blank_cells(out, c->row, 1, SCREEN_COLUMNS_MAX);
      break;
    case 'E': case 'F': case 'G': case 'd': case 'e': case 'a': case 's': case 'u':
    case 'S': case 'T': case 'L': case 'M': case 'r':
      c->exact = false;  // moves the record does not follow
      break;
    default:
      return;
  }
}

// --- Characters ---

// The record follows a glyph just appended; at the end of a row the
// terminal goes on to the next one, as the DOS console does.
void advance(ConsoleOutput* out, const unsigned char* bytes, int width) {
  if (track_glyph(out, bytes, width) && out->dos_wrap) append(out, "\r\n", 2);
}

void put_bad_byte(ConsoleOutput* out) {
  append_byte(out, '?');
  const unsigned char mark = '?';
  advance(out, &mark, 1);
}

void put_character(ConsoleOutput* out, const unsigned char* sjis, int n) {
  // A two-byte character that does not fit the row's last column goes to
  // the next row whole. A terminal wider than the DOS screen has room for it
  // there, so the terminal is taken to the next row first.
  if (out->dos_wrap && out->cursor.column + n - 1 > out->cursor.columns) append(out, "\r\n", 2);
  unsigned char shown[CHARSET_CHAR_MAX];
  int length = terminal_charset_from_sjis(out->charset, sjis, n, shown);
  if (length < 0) {
    if (n == 1) {
      put_bad_byte(out);
      return;
    }
    length = terminal_charset_substitute(out->charset, shown);
    append(out, shown, length);
  } else {
    append(out, shown, length);
    // One column per byte: a two-byte character the terminal draws one
    // column wide gets a space after it.
    if (n == 2 && out->pad_narrow && terminal_charset_kind(out->charset) == CHARSET_UTF8 &&
        terminal_charset_is_narrow(shown, length))
      append_byte(out, ' ');
  }
  advance(out, sjis, n);
}

// --- Escape sequences ---

bool sequence_is(const ConsoleOutput* out, const char* s) {
  int n = static_cast<int>(strlen(s));
  return n == out->sequence_length && memcmp(out->sequence, s, static_cast<size_t>(n)) == 0;
}

void note_visibility(ConsoleOutput* out) {
  if (sequence_is(out, CURSOR_SHOW)) out->cursor_hidden = out->terminal_cursor_hidden = false;
  if (sequence_is(out, CURSOR_HIDE)) out->cursor_hidden = out->terminal_cursor_hidden = true;
}

// ESC [ r ; c H that leaves the cursor where the exact record already has it.
bool move_goes_nowhere(const ConsoleOutput* out) {
  const CursorRecord& c = out->cursor;
  int n = out->sequence_length;
  if (!c.exact || n < 3 || out->sequence[1] != '[' ||
      (out->sequence[n - 1] != 'H' && out->sequence[n - 1] != 'f'))
    return false;
  int numbers[2] = {0, 0};
  int count = csi_numbers(out->sequence + 2, n - 3, numbers, 2);
  if (count < 0) return false;
  int row = clamp(count > 0 && numbers[0] > 0 ? numbers[0] : 1, 1, c.rows);
  int column = clamp(count > 1 && numbers[1] > 0 ? numbers[1] : 1, 1, c.columns);
  return row == c.row && column == c.column;
}

// An SGR sequence (ESC [ params m) without its colours, into the buffer:
// the attributes (bold, reverse, the reset) stay. Returns false when the
// sequence is no SGR of plain numbers, which then goes out as it is.
bool put_without_colours(ConsoleOutput* out) {
  const unsigned char* s = out->sequence;
  int n = out->sequence_length;
  if (n < 3 || s[1] != '[' || s[n - 1] != 'm') return false;
  constexpr int MOST = OUTPUT_SEQUENCE_SIZE;
  int numbers[MOST];
  int count = csi_numbers(s + 2, n - 3, numbers, MOST);
  if (count < 0) return false;
  if (count == 0) {  // ESC [ m, the reset
    append(out, s, n);
    return true;
  }
  char kept[OUTPUT_SEQUENCE_SIZE + 8] = "\x1b[";
  int length = 2;
  bool any = false;
  for (int i = 0; i < count; i++) {
    int p = numbers[i];
    if (p == 38 || p == 48) {  // 38;5;n or 38;2;r;g;b
      if (i + 1 < count && numbers[i + 1] == 5) i += 2;
      else if (i + 1 < count && numbers[i + 1] == 2) i += 4;
      continue;
    }
    if ((p >= 30 && p <= 49) || (p >= 90 && p <= 107)) continue;
    if (any) kept[length++] = ';';
    char digits[8];
    int d = 0;
    do {
      digits[d++] = static_cast<char>('0' + p % 10);
      p /= 10;
    } while (p > 0 && d < 8);
    while (d > 0 && length < OUTPUT_SEQUENCE_SIZE + 6) kept[length++] = digits[--d];
    any = true;
  }
  kept[length++] = 'm';
  if (any) append(out, kept, length);
  return true;
}

void end_sequence(ConsoleOutput* out) {
  int n = out->sequence_length;
  if (out->no_color && put_without_colours(out)) {
    out->sequence_length = 0;
    return;
  }
  if (sequence_is(out, POSITION_QUERY)) {
    bool from_record = out->keep_queries || out->cursor.exact;
    if (out->query_count < OUTPUT_QUERY_MAX) {
      out->query_row[out->query_count] = out->cursor.row;
      out->query_column[out->query_count] = out->cursor.column;
      out->query_from_record[out->query_count] = from_record;
      out->query_count++;
    }
    if (!from_record) {
      append(out, out->sequence, n);
      out->query_in_buffer = true;
    }
    out->sequence_length = 0;
    return;
  }
  if (move_goes_nowhere(out)) {
    out->sequence_length = 0;
    return;
  }
  if (sequence_is(out, PC98_CURSOR_ON) || sequence_is(out, PC98_CURSOR_OFF)) {
    out->cursor_hidden = sequence_is(out, PC98_CURSOR_OFF);
    out->sequence_length = 0;
    return;
  }
  if (n == 2 && (out->sequence[1] == '8' || out->sequence[1] == 'D' || out->sequence[1] == 'M' ||
                 out->sequence[1] == 'E' || out->sequence[1] == 'c'))
    out->cursor.exact = false;  // restore, index, reverse index, next line, reset
  const char* replacement = nullptr;
  for (const SequenceMap& m : SEQUENCE_MAP)
    if (sequence_is(out, m.dos)) replacement = m.terminal;
  if (replacement != nullptr) {
    append(out, replacement, static_cast<int>(strlen(replacement)));
  } else {
    append(out, out->sequence, n);
    note_visibility(out);
  }
  track_sequence(out, out->sequence, n);
  out->sequence_length = 0;
}

// Whether c goes on the sequence collected so far; *complete when it ends it.
bool continues_sequence(const ConsoleOutput* out, unsigned char c, bool* complete) {
  int n = out->sequence_length;
  *complete = false;
  if (n == 1) {  // after ESC
    if (c == '[') return true;
    if (c >= 0x20 && c <= 0x2F) return true;  // ESC ( B and the like
    if (c >= 0x30 && c <= 0x7E) {
      *complete = true;
      return true;
    }
    return false;
  }
  if (out->sequence[1] != '[') {  // ESC, intermediates, then a final byte
    if (c >= 0x20 && c <= 0x2F) return true;
    if (c >= 0x30 && c <= 0x7E) {
      *complete = true;
      return true;
    }
    return false;
  }
  if (c >= 0x20 && c <= 0x3F) return true;  // parameters and intermediates
  if (c >= 0x40 && c <= 0x7E) {
    *complete = true;
    return true;
  }
  return false;
}

void give_up_sequence(ConsoleOutput* out) {
  append(out, out->sequence, out->sequence_length);
  out->sequence_length = 0;
}

void give_up_lead(ConsoleOutput* out) {
  unsigned char lead = out->lead;
  if (lead == 0) return;
  out->lead = 0;
  if (terminal_charset_kind(out->charset) == CHARSET_SJIS) {
    append_byte(out, lead);
    const unsigned char mark = '?';  // kept as what it is: no character
    advance(out, &mark, 1);
  } else {
    put_bad_byte(out);
  }
}

}  // namespace

void output_reset(ConsoleOutput* out, int rows, int columns, const TerminalCharset* charset) {
  memset(out, 0, sizeof *out);
  out->charset = charset;
  out->cursor.rows = rows > 0 ? rows : 1;
  out->cursor.columns = columns > 0 ? columns : 1;
  out->cursor.row = out->cursor.column = 1;
}

void output_put(ConsoleOutput* out, unsigned char c) {
  if (out->sequence_length > 0) {
    bool complete = false;
    if (continues_sequence(out, c, &complete)) {
      out->sequence[out->sequence_length++] = c;
      if (complete) end_sequence(out);
      else if (out->sequence_length == OUTPUT_SEQUENCE_SIZE) give_up_sequence(out);
      return;
    }
    give_up_sequence(out);
  }
  if (out->lead != 0) {
    if (sjis_is_trail(c)) {
      unsigned char pair[2] = {out->lead, c};
      out->lead = 0;
      put_character(out, pair, 2);
      return;
    }
    give_up_lead(out);
  }
  if (c == ESC) {
    out->sequence[0] = c;
    out->sequence_length = 1;
  } else if (sjis_is_lead(c)) {
    out->lead = c;
  } else if (sjis_is_control(c)) {
    append_byte(out, c);
    track_control(out, c);
  } else {
    put_character(out, &c, 1);
  }
}

void output_finish(ConsoleOutput* out) {
  if (out->sequence_length > 0) give_up_sequence(out);
  give_up_lead(out);
}

void output_raw(ConsoleOutput* out, const char* bytes, int n) { append(out, bytes, n); }

void output_cursor_visible(ConsoleOutput* out, bool visible) { out->cursor_hidden = !visible; }

void output_settle_cursor(ConsoleOutput* out) {
  if (out->cursor_hidden == out->terminal_cursor_hidden) return;
  const char* s = out->cursor_hidden ? CURSOR_HIDE : CURSOR_SHOW;
  append(out, s, static_cast<int>(strlen(s)));
  out->terminal_cursor_hidden = out->cursor_hidden;
}

bool output_needs_width(const ConsoleOutput* out, unsigned char c) {
  if (out->width_known || out->lead == 0 || out->sequence_length > 0 || !sjis_is_trail(c) ||
      terminal_charset_kind(out->charset) != CHARSET_UTF8)
    return false;
  unsigned char pair[2] = {out->lead, c};
  unsigned char shown[CHARSET_CHAR_MAX];
  int length = terminal_charset_from_sjis(out->charset, pair, 2, shown);
  return length > 0 && terminal_charset_is_narrow(shown, length);
}

void output_resize(ConsoleOutput* out, int rows, int columns) {
  CursorRecord& c = out->cursor;
  if (rows < 1) rows = 1;
  if (columns < 1) columns = 1;
  if (columns > SCREEN_COLUMNS_MAX) columns = SCREEN_COLUMNS_MAX;
  DosScreen& screen = out->screen;
  int shift = rows - c.rows;  // rows keep their distance from the bottom
  if (shift < 0) {
    // The top rows are hidden, not dropped, to come back when it grows.
    screen.hidden += -shift;
    if (screen.hidden > SCREEN_ROWS_MAX) {
      memset(screen.cells, 0, sizeof screen.cells);
      screen.hidden = SCREEN_ROWS_MAX;
    }
  } else if (shift > 0) {
    int back = shift < screen.hidden ? shift : screen.hidden;
    screen.hidden -= back;
    // What is not given back by hidden rows comes as blank rows at the top.
    int blank = shift - back;
    if (blank > SCREEN_ROWS_MAX) blank = SCREEN_ROWS_MAX;
    if (blank > 0) {
      memmove(screen.cells[blank], screen.cells[0],
              sizeof screen.cells[0] * static_cast<size_t>(SCREEN_ROWS_MAX - blank));
      memset(screen.cells, 0, sizeof screen.cells[0] * static_cast<size_t>(blank));
    }
  }
  c.rows = rows;
  c.columns = columns;
  c.row = clamp(c.row + shift, 1, rows);
  c.column = clamp(c.column, 1, columns);
}

namespace {

// The DOS bytes of ESC [ 0 ... m that set the pen from the reset.
int pen_bytes(const ScreenPen& pen, unsigned char* dos) {
  int n = 0;
  auto put = [&](const char* s) {
    while (*s != '\0') dos[n++] = static_cast<unsigned char>(*s++);
  };
  auto put_number = [&](int v) {
    if (v >= 100) dos[n++] = static_cast<unsigned char>('0' + v / 100);
    if (v >= 10) dos[n++] = static_cast<unsigned char>('0' + v / 10 % 10);
    dos[n++] = static_cast<unsigned char>('0' + v % 10);
  };
  put("\x1b[0");
  if (pen.bold) put(";1");
  if (pen.reverse) put(";7");
  if (pen.foreground > 0) {
    put(";");
    put_number(pen.foreground <= 8 ? 30 + pen.foreground - 1 : 90 + pen.foreground - 9);
  }
  if (pen.background > 0) {
    put(";");
    put_number(pen.background <= 8 ? 40 + pen.background - 1 : 100 + pen.background - 9);
  }
  put("m");
  return n;
}

int move_bytes(int row, int column, unsigned char* dos) {
  int n = 0;
  dos[n++] = 0x1B;
  dos[n++] = '[';
  if (row >= 100) dos[n++] = static_cast<unsigned char>('0' + row / 100);
  dos[n++] = static_cast<unsigned char>('0' + row / 10 % 10);
  dos[n++] = static_cast<unsigned char>('0' + row % 10);
  dos[n++] = ';';
  dos[n++] = static_cast<unsigned char>('0' + column / 10 % 10);
  dos[n++] = static_cast<unsigned char>('0' + column % 10);
  dos[n++] = 'H';
  return n;
}

bool shows_something(const ScreenCell& c) { return c.byte != 0 || !(c.pen == ScreenPen{}); }

}  // namespace

int output_redraw_row(const ConsoleOutput* out, int row, unsigned char* dos) {
  const ScreenCell* cells = row_cells(&out->screen, row);
  if (cells == nullptr || row > out->cursor.rows) return 0;
  int width = out->cursor.columns;
  if (row == out->cursor.rows) width--;  // the last cell of the bottom row would scroll
  int last = 0;  // cells to draw
  for (int column = 1; column <= width; column++)
    if (shows_something(cells[column - 1])) last = column;
  if (last == 0) return 0;
  int n = move_bytes(row, 1, dos);
  ScreenPen pen{};
  for (int column = 1; column <= last; column++) {
    const ScreenCell& c = cells[column - 1];
    bool pair = c.part == CELL_FIRST && column < last && cells[column].part == CELL_SECOND;
    if (!(c.pen == pen)) {
      pen = c.pen;
      n += pen_bytes(pen, dos + n);
    }
    if (pair) {
      dos[n++] = c.byte;
      dos[n++] = cells[column].byte;
      column++;
    } else if (c.part != CELL_SINGLE || c.byte == 0) {
      dos[n++] = ' ';  // a blank, or a half of a character whose other half went
    } else {
      dos[n++] = c.byte;
    }
  }
  if (!(pen == ScreenPen{})) n += pen_bytes(ScreenPen{}, dos + n);
  return n;
}

int output_redraw_end(const ConsoleOutput* out, int row, int column, unsigned char* dos) {
  int n = pen_bytes(out->screen.pen, dos);
  return n + move_bytes(row, column, dos + n);
}
