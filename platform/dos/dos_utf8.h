// Text files written in UTF-8, as today's programs save the logs, read as
// the code page 932 text that the programs work in. The conversion itself
// is the platform's one converter (term/charset.h).
#pragma once

#include <cstddef>

// True when the start of a text file (n bytes; more_follows when the file
// goes on) reads as UTF-8 rather than Shift-JIS: valid UTF-8 with a
// character beyond ASCII that is not Shift-JIS just as well (see
// charset_looks_utf8).
bool dos_text_looks_utf8(const char* text, size_t n, bool more_follows);

// Room for one converted character.
constexpr size_t DOS_UTF8_CHAR_OUT = 2;

// Converts the UTF-8 character at the start of `in` (n bytes; at_end when
// nothing follows them) into Shift-JIS in `out` (*written bytes): a
// character that Shift-JIS lacks becomes "〓" (81h ACh), a byte that begins
// no character "?". Returns the bytes taken from `in`, at least 1; 0 when
// the character goes on beyond n bytes and more follow (read them first).
size_t dos_utf8_to_sjis(const char* in, size_t n, bool at_end, char* out, size_t* written);
