// The terminal's character encoding, one character at a time, for the
// console's output (Shift-JIS to the terminal) and its keyboard (the
// terminal's text to Shift-JIS). Whole strings go through encoding.h; this
// is the streaming form the console needs, where a character may arrive in
// pieces.
#pragma once

enum TerminalCharsetKind {
  TERMINAL_UTF8,   // the rule today, and what the plain C locale is taken as
  TERMINAL_SJIS,   // a Shift-JIS terminal: bytes pass unchanged
  TERMINAL_OTHER,  // any other codeset iconv knows (EUC-JP, ...)
};

// Most bytes one character takes in the terminal's encoding.
constexpr int TERMINAL_CHAR_MAX = 8;

// Chooses the terminal's encoding by its codeset name as iconv knows it
// ("UTF-8", "SHIFT_JIS", "EUC-JP"; the C locale's ASCII names mean UTF-8).
// A codeset iconv cannot convert to is taken as UTF-8. May be called again.
void terminal_charset_open(const char* codeset);

TerminalCharsetKind terminal_charset_kind();

// One Shift-JIS character (one or two bytes) in the terminal's encoding, into
// out (TERMINAL_CHAR_MAX bytes). Returns the byte count, or -1 when the byte
// is not Shift-JIS or the terminal's encoding lacks the character.
int terminal_charset_from_sjis(const unsigned char* sjis, int n, unsigned char* out);

// The two-column mark for a character the terminal cannot show ("〓"), in
// the terminal's encoding. Returns its byte count.
int terminal_charset_substitute(unsigned char* out);

// True when a UTF-8 terminal of today draws this character one column wide
// (the East Asian ambiguous ones: ①, ○, Greek, box drawing). Only for
// TERMINAL_UTF8; the text is the character's UTF-8 form.
bool terminal_charset_is_narrow(const unsigned char* utf8, int n);

// The first character of in (n bytes, the terminal's encoding, at least one
// byte of 80h or above) in Shift-JIS.
enum TerminalCharsetResult {
  CHARSET_CHAR,       // *used bytes made a character: *written Shift-JIS bytes in out
  CHARSET_NEED_MORE,  // the character has not arrived whole yet
  CHARSET_BAD,        // the first byte begins no character: drop it
  CHARSET_LACKING,    // a character Shift-JIS lacks: drop its *used bytes
};
TerminalCharsetResult terminal_charset_to_sjis(const unsigned char* in, int n, int* used,
                                               unsigned char* out, int* written);
