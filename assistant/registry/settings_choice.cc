// Alternate settings files per board: found by the board's base name, offered
// in a one-line menu by their labels, and read on top of the settings.
#include "assistant/registry/settings_choice.h"

#include <cstring>

#include "assistant/registry/hp_registry.h"
#include "assistant/run.h"
#include "assistant/settings.h"
#include "assistant/console/line_editor.h"
#include "assistant/console/screen.h"
#include "platform/dos/dos_dbcs.h"
#include "platform/dos/dos_file.h"

constexpr int ALT_SETTINGS_COUNT = 9;
// An alternate's name: CD, the cut base name, one character and CE.
constexpr int ALT_NAME_SIZE = SETTINGS_NAME_SIZE + HP_BASE_NAME_SIZE + SETTINGS_EXT_SIZE + 1;
// The menu: "[0:", the normal label, "] ", nine entries of a digit, ":",
// a label and a blank, and the closing prompt.
constexpr int MENU_TEXT_SIZE =
    3 + SETTINGS_VALUE_SIZE + 2 + ALT_SETTINGS_COUNT * (2 + SETTINGS_VALUE_SIZE + 1) + 32;

void alt_settings_name(char* buf, size_t cap, int n) {
  buf[0] = '\0';
  sjis_append(buf, cap, Settings.alt_settings_dir);
  // The first CGL characters of the base name, a two-byte character counting as one.
  const char* base = HpEntry.base_name;
  size_t end = 0;
  for (int count = 0; base[end] && count < Settings.alt_name_length; count++) {
    end += sjis_char_width(base + end);
  }
  size_t used = strlen(buf);
  if (used + end + 1 < cap) {
    memcpy(buf + used, base, end);
    buf[used + end] = static_cast<char>('0' + n);
    buf[used + end + 1] = '\0';
  }
  sjis_append(buf, cap, Settings.alt_settings_ext);
}

// The label of an alternate: the value of its first CN line, or empty.
static void read_label(DosFile* file, char* label) {
  char line[DOS_LINE_SIZE];
  label[0] = '\0';
  while (dos_gets(line, sizeof line, file)) {
    if (parse_settings_line(line) == KEY_CN) {
      sjis_copy(label, SETTINGS_VALUE_SIZE, settings_value);
      return;
    }
  }
}

// Reads alternate `name` on top of the settings and makes it the file in force.
static void take_alternate(const char* name) {
  read_settings(name);
  sjis_copy(settings_file_name, SETTINGS_FILE_NAME_SIZE, name);
}

void choose_settings() {
  hp_lookup();

  char menu[MENU_TEXT_SIZE] = "[0:";
  sjis_append(menu, sizeof menu, Settings.settings_label[0] ? Settings.settings_label : "通常設定");
  sjis_append(menu, sizeof menu, "] ");

  char name[ALT_NAME_SIZE];
  int found = 0;
  for (int n = 1; n <= ALT_SETTINGS_COUNT; n++) {
    alt_settings_name(name, sizeof name, n);
    DosFile* file = dos_open(name, "r");
    if (!file) break;
    char label[SETTINGS_VALUE_SIZE];
    read_label(file, label);
    dos_close(file);
    if (label[0] == '\0') {
      // An alternate without a label is taken at once, without a menu.
      take_alternate(name);
      return;
    }
    char entry[3] = {static_cast<char>('0' + n), ':', '\0'};
    sjis_append(menu, sizeof menu, entry);
    sjis_append(menu, sizeof menu, label);
    sjis_append(menu, sizeof menu, " ");
    found++;
  }
  if (found == 0) return;
  sjis_append(menu, sizeof menu, "を選んで下さい.>");

  for (;;) {
    reserve_lines(1);
    put_text(menu);
    LineBuffer answer;
    answer.capacity = 3;
    read_line(&answer);
    put_text("\r");
    clear_eol();  // the menu's row takes the next message
    fullwidth_fix(&answer);
    char choice = answer.text[0] ? answer.text[0] : '0';
    if (choice == '0') return;
    // The typed character stands where the digit stands in the name.
    alt_settings_name(name, sizeof name, choice - '0');
    if (file_exists(name)) {
      take_alternate(name);
      return;
    }
  }
}
