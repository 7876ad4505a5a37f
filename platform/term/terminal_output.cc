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

// --- The cursor record ---

void new_line(CursorRecord* c) {
  if (c->row < c->rows) c->row++;  // at the bottom the screen scrolls
}

// A character of `width` columns is drawn at the cursor; one that does not
// fit the row goes to the next one whole. Returns true when it filled the
// row's last column, where the DOS console goes on to the next row.
bool track_glyph(CursorRecord* c, int width) {
  if (c->column + width - 1 > c->columns) {
    c->column = 1;
    new_line(c);
  }
  c->column += width;
  if (c->column <= c->columns) return false;
  c->column = 1;
  new_line(c);
  return true;
}

void track_control(CursorRecord* c, unsigned char b) {
  switch (b) {
    case '\r':
      c->column = 1;
      break;
    case '\n':
      new_line(c);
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

// The moves of the cursor that the record follows; other sequences leave it.
void track_sequence(CursorRecord* c, const unsigned char* s, int n) {
  if (n < 3 || s[1] != '[') return;
  unsigned char final = s[n - 1];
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
        c->row = c->column = 1;
        c->exact = true;
      }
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
void advance(ConsoleOutput* out, int width) {
  if (track_glyph(&out->cursor, width) && out->dos_wrap) append(out, "\r\n", 2);
}

void put_bad_byte(ConsoleOutput* out) {
  append_byte(out, '?');
  advance(out, 1);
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
  advance(out, n);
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

void end_sequence(ConsoleOutput* out) {
  int n = out->sequence_length;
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
  track_sequence(&out->cursor, out->sequence, n);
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
    advance(out, 1);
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
    track_control(&out->cursor, c);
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
