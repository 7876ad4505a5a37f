// Shift-JIS byte classes and bounded copies that never split a two-byte character.
// Both programs and the platform layer use these same tests.
#pragma once

#include <cstddef>

// The first byte of a two-byte character: 81h-9Fh or E0h-FCh.
inline bool sjis_is_lead(unsigned char c) {
  return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// A control byte: 00h-1Fh or 7Fh.
inline bool sjis_is_control(unsigned char c) { return c < 0x20 || c == 0x7F; }

// Number of bytes of `s` (at most `n` bytes long) that fit in `limit` bytes
// without ending inside a two-byte character.
size_t sjis_fit(const char* s, size_t n, size_t limit);

// Copies `src` into `dst` of `cap` bytes (cap >= 1), cut at the last whole
// character that fits in cap - 1 bytes, and NUL-terminates. Returns the bytes copied.
size_t sjis_copy(char* dst, size_t cap, const char* src);

// Appends `src` to the NUL-terminated text in `dst` of `cap` bytes, cut the
// same way. Returns the bytes appended.
size_t sjis_append(char* dst, size_t cap, const char* src);

// The first occurrence of `needle` in `haystack` that starts on a character
// boundary (never on the second byte of a two-byte character), or nullptr.
const char* sjis_find(const char* haystack, const char* needle);
