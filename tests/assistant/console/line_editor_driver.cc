// Runs one entry of the line editor on the console, for the end-to-end tests
// and the burst benchmark, and then shows what it returned.
//
//   line_editor_driver [--hw 98|DV|other] [--nf] [--f K TEXT]... [--capacity N]
//                      [--initial TEXT] [--prompt TEXT] [--preset-pc98-keys]
//
// TEXT arguments are taken as the bytes they are (the tests pass Shift-JIS).
// The function-key texts start empty. After Enter the driver writes, below
// the entry,
//   RESULT <length byte> <text bytes in hex>
// and on PC-98 the key definitions before and after the entry,
//   KEY BEFORE|AFTER F1|F10|LEFT|RIGHT <definition in hex>
// (the BEFORE lines come above the entry).
// With --preset-pc98-keys it first gives f·1, f·10, left and right
// definitions of its own, so that a test can tell restored from standard.
#include <cstdlib>
#include <cstring>

#include "assistant/settings.h"
#include "assistant/console/line_editor.h"
#include "assistant/console/screen.h"
#include "platform/dos/dos_console.h"
#include "platform/term/sjis.h"

static void put_hex(const unsigned char* bytes, int n) {
  static const char digits[] = "0123456789ABCDEF";
  for (int i = 0; i < n; i++) {
    dos_put_byte(static_cast<unsigned char>(digits[bytes[i] >> 4]));
    dos_put_byte(static_cast<unsigned char>(digits[bytes[i] & 0x0F]));
  }
}

static void put_pc98_keys(const char* when) {
  static const struct {
    const char* name;
    int number;
    int size;
  } keys[] = {
      {"F1", PC98_KEY_F1, PC98_FKEY_DEF_SIZE},
      {"F10", PC98_KEY_F1 + 9, PC98_FKEY_DEF_SIZE},
      {"LEFT", PC98_KEY_LEFT, PC98_CURSOR_DEF_SIZE},
      {"RIGHT", PC98_KEY_RIGHT, PC98_CURSOR_DEF_SIZE},
  };
  for (const auto& key : keys) {
    unsigned char definition[PC98_FKEY_DEF_SIZE] = {};
    pc98_read_key(key.number, definition);
    put_text("KEY ");
    put_text(when);
    put_text(" ");
    put_text(key.name);
    put_text(" ");
    put_hex(definition, key.size);
    put_text("\r\n");
  }
}

static void preset_pc98_keys() {
  const unsigned char f1[PC98_FKEY_DEF_SIZE] = {0xFE, 'o', 'n', 'e', ' ', ' ', 'u', 'n', 'o'};
  const unsigned char f10[PC98_FKEY_DEF_SIZE] = {0xFE, 't', 'e', 'n', ' ', ' ', 'd', 'i', 'e', 'c', 'i'};
  const unsigned char left[PC98_CURSOR_DEF_SIZE] = {0x1B, 'x'};
  const unsigned char right[PC98_CURSOR_DEF_SIZE] = {0x1B, 'y'};
  pc98_write_key(PC98_KEY_F1, f1);
  pc98_write_key(PC98_KEY_F1 + 9, f10);
  pc98_write_key(PC98_KEY_LEFT, left);
  pc98_write_key(PC98_KEY_RIGHT, right);
}

int main(int argc, char** argv) {
  static LineBuffer buffer;
  buffer.capacity = 41;
  const char* prompt = ">";
  const char* hw = "other";
  bool preset = false;
  for (auto& text : Settings.fkey_text) text[0] = '\0';
  for (int i = 1; i < argc; i++) {
    const char* arg = argv[i];
    bool more = i + 1 < argc;
    if (strcmp(arg, "--hw") == 0 && more) {
      hw = argv[++i];
    } else if (strcmp(arg, "--nf") == 0) {
      Settings.no_fkey_guide = 1;
    } else if (strcmp(arg, "--f") == 0 && i + 2 < argc) {
      int k = atoi(argv[i + 1]);
      if (k >= 1 && k <= SETTINGS_FKEY_COUNT) sjis_copy(Settings.fkey_text[k - 1], SETTINGS_FKEY_SIZE, argv[i + 2]);
      i += 2;
    } else if (strcmp(arg, "--capacity") == 0 && more) {
      buffer.capacity = static_cast<unsigned char>(atoi(argv[++i]));
    } else if (strcmp(arg, "--initial") == 0 && more) {
      sjis_copy(buffer.text, LINE_TEXT_SIZE, argv[++i]);
    } else if (strcmp(arg, "--prompt") == 0 && more) {
      prompt = argv[++i];
    } else if (strcmp(arg, "--preset-pc98-keys") == 0) {
      preset = true;
    } else {
      return 2;
    }
  }

  if (strcmp(hw, "98") == 0) {
    Settings.machine_kind = MACHINE_PC98;
  } else if (strcmp(hw, "DV") == 0) {
    Settings.machine_kind = MACHINE_DOS_V;
  } else {
    Settings.machine_kind = MACHINE_OTHER;
  }

  dos_console_keep_user_screen();  // the tests read the screen after the end
  dos_console_open();
  ScreenHeight = static_cast<short>(find_screen_height());
  dos_select_keyboard(Settings.machine_kind == MACHINE_PC98 ? DOS_KEYBOARD_PC98 : DOS_KEYBOARD_IBM);
  screen_begin();
  put_text("line editor driver\r\n");
  bool pc98 = Settings.machine_kind == MACHINE_PC98;
  if (pc98 && preset) preset_pc98_keys();
  if (pc98) put_pc98_keys("BEFORE");

  input_line(&buffer, prompt);

  put_text("RESULT ");
  put_number(buffer.length);
  put_text(" ");
  put_hex(reinterpret_cast<const unsigned char*>(buffer.text),
          static_cast<int>(strnlen(buffer.text, LINE_TEXT_SIZE)));
  put_text("\r\n");
  if (pc98) put_pc98_keys("AFTER");
  dos_exit(0);
}
