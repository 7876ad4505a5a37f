// The stand-in host editor's model: its text, cursor, paste buffer and
// labels, changed as the add-in's requests ask.
#include "tools/zova-host/editor.h"

#include <algorithm>
#include <cstdlib>

#include "platform/dos/addin_channel.h"
#include "platform/term/sjis.h"

// Lines count from 1, so e->line must lie between 1 and the number of lines. The reference goes
// stale when lines are inserted into the vector.
static std::string& cursor_line(Editor* e) { return e->lines[e->line - 1]; }

// Width of the character that starts at byte index i of s.
static int char_width_at(const std::string& s, size_t i) {
  // i must be the start of a character, since a second byte can look like a first one. A first
  // byte at the very end of the line has no partner and counts as one.
  return i + 1 < s.size() && sjis_is_pair(static_cast<unsigned char>(s[i]),
                                         static_cast<unsigned char>(s[i + 1]))
             ? 2
             : 1;
}

// The column of the character that holds `column` (so never inside a two-byte one).
static int char_start(const std::string& s, int column) {
  // Walks from the left because Shift-JIS cannot be read reliably backwards. With a two-byte
  // character followed by "a", columns 1 and 2 give 1, column 3 gives 3, and anything beyond gives
  // 4, the place behind the last byte.
  int start = 1;
  for (size_t i = 0; i < s.size();) {
    int w = char_width_at(s, i);
    if (start + w > column) return start;
    start += w;
    i += static_cast<size_t>(w);
  }
  return start;
}

// Keeps the column within the line (at most behind its last byte) and on a character.
static void fit_column(Editor* e) {
  const std::string& s = cursor_line(e);
  int end = static_cast<int>(s.size()) + 1;
  if (e->column > end) e->column = end;
  if (e->column < 1) e->column = 1;
  e->column = char_start(s, e->column);
}

