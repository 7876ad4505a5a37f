// The quote paste: the editor's paste, then the quote mark in front of
// every line the paste produced, and the cursor back where the paste left it.
#pragma once

#include <cstdint>

// Where the cursor stood: window row ("CT"), line ("CL") and column ("CE").
struct EditPosition {
  int16_t row;
  int16_t line;
  int16_t column;
};

// Pastes the paste buffer with addin_settings.quote_mark before each pasted line.
void quote_paste();

// Takes the cursor's row, line and column from the editor.
void save_edit_position(EditPosition* saved);

// Walks the cursor back to `saved`: rows down, rows up, the line in one
// step, columns right, columns left.
void restore_edit_position(const EditPosition* saved);
