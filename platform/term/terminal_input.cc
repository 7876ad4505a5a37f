// Terminal bytes to DOS keyboard bytes, one unit at a time, in the manner of
// a multi-byte reader: each held-back run of bytes either needs more, is
// taken whole, or gives up its first byte.
#include "platform/term/terminal_input.h"

#include <cstring>

#include "platform/term/charset.h"
#include "platform/term/keys.h"

namespace {

constexpr unsigned char ESC = 0x1B;
constexpr unsigned char CR = 0x0D;
constexpr unsigned char LF = 0x0A;
constexpr unsigned char DEL = 0x7F;
constexpr unsigned char BACKSPACE = 0x08;

enum Shape { SHAPE_NOT, SHAPE_PARTIAL, SHAPE_COMPLETE };

// A control string of the terminal's keyboard: CSI (parameters,
// intermediates, a final byte) or SS3 and one byte.
Shape sequence_shape(const unsigned char* p, int n) {
  if (n < 2) return SHAPE_PARTIAL;
  if (p[1] == 'O') {
    if (n == 2) return SHAPE_PARTIAL;
    return n == 3 && p[2] >= 0x40 && p[2] <= 0x7E ? SHAPE_COMPLETE : SHAPE_NOT;
  }
  if (p[1] != '[') return SHAPE_NOT;
  bool intermediate = false;
  for (int i = 2; i < n; i++) {
    unsigned char b = p[i];
    if (b >= 0x30 && b <= 0x3F && !intermediate) continue;
    if (b >= 0x20 && b <= 0x2F) {
      intermediate = true;
      continue;
    }
    if (b >= 0x40 && b <= 0x7E) return i == n - 1 ? SHAPE_COMPLETE : SHAPE_NOT;
    return SHAPE_NOT;
  }
  return SHAPE_PARTIAL;
}

void consume(KeyDecoder* d, int n) {
  memmove(d->pending, d->pending + n, static_cast<size_t>(d->pending_length - n));
  d->pending_length -= n;
}

// Held-back bytes that begin with ESC. Returns the DOS bytes given, or -1 to wait.
int resolve_escape(KeyDecoder* d, unsigned char* out, bool final) {
  const unsigned char* p = d->pending;
  int n = d->pending_length;
  int key = 0;
  KeyMatch match = key_match(p, n, &key);
  if (match == KEY_MATCH_FOUND) {
    consume(d, n);
    return key_codes(key, d->keyboard, &d->pc98_keys, out);
  }
  int row = 0;
  int column = 0;
  bool awaited = d->queries != nullptr && d->queries->pending_count > 0;
  PositionShape reply = awaited ? position_answer_shape(p, n, &row, &column) : POSITION_NOT;
  if (reply == POSITION_COMPLETE) {
    consume(d, n);
    return position_take_answer(d->queries, row, column, out);
  }
  Shape sequence = sequence_shape(p, n);
  if (!final && (reply == POSITION_PARTIAL || match == KEY_MATCH_PARTIAL || sequence == SHAPE_PARTIAL))
    return -1;
  if (reply == POSITION_PARTIAL) {  // the terminal's answer, cut off: not the user's keys
    consume(d, n);
    return 0;
  }
  if (sequence == SHAPE_COMPLETE) {  // a key no DOS keyboard has
    consume(d, n);
    return 0;
  }
  consume(d, 1);  // the Esc key by itself; the rest comes as it is
  out[0] = ESC;
  return 1;
}

// Held-back bytes that begin a character of the terminal's encoding.
int resolve_character(KeyDecoder* d, unsigned char* out, bool final) {
  int used = 1;
  int written = 0;
  switch (terminal_charset_to_sjis(d->charset, d->pending, d->pending_length, &used, out, &written)) {
    case CHARSET_OK:
      consume(d, used);
      return written;
    case CHARSET_INCOMPLETE:
      if (!final) return -1;
      consume(d, d->pending_length);
      return 0;
    case CHARSET_UNMAPPED:
    case CHARSET_NO_ROOM:
      consume(d, used);
      return 0;
    case CHARSET_BAD:
      break;
  }
  consume(d, 1);
  return 0;
}

int resolve_byte(KeyDecoder* d, unsigned char* out) {
  unsigned char b = d->pending[0];
  consume(d, 1);
  bool after_cr = d->after_cr;
  d->after_cr = b == CR;
  if (b == DEL) b = BACKSPACE;
  if (b == LF && d->lf_is_enter) {
    if (after_cr) return 0;
    b = CR;
  }
  out[0] = b;
  return 1;
}

// Takes as much of what is held back as can be decided now.
int resolve(KeyDecoder* d, unsigned char* out, bool final) {
  int total = 0;
  while (d->pending_length > 0) {
    // A run that fills the room can only be given up, never completed.
    bool forced = final || d->pending_length == KEY_PENDING_SIZE;
    unsigned char first = d->pending[0];
    int n;
    if (first == ESC) {
      n = resolve_escape(d, out + total, forced);
      d->after_cr = false;
    } else if (first >= 0x80) {
      n = resolve_character(d, out + total, forced);
      d->after_cr = false;
    } else {
      n = resolve_byte(d, out + total);
    }
    if (n < 0) break;
    total += n;
  }
  return total;
}

}  // namespace

void key_decoder_reset(KeyDecoder* d, DosKeyboard keyboard, bool lf_is_enter,
                       const TerminalCharset* charset) {
  memset(d, 0, sizeof *d);
  d->charset = charset;
  d->keyboard = keyboard;
  d->lf_is_enter = lf_is_enter;
  pc98_keys_reset(&d->pc98_keys);
}

Pc98KeyDefinitions* key_decoder_pc98_keys(KeyDecoder* d) { return &d->pc98_keys; }

void key_decoder_watch_queries(KeyDecoder* d, PositionQueries* queries) { d->queries = queries; }

void key_decoder_select_keyboard(KeyDecoder* d, DosKeyboard keyboard) { d->keyboard = keyboard; }

bool key_decoder_holding(const KeyDecoder* d) { return d->pending_length > 0; }

int key_decoder_feed(KeyDecoder* d, unsigned char byte, unsigned char* out) {
  d->pending[d->pending_length++] = byte;
  return resolve(d, out, false);
}

int key_decoder_expire(KeyDecoder* d, unsigned char* out) { return resolve(d, out, true); }

bool key_decoder_in_reply(const KeyDecoder* d) {
  int row;
  int column;
  return d->queries != nullptr && d->queries->pending_count > 0 && d->pending_length > 0 &&
         position_answer_shape(d->pending, d->pending_length, &row, &column) == POSITION_PARTIAL;
}
