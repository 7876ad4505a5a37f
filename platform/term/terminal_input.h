// The keyboard side of the console: what the terminal sends, turned into
// the bytes the emulated DOS keyboard delivers. No I/O here: the console
// reads the terminal and feeds the bytes in, one at a time, and tells the
// decoder when the short wait for the rest of a key has run out.
//
//   text in the terminal's encoding  ->  its Shift-JIS bytes, both at once
//   a key string (keys.h)            ->  the keyboard's codes for the key
//   7Fh                              ->  08h (Backspace)
//   LF, when the keys come from a script and not a terminal -> 0Dh (Enter);
//     CR LF counts once
//   ESC [ r ; c R while a position query waits for its answer
//                                    ->  ESC [ RR ; CC R, two digits each
//   any other complete CSI or SS3 string  ->  nothing (a key no DOS keyboard has)
//   ESC and anything else            ->  1Bh, then the rest as it comes
#pragma once

#include "platform/term/keyboard.h"

// Most raw bytes held back while a key string or character is incomplete.
constexpr int KEY_PENDING_SIZE = 16;
// Most position queries that can wait for their answers at once.
constexpr int KEY_QUERY_MAX = 8;
// Most DOS bytes that one call of key_decoder_feed or key_decoder_expire
// can give: every held-back byte may turn into a whole key definition.
constexpr int KEY_OUTPUT_MAX = (KEY_PENDING_SIZE + 1) * 16;
// The answer to a position query: ESC [ RR ; CC R.
constexpr int POSITION_REPLY_SIZE = 8;

// A position query the terminal has not answered yet, with the cursor as
// the console's own record had it when the query went out.
struct PendingQuery {
  int row, column;
  bool for_layer;  // the console's own query at start: the answer is not the program's
};

struct KeyDecoder {
  DosKeyboard keyboard;
  bool lf_is_enter;  // the keys come from a script
  bool after_cr;     // the last byte was CR (for CR LF)
  unsigned char pending[KEY_PENDING_SIZE];
  int pending_length;
  PendingQuery query[KEY_QUERY_MAX];
  int query_count;
  // Answers to the console's own queries, in the order they came.
  int layer_reply_row[KEY_QUERY_MAX], layer_reply_column[KEY_QUERY_MAX];
  int layer_reply_count;
};

// A decoder for the keyboard, nothing held back and no query waiting.
void key_decoder_reset(KeyDecoder* d, DosKeyboard keyboard, bool lf_is_enter);

// One byte from the terminal; the DOS bytes it completes go to out
// (KEY_OUTPUT_MAX bytes). Returns their count.
int key_decoder_feed(KeyDecoder* d, unsigned char byte, unsigned char* out);

// The wait for the rest of what is held back has run out (or the input has
// ended): a lone ESC is the Esc key, a cut-off character is dropped, a
// cut-off position answer is dropped (its query keeps waiting). Returns the
// count of DOS bytes put in out.
int key_decoder_expire(KeyDecoder* d, unsigned char* out);

// True while what is held back may be the start of a position answer: the
// console then waits longer for the rest.
bool key_decoder_in_reply(const KeyDecoder* d);

// A position query went out to the terminal; row and column are the
// console's own record of the cursor, for key_decoder_answer_queries.
void key_decoder_expect_reply(KeyDecoder* d, int row, int column, bool for_layer);

// Number of the program's queries (not the layer's) still waiting.
int key_decoder_queries_waiting(const KeyDecoder* d);

// The terminal does not answer: every waiting query of the program is
// answered from the console's record into out (POSITION_REPLY_SIZE bytes per
// query, KEY_QUERY_MAX at most); the layer's own are dropped. Returns the count.
int key_decoder_answer_queries(KeyDecoder* d, unsigned char* out);

// ESC [ RR ; CC R into out (POSITION_REPLY_SIZE bytes), each number held to 1..99.
void position_reply(int row, int column, unsigned char* out);
