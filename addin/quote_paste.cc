// The quote paste: the editor pastes, then every pasted line gets the quote
// mark in front, and the cursor goes back where the paste left it.
#include "addin/quote_paste.h"

#include "addin/addin_settings.h"
#include "addin/host_service.h"
#include "platform/dos/addin_host.h"

static int16_t current_row() { return host_get_word("CT", nullptr); }
static int16_t current_line() { return host_get_word("CL", nullptr); }

// The column lives at an address the editor gives; it is asked for anew each time.
static int16_t current_column() {
  HostAddress at;
  host_get_word("CE", &at);
  return host_read_word(at);
}

void save_edit_position(EditPosition* saved) {
  saved->row = current_row();
  saved->line = current_line();
  saved->column = current_column();
}

// Steps with `command` while the value is on the `below` side of `target`
// (below it, or above it when `below` is false). A step that leaves the value
// unchanged ends the walk; the value before the first step counts as 0, so
// a walk never starts from 0.
static void walk(int16_t (*value_of)(), uint16_t command, bool below, int16_t target) {
  int16_t previous = 0;
  int16_t value = value_of();
  while ((below ? value < target : value > target) && value != previous) {
    previous = value;
    host_command(command, 1);
    value = value_of();
  }
}

void restore_edit_position(const EditPosition* saved) {
  walk(current_row, ADDIN_LINE_DOWN, true, saved->row);
  walk(current_row, ADDIN_LINE_UP, false, saved->row);
  int16_t line = current_line();
  if (line < saved->line)
    host_command(ADDIN_LINE_DOWN, static_cast<uint16_t>(saved->line - line));
  else
    host_command(ADDIN_LINE_UP, static_cast<uint16_t>(line - saved->line));
  walk(current_column, ADDIN_COLUMN_RIGHT, true, saved->column);
  walk(current_column, ADDIN_COLUMN_LEFT, false, saved->column);
}

void quote_paste() {
  unsigned char kept_mode = host_get_byte("MI");
  host_set_byte("MI", 1);
  host_edit_begin();
  int16_t first = current_line();
  host_command(ADDIN_PASTE, 1);
  EditPosition saved;
  save_edit_position(&saved);
  // From the line above the cursor up to the line where the paste began. A
  // line up that leaves the line where it was (a host that cannot go up)
  // ends the marking, which would otherwise fill that line for ever.
  int16_t current = current_line();
  while (first < current) {
    host_command(ADDIN_LINE_UP, 1);
    host_command(ADDIN_START_OF_LINE, 1);
    host_insert_text(addin_settings.quote_mark);
    int16_t before = current;
    current = current_line();
    if (current == before) break;
  }
  restore_edit_position(&saved);
  host_edit_end();
  host_set_byte("MI", kept_mode);
}
