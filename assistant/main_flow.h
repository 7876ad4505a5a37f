// The run of the assistant: main's steps over the command line, and the
// reply title that main holds for the whole run.
#pragma once

#include "assistant/reply/title.h"

// The reply title.
extern char title_buffer[TITLE_BUFFER_SIZE];

// Main's steps over the command words (Shift-JIS, word 0 the program's own
// path); returns the exit status.
int zorvik_main(int argc, char** argv);
