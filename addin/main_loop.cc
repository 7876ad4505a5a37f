// The add-in's main routine: the check that the editor answers, the
// settings, the function key and its labels, the key loops and the menu.
#include "addin/main_loop.h"

#include <cstdlib>
#include <cstring>

#include "addin/addin_settings.h"
#include "addin/host_service.h"
#include "addin/quote_paste.h"
#include "platform/dos/addin_host.h"
#include "platform/dos/dos_console.h"
#include "platform/dos/dos_dbcs.h"
#include "platform/dos/dos_system.h"

char addin_settings_path[ADDIN_SETTINGS_NAME_SIZE];
uint16_t quote_key_code;
uint16_t menu_key_code;
const char ADDIN_MENU_TEXT[] = "ZOVA Menu,Q:ZOVA を終了,A:,B:,C:";

// Shown on the console when no editor answers.
static const char NO_HOST_MESSAGE[] = "Elis AddIn です. ZOVA.ELX";
// The add-in's name: label 1 of its key.
static const char ADDIN_NAME[ADDIN_FIELD_SIZE] = "ZOVA";

// Labels 0 and 1 that the key had before the add-in took it.
static char saved_labels[2][HOST_LABEL_SIZE];

bool make_addin_settings_path(const char* own_path, char* path, size_t cap) {
  static const char suffix[] = ".CFG";
  // The file name begins behind the last separator; a 5Ch trail byte is none.
  const char* name = own_path;
  const char* p = own_path;
  while (*p != '\0') {
    if (sjis_char_width(p) == 2) {
      p += 2;
      continue;
    }
    if (*p == '\\' || *p == '/') name = p + 1;
    ++p;
  }
  const char* stem_end = name;
  while (*stem_end != '\0' && *stem_end != '.')
    stem_end += sjis_char_width(stem_end);
  size_t stem = static_cast<size_t>(stem_end - own_path);
  if (cap == 0) return false;
  path[0] = '\0';
  if (stem + sizeof suffix > cap) return false;
  memcpy(path, own_path, stem);
  memcpy(path + stem, suffix, sizeof suffix);
  return true;
}

size_t menu_block_size(const char* text) { return strlen(text) + 3; }

void fill_menu_block(const char* text, unsigned char* block) {
  size_t longest = 0;
  size_t part = 0;
  int items = 0;
  size_t length = strlen(text);
  for (size_t i = 0; i <= length; ++i) {
    if (text[i] == ',' || text[i] == '\0') {
      if (part > longest) longest = part;
      part = 0;
      if (text[i] == ',') ++items;
      block[2 + i] = '\0';
    } else {
      ++part;
      block[2 + i] = static_cast<unsigned char>(text[i]);
    }
  }
  block[0] = static_cast<unsigned char>(longest + 1);
  block[1] = static_cast<unsigned char>(items);
}

int show_addin_menu() {
  size_t size = menu_block_size(ADDIN_MENU_TEXT);
  unsigned char* block = static_cast<unsigned char*>(malloc(size));
  if (block == nullptr) return 0;
  fill_menu_block(ADDIN_MENU_TEXT, block);
  int chosen = host_menu(1, block, size);
  free(block);
  return chosen;
}

static void restore_labels() {
  host_set_key_label(addin_settings.quote_fkey, 0, saved_labels[0]);
  host_set_key_label(addin_settings.quote_fkey, 1, saved_labels[1]);
}

// Loop mode 0: the editor waits on the key list and tells which key came.
static void wait_key_loop() {
  for (;;) {
    int16_t r = host_wait_keys(key_list);
    if (r <= 0) return;
    if (r == 1) {
      if (show_addin_menu() == 1) {
        restore_labels();
        return;
      }
    } else {
      quote_paste();
    }
  }
}

// Other loop modes: every key comes to the add-in, which hands on what is not its own.
static void read_key_loop() {
  for (;;) {
    uint16_t k = host_get_key();
    if (k == quote_key_code) {
      quote_paste();
      continue;
    }
    if (k == menu_key_code && show_addin_menu() == 1) {
      restore_labels();
      return;
    }
    if (host_pass_key(k) == -1) return;
  }
}

// Picks the settings file into addin_settings_path: the user's own first,
// else the one beside the add-in. False when the name does not fit: it is
// refused rather than cut, since a cut name would be another file, and the
// add-in goes on with its defaults.
static bool choose_settings_path(const char* own_path) {
  // Wider than the name, so that a value too long is seen, not cut.
  char users[2 * ADDIN_SETTINGS_NAME_SIZE];
  if (!dos_user_settings_file("ZOVA_CONFIG", "ZOVA.CFG", users, sizeof users))
    return make_addin_settings_path(own_path, addin_settings_path, ADDIN_PATH_SIZE);
  if (strlen(users) >= sizeof addin_settings_path) return false;
  strcpy(addin_settings_path, users);
  return true;
}

// The message stays on the user's screen after the add-in ends, on a line
// of its own, so that the shell's prompt comes on the next.
static void show_no_host_message() {
  dos_console_keep_user_screen();
  dos_console_open();
  for (const char* p = NO_HOST_MESSAGE; *p != '\0'; ++p) dos_put_byte(static_cast<unsigned char>(*p));
  dos_put_byte('\r');
  dos_put_byte('\n');
}

void run_addin(const char* own_path) {
  int version = 0;
  if (!host_present(&version) || version == 0) {
    show_no_host_message();
    return;
  }
  if (choose_settings_path(own_path)) read_addin_settings(addin_settings_path);
  if (host_query_item() > 2) host_send_macro(addin_settings.macro_text);

  int n = addin_settings.quote_fkey;
  quote_key_code = addin_function_key(n, ADDIN_KEY_PLAIN);
  menu_key_code = addin_function_key(n, ADDIN_KEY_SHIFTED);

  host_get_key_label(n, 0, saved_labels[0]);
  host_get_key_label(n, 1, saved_labels[1]);
  host_set_key_label(n, 0, addin_settings.quote_label);
  host_set_key_label(n, 1, ADDIN_NAME);

  if (addin_settings.loop_mode == 0)
    wait_key_loop();
  else
    read_key_loop();
}
