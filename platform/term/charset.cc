// Shift-JIS to and from the locale's and the terminal's encodings, one
// character at a time. Each side is one record: its kind, its codeset and
// its three conversions; the code that reads characters is the same for both.
#include "platform/term/charset.h"

#include <cctype>
#include <cerrno>
#include <cstring>

#include "platform/os/codeset.h"
#include "platform/term/sjis.h"

namespace {


// The Shift-JIS form of the substitute mark 〓.
const unsigned char SUBSTITUTE_SJIS[2] = {0x81, 0xAC};

// The one list of codeset names, upper case without "-" and "_" (so that
// "Shift_JIS" and "SHIFT-JIS" are one name): the names of plain ASCII, which
// mean UTF-8 here, and the names of Shift-JIS.
const char* const ASCII_NAMES[] = {"", "ANSIX3.41968", "ASCII", "USASCII", "646",
                                   "POSIX", "C", nullptr};
const char* const SJIS_NAMES[] = {"SHIFTJIS", "SJIS", "CP932", "WINDOWS31J", "MSKANJI",
                                  "CSSHIFTJIS", "SJISOPEN", "SJISWIN", "IBM943", nullptr};

// One side of the conversion: the locale's sides are records of the same
// form as the terminal's.
using Side = TerminalCharset;

Side locale_side;    // set up on first use
bool locale_ready;
Side utf8_text_side;  // set up on first use
bool utf8_text_ready;
// CP932 -> UTF-8: tells a bad Shift-JIS byte from a character a side lacks.
OsConverter* sjis_check;

// Upper case without "-" and "_".
void normalise(const char* name, char* out) {
  int n = 0;
  for (; *name != '\0' && n + 1 < CHARSET_CODESET_SIZE; ++name) {
    if (*name == '-' || *name == '_') continue;
    out[n++] = static_cast<char>(toupper(static_cast<unsigned char>(*name)));
  }
  out[n] = '\0';
}

bool is_one_of(const char* codeset, const char* const* names) {
  char normalised[CHARSET_CODESET_SIZE];
  normalise(codeset, normalised);
  for (; *names != nullptr; ++names)
    if (strcmp(normalised, *names) == 0) return true;
  return false;
}

bool is_utf8(const char* codeset) {
  char normalised[CHARSET_CODESET_SIZE];
  normalise(codeset, normalised);
  return strcmp(normalised, "UTF8") == 0;
}

void close_side(Side* s) {
  os_converter_close(s->from_sjis);
  os_converter_close(s->to_sjis);
  os_converter_close(s->check);
  s->from_sjis = s->to_sjis = s->check = nullptr;
}

// Opens the side's three conversions for the codeset; false, with none
// open, when iconv lacks any of them.
bool open_side(Side* s, const char* codeset, CharsetKind kind) {
  close_side(s);
  s->from_sjis = os_converter_open(codeset, "CP932");
  s->to_sjis = os_converter_open("CP932", codeset);
  s->check = os_converter_open("UTF-8", codeset);
  if (s->from_sjis == nullptr || s->to_sjis == nullptr || s->check == nullptr) {
    close_side(s);
    return false;
  }
  s->kind = kind;
  strcpy(s->codeset, codeset);
  return true;
}

// Chooses a side's encoding by name: Shift-JIS passes unchanged; a codeset
// that is plain ASCII, too long a name, or unknown to iconv is UTF-8.
void choose(Side* s, const char* codeset) {
  close_side(s);
  if (sjis_check == nullptr) sjis_check = os_converter_open("UTF-8", "CP932");
  if (codeset == nullptr || strlen(codeset) >= CHARSET_CODESET_SIZE) codeset = "";
  if (is_one_of(codeset, SJIS_NAMES)) {
    s->kind = CHARSET_SJIS;
    strcpy(s->codeset, codeset);
    return;
  }
  if (!is_one_of(codeset, ASCII_NAMES) && !is_utf8(codeset) &&
      open_side(s, codeset, CHARSET_OTHER))
    return;
  open_side(s, "UTF-8", CHARSET_UTF8);
  s->kind = CHARSET_UTF8;
  strcpy(s->codeset, "UTF-8");
}

void set_up_locale() {
  if (locale_ready) return;
  locale_ready = true;
  choose(&locale_side, os_locale_codeset());
}

// Copies n bytes when they fit.
CharsetResult copy_char(const char* in, size_t n, size_t* used, char* out, size_t cap,
                        size_t* written) {
  *used = n;
  if (n > cap) return CHARSET_NO_ROOM;
  memcpy(out, in, n);
  *written = n;
  return CHARSET_OK;
}

// The length of the UTF-8 character that begins with b, or 0 when b begins none.
int utf8_length(unsigned char b) {
  if (b >= 0xC2 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) return 3;
  if (b >= 0xF0 && b <= 0xF4) return 4;
  return 0;
}

// Whether the byte at index i (i >= 1) of a UTF-8 character that begins with
// first is a valid continuation: the second byte's range excludes overlong
// forms and surrogates.
bool utf8_continues(unsigned char first, size_t i, unsigned char b) {
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (i == 1) {
    if (first == 0xE0) low = 0xA0;
    if (first == 0xED) high = 0x9F;
    if (first == 0xF0) low = 0x90;
    if (first == 0xF4) high = 0x8F;
  }
  return b >= low && b <= high;
}

// The code point of a well-formed UTF-8 character, or -1.
long decode_utf8(const unsigned char* s, int n) {
  if (n == 1) return s[0] < 0x80 ? s[0] : -1;
  long c;
  if (n == 2) c = s[0] & 0x1F;
  else if (n == 3) c = s[0] & 0x0F;
  else if (n == 4) c = s[0] & 0x07;
  else return -1;
  for (int i = 1; i < n; i++) c = (c << 6) | (s[i] & 0x3F);
  return c;
}

// The first Shift-JIS character of `in` on the side's encoding.
CharsetResult from_sjis(const Side& s, const char* in, size_t n, size_t* used, char* out,
                        size_t cap, size_t* written) {
  *used = 0;
  *written = 0;
  if (n == 0) return CHARSET_INCOMPLETE;
  unsigned char c = static_cast<unsigned char>(in[0]);
  size_t length = 1;
  if (sjis_is_lead(c)) {
    if (n < 2) return CHARSET_INCOMPLETE;
    if (!sjis_is_trail(static_cast<unsigned char>(in[1]))) {
      *used = 1;
      return CHARSET_BAD;
    }
    length = 2;
  }
  if (s.kind == CHARSET_SJIS || c < 0x80) return copy_char(in, length, used, out, cap, written);
  *used = length;
  int error = os_convert(s.from_sjis, in, length, out, cap, written);
  if (error == 0) return CHARSET_OK;
  if (error == E2BIG) return CHARSET_NO_ROOM;
  char scratch[CHARSET_CHAR_MAX * 4];
  size_t ignored;
  if (os_convert(sjis_check, in, length, scratch, sizeof scratch, &ignored) == 0)
    return CHARSET_UNMAPPED;
  *used = 1;
  return CHARSET_BAD;
}

// A whole character of the side (length bytes) into Shift-JIS.
CharsetResult convert_to_sjis(const Side& s, const char* in, size_t length, size_t* used,
                              char* out, size_t cap, size_t* written) {
  *used = length;
  int error = os_convert(s.to_sjis, in, length, out, cap, written);
  if (error == 0) return CHARSET_OK;
  if (error == E2BIG) return CHARSET_NO_ROOM;
  return CHARSET_UNMAPPED;
}

// The first character of `in`, in the side's encoding, into Shift-JIS. Where
// a character ends is found first (UTF-8 by its own rules, another codeset
// by the shortest prefix that converts whole to UTF-8); whether Shift-JIS
// has it is a second question, so that a character it lacks is dropped
// whole and not taken apart.
CharsetResult to_sjis(const Side& s, const char* in, size_t n, size_t* used, char* out,
                      size_t cap, size_t* written) {
  *used = 0;
  *written = 0;
  if (n == 0) return CHARSET_INCOMPLETE;
  unsigned char c = static_cast<unsigned char>(in[0]);
  if (s.kind == CHARSET_SJIS) {
    size_t length = sjis_is_lead(c) ? 2 : 1;
    if (n < length) return CHARSET_INCOMPLETE;
    // A lead byte before a byte that is no second byte is a byte of its own.
    if (length == 2 && !sjis_is_trail(static_cast<unsigned char>(in[1]))) length = 1;
    return copy_char(in, length, used, out, cap, written);
  }
  if (c < 0x80) return copy_char(in, 1, used, out, cap, written);
  if (s.kind == CHARSET_UTF8) {
    size_t length = static_cast<size_t>(utf8_length(c));
    for (size_t i = 1; length > 0 && i < length; i++) {
      if (i >= n) return CHARSET_INCOMPLETE;
      if (!utf8_continues(c, i, static_cast<unsigned char>(in[i]))) length = 0;
    }
    if (length == 0) {
      *used = 1;
      return CHARSET_BAD;
    }
    return convert_to_sjis(s, in, length, used, out, cap, written);
  }
  for (size_t length = 1; length <= n && length <= CHARSET_CHAR_MAX; ++length) {
    char scratch[CHARSET_CHAR_MAX * 4];
    size_t ignored;
    int error = os_convert(s.check, in, length, scratch, sizeof scratch, &ignored);
    if (error == EINVAL) continue;  // the character goes on
    if (error != 0) {
      *used = 1;
      return CHARSET_BAD;
    }
    return convert_to_sjis(s, in, length, used, out, cap, written);
  }
  // Every prefix asked for more: the rest has not come yet, unless the
  // longest character there is has come and still asks.
  if (n < static_cast<size_t>(CHARSET_CHAR_MAX)) return CHARSET_INCOMPLETE;
  *used = 1;
  return CHARSET_BAD;
}

// Converts a whole NUL-terminated text one character at a time.
bool convert_text(CharsetResult (*one)(const Side&, const char*, size_t, size_t*, char*, size_t,
                                       size_t*),
                  const char* in, char* out, size_t cap) {
  if (cap == 0) return false;
  set_up_locale();
  size_t n = strlen(in);
  size_t at = 0;
  size_t length = 0;
  while (at < n) {
    size_t used = 0;
    size_t written = 0;
    if (one(locale_side, in + at, n - at, &used, out + length, cap - 1 - length, &written) !=
        CHARSET_OK) {
      out[0] = '\0';
      return false;
    }
    at += used;
    length += written;
  }
  out[length] = '\0';
  return true;
}

}  // namespace

