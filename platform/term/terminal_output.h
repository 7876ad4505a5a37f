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
//   ESC [ 6 n                  ->  passed on, or kept back when the console
//                                  answers it itself; noted in `query`
//   every other sequence and control byte  ->  unchanged
//
// The record also follows the cursor as the bytes would move it (one column
// per byte, wrap at the right edge, scrolling at the bottom), so that the
// console can answer the position query where no terminal does.
#pragma once

// Room for the terminal bytes gathered between two writes.
constexpr int OUTPUT_BUFFER_SIZE = 4096;
// Most terminal bytes that one DOS byte can add to the buffer (a cut-off
// escape sequence given up whole, with the byte after it).
constexpr int OUTPUT_BYTE_MAX = 80;
// Longest escape sequence collected; a longer one is passed on as it stands.
constexpr int OUTPUT_SEQUENCE_SIZE = 32;
// Most position queries noted between two looks by the console.
constexpr int OUTPUT_QUERY_MAX = 8;

// Where the bytes written so far leave the cursor.
struct CursorRecord {
  int row, column;     // 1-based
  int rows, columns;   // the screen's size
  bool wrap_pending;   // the last column was written: the next glyph wraps first
};

struct ConsoleOutput {
  unsigned char buffer[OUTPUT_BUFFER_SIZE];
  int length;
  unsigned char lead;  // a lead byte waiting for its second byte, or 0
  unsigned char sequence[OUTPUT_SEQUENCE_SIZE];
  int sequence_length;     // an escape sequence being collected, or 0
  bool pad_narrow;         // pad two-byte characters the terminal draws narrow
  bool keep_queries;       // the console answers ESC [ 6 n itself: do not pass it on
  bool cursor_hidden;      // as the bytes gathered so far leave it
  bool query_in_buffer;    // an ESC [ 6 n is in the buffer, not yet written
  CursorRecord cursor;
  // Position queries seen, with the cursor at each, for the console to take.
  int query_row[OUTPUT_QUERY_MAX], query_column[OUTPUT_QUERY_MAX];
  int query_count;
};

// An empty record for a screen of rows by columns, the cursor at the top left.
void output_reset(ConsoleOutput* out, int rows, int columns);

// One DOS byte. The buffer must have OUTPUT_BYTE_MAX bytes free.
void output_put(ConsoleOutput* out, unsigned char c);

// Gives up what waits for more bytes (a lead byte shows as "?", a cut-off
// sequence is passed on as it stands): before a child program and at exit.
void output_finish(ConsoleOutput* out);

// Terminal bytes as they are, outside the DOS stream (the cursor record
// does not see them).
void output_raw(ConsoleOutput* out, const char* bytes, int n);

// Sets the cursor's visibility with the terminal's own sequence.
void output_cursor_visible(ConsoleOutput* out, bool visible);