// Splits at "\n" and drops one "\r" before it: "a\r\nb" gives two lines, "a\n" gives one. The
// cursor is not touched, so place_cursor has to follow when the old position may not exist in the
// new text.
void set_text(Editor* e, const std::string& bytes) {
  e->lines.clear();
  std::string line;
  for (size_t i = 0; i < bytes.size(); ++i) {
    char c = bytes[i];
    if (c == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      e->lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  // Empty text still yields one empty line, because cursor_line needs a line to refer to.
  if (!line.empty() || e->lines.empty()) e->lines.push_back(line);
}

void place_cursor(Editor* e, int line, int column, int row) {
  int count = static_cast<int>(e->lines.size());
  // The line is settled first, since fit_column reads the text of that line.
  e->line = line < 1 ? 1 : (line > count ? count : line);
  e->column = column;
  fit_column(e);
  if (row < 1) row = e->line < e->window_rows ? e->line : e->window_rows;
  if (row > e->line) row = e->line;
  if (row > e->window_rows) row = e->window_rows;
  e->row = row;
}

void line_up(Editor* e) {
  if (e->line <= 1) return;
  --e->line;
  // On the top row the row stays and the text scrolls instead.
  if (e->row > 1) --e->row;
  // The new line may be shorter or have a two-byte character here. The old column is not
  // remembered, so passing through a short line loses it.
  fit_column(e);
}

void line_down(Editor* e) {
  if (e->line >= static_cast<int>(e->lines.size())) return;
  ++e->line;
  if (e->row < e->window_rows) ++e->row;
  fit_column(e);
}

void column_left(Editor* e) {
  // One column back may be the second byte of a character; char_start then goes on to its first.
  // From column 3 behind a two-byte character this gives 1.
  if (e->column > 1) e->column = char_start(cursor_line(e), e->column - 1);
}

void column_right(Editor* e) {
  const std::string& s = cursor_line(e);
  // Stops one place behind the last byte and does not go on to the next line.
  if (e->column <= static_cast<int>(s.size()))
    e->column += char_width_at(s, static_cast<size_t>(e->column - 1));
}

void start_of_line(Editor* e) { e->column = 1; }

// Inserts text that may hold line ends and leaves the cursor behind it. With the cursor before
// "cd" in "abcd", inserting "X\r\nY" gives "abX" and "Ycd", with the cursor at column 2 of the
// second line.
void insert_at_cursor(Editor* e, const std::string& bytes) {
  std::string& s = cursor_line(e);
  std::string rest = s.substr(static_cast<size_t>(e->column - 1));
  s.erase(static_cast<size_t>(e->column - 1));
  // The pieces between line ends; the new lines go in at once, so that a
  // long paste costs one move of the lines below it.
  std::vector<std::string> pieces;
  size_t start = 0;
  for (;;) {
    size_t lf = bytes.find('\n', start);
    std::string piece = bytes.substr(start, lf == std::string::npos ? std::string::npos : lf - start);
    if (lf != std::string::npos && !piece.empty() && piece.back() == '\r') piece.pop_back();
    pieces.push_back(piece);
    // The last piece is stored even when empty, so text ending in "\n" moves the rest of the line
    // to a new line of its own.
    if (lf == std::string::npos) break;
    start = lf + 1;
  }
  // Must come before the insertion below, which can move the strings and leave s dangling; after
  // it, cursor_line is called afresh.
  s += pieces[0];
  if (pieces.size() > 1) {
    // Because e->line counts from 1, this position is just behind the cursor's line.
    e->lines.insert(e->lines.begin() + e->line, pieces.begin() + 1, pieces.end());
    int added = static_cast<int>(pieces.size()) - 1;
    e->line += added;
    e->row = e->row + added < e->window_rows ? e->row + added : e->window_rows;
  }
  // Set before the rest is put back, so that the column marks the end of the inserted text and not
  // the end of the line.
  e->column = static_cast<int>(cursor_line(e).size()) + 1;
  cursor_line(e) += rest;
}

// An unfinished last line counts too: "a\nb" is 2, "a\n" is 1, and an empty buffer is 0.
int paste_line_count(const Editor* e) {
  const std::string& p = e->paste_buffer;
  int lines = static_cast<int>(std::count(p.begin(), p.end(), '\n'));
  return lines + (p.empty() || p.back() == '\n' ? 0 : 1);
}

bool paste_goes_past(const Editor* e, int last_line) {
  long line_ends = std::count(e->paste_buffer.begin(), e->paste_buffer.end(), '\n');
  return line_ends > 0 && e->line + line_ends > last_line;
}

// Returns false, with nothing changed, for a code it does not know. A count of 0 or less does
// nothing but still returns true.
bool run_command(Editor* e, uint16_t code, int count) {
  void (*step)(Editor*) = nullptr;
  switch (code) {
    case ADDIN_LINE_UP: step = line_up; break;
    case ADDIN_LINE_DOWN: step = line_down; break;
    case ADDIN_COLUMN_LEFT: step = column_left; break;
    case ADDIN_COLUMN_RIGHT: step = column_right; break;
    case ADDIN_START_OF_LINE: step = start_of_line; break;
    case ADDIN_PASTE:
      for (int i = 0; i < count; ++i) insert_at_cursor(e, e->paste_buffer);
      return true;
    default: return false;
  }
  for (int i = 0; i < count; ++i) step(e);
  return true;
}

// ---- The key script ------------------------------------------------------

static uint16_t function_key(int n, bool shift) {
  return addin_function_key(n, shift ? ADDIN_KEY_SHIFTED : ADDIN_KEY_PLAIN);
}

// "F1" to "F12": the key number, else 0.
static int function_key_number(const std::string& name) {
  // At most two characters may follow the F, which also keeps strtol far from overflow.
  if (name.size() < 2 || name.size() > 3 || name[0] != 'F') return 0;
  char* end = nullptr;
  long n = strtol(name.c_str() + 1, &end, 10);
  return (*end == '\0' && n >= 1 && n <= HOST_FUNCTION_KEYS) ? static_cast<int>(n) : 0;
}

// A whole decimal number (with sign) in s; false when s is not one.
static bool whole_number(const std::string& s, int* value) {
  // strtol reads nothing from an empty string and would leave end at the terminator, so it would
  // pass as 0 without this check.
  if (s.empty()) return false;
  char* end = nullptr;
  long v = strtol(s.c_str(), &end, 10);
  if (*end != '\0') return false;
  *value = static_cast<int>(v);
  return true;
}

// On false, ev may be partly filled and must not be used.
static bool parse_event(const std::string& token, ScriptEvent* ev) {
  ev->token = token;
  ev->code = 0;
  ev->value = 0;
  if (int n = function_key_number(token)) {
    ev->kind = SCRIPT_KEY;
    ev->code = function_key(n, false);
    return true;
  }
  if (token.rfind("S-", 0) == 0) {
    int n = function_key_number(token.substr(2));
    ev->kind = SCRIPT_KEY;
    ev->code = function_key(n, true);
    // A bad name has n == 0; the code computed from it is discarded through this result.
    return n != 0;
  }
  if (token.rfind("key:", 0) == 0) {
    std::string hex = token.substr(4);
    char* end = nullptr;
    long code = strtol(hex.c_str(), &end, 16);
    ev->kind = SCRIPT_KEY;
    ev->code = static_cast<uint16_t>(code);
    // The range is checked on the long value, so a number cut down by the cast above is rejected:
    // "key:3b00" passes, "key:13b00" does not.
    return !hex.empty() && *end == '\0' && code >= 0 && code <= 0xFFFF;
  }
  if (token.rfind("menu:", 0) == 0) {
    ev->kind = SCRIPT_MENU;
    return whole_number(token.substr(5), &ev->value);
  }
  if (token == "quit") {
    ev->kind = SCRIPT_QUIT;
    return true;
  }
  if (token.rfind("quit:", 0) == 0) {
    ev->kind = SCRIPT_QUIT;
    // Only zero or a negative number is accepted: "quit:-1" passes, "quit:2" does not.
    // whole_number comes first because it sets the value being compared.
    return whole_number(token.substr(5), &ev->value) && ev->value <= 0;
  }
  return false;
}

// Splits at blanks, tabs and commas, in any number. Events are appended; on a bad token those
// before it stay in the vector, and text without tokens succeeds with none.
bool parse_script(const std::string& text, std::vector<ScriptEvent>* events, std::string* bad) {
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == ' ' || text[i] == '\t' || text[i] == ',') {
      ++i;
      continue;
    }
    size_t end = text.find_first_of(" \t,", i);
    std::string token = text.substr(i, end == std::string::npos ? std::string::npos : end - i);
    ScriptEvent ev;
    if (!parse_event(token, &ev)) {
      *bad = token;
      return false;
    }
    events->push_back(ev);
    i = end == std::string::npos ? text.size() : end;
  }
  return true;
}

std::vector<uint16_t> parse_key_list(const char* list) {
  std::vector<uint16_t> codes;
  // Each entry is three characters, "#" for shifted or a backslash for plain, then F and a key
  // sign. "#F1#F0" gives shifted F1 and F10. The characters are tested in order, so the loop never
  // reads past the terminator, and a malformed entry ends the list with the earlier codes kept.
  for (const char* p = list; p[0] != '\0' && p[1] == 'F' && p[2] != '\0'; p += 3) {
    if (p[0] != '#' && p[0] != '\\') break;
    int n = 0;
    if (p[2] >= '1' && p[2] <= '9') n = p[2] - '0';
    else if (p[2] == '0') n = 10;
    else if (p[2] == '-') n = 11;
    else if (p[2] == '+') n = 12;
    else break;
    codes.push_back(function_key(n, p[0] == '#'));
  }
  return codes;
}