bool enc_system_is_sjis() {
  set_up_locale();
  return locale_side.kind == CHARSET_SJIS;
}

const char* enc_system_codeset() {
  set_up_locale();
  return locale_side.codeset;
}

// The side's record, the locale's set up on first use.
static const Side& side_of(CharsetSide side) {
  if (side == CHARSET_UTF8_TEXT) {
    if (!utf8_text_ready) {
      utf8_text_ready = true;
      choose(&utf8_text_side, "UTF-8");
    }
    return utf8_text_side;
  }
  set_up_locale();
  return locale_side;
}

bool charset_looks_utf8(const char* text, size_t n, bool more_follows) {
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
  bool beyond_ascii = false;
  bool three_or_four = false;
  for (size_t at = 0; at < n;) {
    unsigned char c = bytes[at];
    if (c < 0x80) {
      at++;
      continue;
    }
    size_t length = static_cast<size_t>(utf8_length(c));
    if (length == 0) return false;
    bool cut = length > n - at;  // by the end of the text
    if (cut && !more_follows) return false;
    for (size_t i = 1; i < length && at + i < n; i++) {
      if (!utf8_continues(c, i, bytes[at + i])) return false;
    }
    beyond_ascii = true;
    if (length > 2) three_or_four = true;
    if (cut) break;
    at += length;
  }
  if (!beyond_ascii) return false;
  if (three_or_four) return true;
  // Two-byte characters only: UTF-8 unless the text is valid Shift-JIS.
  for (size_t at = 0; at < n; at++) {
    unsigned char c = bytes[at];
    if (c < 0x80 || (c >= 0xA1 && c <= 0xDF)) continue;
    if (!sjis_is_lead(c)) return true;
    if (at + 1 == n) break;
    unsigned char trail = bytes[++at];
    if (trail < 0x40 || trail == 0x7F || trail > 0xFC) return true;
  }
  return false;
}

