// The screen side of the console: the DOS bytes the program writes, turned
// into what a terminal of today shows the same way. No I/O here: the bytes
// gather in the record's buffer, which the console writes out.
//
//   a Shift-JIS character      ->  the terminal's encoding, two columns for
//                                  two bytes: an ambiguous-width character
//                                  that the terminal draws narrow gets a space
//   a two-byte character the terminal's encoding lacks  ->  〓
//   a byte that begins no character                     ->  ?
//   ESC [ > 5 l / ESC [ > 5 h  (PC-98 cursor on / off)  ->  ESC [ ? 25 h / l
//   ESC [ > 1 h / ESC [ > 1 l  (PC-98 function-key line) -> nothing
//   ESC [ 2 J                  ->  ESC [ 2 J ESC [ H: the DOS console homes
//   ESC [ 6 n                  ->  kept back when the console answers it
//                                  from the record, else passed on; noted
//                                  in `query` either way
//   ESC [ ... m with colours, when the user has set NO_COLOR  ->  the same
//                              without its colours (30-49, 90-107, 38 and 48
//                              with their arguments); nothing when no
//                              attribute is left
//   ESC [ r ; c H to where the cursor already is  ->  nothing
//   the cursor shown or hidden ->  ESC [ ? 25 h / l, once, when the state
//                                  differs from the terminal's at a write
//   the last column of a row written  ->  CR LF after it: the DOS console
//                                  moves to the next row there, a terminal
//                                  waits with the wrap, so a CR that follows
//                                  would go back to the start of the same row
//   every other sequence and control byte  ->  unchanged
//
// The record also follows the cursor as the bytes move it (one column per
// byte, the DOS wrap at the right edge, scrolling at the bottom), so that
// the console can answer the position query from it. It is exact once a
// clear or an absolute move has put the cursor where the record says; a
// sequence that moves the cursor in a way it does not follow makes it
// inexact until the next one.
#pragma once

#include "platform/term/charset.h"

// Room for the terminal bytes gathered between two writes.
constexpr int OUTPUT_BUFFER_SIZE = 4096;
// Most terminal bytes that one DOS byte can add to the buffer (a cut-off
// escape sequence given up whole, with the byte after it).
constexpr int OUTPUT_BYTE_MAX = 80;
// Longest escape sequence collected; a longer one is passed on as it stands.
constexpr int OUTPUT_SEQUENCE_SIZE = 32;
// Most position queries noted between two looks by the console.
constexpr int OUTPUT_QUERY_MAX = 8;

// The DOS screen as the bytes written so far have drawn it, kept so that the
// console can draw it again (after a resize, a stop, Ctrl-L): for each cell
// its byte, whether it is a half of a two-byte character, and the colours
// and attributes it was drawn with. The screen writer keeps it alongside
// the cursor record: characters go into the cells they take, ESC [ K and
// ESC [ 2 J blank cells, a line feed at the bottom scrolls, ESC [ ... m sets
// the pen. The rows a shrink of the screen cuts off its top stay, hidden
// above it, until it grows again or is cleared. Rows beyond SCREEN_ROWS_MAX,
// hidden ones counted, are not kept.
constexpr int SCREEN_ROWS_MAX = 128;
constexpr int SCREEN_COLUMNS_MAX = 80;  // the DOS screen's width

enum ScreenCellPart : unsigned char {
  CELL_SINGLE = 0,  // a one-byte character, or a blank (byte 0)
  CELL_FIRST,       // the first byte of a two-byte character
  CELL_SECOND,      // its second byte
};

// Colours: 0 the terminal's own, 1 to 8 the colours 0 to 7 (SGR 30-37 and
// 40-47), 9 to 16 their bright forms (SGR 90-97 and 100-107).
struct ScreenPen {
  unsigned char foreground;
  unsigned char background;
  bool bold;
  bool reverse;
  bool operator==(const ScreenPen&) const = default;
};

struct ScreenCell {
  unsigned char byte;
  ScreenCellPart part;
  ScreenPen pen;
};

struct DosScreen {
  ScreenCell cells[SCREEN_ROWS_MAX][SCREEN_COLUMNS_MAX];  // the hidden rows, then the screen's
  int hidden;      // rows a shrink cut off the top, kept to come back
  ScreenPen pen;   // what the next character is drawn with
  bool replaying;  // the screen is being drawn again from the cells: they stay
};

