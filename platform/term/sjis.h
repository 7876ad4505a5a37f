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

// The second byte of a two-byte character: 40h-7Eh or 80h-FCh.
inline bool sjis_is_trail(unsigned char c) {
  return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC);
}

// True when the two bytes are one two-byte character. A lead byte followed by
// anything but a second byte (NUL, a control byte, a blank, "%", ...) is a
// byte of its own, so that it never swallows the byte after it.
inline bool sjis_is_pair(unsigned char lead, unsigned char second) {
  return sjis_is_lead(lead) && sjis_is_trail(second);
}

// Bytes of the character at p in a NUL-terminated text: 2 for a pair, else 1.
inline int sjis_char_width(const char* p) {
  return sjis_is_pair(static_cast<unsigned char>(p[0]), static_cast<unsigned char>(p[1])) ? 2 : 1;
}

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
