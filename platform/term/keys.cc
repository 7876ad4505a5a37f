// The terminal's key strings, the IBM scan codes, and the PC-98 key
// definitions: the standard ones, and what a definition sends.
#include "platform/term/keys.h"

#include <cstring>

namespace {

struct TermKeySequence {
  const char* bytes;
  int key;
};

// Every string a terminal of today sends for the keys the programs use.
const TermKeySequence TERM_KEYS[] = {
    // Cursor keys: normal mode, then application mode (DECCKM).
    {"\x1b[A", TERM_KEY_UP}, {"\x1b[B", TERM_KEY_DOWN},
    {"\x1b[C", TERM_KEY_RIGHT}, {"\x1b[D", TERM_KEY_LEFT},
    {"\x1bOA", TERM_KEY_UP}, {"\x1bOB", TERM_KEY_DOWN},
    {"\x1bOC", TERM_KEY_RIGHT}, {"\x1bOD", TERM_KEY_LEFT},
    // Home and End: xterm normal and application mode, VT220, rxvt.
    {"\x1b[H", TERM_KEY_HOME}, {"\x1bOH", TERM_KEY_HOME},
    {"\x1b[1~", TERM_KEY_HOME}, {"\x1b[7~", TERM_KEY_HOME},
    {"\x1b[F", TERM_KEY_END}, {"\x1bOF", TERM_KEY_END},
    {"\x1b[4~", TERM_KEY_END}, {"\x1b[8~", TERM_KEY_END},
    {"\x1b[2~", TERM_KEY_INSERT}, {"\x1b[3~", TERM_KEY_DELETE},
    // F1 to F4: xterm and VT220 (SS3), rxvt and old xterm (CSI n ~), Linux console.
    {"\x1bOP", TERM_KEY_F1}, {"\x1bOQ", TERM_KEY_F1 + 1},
    {"\x1bOR", TERM_KEY_F1 + 2}, {"\x1bOS", TERM_KEY_F1 + 3},
    {"\x1b[11~", TERM_KEY_F1}, {"\x1b[12~", TERM_KEY_F1 + 1},
    {"\x1b[13~", TERM_KEY_F1 + 2}, {"\x1b[14~", TERM_KEY_F1 + 3},
    {"\x1b[[A", TERM_KEY_F1}, {"\x1b[[B", TERM_KEY_F1 + 1},
    {"\x1b[[C", TERM_KEY_F1 + 2}, {"\x1b[[D", TERM_KEY_F1 + 3},
    {"\x1b[[E", TERM_KEY_F1 + 4},
    // F5 to F12: the same everywhere (the numbers skip 16 and 22).
    {"\x1b[15~", TERM_KEY_F1 + 4}, {"\x1b[17~", TERM_KEY_F1 + 5},
    {"\x1b[18~", TERM_KEY_F1 + 6}, {"\x1b[19~", TERM_KEY_F1 + 7},
    {"\x1b[20~", TERM_KEY_F1 + 8}, {"\x1b[21~", TERM_KEY_F1 + 9},
    {"\x1b[23~", TERM_KEY_F1 + 10}, {"\x1b[24~", TERM_KEY_F1 + 11},
    // The keypad in application mode (DECKPAM), should a program have left it so.
    {"\x1bOM", '\r'}, {"\x1bOj", '*'}, {"\x1bOk", '+'}, {"\x1bOl", ','},
    {"\x1bOm", '-'}, {"\x1bOn", '.'}, {"\x1bOo", '/'},
    {"\x1bOp", '0'}, {"\x1bOq", '1'}, {"\x1bOr", '2'}, {"\x1bOs", '3'},
    {"\x1bOt", '4'}, {"\x1bOu", '5'}, {"\x1bOv", '6'}, {"\x1bOw", '7'},
    {"\x1bOx", '8'}, {"\x1bOy", '9'},
};

// IBM PC scan codes, delivered after 00h.
struct ScanCode {
  int key;
  unsigned char code;
};
const ScanCode IBM_SCAN_CODES[] = {
    {TERM_KEY_UP, IBM_SCAN_UP},
    {TERM_KEY_DOWN, IBM_SCAN_DOWN},
    {TERM_KEY_RIGHT, IBM_SCAN_RIGHT},
    {TERM_KEY_LEFT, IBM_SCAN_LEFT},
    {TERM_KEY_INSERT, IBM_SCAN_INSERT},
    {TERM_KEY_DELETE, IBM_SCAN_DELETE},
    {TERM_KEY_HOME, IBM_SCAN_HOME},
    {TERM_KEY_END, IBM_SCAN_END},
    {TERM_KEY_F1, IBM_SCAN_F1},
    {TERM_KEY_F1 + 1, IBM_SCAN_F1 + 1},
    {TERM_KEY_F1 + 2, IBM_SCAN_F1 + 2},
    {TERM_KEY_F1 + 3, IBM_SCAN_F1 + 3},
    {TERM_KEY_F1 + 4, IBM_SCAN_F1 + 4},
    {TERM_KEY_F1 + 5, IBM_SCAN_F1 + 5},
    {TERM_KEY_F1 + 6, IBM_SCAN_F1 + 6},
    {TERM_KEY_F1 + 7, IBM_SCAN_F1 + 7},
    {TERM_KEY_F1 + 8, IBM_SCAN_F1 + 8},
    {TERM_KEY_F1 + 9, IBM_SCAN_F1 + 9},
    {TERM_KEY_F1 + 10, IBM_SCAN_F11},
    {TERM_KEY_F1 + 11, IBM_SCAN_F11 + 1},
};

// The PC-98 key that a terminal key is; the keyboard has no F11, F12 or End.
struct Pc98Key {
  int key;
  int number;
};
const Pc98Key PC98_KEYS[] = {
    {TERM_KEY_UP, PC98_KEY_UP},         {TERM_KEY_DOWN, PC98_KEY_DOWN},
    {TERM_KEY_RIGHT, PC98_KEY_RIGHT},   {TERM_KEY_LEFT, PC98_KEY_LEFT},
    {TERM_KEY_INSERT, PC98_KEY_INSERT}, {TERM_KEY_DELETE, PC98_KEY_DELETE},
    {TERM_KEY_HOME, PC98_KEY_HOME},
};

// The standard function-key line: label, then what the key sends.
struct Pc98Standard {
  const char* label;
  const char* sends;
};
const Pc98Standard PC98_STANDARD_FKEYS[PC98_FKEY_COUNT] = {
    {"C1   ", "\x1bS"}, {"CU   ", "\x1bT"}, {"CA   ", "\x1bU"}, {"S1   ", "\x1bV"},
    {"SU   ", "\x1bW"}, {"VOID ", "\x1b" "E"}, {"NWL  ", "\x1bJ"}, {"INS  ", "\x1bP"},
    {"REP  ", "\x1bQ"}, {"^Z   ", "\x1a"},
};
const char* const PC98_STANDARD_CURSOR[PC98_CURSOR_COUNT] = {
    "\x1bP",  // INS
    "\x1b" "D",  // DEL
    "\x0b",   // ↑
    "\x08",   // ←
    "\x0c",   // →
    "\x0a",   // ↓
    "\x1e",   // HOME/CLR
};

// What a definition sends: from byte 0, or after its label, up to its NUL.
int definition_codes(const unsigned char* definition, int size, unsigned char* out) {
  int at = definition[0] == PC98_LABEL_MARK ? 1 + PC98_LABEL_WIDTH : 0;
  int n = 0;
  for (; at < size && definition[at] != 0; at++) out[n++] = definition[at];
  return n;
}

}  // namespace

