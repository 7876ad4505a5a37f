// Stand-in until this module is written.
#include "assistant/main_flow.h"
#include <cstdlib>
void abort_run() { exit(1); }
void show_help() { exit(1); }
DosFile* open_read(const char*, const char*, const char*) { show_help(); }
DosFile* open_write(const char*, const char*) { abort_run(); }
void command_start(CommandLine* l, const char*) { l->text[0] = l->shell[0] = 0; }
bool command_add_word(CommandLine*, const char*) { return false; }
void run_command(const char*) {}
void run_command(const CommandLine*) {}
