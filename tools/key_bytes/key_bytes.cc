// A debugging aid: for each key pressed, the bytes the terminal sent and the
// bytes the emulated DOS keyboard delivers for them. Ctrl-D ends.
//
//   key_bytes        the IBM keyboard (DOS/V and plain consoles)
//   key_bytes 98     the PC-98 keyboard, with the standard key definitions
#include <cstdio>
#include <cstring>

#include "platform/dos/dos_raw_keyboard.h"
#include "platform/term/charset.h"
#include "platform/term/keys.h"
#include "platform/term/terminal_input.h"

namespace {

constexpr unsigned char CTRL_D = 0x04;
// Room for one line of the listing.
constexpr int LINE_SIZE = 4096;

void say(const char* text) {
  dos_raw_write(reinterpret_cast<const unsigned char*>(text), static_cast<int>(strlen(text)));
}

// Appends to line (LINE_SIZE bytes), as far as it has room.
void append_text(char* line, const char* text) {
  size_t used = strlen(line);
  snprintf(line + used, LINE_SIZE - used, "%s", text);
}

void append_hex(char* line, const unsigned char* bytes, int n) {
  for (int i = 0; i < n; i++) {
    char b[4];
    snprintf(b, sizeof b, "%02x ", bytes[i]);
    append_text(line, b);
  }
}

void show(const unsigned char* terminal, int terminal_count, const unsigned char* dos,
          int dos_count, bool waiting) {
  char line[LINE_SIZE] = "terminal: ";
  if (terminal_count == 0) append_text(line, "(the wait ran out)");
  append_hex(line, terminal, terminal_count);
  while (strlen(line) < 40) append_text(line, " ");
  append_text(line, " dos: ");
  append_hex(line, dos, dos_count);
  if (dos_count == 0 && !waiting) append_text(line, "(nothing)");
  if (waiting) append_text(line, "(waiting for more)");
  append_text(line, "\r\n");
  say(line);
}

}  // namespace

int main(int argc, char** argv) {
  bool pc98 = argc > 1 && strcmp(argv[1], "98") == 0;
  DosKeyboard keyboard = pc98 ? DOS_KEYBOARD_PC98 : DOS_KEYBOARD_IBM;
  static TerminalCharset charset = {};
  terminal_charset_open(&charset, enc_system_is_sjis() ? "SHIFT_JIS" : enc_system_codeset());
  if (!dos_raw_keyboard_open()) {
    fprintf(stderr, "key_bytes: standard input is not a terminal\n");
    return 1;
  }
  KeyDecoder decoder;
  key_decoder_reset(&decoder, keyboard, false, &charset);
  say(pc98 ? "PC-98 keyboard. Ctrl-D ends.\r\n" : "IBM keyboard. Ctrl-D ends.\r\n");
  unsigned char in[256];
  unsigned char out[KEY_OUTPUT_MAX * 256];
  for (;;) {
    int wait = key_decoder_holding(&decoder) ? dos_raw_key_wait_ms() : -1;
    int n = dos_raw_keyboard_read(in, sizeof in, wait);
    if (n < 0) break;
    int count = 0;
    if (n == 0) {
      count = key_decoder_expire(&decoder, out);
    } else {
      for (int i = 0; i < n; i++) count += key_decoder_feed(&decoder, in[i], out + count);
    }
    show(in, n, out, count, key_decoder_holding(&decoder));
    if (memchr(out, CTRL_D, static_cast<size_t>(count)) != nullptr) break;
  }
  dos_raw_keyboard_close();
  return 0;
}
