// The one-line editor of the prompts, and the plain line input.
#pragma once

#include "platform/dos/dos_console.h"

// Room for the text of a LineBuffer, the NUL included: the largest capacity
// that fits its byte, plus the NUL.
constexpr int LINE_TEXT_SIZE = 256;

// The record of the DOS buffered keyboard input. The text holds at most
// capacity - 1 bytes.
struct LineBuffer {
  unsigned char capacity;
  unsigned char length;
  char text[LINE_TEXT_SIZE];
};

constexpr int KEY_TABLE_SIZE = 19;
// Codes of the editing keys: [0] prefix, [1] right, [2] left, [3] Insert,
// [4] Delete, [5..16] F1..F12, [17] Home, [18] End (00h: the keyboard has
// no such key).
extern const unsigned char KeyTableDosV[KEY_TABLE_SIZE];
extern const unsigned char KeyTablePc98[KEY_TABLE_SIZE];

// The PC-98 function-key definitions in force when an entry started.
extern unsigned char SavedFkeys[PC98_FKEY_COUNT][PC98_FKEY_DEF_SIZE];

// How input_line takes the initial text in buffer->text: the user's own
// texts are expanded with expand_macros first; a text taken from the log
// (somebody else wrote it) goes in as written, so that its macros and
// environment references are never taken for the user's.
enum InitialText { INITIAL_EXPANDED, INITIAL_LITERAL };

// Asks for a line under a rule, with the prompt, starting from the initial
// text in buffer->text. Returns on Enter.
void input_line(LineBuffer* buffer, const char* prompt, InitialText initial = INITIAL_EXPANDED);

// The system's buffered line input into buffer (capacity set by the caller).
// The CR is replaced by NUL. Returns the text.
char* read_line(LineBuffer* buffer);

// A one-character full-width answer (82h xx) becomes its one-byte form.
void fullwidth_fix(LineBuffer* buffer);

// The editor's inner operations, one action each; input_line strings them
// together. Declared for the editor's own tests.

// The editing loop over an entry whose prompt has just been written; the
// KeyTable must have been chosen. Sets the length byte on Enter.
void edit_line(LineBuffer* buffer);
// 80 hyphens on the cursor's row, then the cursor to column 1 of the next
// row, whose number it returns.
int draw_rule();
// The numbered row of F1 to F4 above the field (unless NF) and the
// function-key bar; returns the field's start, where the cursor was.
void draw_key_help(int* column, int* row);
// "<挿入>" or "[上書]" at column 75 of the row.
void show_mode(bool insert_mode, int row);
// The text from the field's start and blanks to the field's end, stopping as
// soon as a key waits; moves the cursor index onto a character boundary. A
// control byte, or a first byte without its second, shows as CONTROL_MARK.
void redraw_field(int* cursor, LineBuffer* buffer);
// Echoes c and inserts it at the cursor; the caller has checked the room.
void insert_byte(unsigned char c, int* cursor, LineBuffer* buffer);
// Inserts the text of F(k+1), k 0 to 11, up to the last whole character that fits.
void insert_fkey_text(int k, int* cursor, LineBuffer* buffer);
// PC-98: save f·1 to f·10, give them and the cursor keys ESC codes, and put
// them back (the cursor keys to their standard codes).
void pc98_keys_begin();
void pc98_keys_end();
// DOS/V: choose the IBM key codes; the end has nothing to undo.
void dv_keys_begin();
void dv_keys_end();
