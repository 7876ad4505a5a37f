// Stand-in until this module is written.
#include "assistant/log/header.h"
int extract_header(const char*, long, long, int) { return 0; }
void split_title(const char*) {}
void copy_trimmed(char* dst, int, const char*) { dst[0] = 0; }
