// UTF-8 text files read as code page 932, through the one converter.
#include "platform/dos/dos_utf8.h"

#include "platform/term/charset.h"

bool dos_text_looks_utf8(const char* text, size_t n, bool more_follows) {
  return charset_looks_utf8(text, n, more_follows);
}

size_t dos_utf8_to_sjis(const char* in, size_t n, bool at_end, char* out, size_t* written) {
  size_t used = 0;
  *written = 0;
  CharsetResult r = charset_to_sjis(CHARSET_UTF8_TEXT, in, n, &used, out, DOS_UTF8_CHAR_OUT, written);
  if (r == CHARSET_OK && *written > 0) return used;
  if (r == CHARSET_INCOMPLETE && !at_end) return 0;
  if (r == CHARSET_UNMAPPED || (r == CHARSET_OK && *written == 0)) {
    out[0] = '\x81';
    out[1] = '\xAC';
    *written = 2;
    return used;
  }
  // A byte that begins no character, or a character cut off by the end.
  out[0] = '?';
  *written = 1;
  return 1;
}
