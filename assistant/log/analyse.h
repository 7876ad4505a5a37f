// Message location and kind: the log at the cursor line, shown and identified.
#pragma once

// The log chunk: at most this many bytes of log text, and NUL.
constexpr int LOG_CHUNK_SIZE = 81;

// Reads word 1 (the log) from the line in word 2, shows the message, fills
// MessageInfo, and for a NIFTY-Serve log reads the NC settings on top.
void analyse_log(int argc, char** argv);

// The LogKind of one chunk of `length` bytes, 0 when it has no header form;
// sets the header fields of MessageInfo on a match.
int identify_line(const char* chunk, int length);
