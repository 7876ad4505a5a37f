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

#include "platform/term/charset.h"
#include "platform/term/keyboard.h"
#include "platform/term/keys.h"
#include "platform/term/position_query.h"

// Most raw bytes held back while a key string or character is incomplete.
constexpr int KEY_PENDING_SIZE = 16;
// Most DOS bytes that one call of key_decoder_feed or key_decoder_expire
// can give: every held-back byte may turn into a whole key definition.
constexpr int KEY_OUTPUT_MAX = (KEY_PENDING_SIZE + 1) * 16;

// The decoder's state. Its fields are the decoder's own: the console holds
// one and reads and sets it only through the functions below.
struct KeyDecoder {
  DosKeyboard keyboard;
  bool lf_is_enter;  // the keys come from a script
  bool after_cr;     // the last byte was CR (for CR LF)
  unsigned char pending[KEY_PENDING_SIZE];
  int pending_length;
  // The position queries waiting for the terminal's answers, whose answers
  // come in among the keys; none when null.
  PositionQueries* queries;
  const TerminalCharset* charset;  // the terminal's encoding (the caller's record)
  // What the PC-98 keys send, standard from the reset on.
  Pc98KeyDefinitions pc98_keys;
};

// A decoder for the keyboard, nothing held back, without queries, the
// PC-98 keys with their standard definitions, text read in the terminal's
// encoding `charset` (kept by the caller).
void key_decoder_reset(KeyDecoder* d, DosKeyboard keyboard, bool lf_is_enter,
                       const TerminalCharset* charset);

// The PC-98 key definitions the decoder sends, to be read and changed
// (the PC-98 console's key definition service).
Pc98KeyDefinitions* key_decoder_pc98_keys(KeyDecoder* d);

// The position queries whose answers come in among the keys (null: none).
void key_decoder_watch_queries(KeyDecoder* d, PositionQueries* queries);

// The emulated keyboard whose codes the keys turn into from now on.
void key_decoder_select_keyboard(KeyDecoder* d, DosKeyboard keyboard);

// True while bytes are held back for the rest of a key string, a character
// or a position answer: the caller then waits a short time and expires them.
bool key_decoder_holding(const KeyDecoder* d);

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
