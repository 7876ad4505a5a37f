// Header extraction: the parties and the title of the message, from the
// chunks of the log under its header.
#pragma once

// Takes chunk number n (the cursor line is chunk `cursor_line`) with the
// continuation flag of the previous chunk; returns the new flag.
int extract_header(const char* chunk, long n, long cursor_line, int continuation);

// Sets title_line, title_prefix, title_body and title_tail from a title text.
void split_title(const char* text);
// The same for the `len` bytes at `text`, which need not end in NUL.
void split_title_n(const char* text, int len);

// Copies `src` up to its first control byte, whole characters only, without
// its trailing blanks (space and full-width space), into dst of cap bytes.
void copy_trimmed(char* dst, int cap, const char* src);
// The same for the `len` bytes at `src`.
void copy_trimmed_n(char* dst, int cap, const char* src, int len);

// Width of the character at text[i] in a text of len bytes: 2 for a lead byte
// with a second byte (sjis_is_pair), 0 for a lead byte whose second byte is
// missing or a control byte (a character cut off by a chunk's end), 1 for any
// other byte, a lead byte before any other byte included.
int char_width_at(const char* text, int i, int len);

// What ends a word copied out of a chunk, besides the width of its field.
enum ScanStop {
  SCAN_TO_BLANK,          // is_blank
  SCAN_TO_CONTROL,        // a control byte
  SCAN_TO_BLANK_OR_GT,    // is_blank or ">" (the mail gateway's addresses)
  SCAN_TO_CONTROL_OR_GT,  // a control byte or ">"
  SCAN_TO_END,            // only a NUL byte or the end
};

// Copies whole characters of text[from, len) into dst (cap bytes, NUL
// included) up to the first stop byte or as many as fit; returns the position
// after the last character copied. A control byte other than CR and LF is
// copied as CONTROL_MARK.
int scan_copy(char* dst, int cap, const char* text, int from, int len, ScanStop stop);
