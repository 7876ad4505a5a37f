// The keys of the terminal and the codes the emulated keyboards give for them.
//
// A terminal sends an editing or function key as a byte string beginning
// with ESC. The strings are one table (xterm, VT220, rxvt and the Linux
// console, cursor keys in normal and application mode); a string is a key
// when it matches an entry whole, the beginning of one while it matches an
// entry's start, and not a key otherwise. The key then becomes the codes of
// the keyboard the console emulates: the IBM extended codes (00h and the
// scan code) or, on PC-98, the definition of the key in force.
#pragma once

#include "platform/term/keyboard.h"

// The keys the table knows. Values below 100h in the table are plain bytes
// (the keypad in application mode sends its digits as sequences).
enum TermKey {
  TERM_KEY_UP = 0x100,
  TERM_KEY_DOWN,
  TERM_KEY_RIGHT,
  TERM_KEY_LEFT,
  TERM_KEY_INSERT,
  TERM_KEY_DELETE,
  TERM_KEY_HOME,
  TERM_KEY_END,
  TERM_KEY_F1,  // F1 to F12 follow in order
  TERM_KEY_F12 = TERM_KEY_F1 + 11,
};

enum KeyMatch {
  KEY_MATCH_NONE,     // no entry begins with these bytes
  KEY_MATCH_PARTIAL,  // the beginning of at least one entry: wait for more
  KEY_MATCH_FOUND,    // an entry whole: *key is set
};

// Looks the n bytes up in the terminal's key table.
KeyMatch key_match(const unsigned char* bytes, int n, int* key);

// Most bytes a key gives on either keyboard (a PC-98 definition sends up to
// its whole 16 bytes).
constexpr int KEY_CODES_MAX = 16;

// The 6-byte definitions kept: INS (17h) to HOME/CLR (1Dh).
constexpr int PC98_CURSOR_FIRST = PC98_KEY_INSERT;
constexpr int PC98_CURSOR_COUNT = PC98_KEY_HOME - PC98_KEY_INSERT + 1;

// The PC-98 key definitions in force, as the PC-98 console keeps them; the
// record belongs to whoever decodes the keys (the console's key decoder).
struct Pc98KeyDefinitions {
  unsigned char fkey[PC98_FKEY_COUNT][PC98_FKEY_DEF_SIZE];
  unsigned char cursor[PC98_CURSOR_COUNT][PC98_CURSOR_DEF_SIZE];
};

// Puts the standard PC-98 definitions into the record: f·1 to f·10 with the
// labels and codes of the standard function-key line, ← 08h, → 0Ch, ↑ 0Bh,
// ↓ 0Ah, INS ESC P, DEL ESC D, HOME/CLR 1Eh.
void pc98_keys_reset(Pc98KeyDefinitions* keys);

// The stored definition of a key number, with its size (PC98_FKEY_DEF_SIZE
// or PC98_CURSOR_DEF_SIZE); nullptr, size 0, for a number not kept.
unsigned char* pc98_key_definition(Pc98KeyDefinitions* keys, int key_number, int* size);

// The codes of a key (TermKey or a plain byte) on the keyboard, the PC-98
// one with the definitions in `pc98`: into out (KEY_CODES_MAX bytes),
// returning the count; 0 when the keyboard has no such key (F11, F12 and
// End on PC-98) or its definition is empty.
int key_codes(int key, DosKeyboard keyboard, const Pc98KeyDefinitions* pc98, unsigned char* out);
