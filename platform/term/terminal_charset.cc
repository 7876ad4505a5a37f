// The terminal's encoding, character by character, through iconv's CP932
// (the Shift-JIS of the programs, with the NEC and IBM extensions; plain
// "SJIS" lacks them). iconv's own //IGNORE mode is not used: it can loop on a
// bad byte, so every character is converted by itself and failures are ours.
#include "platform/term/terminal_charset.h"

#include <iconv.h>
#include <locale.h>
#include <wchar.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "platform/term/sjis.h"

namespace {

const iconv_t NO_ICONV = reinterpret_cast<iconv_t>(-1);

// Room for a normalised codeset name.
constexpr int CODESET_NAME_SIZE = 40;

// The Shift-JIS form of the substitute mark 〓.
const unsigned char SUBSTITUTE_SJIS[2] = {0x81, 0xAC};

struct TerminalCharset {
  TerminalCharsetKind kind = TERMINAL_UTF8;
  iconv_t to_terminal = NO_ICONV;    // CP932 -> the terminal
  iconv_t from_terminal = NO_ICONV;  // the terminal -> CP932
  iconv_t check_terminal = NO_ICONV; // the terminal -> UTF-8: where a character ends
  locale_t utf8_locale = nullptr;    // for wcwidth, whatever the program's locale
  bool utf8_locale_tried = false;
};
TerminalCharset charset;

// Upper case without "-" and "_": "Shift_JIS" and "SHIFT-JIS" are one name.
void normalise(const char* name, char* out) {
  int n = 0;
  for (; *name != '\0' && n + 1 < CODESET_NAME_SIZE; ++name) {
    if (*name == '-' || *name == '_') continue;
    out[n++] = static_cast<char>(toupper(static_cast<unsigned char>(*name)));
  }
  out[n] = '\0';
}

bool is_one_of(const char* normalised, const char* const* names) {
  for (; *names != nullptr; ++names)
    if (strcmp(normalised, *names) == 0) return true;
  return false;
}

void close_handles() {
  if (charset.to_terminal != NO_ICONV) iconv_close(charset.to_terminal);
  if (charset.from_terminal != NO_ICONV) iconv_close(charset.from_terminal);
  if (charset.check_terminal != NO_ICONV) iconv_close(charset.check_terminal);
  charset.to_terminal = charset.from_terminal = charset.check_terminal = NO_ICONV;
}

bool open_handles(const char* codeset) {
  charset.to_terminal = iconv_open(codeset, "CP932");
  charset.from_terminal = iconv_open("CP932", codeset);
  charset.check_terminal = iconv_open("UTF-8", codeset);
  if (charset.to_terminal != NO_ICONV && charset.from_terminal != NO_ICONV &&
      charset.check_terminal != NO_ICONV)
    return true;
  close_handles();
  return false;
}

// Converts exactly n input bytes; false when iconv refuses any of them.
bool convert(iconv_t cd, const unsigned char* in, int n, unsigned char* out, int cap,
             int* written) {
  char* ip = const_cast<char*>(reinterpret_cast<const char*>(in));
  size_t il = static_cast<size_t>(n);
  char* op = reinterpret_cast<char*>(out);
  size_t ol = static_cast<size_t>(cap);
  size_t r = iconv(cd, &ip, &il, &op, &ol);
  bool ok = r != static_cast<size_t>(-1) && il == 0;
  if (ok) ok = iconv(cd, nullptr, nullptr, &op, &ol) != static_cast<size_t>(-1);
  iconv(cd, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
  *written = static_cast<int>(op - reinterpret_cast<char*>(out));
  return ok;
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
bool utf8_continues(unsigned char first, int i, unsigned char b) {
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

locale_t utf8_locale() {
  if (!charset.utf8_locale_tried) {
    charset.utf8_locale_tried = true;
    static const char* const names[] = {"C.UTF-8", "C.utf8", "en_US.UTF-8", nullptr};
    for (const char* const* name = names; *name != nullptr && !charset.utf8_locale; ++name)
      charset.utf8_locale = newlocale(LC_CTYPE_MASK, *name, nullptr);
  }
  return charset.utf8_locale;
}

}  // namespace

void terminal_charset_open(const char* codeset) {
  static const char* const ascii_names[] = {"", "ANSIX3.41968", "ASCII", "USASCII", "646",
                                            "POSIX", "C", nullptr};
  static const char* const sjis_names[] = {"SHIFTJIS", "SJIS", "CP932", "WINDOWS31J",
                                           "MSKANJI", "CSSHIFTJIS", "SJISOPEN", "SJISWIN",
                                           "IBM943", nullptr};
  char name[CODESET_NAME_SIZE];
  normalise(codeset != nullptr ? codeset : "", name);
  close_handles();
  if (is_one_of(name, sjis_names)) {
    charset.kind = TERMINAL_SJIS;
    return;
  }
  if (!is_one_of(name, ascii_names) && strcmp(name, "UTF8") != 0 && open_handles(codeset)) {
    charset.kind = TERMINAL_OTHER;
    return;
  }
  charset.kind = TERMINAL_UTF8;
  open_handles("UTF-8");
}

TerminalCharsetKind terminal_charset_kind() { return charset.kind; }

int terminal_charset_from_sjis(const unsigned char* sjis, int n, unsigned char* out) {
  if (n < 1 || n > 2) return -1;
  if (charset.kind == TERMINAL_SJIS) {
    memcpy(out, sjis, static_cast<size_t>(n));
    return n;
  }
  if (n == 1 && sjis[0] < 0x80) {
    out[0] = sjis[0];
    return 1;
  }
  if ((n == 2) != sjis_is_lead(sjis[0])) return -1;
  if (charset.to_terminal == NO_ICONV) return -1;
  int written = 0;
  if (!convert(charset.to_terminal, sjis, n, out, TERMINAL_CHAR_MAX, &written) || written == 0)
    return -1;
  // The user-defined characters (F040h-F9FCh) come out in the private use
  // area, which no terminal font draws as what the writer meant.
  if (charset.kind == TERMINAL_UTF8) {
    long c = decode_utf8(out, written);
    if (c >= 0xE000 && c <= 0xF8FF) return -1;
  }
  return written;
}

int terminal_charset_substitute(unsigned char* out) {
  int n = terminal_charset_from_sjis(SUBSTITUTE_SJIS, 2, out);
  if (n > 0) return n;
  out[0] = out[1] = '?';
  return 2;
}

bool terminal_charset_is_narrow(const unsigned char* utf8, int n) {
  long c = decode_utf8(utf8, n);
  locale_t loc = utf8_locale();
  if (c < 0 || loc == nullptr) return false;
  locale_t previous = uselocale(loc);
  int width = wcwidth(static_cast<wchar_t>(c));
  uselocale(previous);
  return width == 1;
}

TerminalCharsetResult terminal_charset_to_sjis(const unsigned char* in, int n, int* used,
                                               unsigned char* out, int* written) {
  *used = 1;
  *written = 0;
  if (n < 1) return CHARSET_NEED_MORE;
  if (charset.kind == TERMINAL_SJIS) {
    int length = sjis_is_lead(in[0]) ? 2 : 1;
    if (n < length) return CHARSET_NEED_MORE;
    memcpy(out, in, static_cast<size_t>(length));
    *used = *written = length;
    return CHARSET_CHAR;
  }
  if (charset.kind == TERMINAL_UTF8) {
    int length = utf8_length(in[0]);
    if (length == 0) return CHARSET_BAD;
    for (int i = 1; i < length; i++) {
      if (i >= n) return CHARSET_NEED_MORE;
      if (!utf8_continues(in[0], i, in[i])) return CHARSET_BAD;
    }
    *used = length;
    if (charset.from_terminal == NO_ICONV) return CHARSET_LACKING;
    if (!convert(charset.from_terminal, in, length, out, 2, written) || *written == 0)
      return CHARSET_LACKING;
    return CHARSET_CHAR;
  }
  // Another codeset: the shortest prefix that iconv reads whole as a
  // character is one; whether Shift-JIS has it is a second question, so that
  // a character it lacks is dropped whole and not taken apart.
  for (int length = 1; length <= n && length <= TERMINAL_CHAR_MAX; length++) {
    char* ip = const_cast<char*>(reinterpret_cast<const char*>(in));
    size_t il = static_cast<size_t>(length);
    char check[TERMINAL_CHAR_MAX * 2];
    char* op = check;
    size_t ol = sizeof check;
    size_t r = iconv(charset.check_terminal, &ip, &il, &op, &ol);
    int error = r == static_cast<size_t>(-1) ? errno : 0;
    iconv(charset.check_terminal, nullptr, nullptr, nullptr, nullptr);
    if (error == 0 && il == 0) {
      *used = length;
      if (!convert(charset.from_terminal, in, length, out, 2, written) || *written == 0)
        return CHARSET_LACKING;
      return CHARSET_CHAR;
    }
    if (error != EINVAL) return CHARSET_BAD;
  }
  return n < TERMINAL_CHAR_MAX ? CHARSET_NEED_MORE : CHARSET_BAD;
}
