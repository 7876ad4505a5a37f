// The one character converter: Shift-JIS, the programs' encoding inside, to
// and from the locale's encoding (file names, command lines, the words of
// the command line, environment values) and the terminal's (console output
// and the keyboard). It goes one character at a time with one set of result
// codes, so that a character may arrive in pieces (the keyboard) and a bad
// byte is found and reported here, never skipped or cut silently.
//
// The locale's encoding is the codeset of LC_CTYPE after setlocale(LC_CTYPE,
// ""); the plain C/POSIX locale's ASCII is taken as UTF-8, which is what
// terminals use today. A Shift-JIS locale or terminal passes bytes unchanged.
// The tables are glibc's iconv "CP932" (it keeps 5Ch as the backslash and
// knows the NEC and IBM extensions, which "SJIS" does not), reached through
// os/codeset.h; iconv's //IGNORE is not used, as it can loop on a bad byte.
#pragma once

#include <cstddef>

// How the conversion of one character came out, in either direction.
enum CharsetResult {
  CHARSET_OK,          // *used input bytes made a character: *written bytes in out
  CHARSET_INCOMPLETE,  // the input ends inside a character: wait for more bytes
  CHARSET_BAD,         // the first byte begins no valid character: skip it (*used 1)
  CHARSET_UNMAPPED,    // a valid character the other side lacks: skip its *used bytes
  CHARSET_NO_ROOM,     // the converted character does not fit in out
};

// What kind of encoding a side has.
enum CharsetKind {
  CHARSET_UTF8,   // the rule today, and what the plain C locale is taken as
  CHARSET_SJIS,   // Shift-JIS: bytes pass unchanged
  CHARSET_OTHER,  // any other codeset iconv knows (EUC-JP, ...)
};

// Most bytes one character takes in any encoding read here.
constexpr int CHARSET_CHAR_MAX = 8;

// The sides Shift-JIS is converted to and from that are the system's own;
// the terminal's is a TerminalCharset record (below).
enum CharsetSide {
  CHARSET_LOCALE,     // the locale's encoding: names, command lines, the environment
  CHARSET_UTF8_TEXT,  // UTF-8 whatever the locale: a log saved by today's programs
};

// Room for a codeset name, the NUL included.
constexpr int CHARSET_CODESET_SIZE = 64;

struct OsConverter;
// An encoding with its three conversions: the terminal's, in a record that
// belongs to whoever writes to the terminal (the console, a tool). Zeroed,
// it is UTF-8 with no conversion open (every character beyond ASCII is then
// unmapped); terminal_charset_open sets it up, terminal_charset_close gives
// its conversions back.
struct TerminalCharset {
  CharsetKind kind;
  char codeset[CHARSET_CODESET_SIZE];  // as iconv knows it
  OsConverter* from_sjis;              // CP932 -> the side
  OsConverter* to_sjis;                // the side -> CP932
  OsConverter* check;                  // the side -> UTF-8: where a character ends
};

// Converts the first character of `in` (n bytes, Shift-JIS) into the side's
// encoding: `out` (cap bytes, not NUL-terminated) gets *written bytes, *used
// tells how many input bytes the character took (also for CHARSET_UNMAPPED;
// 1 for CHARSET_BAD, 0 for CHARSET_INCOMPLETE).
CharsetResult charset_from_sjis(CharsetSide side, const char* in, size_t n, size_t* used,
                                char* out, size_t cap, size_t* written);

// The same the other way: the first character of `in` in the side's
// encoding into Shift-JIS. For a keyboard, CHARSET_INCOMPLETE means the rest
// of the character has not arrived yet.
CharsetResult charset_to_sjis(CharsetSide side, const char* in, size_t n, size_t* used,
                              char* out, size_t cap, size_t* written);

// The same two on the terminal's encoding.
CharsetResult charset_from_sjis(const TerminalCharset* terminal, const char* in, size_t n,
                                size_t* used, char* out, size_t cap, size_t* written);
CharsetResult charset_to_sjis(const TerminalCharset* terminal, const char* in, size_t n,
                              size_t* used, char* out, size_t cap, size_t* written);

// True when the start of a text file (n bytes; more_follows when the file
// goes on beyond them) reads as UTF-8 rather than Shift-JIS: it is valid
// UTF-8 (a character cut at the end counts when more follows), it holds a
// character beyond ASCII, and it is not Shift-JIS just as well. Japanese in
// UTF-8 takes three bytes a character, which Shift-JIS text hardly ever
// forms; a text whose only UTF-8 characters are of two bytes and which is
// valid Shift-JIS too (half-width katakana can look so) stays Shift-JIS.
bool charset_looks_utf8(const char* text, size_t n, bool more_follows);

// ---- The locale's encoding ----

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

// ---- The terminal's encoding ----

// Chooses the terminal's encoding by its codeset name as iconv knows it
// ("UTF-8", "SHIFT_JIS", "EUC-JP"; the C locale's ASCII names mean UTF-8).
// A codeset iconv cannot convert to is taken as UTF-8. May be called again
// on the same record (zeroed before the first call).
void terminal_charset_open(TerminalCharset* terminal, const char* codeset);

// Gives the record's conversions back; it is zeroed UTF-8 again.
void terminal_charset_close(TerminalCharset* terminal);

CharsetKind terminal_charset_kind(const TerminalCharset* terminal);

// One Shift-JIS character (one or two bytes) in the terminal's encoding, into
// out (CHARSET_CHAR_MAX bytes). Returns the byte count, or -1 when the byte
// is not Shift-JIS or the terminal's encoding lacks the character (a UTF-8
// terminal lacks the user-defined characters, which come out in the private
// use area that no font draws as the writer meant).
int terminal_charset_from_sjis(const TerminalCharset* terminal, const unsigned char* sjis, int n,
                               unsigned char* out);

// The two-column mark for a character the terminal cannot show ("〓"), in
// the terminal's encoding. Returns its byte count.
int terminal_charset_substitute(const TerminalCharset* terminal, unsigned char* out);

// True when a UTF-8 terminal of today draws this character one column wide
// (the East Asian ambiguous ones: ①, ○, Greek, box drawing). Only for
// CHARSET_UTF8; the text is the character's UTF-8 form.
bool terminal_charset_is_narrow(const unsigned char* utf8, int n);

// The first character of in (n bytes, the terminal's encoding, at least one
// byte of 80h or above) in Shift-JIS, into out (2 bytes). A character the
// conversion gives nothing for counts as unmapped.
CharsetResult terminal_charset_to_sjis(const TerminalCharset* terminal, const unsigned char* in,
                                       int n, int* used, unsigned char* out, int* written);
