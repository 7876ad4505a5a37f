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
// Most digits of a number in a position answer.
constexpr int REPLY_DIGITS_MAX = 3;

enum Shape { SHAPE_NOT, SHAPE_PARTIAL, SHAPE_COMPLETE };

// ESC [ digits ; digits R.
Shape reply_shape(const unsigned char* p, int n, int* row, int* column) {
  int numbers[2] = {0, 0};
  int field = 0;
  int digits = 0;
  for (int i = 0; i < n; i++) {
    unsigned char b = p[i];
    if (i == 0) {
      if (b != ESC) return SHAPE_NOT;
    } else if (i == 1) {
      if (b != '[') return SHAPE_NOT;
    } else if (b >= '0' && b <= '9') {
      if (++digits > REPLY_DIGITS_MAX) return SHAPE_NOT;
      numbers[field] = numbers[field] * 10 + (b - '0');
    } else if (b == ';' && field == 0 && digits > 0) {
      field = 1;
      digits = 0;
    } else if (b == 'R' && field == 1 && digits > 0 && i == n - 1) {
      *row = numbers[0];
      *column = numbers[1];
      return SHAPE_COMPLETE;
    } else {
      return SHAPE_NOT;
    }
  }
  return SHAPE_PARTIAL;
}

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

// The terminal answered the oldest waiting query.
int take_reply(KeyDecoder* d, int row, int column, unsigned char* out) {
  bool for_layer = d->query[0].for_layer;
  memmove(d->query, d->query + 1, sizeof d->query[0] * static_cast<size_t>(d->query_count - 1));
  d->query_count--;
  if (for_layer) {
    if (d->layer_reply_count < KEY_QUERY_MAX) {
      d->layer_reply_row[d->layer_reply_count] = row;
      d->layer_reply_column[d->layer_reply_count] = column;
      d->layer_reply_count++;
    }
    return 0;
  }
  position_reply(row, column, out);
  return POSITION_REPLY_SIZE;
}

// Held-back bytes that begin with ESC. Returns the DOS bytes given, or -1 to wait.
int resolve_escape(KeyDecoder* d, unsigned char* out, bool final) {
  const unsigned char* p = d->pending;
  int n = d->pending_length;
  int key = 0;
  KeyMatch match = key_match(p, n, &key);
  if (match == KEY_MATCH_FOUND) {
    consume(d, n);
    return key_codes(key, d->keyboard, out);
  }
  int row = 0;
  int column = 0;
  Shape reply = d->query_count > 0 ? reply_shape(p, n, &row, &column) : SHAPE_NOT;
  if (reply == SHAPE_COMPLETE) {
    consume(d, n);
    return take_reply(d, row, column, out);
  }
  Shape sequence = sequence_shape(p, n);
  if (!final && (reply == SHAPE_PARTIAL || match == KEY_MATCH_PARTIAL || sequence == SHAPE_PARTIAL))
    return -1;
  if (reply == SHAPE_PARTIAL) {  // the terminal's answer, cut off: not the user's keys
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
  switch (terminal_charset_to_sjis(d->pending, d->pending_length, &used, out, &written)) {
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

void key_decoder_reset(KeyDecoder* d, DosKeyboard keyboard, bool lf_is_enter) {
  memset(d, 0, sizeof *d);
  d->keyboard = keyboard;
  d->lf_is_enter = lf_is_enter;
}

int key_decoder_feed(KeyDecoder* d, unsigned char byte, unsigned char* out) {
  d->pending[d->pending_length++] = byte;
  return resolve(d, out, false);
}

int key_decoder_expire(KeyDecoder* d, unsigned char* out) { return resolve(d, out, true); }

bool key_decoder_in_reply(const KeyDecoder* d) {
  int row;
  int column;
  return d->query_count > 0 && d->pending_length > 0 &&
         reply_shape(d->pending, d->pending_length, &row, &column) == SHAPE_PARTIAL;
}

void key_decoder_expect_reply(KeyDecoder* d, int row, int column, bool for_layer) {
  if (d->query_count == KEY_QUERY_MAX) {  // never answered: the oldest is forgotten
    memmove(d->query, d->query + 1, sizeof d->query[0] * (KEY_QUERY_MAX - 1));
    d->query_count--;
  }
  d->query[d->query_count++] = PendingQuery{row, column, for_layer};
}

int key_decoder_queries_waiting(const KeyDecoder* d) {
  int n = 0;
  for (int i = 0; i < d->query_count; i++)
    if (!d->query[i].for_layer) n++;
  return n;
}

int key_decoder_answer_queries(KeyDecoder* d, unsigned char* out) {
  int total = 0;
  for (int i = 0; i < d->query_count; i++) {
    if (d->query[i].for_layer) continue;
    position_reply(d->query[i].row, d->query[i].column, out + total);
    total += POSITION_REPLY_SIZE;
  }
  d->query_count = 0;
  return total;
}

void position_reply(int row, int column, unsigned char* out) {
  auto clamp = [](int v) { return v < 1 ? 1 : (v > 99 ? 99 : v); };
  row = clamp(row);
  column = clamp(column);
  out[0] = ESC;
  out[1] = '[';
  out[2] = static_cast<unsigned char>('0' + row / 10);
  out[3] = static_cast<unsigned char>('0' + row % 10);
  out[4] = ';';
  out[5] = static_cast<unsigned char>('0' + column / 10);
  out[6] = static_cast<unsigned char>('0' + column % 10);
  out[7] = 'R';
}
