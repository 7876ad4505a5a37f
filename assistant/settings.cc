// The settings file: the key table, the line parser, the key handlers and
// the expansion of environment references in values.
#include "assistant/settings.h"

#include <cstring>

#include "assistant/run.h"
#include "console/screen.h"
#include "platform/dos/dos_console.h"
#include "platform/dos/dos_dbcs.h"
#include "platform/dos/dos_file.h"
#include "platform/dos/dos_system.h"

// The work text of expand_env: 80 bytes and NUL.
constexpr int EXPAND_WORK_SIZE = 81;
// Room for an environment variable's name and its value while expanding.
constexpr int ENV_NAME_SIZE = 128;
constexpr int ENV_VALUE_SIZE = 256;

// The keys in index order; parse_settings_line returns the position.
static const char* const kKeyNames[SETTINGS_KEY_COUNT] = {
    "**",  "HM",  "HB",  "HT",  "ID",  "ID2", "UD",  "UE",  "HE",  "HD",
    "HL",  "VE",  "VD",  "F1",  "F2",  "F3",  "F4",  "F5",  "F6",  "F7",
    "F8",  "F9",  "F10", "F11", "F12", "TI",  "FT",  "SKL", "I",   "IP",
    "IN",  "END", "HW",  "CN",  "CD",  "CE",  "NC",  "NUD", "NUE", "CGL",
    "BM",  "CC",  "NF",  "HMT", "NID", "TIT",
};

static constexpr SettingsRecord kDefaults = {
    .mail_title_width = 30,
    .board_title_width = 40,
    .title_suffix = "",
    .own_id = "********",
    .own_id2 = "********",
    .upload_dir = "",
    .upload_ext = ".up",
    .hp_registry_file = "hglog.env",
    .handle_registry_file = "handle.dat",
    .handle_name_first = 0,
    .editor_batch = "zorvik_e",
    .editor_extra_args = "",
    .fkey_text = {"Re#N>", "#T1", "#T2", "#T3さん"},
    .default_title = "",
    .template_expand = 0,
    .template_kind = 0,
    .input_default = "",
    .machine_kind = MACHINE_OTHER,
    .settings_label = "",
    .alt_settings_dir = "",
    .alt_settings_ext = ".qzx",
    .nifty_settings_file = "",
    .nifty_upload_dir = "",
    .nifty_upload_ext = ".nif",
    .alt_name_length = 8,
    .bmail_enabled = 0,
    .bmail_mask = "*.*",
    .pass_cr_line = 0,
    .no_fkey_guide = 0,
    .mail_title_suffix = "",
    .nifty_id = "",
    .mode_menu_first = 0,
    .offer_msg = 0,
    .gateway_id = "MHSX400",
};

SettingsRecord Settings = kDefaults;
char settings_file_name[SETTINGS_FILE_NAME_SIZE];
char settings_value[SETTINGS_VALUE_SIZE];

void reset_settings() {
  Settings = kDefaults;
  settings_value[0] = '\0';
}

// ASCII letters to upper case in place; both bytes of a two-byte character
// are left alone, since a second byte may look like a letter.
static void fold_upper(char* text) {
  for (unsigned char* p = reinterpret_cast<unsigned char*>(text); *p != '\0'; p++) {
    if (sjis_is_lead(*p) && p[1] != '\0') {
      p++;
    } else if (*p >= 'a' && *p <= 'z') {
      *p = static_cast<unsigned char>(*p - 'a' + 'A');
    }
  }
}

// A key or a value ends at a blank (NUL included) or at ";".
static bool ends_word(unsigned char c) { return is_blank(c) || c == ';'; }

int parse_settings_line(char* line) {
  if (line[0] != '.') return KEY_NONE;

  // The key, folded in place; two-byte characters pass whole.
  unsigned char* p = reinterpret_cast<unsigned char*>(line) + 1;
  char* key = line + 1;
  while (!ends_word(*p)) {
    if (sjis_is_lead(*p) && !ends_word(p[1])) {
      p += 2;
    } else {
      if (*p >= 'a' && *p <= 'z') *p = static_cast<unsigned char>(*p - 'a' + 'A');
      p++;
    }
  }
  while (*p != '\0' && is_blank(*p)) *p++ = '\0';

  // The value; a double quote starts a part that may hold blanks and ";".
  char* value = reinterpret_cast<char*>(p);
  while (!ends_word(*p)) {
    if (*p == '"') {
      p++;
      value = reinterpret_cast<char*>(p);
      while (*p != '\0' && *p != '"' && *p != '\n' && *p != '\r') p++;
      if (*p == '"') *p++ = '\0';
    } else {
      p++;
    }
  }
  *p = '\0';

  expand_env(settings_value, SETTINGS_VALUE_SIZE, value);

  for (int index = 0; index < SETTINGS_KEY_COUNT; index++) {
    if (strcmp(key, kKeyNames[index]) == 0) return index;
  }
  put_text("無効な指定です.>");
  put_text(key);
  put_text("\r\n");
  return KEY_NONE;
}

