// Fuzz target: the character converter between Shift-JIS and the locale's
// or the terminal's encoding.
//
// Input: a byte choosing the direction, the side and the room, then the text.
// Oracles: a whole-text conversion that succeeds ends its result within the
// room, one that fails leaves it empty, neither writes past the room; the
// one-character conversions never use more input than they were given nor
// write more than their room, use at least one byte unless they wait for
// more, and a terminal's character is never longer than CHARSET_CHAR_MAX.
#include <cstring>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/term/charset.h"
#include "platform/term/sjis.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  unsigned char choice = data[0];
  bool to_sjis = (choice & 1) != 0;
  bool terminal_side = (choice & 2) != 0;
  static TerminalCharset terminal = {};
  if (terminal.codeset[0] == '\0') terminal_charset_open(&terminal, "UTF-8");
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  size_t cap = 1 + choice / 4 % 64 + (choice & 0x80 ? 200 : 0);
  std::string out(cap + 16, '\x55');
  std::string z = text.substr(0, text.find('\0'));
  bool ok = to_sjis ? enc_from_system(z.c_str(), out.data(), cap) : enc_to_system(z.c_str(), out.data(), cap);
  if (!fuzz_terminated(out.data(), cap)) fuzz_fail("the result runs past its room");
  if (!ok && out[0] != '\0') fuzz_fail("a failed conversion left a result");
  for (size_t i = cap; i < out.size(); i++)
    if (out[i] != '\x55') fuzz_fail("the conversion wrote past its room");

  size_t room = cap % (CHARSET_CHAR_MAX + 1);
  size_t at = 0;
  while (at < text.size()) {
    size_t used = 0, written = 0;
    char one[CHARSET_CHAR_MAX + 8];
    const char* in = text.data() + at;
    size_t left = text.size() - at;
    CharsetResult r =
        terminal_side ? (to_sjis ? charset_to_sjis(&terminal, in, left, &used, one, room, &written)
                                 : charset_from_sjis(&terminal, in, left, &used, one, room, &written))
                      : (to_sjis ? charset_to_sjis(CHARSET_LOCALE, in, left, &used, one, room, &written)
                                 : charset_from_sjis(CHARSET_LOCALE, in, left, &used, one, room, &written));
    if (written > room) fuzz_fail("%zu bytes written into %zu", written, room);
    if (r == CHARSET_INCOMPLETE) break;
    if (used < 1 || used > text.size() - at) fuzz_fail("%zu bytes used of %zu", used, text.size() - at);
    at += used;
  }
  if (!to_sjis) {
    unsigned char shown[CHARSET_CHAR_MAX];
    for (size_t i = 0; i < text.size();) {
      int w = sjis_is_lead(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
      int n = terminal_charset_from_sjis(&terminal, reinterpret_cast<const unsigned char*>(text.data() + i), w, shown);
      if (n > CHARSET_CHAR_MAX) fuzz_fail("a terminal character of %d bytes", n);
      i += static_cast<size_t>(w);
    }
  }
  return 0;
}
