// Stand-in until this module is written.
#include "assistant/reply/title.h"
void enter_title(char* t) { t[0] = 0; }
void choose_reply_mode(int, unsigned char*) {}
