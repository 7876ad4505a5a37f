// Header extraction: the parties and the title of the message, from the
// chunks of the log under its header.
#pragma once

// Takes chunk number n (the cursor line is chunk `cursor_line`) with the
// continuation flag of the previous chunk; returns the new flag.
int extract_header(const char* chunk, long n, long cursor_line, int continuation);

// Sets title_line, title_prefix, title_body and title_tail from a title text.
void split_title(const char* text);

// Copies `src` up to its first control byte, whole characters only, without
// its trailing blanks (space and full-width space), into dst of cap bytes.
void copy_trimmed(char* dst, int cap, const char* src);
