// The add-in's main routine: start-up, the two key loops and the menu.
#pragma once

#include <cstddef>
#include <cstdint>

// addin_settings_path: the settings file the add-in reads. The user's own
// ($ZOVA_CONFIG, else ~/.config/zorvik/ZOVA.CFG when it is there) is a Linux
// name and gets ADDIN_SETTINGS_NAME_SIZE; else it is the add-in's own path up
// to the "." of its name, with ".CFG", within DOS's ADDIN_PATH_SIZE.
constexpr int ADDIN_PATH_SIZE = 66;
constexpr int ADDIN_SETTINGS_NAME_SIZE = 256;
extern char addin_settings_path[ADDIN_SETTINGS_NAME_SIZE];

// The two variants of the add-in's function key: the plain key pastes, with
// Shift it opens the menu.
extern uint16_t quote_key_code;
extern uint16_t menu_key_code;

// The menu: a title and four items, separated by commas.
extern const char ADDIN_MENU_TEXT[];

// Builds the settings path from the add-in's own path into `path` (cap
// bytes): the path up to the first "." of its file name, then ".CFG".
// False, with `path` empty, when it does not fit.
bool make_addin_settings_path(const char* own_path, char* path, size_t cap);

// The size of the menu block for `text`: its length and 3.
size_t menu_block_size(const char* text);

// Fills a menu block of menu_block_size(text) bytes: the width (longest of
// the title and the items, plus 1), the number of items, then the text with
// every comma turned into NUL, ending in NUL.
void fill_menu_block(const char* text, unsigned char* block);

// Opens the add-in's menu with item 1 selected; returns the chosen item.
int show_addin_menu();

// Everything from the presence test to the end of the key loop.
void run_addin(const char* own_path);