void read_settings(const char* file_name) {
  Settings.offer_msg = 0;
  DosFile* file = open_read(file_name, "r", "Zorvik.CFG");
  char line[DOS_LINE_SIZE];
  while (dos_gets(line, DOS_LINE_SIZE, file) != nullptr) {
    apply_setting(parse_settings_line(line));
  }
  dos_close(file);
}

// Decimal value of the text as the low 8 bits: leading blanks and a sign
// allowed, conversion stops at the first non-digit.
static unsigned char number_value(const char* text) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  while (*p != '\0' && is_blank(*p)) p++;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  unsigned value = 0;  // wraps harmlessly; only the low byte is kept
  while (*p >= '0' && *p <= '9') value = value * 10 + (*p++ - '0');
  if (negative) value = 0u - value;
  return static_cast<unsigned char>(value & 0xFF);
}

// A text value, cut at the last whole character that fits.
static void store_text(char* field, size_t cap) { sjis_copy(field, cap, settings_value); }

// A file or directory name: a cut would name another file, so a name that
// does not fit is refused and the field keeps its value.
static bool store_name(int index, char* field, size_t cap) {
  if (strlen(settings_value) >= cap) {
    put_text("設定値が長すぎます.>");
    put_text(kKeyNames[index]);
    put_text("\r\n");
    return false;
  }
  strcpy(field, settings_value);
  return true;
}

// An 8-character ID: the first whole characters within 8 bytes, NUL-padded.
static void store_id(char* field) {
  size_t n = sjis_fit(settings_value, strlen(settings_value), SETTINGS_ID_SIZE - 1);
  memset(field, 0, SETTINGS_ID_SIZE);
  memcpy(field, settings_value, n);
}

// The template kinds that SKL names, with their LogKind codes.
static unsigned char template_kind_of(const char* folded) {
  static const struct {
    const char* name;
    unsigned char kind;
  } kinds[] = {
      {"VAN.RES", 4},  {"VAN.MES", 5},  {"VAN.MAIL", 1},
      {"NIF.RES", 13}, {"NIF.MES", 14}, {"NIF.MAIL", 11},
  };
  for (const auto& k : kinds) {
    if (strcmp(folded, k.name) == 0) return k.kind;
  }
  return 0;
}

