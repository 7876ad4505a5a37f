// Stand-in until this module is written.
#include "assistant/log/macros.h"
void expand_macros(char*) {}
