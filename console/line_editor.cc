// Stand-in until this module is written.
#include "console/line_editor.h"
// Both inputs return at once with an empty line, length 0 and NUL first, discarding any initial
// text.
const unsigned char KeyTableDosV[KEY_TABLE_SIZE] = {};
const unsigned char KeyTablePc98[KEY_TABLE_SIZE] = {};
unsigned char SavedFkeys[10][16];
void input_line(LineBuffer* b, const char*) { b->length = 0; b->text[0] = 0; }
char* read_line(LineBuffer* b) { b->length = 0; b->text[0] = 0; return b->text; }
void fullwidth_fix(LineBuffer*) {}