void apply_setting(int index) {
  SettingsRecord& s = Settings;
  char folded[SETTINGS_VALUE_SIZE];

  if (index >= KEY_F1 && index <= KEY_F12) {
    store_text(s.fkey_text[index - KEY_F1], SETTINGS_FKEY_SIZE);
    return;
  }
  switch (index) {
    case KEY_HM: s.mail_title_width = number_value(settings_value); break;
    case KEY_HB: s.board_title_width = number_value(settings_value); break;
    case KEY_CGL: s.alt_name_length = number_value(settings_value); break;
    case KEY_TIT: s.mode_menu_first = number_value(settings_value); break;

    case KEY_ID: store_id(s.own_id); break;
    case KEY_ID2: store_id(s.own_id2); break;
    case KEY_NID: store_id(s.nifty_id); break;

    case KEY_HT:
      // HT also fills HMT while that is empty, so an HMT line wins in either order.
      store_text(s.title_suffix, SETTINGS_SUFFIX_SIZE);
      if (s.mail_title_suffix[0] == '\0') store_text(s.mail_title_suffix, SETTINGS_SUFFIX_SIZE);
      break;
    case KEY_HMT: store_text(s.mail_title_suffix, SETTINGS_SUFFIX_SIZE); break;
    case KEY_VD: store_text(s.editor_extra_args, SETTINGS_NAME_SIZE); break;
    case KEY_TI: store_text(s.default_title, SETTINGS_TEXT_SIZE); break;
    case KEY_I: store_text(s.input_default, SETTINGS_TEXT_SIZE); break;
    case KEY_CN: store_text(s.settings_label, SETTINGS_TEXT_SIZE); break;

    case KEY_HL: s.handle_name_first = 1; break;
    case KEY_CC: s.pass_cr_line = 1; break;
    case KEY_NF: s.no_fkey_guide = 1; break;

    case KEY_BM:
      if (store_name(index, s.bmail_mask, SETTINGS_NAME_SIZE)) s.bmail_enabled = 1;
      break;

    case KEY_FT:
      sjis_copy(folded, sizeof folded, settings_value);
      fold_upper(folded);
      s.template_expand = strcmp(folded, "RON") == 0 ? 1 : 0;
      break;
    case KEY_SKL:
      sjis_copy(folded, sizeof folded, settings_value);
      fold_upper(folded);
      s.template_kind = template_kind_of(folded);
      s.template_expand = 1;
      if (strcmp(folded, "VAN.RES") == 0 || strcmp(folded, "VAN.MES") == 0) s.offer_msg = 1;
      break;

    case KEY_HW:
      // Compared exactly: "dv" is not a DOS/V console.
      if (strcmp(settings_value, "DV") == 0) {
        s.machine_kind = MACHINE_DOS_V;
      } else if (strcmp(settings_value, "98") == 0) {
        s.machine_kind = MACHINE_PC98;
      } else {
        s.machine_kind = MACHINE_OTHER;
      }
      dos_select_keyboard(s.machine_kind == MACHINE_PC98 ? DOS_KEYBOARD_PC98 : DOS_KEYBOARD_IBM);
      break;

    case KEY_UD: store_name(index, s.upload_dir, SETTINGS_NAME_SIZE); break;
    case KEY_UE: store_name(index, s.upload_ext, SETTINGS_EXT_SIZE); break;
    case KEY_HE: store_name(index, s.hp_registry_file, SETTINGS_NAME_SIZE); break;
    case KEY_HD: store_name(index, s.handle_registry_file, SETTINGS_NAME_SIZE); break;
    case KEY_VE: store_name(index, s.editor_batch, SETTINGS_NAME_SIZE); break;
    case KEY_CD: store_name(index, s.alt_settings_dir, SETTINGS_NAME_SIZE); break;
    case KEY_CE: store_name(index, s.alt_settings_ext, SETTINGS_EXT_SIZE); break;
    case KEY_NC: store_name(index, s.nifty_settings_file, SETTINGS_NAME_SIZE); break;
    case KEY_NUD: store_name(index, s.nifty_upload_dir, SETTINGS_NAME_SIZE); break;
    case KEY_NUE: store_name(index, s.nifty_upload_ext, SETTINGS_EXT_SIZE); break;

    default:  // "**", free text, unknown keys, and IP, IN, END (template lines)
      break;
  }
}

// Appends n bytes of `text` to the work text. Once something did not fit,
// nothing more is appended, so the result is always the start of the whole
// expansion, cut at a whole character.
static void work_append(char* work, size_t* length, bool* cut, const char* text, size_t n) {
  if (*cut) return;
  size_t fit = sjis_fit(text, n, EXPAND_WORK_SIZE - 1 - *length);
  memcpy(work + *length, text, fit);
  *length += fit;
  work[*length] = '\0';
  if (fit < n) *cut = true;
}

void expand_env(char* dst, size_t cap, const char* src) {
  char work[EXPAND_WORK_SIZE] = "";
  size_t length = 0;
  bool cut = false;

  // Second bytes of two-byte characters never take the value of "%", so the
  // scan goes byte by byte.
  const char* p = src;
  while (*p != '\0') {
    const char* literal = p;
    while (*p != '\0' && *p != '%') p++;
    work_append(work, &length, &cut, literal, p - literal);
    if (*p == '\0') break;

    if (p[1] == '%') {  // "%%" is one percent sign
      work_append(work, &length, &cut, "%", 1);
      p += 2;
      continue;
    }

    // A reference: the name up to the next "%" (consumed) or the end.
    p++;
    const char* name_start = p;
    while (*p != '\0' && *p != '%') p++;
    size_t name_length = p - name_start;
    if (*p == '%') p++;

    char name[ENV_NAME_SIZE];
    char value[ENV_VALUE_SIZE];
    if (name_length == 0 || name_length >= sizeof name) continue;  // names nothing
    memcpy(name, name_start, name_length);
    name[name_length] = '\0';
    fold_upper(name);
    if (dos_getenv(name, value, sizeof value)) {
      work_append(work, &length, &cut, value, strlen(value));
    }
  }
  sjis_copy(dst, cap, work);
}
