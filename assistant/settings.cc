// Stand-in until this module is written.
#include "assistant/settings.h"
SettingsRecord Settings;
char settings_value[SETTINGS_VALUE_SIZE];
void reset_settings() {}
void read_settings(const char*) {}
int parse_settings_line(char*) { return 0; }
void apply_setting(int) {}
void expand_env(char* dst, size_t cap, const char*) { if (cap) dst[0] = 0; }
