// The add-in's settings file and the settings record of the run.
//
// A setting line is "." key, blanks, first value, blanks, second value and
// anything else. A single quote opens a value that keeps blanks and ";"; a
// ";" outside quotes starts a comment. Other lines are skipped.
#pragma once

#include <cstdint>

// The file is read in parts of this many bytes, the line break included.
constexpr int ADDIN_LINE_PART = 64;
// A part and its NUL.
constexpr int ADDIN_LINE_SIZE = ADDIN_LINE_PART + 1;
// Label and mark fields: 7 bytes and NUL.
constexpr int ADDIN_FIELD_SIZE = 8;
// The key list handed to host_wait_keys: 7 bytes and NUL.
constexpr int ADDIN_KEY_LIST_SIZE = 8;
// Where the key character stands in the key list (both places).
constexpr int KEY_LIST_CHAR_FIRST = 2;
constexpr int KEY_LIST_CHAR_SECOND = 5;

struct AddinSettings {
  char macro_text[ADDIN_LINE_SIZE];     // MAC: handed to the editor at start
  uint8_t loop_mode;                    // MODE: 0 waits on the key list, else reads every key
  int16_t quote_fkey;                   // QPF, first value: the function key taken
  char quote_label[ADDIN_FIELD_SIZE];   // QPF, second value: label 0 of that key
  char quote_mark[ADDIN_FIELD_SIZE];    // QPC: put in front of each pasted line
};

extern AddinSettings addin_settings;

// The keys host_wait_keys waits on: "#F" and "\F" followed by the key character.
extern char key_list[ADDIN_KEY_LIST_SIZE];

// Puts the defaults into addin_settings and key_list.
void reset_addin_settings();

// Reads the settings file at `path`. A file that cannot be opened for update
// (missing, or read-only) leaves the settings as they are, without a word.
void read_addin_settings(const char* path);

// Splits one line in place and applies its setting; a setting line with an
// unknown key is reported through the editor. Lines not starting with "."
// are ignored.
void parse_addin_line(char* line);
