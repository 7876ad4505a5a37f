// The one-line editor of the prompts, and the plain line input.
#pragma once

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

constexpr int KEY_TABLE_SIZE = 17;
// Codes of the editing keys: [0] prefix, [1] right, [2] left, [3] Insert,
// [4] Delete, [5..16] F1..F12.
extern const unsigned char KeyTableDosV[KEY_TABLE_SIZE];
extern const unsigned char KeyTablePc98[KEY_TABLE_SIZE];

// The PC-98 function-key definitions in force when an entry started.
extern unsigned char SavedFkeys[10][16];

// Asks for a line under a rule, with the prompt; the initial text in
// buffer->text is expanded with expand_macros first. Returns on Enter.
void input_line(LineBuffer* buffer, const char* prompt);

// The system's buffered line input into buffer (capacity set by the caller).
// The CR is replaced by NUL. Returns the text.
char* read_line(LineBuffer* buffer);

// A one-character full-width answer (82h xx) becomes its one-byte form.
void fullwidth_fix(LineBuffer* buffer);
