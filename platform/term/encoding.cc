// Shift-JIS to and from the locale's encoding through glibc's iconv.
//
// "CP932" is the table used: it keeps 5Ch as the backslash and knows the NEC
// and IBM extensions, which "SJIS" does not. Conversions go one character at
// a time so that a bad byte is found and reported here; iconv's //IGNORE
// would loop on it or drop it unseen.
#include "platform/term/encoding.h"

#include <cerrno>
#include <clocale>
#include <cstring>
#include <iconv.h>
#include <langinfo.h>
#include <strings.h>

#include "platform/term/sjis.h"

namespace {

constexpr int CODESET_NAME_SIZE = 64;
// Longest character of any locale encoding iconv reads.
constexpr size_t MAX_CHAR_BYTES = 8;

const iconv_t NO_ICONV = reinterpret_cast<iconv_t>(-1);

struct Encoding {
  bool ready;
  bool sjis;                        // the locale is Shift-JIS: pass unchanged
  char codeset[CODESET_NAME_SIZE];  // the locale's encoding, for iconv
  iconv_t to_system;                // CP932 -> locale
  iconv_t from_system;              // locale -> CP932
  iconv_t check_sjis;               // CP932 -> UTF-8, tells bad bytes from unmapped ones
  iconv_t check_system;             // locale -> UTF-8, the same for the locale's side
};
Encoding encoding;  // set up on first use

bool name_is(const char* name, const char* const* names) {
  for (; *names; ++names)
    if (strcasecmp(name, *names) == 0) return true;
  return false;
}

void set_up() {
  if (encoding.ready) return;
  encoding.ready = true;
  setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  static const char* const ascii_names[] = {"", "ANSI_X3.4-1968", "ASCII", "US-ASCII", "646",
                                            "POSIX", nullptr};
  static const char* const sjis_names[] = {"SHIFT_JIS", "SHIFT-JIS", "SJIS", "CP932",
                                           "WINDOWS-31J", "MS_KANJI", "CSSHIFTJIS",
                                           "SJIS-OPEN", "SJIS-WIN", "IBM-943", nullptr};
  if (codeset == nullptr || name_is(codeset, ascii_names) ||
      strlen(codeset) >= sizeof encoding.codeset)
    codeset = "UTF-8";
  encoding.sjis = name_is(codeset, sjis_names);
  strcpy(encoding.codeset, codeset);
  encoding.to_system = encoding.from_system = NO_ICONV;
  encoding.check_sjis = encoding.check_system = NO_ICONV;
  if (encoding.sjis) return;
  encoding.to_system = iconv_open(encoding.codeset, "CP932");
  encoding.from_system = iconv_open("CP932", encoding.codeset);
  if (encoding.to_system == NO_ICONV || encoding.from_system == NO_ICONV) {
    // A codeset iconv does not know: take the terminal's usual UTF-8.
    if (encoding.to_system != NO_ICONV) iconv_close(encoding.to_system);
    if (encoding.from_system != NO_ICONV) iconv_close(encoding.from_system);
    strcpy(encoding.codeset, "UTF-8");
    encoding.to_system = iconv_open("UTF-8", "CP932");
    encoding.from_system = iconv_open("CP932", "UTF-8");
  }
  encoding.check_sjis = iconv_open("UTF-8", "CP932");
  encoding.check_system = iconv_open("UTF-8", encoding.codeset);
}

// One iconv call on exactly `n` input bytes, from a fresh state. Returns 0 when all
// of them were converted, else the errno (E2BIG, EILSEQ, EINVAL).
int convert(iconv_t cd, const char* in, size_t n, char* out, size_t cap, size_t* written) {
  *written = 0;
  if (cd == NO_ICONV) return EILSEQ;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char* inp = const_cast<char*>(in);
  size_t in_left = n;
  char* outp = out;
  size_t out_left = cap;
  size_t r = iconv(cd, &inp, &in_left, &outp, &out_left);
  int error = r == static_cast<size_t>(-1) ? errno : 0;
  if (error == 0 && in_left != 0) error = EINVAL;
  if (error == 0) {
    // Close a stateful encoding's shift sequence.
    if (iconv(cd, nullptr, nullptr, &outp, &out_left) == static_cast<size_t>(-1)) error = errno;
  }
  *written = error == 0 ? static_cast<size_t>(outp - out) : 0;
  return error;
}

// True when `in` (n bytes) converts on `cd` (into a scratch buffer).
bool converts(iconv_t cd, const char* in, size_t n) {
  char scratch[MAX_CHAR_BYTES * 4];
  size_t written;
  return convert(cd, in, n, scratch, sizeof scratch, &written) == 0;
}

// Copies n bytes when they fit.
EncResult copy_char(const char* in, size_t n, size_t* used, char* out, size_t cap,
                    size_t* written) {
  *used = n;
  if (n > cap) return ENC_NO_ROOM;
  memcpy(out, in, n);
  *written = n;
  return ENC_OK;
}

// Converts a whole NUL-terminated text one character at a time.
bool convert_text(EncResult (*one)(const char*, size_t, size_t*, char*, size_t, size_t*),
                  const char* in, char* out, size_t cap) {
  if (cap == 0) return false;
  size_t n = strlen(in);
  size_t at = 0;
  size_t length = 0;
  while (at < n) {
    size_t used = 0;
    size_t written = 0;
    if (one(in + at, n - at, &used, out + length, cap - 1 - length, &written) != ENC_OK) {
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
  set_up();
  return encoding.sjis;
}

const char* enc_system_codeset() {
  set_up();
  return encoding.codeset;
}

EncResult enc_char_to_system(const char* in, size_t n, size_t* used, char* out, size_t cap,
                             size_t* written) {
  set_up();
  *used = 0;
  *written = 0;
  if (n == 0) return ENC_SHORT;
  unsigned char c = static_cast<unsigned char>(in[0]);
  size_t length = 1;
  if (sjis_is_lead(c)) {
    if (n < 2) return ENC_SHORT;
    unsigned char trail = static_cast<unsigned char>(in[1]);
    if (trail < 0x40 || trail == 0x7F || trail > 0xFC) {
      *used = 1;
      return ENC_BAD;
    }
    length = 2;
  }
  if (encoding.sjis || c < 0x80) return copy_char(in, length, used, out, cap, written);
  *used = length;
  int error = convert(encoding.to_system, in, length, out, cap, written);
  if (error == 0) return ENC_OK;
  if (error == E2BIG) return ENC_NO_ROOM;
  if (converts(encoding.check_sjis, in, length)) return ENC_UNMAPPED;
  *used = 1;
  return ENC_BAD;
}

EncResult enc_char_from_system(const char* in, size_t n, size_t* used, char* out, size_t cap,
                               size_t* written) {
  set_up();
  *used = 0;
  *written = 0;
  if (n == 0) return ENC_SHORT;
  unsigned char c = static_cast<unsigned char>(in[0]);
  if (encoding.sjis) {
    if (!sjis_is_lead(c)) return copy_char(in, 1, used, out, cap, written);
    if (n < 2) return ENC_SHORT;
    return copy_char(in, 2, used, out, cap, written);
  }
  if (c < 0x80) return copy_char(in, 1, used, out, cap, written);
  // The character's length is not known here: offer one more byte at a time
  // until iconv stops asking for more.
  for (size_t length = 1; length <= n && length <= MAX_CHAR_BYTES; ++length) {
    int error = convert(encoding.from_system, in, length, out, cap, written);
    if (error == EINVAL) continue;
    *used = length;
    if (error == 0) return ENC_OK;
    if (error == E2BIG) return ENC_NO_ROOM;
    if (converts(encoding.check_system, in, length)) return ENC_UNMAPPED;
    *used = 1;
    return ENC_BAD;
  }
  if (n < MAX_CHAR_BYTES) return ENC_SHORT;
  *used = 1;
  return ENC_BAD;
}

bool enc_to_system(const char* sjis, char* out, size_t cap) {
  return convert_text(enc_char_to_system, sjis, out, cap);
}

bool enc_from_system(const char* text, char* out, size_t cap) {
  return convert_text(enc_char_from_system, text, out, cap);
}
