// The settings file of the assistant and the record that holds its values.
#pragma once

#include <cstddef>

// Field widths, the NUL included.
constexpr int SETTINGS_ID_SIZE = 9;         // 8 characters, NUL-padded
constexpr int SETTINGS_NAME_SIZE = 66;      // file and directory names
constexpr int SETTINGS_EXT_SIZE = 6;        // file name suffixes
constexpr int SETTINGS_SUFFIX_SIZE = 32;    // title trailers
constexpr int SETTINGS_FKEY_SIZE = 81;      // function-key texts
constexpr int SETTINGS_TEXT_SIZE = 82;      // TI, I, CN
constexpr int SETTINGS_VALUE_SIZE = 82;     // settings_value
constexpr int SETTINGS_FKEY_COUNT = 12;
constexpr int SETTINGS_KEY_COUNT = 47;

// DOS held 65 bytes here; the program's own path on Linux is often longer.
constexpr int SETTINGS_FILE_NAME_SIZE = 256;
// The settings file in force: main sets it from the command line, the log
// analysis (NC) and the settings choice replace it, the upload script reads
// its template sections.
extern char settings_file_name[SETTINGS_FILE_NAME_SIZE];

// Key indexes as parse_settings_line returns them: the rows of settings_keys
// (settings.cc checks at compile time that each row stands at its index).
enum SettingsKey {
  KEY_NONE = 0, KEY_HM, KEY_HB, KEY_HT, KEY_ID, KEY_ID2, KEY_UD, KEY_UE, KEY_HE,
  KEY_HD, KEY_HL, KEY_VE, KEY_VD, KEY_F1, KEY_F12 = KEY_F1 + 11, KEY_TI, KEY_FT,
  KEY_SKL, KEY_I, KEY_IP, KEY_IN, KEY_END, KEY_HW, KEY_CN, KEY_CD, KEY_CE, KEY_NC,
  KEY_NUD, KEY_NUE, KEY_CGL, KEY_BM, KEY_CC, KEY_NF, KEY_HMT, KEY_NID, KEY_TIT,
  KEY_LE,
};
static_assert(KEY_LE == SETTINGS_KEY_COUNT - 1);

// How the log is read (setting LE): told by its first block, or as named.
enum LogEncoding : unsigned char {
  LOG_ENCODING_AUTO = 0,
  LOG_ENCODING_SJIS = 1,
  LOG_ENCODING_UTF8 = 2,
};

// What kind of value a key takes, and so how its line is stored.
enum SettingKind {
  SETTING_NONE,     // sets nothing: "**" and the template lines IP, IN, END
  SETTING_NUMBER,   // a decimal number, its low 8 bits
  SETTING_FLAG,     // on when the key is given, whatever its value
  SETTING_ID,       // an 8-byte ID, NUL-padded
  SETTING_TEXT,     // a text, cut at the last whole character that fits
  SETTING_NAME,     // a file or directory name: one too long is refused
  SETTING_SPECIAL,  // its own handler (HT, FT, SKL, HW, BM, LE)
};

struct SettingsKeyRow;
// Stores settings_value for the row into its field of Settings.
using SettingHandler = void (*)(const SettingsKeyRow& row, unsigned char* field);

// One settings key: its name, the field of SettingsRecord it sets (an
// offset), the field's width (NUL included; 1 for a number or a flag), its
// default as a settings value would give it (nullptr: zero, the empty text),
// its kind and the handler that stores a value.
struct SettingsKeyRow {
  SettingsKey key;
  const char* name;
  size_t field;
  int width;
  const char* default_value;
  SettingKind kind;
  SettingHandler handler;
};

// Every key, in index order: the parser looks names up here, the defaults
// and apply_setting come from it, and the README's table is tested against it.
extern const SettingsKeyRow settings_keys[SETTINGS_KEY_COUNT];

struct SettingsRecord {
  unsigned char mail_title_width;                 // HM
  unsigned char board_title_width;                // HB
  char title_suffix[SETTINGS_SUFFIX_SIZE];        // HT
  char own_id[SETTINGS_ID_SIZE];                  // ID
  char own_id2[SETTINGS_ID_SIZE];                 // ID2
  char upload_dir[SETTINGS_NAME_SIZE];            // UD
  char upload_ext[SETTINGS_EXT_SIZE];             // UE
  char hp_registry_file[SETTINGS_NAME_SIZE];      // HE
  char handle_registry_file[SETTINGS_NAME_SIZE];  // HD
  unsigned char handle_name_first;                // HL
  char editor_batch[SETTINGS_NAME_SIZE];          // VE
  char editor_extra_args[SETTINGS_NAME_SIZE];     // VD
  char fkey_text[SETTINGS_FKEY_COUNT][SETTINGS_FKEY_SIZE];  // F1 .. F12
  char default_title[SETTINGS_TEXT_SIZE];         // TI
  unsigned char template_expand;                  // FT (and SKL)
  unsigned char template_kind;                    // SKL, a LogKind
  char input_default[SETTINGS_TEXT_SIZE];         // I
  unsigned char machine_kind;                     // HW, a MachineKind
  char settings_label[SETTINGS_TEXT_SIZE];        // CN
  char alt_settings_dir[SETTINGS_NAME_SIZE];      // CD
  char alt_settings_ext[SETTINGS_EXT_SIZE];       // CE
  char nifty_settings_file[SETTINGS_NAME_SIZE];   // NC
  char nifty_upload_dir[SETTINGS_NAME_SIZE];      // NUD
  char nifty_upload_ext[SETTINGS_EXT_SIZE];       // NUE
  unsigned char alt_name_length;                  // CGL
  unsigned char bmail_enabled;                    // BM
  char bmail_mask[SETTINGS_NAME_SIZE];            // BM
  unsigned char pass_cr_line;                     // CC
  unsigned char no_fkey_guide;                    // NF
  char mail_title_suffix[SETTINGS_SUFFIX_SIZE];   // HMT
  char nifty_id[SETTINGS_ID_SIZE];                // NID
  unsigned char mode_menu_first;                  // TIT
  unsigned char log_encoding;                     // LE, a LogEncoding
  unsigned char offer_msg;                        // set by SKL VAN.RES / VAN.MES
  const char* gateway_id;                         // "MHSX400", not settable
};

// Every value of the settings, with the defaults from program start.
extern SettingsRecord Settings;

// The expanded value of the settings line parsed last.
extern char settings_value[SETTINGS_VALUE_SIZE];

// Puts the defaults into Settings (done once before main runs; tests call it again).
void reset_settings();

// Reads a settings file on top of the current values. A missing file ends
// the run through open_read with the help text.
void read_settings(const char* file_name);

// Parses one line in place; returns its key index (0 for free text and
// unknown keys, which are reported). The expanded value is left in settings_value.
int parse_settings_line(char* line);

// Stores settings_value into the field of key `index`.
void apply_setting(int index);

// Expands %NAME% references from the environment; "%%" is one percent sign.
// The result is cut at the last whole character that fits in cap - 1 bytes.
void expand_env(char* dst, size_t cap, const char* src);
