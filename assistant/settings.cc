// The settings file: the key table, the line parser, the key handlers and
// the expansion of environment references in values.
#include "assistant/settings.h"

#include <cstddef>
#include <cstring>

#include "assistant/log/message_info.h"
#include "assistant/run.h"
#include "assistant/console/screen.h"
#include "platform/dos/dos_console.h"
#include "platform/dos/dos_dbcs.h"
#include "platform/dos/dos_file.h"
#include "platform/dos/dos_system.h"

// The work text of expand_env: 80 bytes and NUL.
constexpr int EXPAND_WORK_SIZE = 81;
// Room for an environment variable's name and its value while expanding.
constexpr int ENV_NAME_SIZE = 128;
constexpr int ENV_VALUE_SIZE = 256;

SettingsRecord Settings;
char settings_file_name[SETTINGS_FILE_NAME_SIZE];
char settings_value[SETTINGS_VALUE_SIZE];

// ASCII letters to upper case in place; both bytes of a two-byte character
// are left alone, since a second byte may look like a letter.
static void fold_upper(char* text) {
  for (unsigned char* p = reinterpret_cast<unsigned char*>(text); *p != '\0'; p++) {
    if (sjis_is_pair(p[0], p[1])) {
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
    if (sjis_is_pair(p[0], p[1])) {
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

  for (const SettingsKeyRow& row : settings_keys) {
    if (strcmp(key, row.name) == 0) return row.key;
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

static unsigned char* field_of(const SettingsKeyRow& row) {
  return reinterpret_cast<unsigned char*>(&Settings) + row.field;
}

static char* text_field(unsigned char* field) { return reinterpret_cast<char*>(field); }

static void store_nothing(const SettingsKeyRow&, unsigned char*) {}

static void store_number(const SettingsKeyRow&, unsigned char* field) {
  *field = number_value(settings_value);
}

static void store_flag(const SettingsKeyRow&, unsigned char* field) { *field = 1; }

// An 8-character ID: the first whole characters within 8 bytes, NUL-padded.
static void store_id(const SettingsKeyRow& row, unsigned char* field) {
  size_t n = sjis_fit(settings_value, strlen(settings_value), row.width - 1);
  memset(field, 0, row.width);
  memcpy(field, settings_value, n);
}

// A text value, cut at the last whole character that fits.
static void store_text(const SettingsKeyRow& row, unsigned char* field) {
  sjis_copy(text_field(field), row.width, settings_value);
}

// A file or directory name: a cut would name another file, so a name that
// does not fit is refused and the field keeps its value. Returns false then.
static bool store_name_if_fits(const SettingsKeyRow& row, unsigned char* field) {
  if (strlen(settings_value) >= static_cast<size_t>(row.width)) {
    put_text("設定値が長すぎます.>");
    put_text(row.name);
    put_text("\r\n");
    return false;
  }
  strcpy(text_field(field), settings_value);
  return true;
}

static void store_name(const SettingsKeyRow& row, unsigned char* field) {
  store_name_if_fits(row, field);
}

// HT also fills HMT while that is empty, so an HMT line wins in either order.
static void store_title_suffix(const SettingsKeyRow& row, unsigned char* field) {
  store_text(row, field);
  if (Settings.mail_title_suffix[0] == '\0')
    sjis_copy(Settings.mail_title_suffix, SETTINGS_SUFFIX_SIZE, settings_value);
}

// BM: the mask for the file selector, and B-Mail offered.
static void store_bmail_mask(const SettingsKeyRow& row, unsigned char* field) {
  if (store_name_if_fits(row, field)) Settings.bmail_enabled = 1;
}

// The value folded to upper case, for the keys whose values are words.
static void folded_value(char* folded) {
  sjis_copy(folded, SETTINGS_VALUE_SIZE, settings_value);
  fold_upper(folded);
}

// FT: a template section for every reply; RON also fills in macros.
static void store_template_expand(const SettingsKeyRow&, unsigned char* field) {
  char folded[SETTINGS_VALUE_SIZE];
  folded_value(folded);
  *field = strcmp(folded, "RON") == 0 ? 1 : 0;
}

// The template kinds that SKL names, with their reply kinds.
static unsigned char template_kind_of(const char* folded) {
  static const struct {
    const char* name;
    LogKind kind;
  } kinds[] = {
      {"VAN.RES", KIND_VAN_RES}, {"VAN.MES", KIND_VAN_MES}, {"VAN.MAIL", KIND_VAN_MAIL},
      {"NIF.RES", KIND_NIF_RES}, {"NIF.MES", KIND_NIF_MES}, {"NIF.MAIL", KIND_NIF_MAIL},
  };
  for (const auto& k : kinds) {
    if (strcmp(folded, k.name) == 0) return static_cast<unsigned char>(k.kind);
  }
  return KIND_NONE;
}

// SKL: a template section for one kind of reply, macros filled in; the
// PC-VAN board kinds offer the message mode.
static void store_template_kind(const SettingsKeyRow&, unsigned char* field) {
  char folded[SETTINGS_VALUE_SIZE];
  folded_value(folded);
  *field = template_kind_of(folded);
  Settings.template_expand = 1;
  if (strcmp(folded, "VAN.RES") == 0 || strcmp(folded, "VAN.MES") == 0) Settings.offer_msg = 1;
}

// HW, compared exactly ("dv" is not a DOS/V console); the console's keyboard follows.
static void store_machine_kind(const SettingsKeyRow&, unsigned char* field) {
  if (strcmp(settings_value, "DV") == 0) {
    *field = MACHINE_DOS_V;
  } else if (strcmp(settings_value, "98") == 0) {
    *field = MACHINE_PC98;
  } else {
    *field = MACHINE_OTHER;
  }
  dos_select_keyboard(*field == MACHINE_PC98 ? DOS_KEYBOARD_PC98 : DOS_KEYBOARD_IBM);
}

// LE, the log's encoding: SJIS or UTF8 (UTF-8); anything else lets the
// log's first block tell.
static void store_log_encoding(const SettingsKeyRow&, unsigned char* field) {
  char folded[SETTINGS_VALUE_SIZE];
  folded_value(folded);
  if (strcmp(folded, "SJIS") == 0) {
    *field = LOG_ENCODING_SJIS;
  } else if (strcmp(folded, "UTF8") == 0 || strcmp(folded, "UTF-8") == 0) {
    *field = LOG_ENCODING_UTF8;
  } else {
    *field = LOG_ENCODING_AUTO;
  }
}

// The offset and width of a field of SettingsRecord.
#define FIELD(member) offsetof(SettingsRecord, member), static_cast<int>(sizeof SettingsRecord::member)
#define FKEY(n) offsetof(SettingsRecord, fkey_text) + (n - 1) * SETTINGS_FKEY_SIZE, SETTINGS_FKEY_SIZE
constexpr size_t NO_FIELD = 0;

constexpr SettingsKeyRow settings_keys[SETTINGS_KEY_COUNT] = {
    {KEY_NONE, "**", NO_FIELD, 0, nullptr, SETTING_NONE, store_nothing},
    {KEY_HM, "HM", FIELD(mail_title_width), "30", SETTING_NUMBER, store_number},
    {KEY_HB, "HB", FIELD(board_title_width), "40", SETTING_NUMBER, store_number},
    {KEY_HT, "HT", FIELD(title_suffix), nullptr, SETTING_SPECIAL, store_title_suffix},
    {KEY_ID, "ID", FIELD(own_id), "********", SETTING_ID, store_id},
    {KEY_ID2, "ID2", FIELD(own_id2), "********", SETTING_ID, store_id},
    {KEY_UD, "UD", FIELD(upload_dir), nullptr, SETTING_NAME, store_name},
    {KEY_UE, "UE", FIELD(upload_ext), ".up", SETTING_NAME, store_name},
    {KEY_HE, "HE", FIELD(hp_registry_file), "hglog.env", SETTING_NAME, store_name},
    {KEY_HD, "HD", FIELD(handle_registry_file), "handle.dat", SETTING_NAME, store_name},
    {KEY_HL, "HL", FIELD(handle_name_first), nullptr, SETTING_FLAG, store_flag},
    {KEY_VE, "VE", FIELD(editor_batch), "zorvik_e", SETTING_NAME, store_name},
    {KEY_VD, "VD", FIELD(editor_extra_args), nullptr, SETTING_TEXT, store_text},
    {KEY_F1, "F1", FKEY(1), "Re#N>", SETTING_TEXT, store_text},
    {static_cast<SettingsKey>(KEY_F1 + 1), "F2", FKEY(2), "#T1", SETTING_TEXT, store_text},
    {static_cast<SettingsKey>(KEY_F1 + 2), "F3", FKEY(3), "#T2", SETTING_TEXT, store_text},
    {static_cast<SettingsKey>(KEY_F1 + 3), "F4", FKEY(4), "#T3さん", SETTING_TEXT, store_text},
    {static_cast<SettingsKey>(KEY_F1 + 4), "F5", FKEY(5), nullptr, SETTING_TEXT, store_text},
    {static_cast<SettingsKey>(KEY_F1 + 5), "F6", FKEY(6), nullptr, SETTING_TEXT, store_text},
    {static_cast<SettingsKey>(KEY_F1 + 6), "F7", FKEY(7), nullptr, SETTING_TEXT, store_text},
    {static_cast<SettingsKey>(KEY_F1 + 7), "F8", FKEY(8), nullptr, SETTING_TEXT, store_text},
    {static_cast<SettingsKey>(KEY_F1 + 8), "F9", FKEY(9), nullptr, SETTING_TEXT, store_text},
    {static_cast<SettingsKey>(KEY_F1 + 9), "F10", FKEY(10), nullptr, SETTING_TEXT, store_text},
    {static_cast<SettingsKey>(KEY_F1 + 10), "F11", FKEY(11), nullptr, SETTING_TEXT, store_text},
    {KEY_F12, "F12", FKEY(12), nullptr, SETTING_TEXT, store_text},
    {KEY_TI, "TI", FIELD(default_title), nullptr, SETTING_TEXT, store_text},
    {KEY_FT, "FT", FIELD(template_expand), nullptr, SETTING_SPECIAL, store_template_expand},
    {KEY_SKL, "SKL", FIELD(template_kind), nullptr, SETTING_SPECIAL, store_template_kind},
    {KEY_I, "I", FIELD(input_default), nullptr, SETTING_TEXT, store_text},
    {KEY_IP, "IP", NO_FIELD, 0, nullptr, SETTING_NONE, store_nothing},
    {KEY_IN, "IN", NO_FIELD, 0, nullptr, SETTING_NONE, store_nothing},
    {KEY_END, "END", NO_FIELD, 0, nullptr, SETTING_NONE, store_nothing},
    {KEY_HW, "HW", FIELD(machine_kind), nullptr, SETTING_SPECIAL, store_machine_kind},
    {KEY_CN, "CN", FIELD(settings_label), nullptr, SETTING_TEXT, store_text},
    {KEY_CD, "CD", FIELD(alt_settings_dir), nullptr, SETTING_NAME, store_name},
    {KEY_CE, "CE", FIELD(alt_settings_ext), ".qzx", SETTING_NAME, store_name},
    {KEY_NC, "NC", FIELD(nifty_settings_file), nullptr, SETTING_NAME, store_name},
    {KEY_NUD, "NUD", FIELD(nifty_upload_dir), nullptr, SETTING_NAME, store_name},
    {KEY_NUE, "NUE", FIELD(nifty_upload_ext), ".nif", SETTING_NAME, store_name},
    {KEY_CGL, "CGL", FIELD(alt_name_length), "8", SETTING_NUMBER, store_number},
    {KEY_BM, "BM", FIELD(bmail_mask), "*.*", SETTING_SPECIAL, store_bmail_mask},
    {KEY_CC, "CC", FIELD(pass_cr_line), nullptr, SETTING_FLAG, store_flag},
    {KEY_NF, "NF", FIELD(no_fkey_guide), nullptr, SETTING_FLAG, store_flag},
    {KEY_HMT, "HMT", FIELD(mail_title_suffix), nullptr, SETTING_TEXT, store_text},
    {KEY_NID, "NID", FIELD(nifty_id), nullptr, SETTING_ID, store_id},
    {KEY_TIT, "TIT", FIELD(mode_menu_first), "0", SETTING_NUMBER, store_number},
    {KEY_LE, "LE", FIELD(log_encoding), "AUTO", SETTING_SPECIAL, store_log_encoding},
};

#undef FIELD
#undef FKEY

// Each row stands at its own index, so SettingsKey names the row.
static constexpr bool rows_in_index_order() {
  for (int i = 0; i < SETTINGS_KEY_COUNT; i++)
    if (settings_keys[i].key != i) return false;
  return true;
}
static_assert(rows_in_index_order());

void apply_setting(int index) {
  if (index <= KEY_NONE || index >= SETTINGS_KEY_COUNT) return;
  const SettingsKeyRow& row = settings_keys[index];
  row.handler(row, field_of(row));
}

void reset_settings() {
  memset(&Settings, 0, sizeof Settings);
  for (const SettingsKeyRow& row : settings_keys) {
    if (row.default_value == nullptr) continue;
    unsigned char* field = field_of(row);
    if (row.kind == SETTING_NUMBER) {
      *field = number_value(row.default_value);
    } else {
      sjis_copy(text_field(field), row.width, row.default_value);
    }
  }
  Settings.gateway_id = "MHSX400";
  settings_value[0] = '\0';
}

// The defaults are in place before main runs.
static const bool defaults_set = (reset_settings(), true);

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
