// Stand-in until this module is written.
#include "platform/dos_file.h"
// Answers each file call with a fixed result and touches no file: opening and reading a line give
// null, reading a character gives -1, block reads give 0, and removing, renaming and searching
// give -1.
long dos_fault_write_limit = -1;
DosFile* dos_open(const char*, const char*) { return nullptr; }
int dos_close(DosFile*) { return 0; }
int dos_getc(DosFile*) { return -1; }
size_t dos_read(DosFile*, void*, size_t) { return 0; }
char* dos_gets(char*, int, DosFile*) { return nullptr; }
int dos_putc(int c, DosFile*) { return c; }
int dos_puts(const char*, DosFile*) { return 0; }
int dos_flush(DosFile*) { return 0; }
bool dos_failed(const DosFile*) { return false; }
int dos_remove(const char*) { return -1; }
int dos_rename(const char*, const char*) { return -1; }
int dos_find_first(const char*, DosFindRecord*) { return -1; }
int dos_find_next(DosFindRecord*) { return -1; }
