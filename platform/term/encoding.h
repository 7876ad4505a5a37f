// The one boundary between the programs' Shift-JIS and the system's encoding.
//
// Inside, every text is Shift-JIS (code page 932). Whatever crosses into the
// system (file names, command lines, the words of the command line,
// environment values, terminal output and input) crosses in the locale's
// encoding, the codeset of LC_CTYPE after setlocale(LC_CTYPE, ""). The plain
// C/POSIX locale's ASCII codeset is taken as UTF-8, which is what terminals
// use today. When the locale itself is Shift-JIS, texts pass unchanged.
// Bad bytes are reported, never skipped or cut silently.
#pragma once

#include <cstddef>

// True when the locale's encoding is Shift-JIS, so texts pass unchanged.
bool enc_system_is_sjis();

// The name of the locale's encoding as iconv knows it ("UTF-8" for the C locale).
const char* enc_system_codeset();

// Converts the NUL-terminated Shift-JIS text `sjis` into the locale's
// encoding in `out` (cap bytes, NUL-terminated). Returns false, with `out`
// empty, when a byte is not Shift-JIS, a character has no form in the
// locale's encoding, or the result does not fit.
bool enc_to_system(const char* sjis, char* out, size_t cap);

// Converts the NUL-terminated text `text` in the locale's encoding into
// Shift-JIS in `out` (cap bytes, NUL-terminated). Returns false, with `out`
// empty, on a bad byte, a character Shift-JIS lacks, or no room.
bool enc_from_system(const char* text, char* out, size_t cap);

// How a one-character conversion came out.
enum EncResult {
  ENC_OK,         // one character converted
  ENC_SHORT,      // the input ends inside a character: wait for more bytes
  ENC_BAD,        // the first byte does not begin a valid character (skip it)
  ENC_UNMAPPED,   // a valid character the other encoding lacks (skip *used bytes)
  ENC_NO_ROOM,    // the converted character does not fit in `out`
};

// Converts the first character of `in` (n bytes, Shift-JIS) into the
// locale's encoding: `out` (cap bytes, not NUL-terminated) gets *written
// bytes, *used tells how many input bytes the character took (also for
// ENC_UNMAPPED; 1 for ENC_BAD).
EncResult enc_char_to_system(const char* in, size_t n, size_t* used,
                             char* out, size_t cap, size_t* written);

// The same the other way: the first character of `in` in the locale's
// encoding into Shift-JIS. For a terminal's input: ENC_SHORT means the rest
// of the character has not arrived yet.
EncResult enc_char_from_system(const char* in, size_t n, size_t* used,
                               char* out, size_t cap, size_t* written);
