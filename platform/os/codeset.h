// The system's character-set services for the converter in term/charset.h:
// glibc's iconv tables, the locale's codeset, and the width a UTF-8 terminal
// gives a character. iconv is a library, not a system call, but it is the
// system's and not this program's, so it is reached here like the rest.
#pragma once

#include <cstddef>

// An open conversion between two codesets; nullptr stands for none.
struct OsConverter;

// Opens the conversion from `from_codeset` to `to_codeset` (names as iconv
// knows them), or returns nullptr when iconv cannot convert between them.
OsConverter* os_converter_open(const char* to_codeset, const char* from_codeset);
void os_converter_close(OsConverter* c);

// Converts exactly n bytes of `in` into out (cap bytes), from the initial
// state, closing a stateful encoding's shift sequence. Returns 0 when all of
// them were converted (*written set), else EILSEQ (a byte or character that
// does not convert), EINVAL (the input ends inside a character) or E2BIG (no
// room). A null converter gives EILSEQ.
int os_convert(OsConverter* c, const char* in, size_t n, char* out, size_t cap, size_t* written);

// The codeset of LC_CTYPE once setlocale(LC_CTYPE, "") has taken the user's
// locale, as nl_langinfo names it; nullptr when there is none.
const char* os_locale_codeset();

// The columns a UTF-8 terminal gives the code point (wcwidth in a UTF-8
// locale, whatever the program's own locale), or -1 when not known.
int os_utf8_width(long code_point);