KeyMatch key_match(const unsigned char* bytes, int n, int* key) {
  KeyMatch result = KEY_MATCH_NONE;
  for (const TermKeySequence& entry : TERM_KEYS) {
    int length = static_cast<int>(strlen(entry.bytes));
    if (n > length || memcmp(bytes, entry.bytes, static_cast<size_t>(n)) != 0) continue;
    if (n == length) {
      *key = entry.key;
      return KEY_MATCH_FOUND;
    }
    result = KEY_MATCH_PARTIAL;
  }
  return result;
}

unsigned char* pc98_key_definition(Pc98KeyDefinitions* keys, int key_number, int* size) {
  if (key_number >= PC98_KEY_F1 && key_number < PC98_KEY_F1 + PC98_FKEY_COUNT) {
    *size = PC98_FKEY_DEF_SIZE;
    return keys->fkey[key_number - PC98_KEY_F1];
  }
  if (key_number >= PC98_CURSOR_FIRST && key_number < PC98_CURSOR_FIRST + PC98_CURSOR_COUNT) {
    *size = PC98_CURSOR_DEF_SIZE;
    return keys->cursor[key_number - PC98_CURSOR_FIRST];
  }
  *size = 0;
  return nullptr;
}

int key_codes(int key, DosKeyboard keyboard, const Pc98KeyDefinitions* pc98, unsigned char* out) {
  if (key < 0x100) {
    out[0] = static_cast<unsigned char>(key);
    return 1;
  }
  if (keyboard == DOS_KEYBOARD_IBM) {
    for (const ScanCode& s : IBM_SCAN_CODES) {
      if (s.key != key) continue;
      out[0] = IBM_EXTENDED_PREFIX;
      out[1] = s.code;
      return 2;
    }
    return 0;
  }
  int number = 0;
  if (key >= TERM_KEY_F1 && key < TERM_KEY_F1 + PC98_FKEY_COUNT) number = PC98_KEY_F1 + (key - TERM_KEY_F1);
  for (const Pc98Key& k : PC98_KEYS)
    if (k.key == key) number = k.number;
  int size = 0;
  const unsigned char* definition =
      pc98_key_definition(const_cast<Pc98KeyDefinitions*>(pc98), number, &size);
  return definition != nullptr ? definition_codes(definition, size, out) : 0;
}

void pc98_keys_reset(Pc98KeyDefinitions* keys) {
  memset(keys, 0, sizeof *keys);
  for (int k = 0; k < PC98_FKEY_COUNT; k++) {
    unsigned char* d = keys->fkey[k];
    d[0] = PC98_LABEL_MARK;
    memcpy(d + 1, PC98_STANDARD_FKEYS[k].label, PC98_LABEL_WIDTH);
    const char* sends = PC98_STANDARD_FKEYS[k].sends;
    memcpy(d + 1 + PC98_LABEL_WIDTH, sends, strlen(sends));
  }
  for (int k = 0; k < PC98_CURSOR_COUNT; k++)
    memcpy(keys->cursor[k], PC98_STANDARD_CURSOR[k], strlen(PC98_STANDARD_CURSOR[k]));
}
