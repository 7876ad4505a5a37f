// Message location and kind: the log at the cursor line, shown and identified.
#pragma once

// The log chunk: at most this many bytes of log text, and NUL.
constexpr int LOG_CHUNK_SIZE = 81;

// Room for the log's name as given on the command line, and NUL.
constexpr int LOG_NAME_SIZE = 4096;

// Reads word 1 (the log) from the line in word 2, shows the message, fills
// MessageInfo, and for a NIFTY-Serve log reads the NC settings on top.
// MessageInfo.cr_line_number is counted then only when CC is set; 0 means
// not yet (cursor_cr_line_number counts it).
void analyse_log(int argc, char** argv);

// 1 + the CR bytes before the cursor line: MessageInfo.cr_line_number, or,
// when the analysis left it uncounted, counted now from the log.
long cursor_cr_line_number();

// The LogKind of one chunk of `length` bytes, 0 when it has no header form;
// sets the header fields of MessageInfo on a match.
int identify_line(const char* chunk, int length);
