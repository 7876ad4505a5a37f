// The raw terminal for debugging aids: straight through to os/tty.
#include "platform/dos/dos_raw_keyboard.h"

#include "platform/os/tty.h"

// Hands each call to os/tty without decoding; open takes the terminal before it tests for a tty,
// so the failing path must give it back before returning false.
bool dos_raw_keyboard_open() {
  terminal_take(0, 1);
  if (terminal_input_is_tty()) return true;
  terminal_give_back();
  return false;
}

void dos_raw_keyboard_close() { terminal_give_back(); }

int dos_raw_keyboard_read(unsigned char* buffer, int cap, int wait_ms) {
  return terminal_read(buffer, cap, wait_ms);
}

int dos_raw_key_wait_ms() { return terminal_key_wait_ms; }

void dos_raw_write(const unsigned char* bytes, int n) { terminal_write(bytes, n); }
