// The stand-in host editor's model: a text of lines, the cursor, the paste
// buffer, the function-key labels, the one-byte value "MI", and the key
// script that stands for the user at the keyboard.
//
// Texts are Shift-JIS bytes. Lines and columns are 1-based; a column counts
// bytes, and the cursor never stands inside a two-byte character.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int HOST_FUNCTION_KEYS = 12;
// A key label: 7 bytes and NUL.
constexpr int HOST_EDITOR_LABEL_SIZE = 8;

struct Editor {
  std::vector<std::string> lines;  // never empty
  int line = 1;
  int column = 1;
  int row = 1;           // the cursor's row in the window
  int window_rows = 20;
  std::string paste_buffer;
  char labels[HOST_FUNCTION_KEYS][2][HOST_EDITOR_LABEL_SIZE] = {};
  unsigned char mi = 0;  // the add-in may set it; the editor only keeps it
  int edit_depth = 0;    // open host_edit_begin brackets
};

// Splits file bytes into lines (LF or CR LF; a last line without LF counts).
void set_text(Editor* e, const std::string& bytes);
// Puts the cursor at line, column and row, each kept within the text and the window.
void place_cursor(Editor* e, int line, int column, int row);

// The commands of the add-in service, each one step.
void line_up(Editor* e);
void line_down(Editor* e);
void column_left(Editor* e);
void column_right(Editor* e);
void start_of_line(Editor* e);
// Inserts bytes at the cursor (a LF begins a new line); the cursor ends behind them.
void insert_at_cursor(Editor* e, const std::string& bytes);

// The lines of the paste buffer (a last one without LF counts), and
// whether pasting it once would take the cursor's line past `last_line`.
int paste_line_count(const Editor* e);
bool paste_goes_past(const Editor* e, int last_line);

// Runs command `code` `count` times; false for a code the editor does not know.
bool run_command(Editor* e, uint16_t code, int count);

// ---- The key script ------------------------------------------------------

// One event of the script: a key, the answer to a menu, or the editor ending the add-in.
enum ScriptKind { SCRIPT_KEY, SCRIPT_MENU, SCRIPT_QUIT };

struct ScriptEvent {
  ScriptKind kind;
  uint16_t code;  // SCRIPT_KEY: the key code
  int value;      // SCRIPT_MENU: the item chosen; SCRIPT_QUIT: what host_wait_keys answers
  std::string token;
};

// Parses a script such as "F10 S-F10 menu:1": F1..F12, S-F1..S-F12, key:HHHH
// (any key code in hex), menu:N (the item the next menu answers; 0 leaves it),
// quit or quit:N (the editor ends the add-in). False, with *bad set to the
// token, on anything else.
bool parse_script(const std::string& text, std::vector<ScriptEvent>* events, std::string* bad);

// Parses the add-in's key list: entries "#Fc" (with Shift) or "\Fc" (plain),
// where c is 1..9, 0 (F10), - (F11) or + (F12). Returns the codes in order.
std::vector<uint16_t> parse_key_list(const char* list);