CharsetResult charset_from_sjis(CharsetSide side, const char* in, size_t n, size_t* used,
                                char* out, size_t cap, size_t* written) {
  return from_sjis(side_of(side), in, n, used, out, cap, written);
}

CharsetResult charset_to_sjis(CharsetSide side, const char* in, size_t n, size_t* used,
                              char* out, size_t cap, size_t* written) {
  return to_sjis(side_of(side), in, n, used, out, cap, written);
}

bool enc_to_system(const char* sjis, char* out, size_t cap) {
  return convert_text(from_sjis, sjis, out, cap);
}

bool enc_from_system(const char* text, char* out, size_t cap) {
  return convert_text(to_sjis, text, out, cap);
}

CharsetResult charset_from_sjis(const TerminalCharset* terminal, const char* in, size_t n,
                                size_t* used, char* out, size_t cap, size_t* written) {
  return from_sjis(*terminal, in, n, used, out, cap, written);
}

CharsetResult charset_to_sjis(const TerminalCharset* terminal, const char* in, size_t n,
                              size_t* used, char* out, size_t cap, size_t* written) {
  return to_sjis(*terminal, in, n, used, out, cap, written);
}

void terminal_charset_open(TerminalCharset* terminal, const char* codeset) {
  choose(terminal, codeset);
}

