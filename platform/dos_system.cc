// Stand-in until this module is written.
#include "platform/dos_system.h"
#include <ctime>
// Passes argv through as the words, finds no environment variable, runs no command, and takes the
// time through the replaceable dos_clock pointer, whose default gives one fixed moment.
void dos_command_words(int, char** argv, char*** words) { *words = argv; }
bool dos_getenv(const char*, char* dst, size_t cap) { if (cap) dst[0] = 0; return false; }
static void system_clock(DosDateTime* now) { *now = DosDateTime{1994, 3, 5, 6, 9, 7, 3}; }
void (*dos_clock)(DosDateTime*) = system_clock;
void dos_get_date_time(DosDateTime* now) { dos_clock(now); }
int dos_exec(const char*) { return -1; }
bool dos_append_quoted(char*, size_t, const char*) { return false; }
