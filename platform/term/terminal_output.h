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
  bool cursor_hidden;      // as the bytes gathered so far leave it
  bool terminal_cursor_hidden;  // as the bytes in the buffer leave the terminal
  bool query_in_buffer;    // an ESC [ 6 n is in the buffer, not yet written
  CursorRecord cursor;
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
