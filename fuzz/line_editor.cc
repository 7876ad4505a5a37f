// Fuzz target: the line editor on a stream of keys.
//
// Input: a byte choosing the keyboard (bit 0: PC-98) and a byte giving the
// capacity, then the initial text, the function-key texts F1 to F12 (one a
// line) and the keys as the emulated keyboard delivers them, each after a
// part separator. When the keys run out, Enter follows.
// Oracles, at every key the editor waits for: the text never holds a split
// two-byte character, stays below the capacity (or within an over-long
// initial text), and the cursor stands inside it on a character boundary.
#include <cstring>
#include <string>

#include "assistant/settings.h"
#include "assistant/console/line_editor.h"
#include "assistant/console/screen.h"
#include "fuzz/fuzz_support.h"
#include "platform/dos/dos_dbcs.h"

namespace {

std::string keys;
size_t next_key = 0;
const LineBuffer* editing = nullptr;
int limit = 0;  // the longest the text may be
int last_column = 0;
bool waiting_for_key = false;
long reads = 0;

// The field starts at column 1 (the position query says so).
constexpr int FIELD_COLUMN = 1;
constexpr int FIELD_ROW = 20;

void check_field() {
  const char* text = editing->text;
  int n = static_cast<int>(strnlen(text, LINE_TEXT_SIZE));
  if (n >= LINE_TEXT_SIZE) fuzz_fail("the text has no end");
  if (n > limit) fuzz_fail("the text holds %d bytes, more than %d", n, limit);
  if (fuzz_ends_split(text, LINE_TEXT_SIZE)) fuzz_fail("the text ends inside a two-byte character");
  int cursor = last_column - FIELD_COLUMN;
  if (cursor < 0 || cursor > n) fuzz_fail("the cursor at %d, outside a text of %d bytes", cursor, n);
  int i = 0;
  while (i < cursor) i += sjis_char_width(text + i);
  if (i != cursor) fuzz_fail("the cursor at %d, inside a two-byte character", cursor);
}

}  // namespace

// The program's calls of these routines come here: the target is linked
// with --wrap for their (C++) symbol names.
extern "C" {
void __real__Z11move_cursorii(int column, int row);
void __real__Z11cursor_showv();

int __wrap__Z12dos_read_keyv() {
  if (waiting_for_key && editing != nullptr) check_field();
  waiting_for_key = false;
  if (++reads > 100000) fuzz_fail("the editor reads keys without end");
  if (next_key < keys.size()) return static_cast<unsigned char>(keys[next_key++]);
  return '\r';
}

bool __wrap__Z15dos_key_waitingv() { return next_key < keys.size(); }

void __wrap__Z12query_cursorPiS_(int* column, int* row) {
  *column = FIELD_COLUMN;
  *row = FIELD_ROW;
}

void __wrap__Z11move_cursorii(int column, int row) {
  last_column = column;
  __real__Z11move_cursorii(column, row);
}

// The editor shows the cursor just before it waits for the next key.
void __wrap__Z11cursor_showv() {
  waiting_for_key = true;
  __real__Z11cursor_showv();
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  bool pc98 = (data[0] & 1) != 0;
  int capacity = 2 + data[1] % 79;  // the field ends by column 80
  std::vector<std::string> parts = fuzz_parts(data + 2, size - 2, 3);
  static bool console = false;
  if (!console) {
    fuzz_console_open();
    console = true;
  }
  reset_settings();
  ScreenHeight = 25;
  Settings.machine_kind = pc98 ? MACHINE_PC98 : MACHINE_DOS_V;
  size_t at = 0;
  for (int k = 0; k < SETTINGS_FKEY_COUNT && at <= parts[1].size(); k++) {
    size_t end = parts[1].find('\n', at);
    if (end == std::string::npos) end = parts[1].size();
    std::string text = parts[1].substr(at, end - at).substr(0, SETTINGS_FKEY_SIZE - 1);
    memset(Settings.fkey_text[k], 0, SETTINGS_FKEY_SIZE);
    memcpy(Settings.fkey_text[k], text.data(), text.size());
    at = end + 1;
  }
  static LineBuffer buffer;
  memset(&buffer, 0, sizeof buffer);
  buffer.capacity = static_cast<unsigned char>(capacity);
  // The initial text may be longer than the field, up to the 78 columns
  // the screen has beside the field's start.
  std::string initial = parts[0].substr(0, parts[0].find('\0')).substr(0, 78);
  memcpy(buffer.text, initial.data(), initial.size());
  int initial_length = static_cast<int>(initial.size());
  limit = initial_length > capacity - 1 ? initial_length : capacity - 1;
  keys = parts[2].substr(0, 8192);
  next_key = 0;
  reads = 0;
  waiting_for_key = false;
  editing = &buffer;
  // input_line without its macros and its room below the cursor.
  draw_rule();
  put_text("タイトル入力>");
  if (pc98) {
    pc98_keys_begin();
    edit_line(&buffer);
    pc98_keys_end();
  } else {
    dv_keys_begin();
    edit_line(&buffer);
    dv_keys_end();
  }
  editing = nullptr;
  if (buffer.length != strnlen(buffer.text, LINE_TEXT_SIZE)) fuzz_fail("the length byte is wrong");
  if (fuzz_ends_split(buffer.text, LINE_TEXT_SIZE)) fuzz_fail("the text ends inside a two-byte character");
  return 0;
}