void terminal_charset_close(TerminalCharset* terminal) {
  close_side(terminal);
  memset(terminal, 0, sizeof *terminal);
}

CharsetKind terminal_charset_kind(const TerminalCharset* terminal) { return terminal->kind; }

int terminal_charset_from_sjis(const TerminalCharset* terminal, const unsigned char* sjis, int n,
                               unsigned char* out) {
  const Side& terminal_side = *terminal;
  if (n < 1 || n > 2) return -1;
  if (terminal_side.kind == CHARSET_SJIS) {
    memcpy(out, sjis, static_cast<size_t>(n));
    return n;
  }
  if (n == 2 ? !sjis_is_pair(sjis[0], sjis[1]) : sjis_is_lead(sjis[0])) return -1;
  size_t used = 0;
  size_t written = 0;
  CharsetResult r = from_sjis(terminal_side, reinterpret_cast<const char*>(sjis),
                              static_cast<size_t>(n), &used, reinterpret_cast<char*>(out),
                              CHARSET_CHAR_MAX, &written);
  if (r != CHARSET_OK || written == 0) return -1;
  if (terminal_side.kind == CHARSET_UTF8) {
    long c = decode_utf8(out, static_cast<int>(written));
    if (c >= 0xE000 && c <= 0xF8FF) return -1;
  }
  return static_cast<int>(written);
}

int terminal_charset_substitute(const TerminalCharset* terminal, unsigned char* out) {
  int n = terminal_charset_from_sjis(terminal, SUBSTITUTE_SJIS, 2, out);
  if (n > 0) return n;
  out[0] = out[1] = '?';
  return 2;
}

bool terminal_charset_is_narrow(const unsigned char* utf8, int n) {
  return os_utf8_width(decode_utf8(utf8, n)) == 1;
}

CharsetResult terminal_charset_to_sjis(const TerminalCharset* terminal, const unsigned char* in,
                                       int n, int* used, unsigned char* out, int* written) {
  size_t took = 0;
  size_t made = 0;
  CharsetResult r = to_sjis(*terminal, reinterpret_cast<const char*>(in),
                            n > 0 ? static_cast<size_t>(n) : 0, &took,
                            reinterpret_cast<char*>(out), 2, &made);
  if (r == CHARSET_OK && made == 0) r = CHARSET_UNMAPPED;
  *used = static_cast<int>(took);
  *written = static_cast<int>(made);
  return r;
}
