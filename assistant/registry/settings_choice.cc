// Stand-in until this module is written.
#include "assistant/registry/settings_choice.h"
void choose_settings() {}
void alt_settings_name(char* b, size_t cap, int) { if (cap) b[0] = 0; }
