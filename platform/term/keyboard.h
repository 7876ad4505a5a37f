// The emulated keyboards: which one the console gives, and the PC-98 key
// definition numbers and widths. Constants only, shared by the DOS console
// (dos/dos_console.h) and the key translation below it (keys.h).
#pragma once

// The keyboard that the console emulates.
enum DosKeyboard {
  DOS_KEYBOARD_IBM,   // DOS/V and plain consoles: 00h and the IBM scan code
  DOS_KEYBOARD_PC98,  // PC-98: the key definitions in force (INT DCh)
};

// The IBM keyboard's keys beyond ASCII: 00h, then the key's scan code.
constexpr unsigned char IBM_EXTENDED_PREFIX = 0x00;
constexpr unsigned char IBM_SCAN_UP = 0x48;
constexpr unsigned char IBM_SCAN_DOWN = 0x50;
constexpr unsigned char IBM_SCAN_RIGHT = 0x4D;
constexpr unsigned char IBM_SCAN_LEFT = 0x4B;
constexpr unsigned char IBM_SCAN_INSERT = 0x52;
constexpr unsigned char IBM_SCAN_DELETE = 0x53;
constexpr unsigned char IBM_SCAN_HOME = 0x47;
constexpr unsigned char IBM_SCAN_END = 0x4F;
constexpr unsigned char IBM_SCAN_F1 = 0x3B;   // F1 to F10 are 3Bh to 44h
constexpr unsigned char IBM_SCAN_F11 = 0x85;  // F11 and F12 are 85h and 86h

// PC-98 key definition numbers for pc98_read_key / pc98_write_key.
constexpr int PC98_KEY_F1 = 1;       // f·1 to f·10 are 1 to 10, 16-byte definitions
constexpr int PC98_FKEY_COUNT = 10;
// The keys the terminal has beyond the function keys: 6-byte definitions.
constexpr int PC98_KEY_INSERT = 0x17;
constexpr int PC98_KEY_DELETE = 0x18;
constexpr int PC98_KEY_UP = 0x19;
constexpr int PC98_KEY_LEFT = 0x1A;
constexpr int PC98_KEY_RIGHT = 0x1B;
constexpr int PC98_KEY_DOWN = 0x1C;
constexpr int PC98_KEY_HOME = 0x1D;  // HOME/CLR
constexpr int PC98_FKEY_DEF_SIZE = 16;
constexpr int PC98_CURSOR_DEF_SIZE = 6;
// A function-key definition that begins with this byte carries a label of
// PC98_LABEL_WIDTH bytes (the columns it takes on the function-key line)
// and sends from the byte after the label.
constexpr unsigned char PC98_LABEL_MARK = 0xFE;
constexpr int PC98_LABEL_WIDTH = 5;