// Where the bytes written so far leave the cursor.
struct CursorRecord {
  int row, column;     // 1-based
  int rows, columns;   // the screen's size
  bool exact;          // the terminal's cursor is where the record says
};

struct ConsoleOutput {
  unsigned char buffer[OUTPUT_BUFFER_SIZE];
  int length;
  unsigned char lead;  // a lead byte waiting for its second byte, or 0
  unsigned char sequence[OUTPUT_SEQUENCE_SIZE];
  int sequence_length;     // an escape sequence being collected, or 0
  bool pad_narrow;         // pad two-byte characters the terminal draws narrow
  bool dos_wrap;           // a terminal shows the output: CR LF after the last column
  bool width_known;        // whether the terminal draws ambiguous characters narrow is known
  bool keep_queries;       // no terminal answers: every ESC [ 6 n is answered from the record
  bool no_color;           // the user wants no colours: SGR colours are left out
  bool cursor_hidden;      // as the bytes gathered so far leave it
  bool terminal_cursor_hidden;  // as the bytes in the buffer leave the terminal
  bool query_in_buffer;    // an ESC [ 6 n is in the buffer, not yet written
  CursorRecord cursor;
  DosScreen screen;
  const TerminalCharset* charset;  // the terminal's encoding (the caller's record)
  // Position queries seen, with the cursor at each and whether the record
  // answers it, for the console to take.
  int query_row[OUTPUT_QUERY_MAX], query_column[OUTPUT_QUERY_MAX];
  bool query_from_record[OUTPUT_QUERY_MAX];
  int query_count;
};

// An empty record for a screen of rows by columns, the cursor at the top
// left, writing in the terminal's encoding `charset` (kept by the caller).
void output_reset(ConsoleOutput* out, int rows, int columns, const TerminalCharset* charset);

// One DOS byte. The buffer must have OUTPUT_BYTE_MAX bytes free.
void output_put(ConsoleOutput* out, unsigned char c);

// True when c completes a two-byte character that a UTF-8 terminal may draw
// one column wide while the width is not known yet: the console learns the
// width before it puts c.
bool output_needs_width(const ConsoleOutput* out, unsigned char c);

// Gives up what waits for more bytes (a lead byte shows as "?", a cut-off
// sequence is passed on as it stands): before a child program and at exit.
void output_finish(ConsoleOutput* out);

// Terminal bytes as they are, outside the DOS stream (the cursor record
// does not see them).
void output_raw(ConsoleOutput* out, const char* bytes, int n);

// Sets the cursor's visibility; the terminal gets it at output_settle_cursor.
void output_cursor_visible(ConsoleOutput* out, bool visible);

// The terminal's sequence for the cursor's visibility, where it differs from
// what the terminal has: before the buffer is written.
void output_settle_cursor(ConsoleOutput* out);

// The screen takes a new size, as a resized window gives it: the rows keep
// their distance from the bottom (the top ones are hidden when it shrinks
// and come back when it grows, blank ones come at the top beyond them), the
// cursor moves with its row, and
// the DOS wrap happens at the new width (columns, SCREEN_COLUMNS_MAX at
// most). The cells beyond the width stay, to be shown when it grows again.
void output_resize(ConsoleOutput* out, int rows, int columns);

// Room for the DOS bytes that draw one row again: a cursor move, and each
// cell with the pen it needs.
constexpr int REDRAW_ROW_SIZE = SCREEN_COLUMNS_MAX * 32 + 16;

// The DOS bytes that draw row `row` (1-based) again from the kept cells, to
// be put through output_put with screen.replaying set, after the terminal
// was cleared: a move to its start, then its cells up to the last one that
// shows anything, cut at the screen's width (one cell short of it on the
// bottom row, which would scroll), into dos (REDRAW_ROW_SIZE bytes).
// Returns the count.
int output_redraw_row(const ConsoleOutput* out, int row, unsigned char* dos);

// The DOS bytes that end a redraw: the pen the program was drawing with,
// and the cursor back at row, column. Into dos (REDRAW_ROW_SIZE bytes).
int output_redraw_end(const ConsoleOutput* out, int row, int column, unsigned char* dos);
