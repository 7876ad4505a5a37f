// Stand-in until this module is written.
#include "assistant/log/analyse.h"
void analyse_log(int, char**) {}
int identify_line(const char*, int) { return 0; }
