// The HP registry and the names of the upload scripts.
#pragma once

constexpr int HP_BASE_NAME_SIZE = 8;   // 7 characters and NUL
constexpr int HP_ID_SIZE = 10;         // 9 characters and NUL
constexpr int UPLOAD_NAME_SIZE = 65;   // upload script names

// Room for a number in decimal: a sign, ten digits and NUL.
constexpr int DECIMAL_TEXT_SIZE = 12;

struct HpRecord {
  char base_name[HP_BASE_NAME_SIZE];
  char hp_id[HP_ID_SIZE];
  char password[HP_ID_SIZE];
};

// The registry line of the board in hand.
extern HpRecord HpEntry;
// Upload scripts are numbered from 1 to this.
constexpr int UPLOAD_NUMBER_MAX = 32767;

// The number of this run's upload script: the first free one, or
// UPLOAD_NUMBER_MAX + 1 when every number is taken (edit mode only; a reply
// that needs a new script then ends the run).
extern int UploadNumber;

// Makes sure the board is registered (or declined) and fixes UploadNumber.
void resolve_hp();
// 1 when a line for MessageInfo.board_name was found and HpEntry filled.
int hp_lookup();
// The registration dialogue for an unregistered board.
void hp_register(const char* board_name);
// Fills `entry` from the first field of a registry line; ends the run when
// no base name results.
void take_base_name(HpRecord* entry, const char* line);
// The name of upload script n (-1: the search pattern) into buf of UPLOAD_NAME_SIZE bytes.
void upload_file_name(char* buf, int n);
// Writes n (negative counts as 0) in decimal without leading zeros into
// text of DECIMAL_TEXT_SIZE bytes.
void format_decimal(char* text, long n);
