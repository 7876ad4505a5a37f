// Bounded Shift-JIS copies and searches that never split a two-byte character.
#include "platform/term/sjis.h"

#include <cstring>

size_t sjis_fit(const char* s, size_t n, size_t limit) {
  size_t i = 0;
  while (i < n) {
    size_t w = i + 1 < n && sjis_is_pair(static_cast<unsigned char>(s[i]),
                                          static_cast<unsigned char>(s[i + 1]))
                   ? 2
                   : 1;
    if (i + w > limit) break;
    i += w;
  }
  return i;
}

size_t sjis_copy(char* dst, size_t cap, const char* src) {
  if (cap == 0) return 0;
  size_t n = sjis_fit(src, strlen(src), cap - 1);
  memcpy(dst, src, n);
  dst[n] = '\0';
  return n;
}

size_t sjis_append(char* dst, size_t cap, const char* src) {
  size_t used = strnlen(dst, cap);
  if (used >= cap) return 0;
  return sjis_copy(dst + used, cap - used, src);
}

// memchr finds each candidate by its first byte and memcmp tries it; a
// walker that only ever moves forward keeps the character boundary at or
// after it, so the whole search is one pass, and a candidate on the second
// byte of a two-byte character is passed over.
const char* sjis_find(const char* haystack, const char* needle) {
  size_t n = strlen(needle);
  if (n == 0) return haystack;
  size_t length = strlen(haystack);
  if (length < n) return nullptr;
  const char* last = haystack + (length - n);  // the last place a match can start
  const char* boundary = haystack;  // always the start of a character
  for (const char* from = haystack; from <= last;) {
    const char* p = static_cast<const char*>(memchr(from, needle[0], static_cast<size_t>(last - from) + 1));
    if (p == nullptr) return nullptr;
    while (boundary < p) boundary += sjis_char_width(boundary);
    if (boundary == p && memcmp(p, needle, n) == 0) return p;
    from = p + 1;
  }
  return nullptr;
}
