// The editor's add-in service, one routine per request the add-in sends.
//
// Every request is INT 21h with AX = 20CAh, BL = group and BH = function;
// texts go as ES:DX and end with NUL; a two-letter name goes in DX with its
// first letter in DH. Values the editor hands over by address (ES:BX) are
// read and written through that address. The commands, the inserts and the
// editing bracket are carried ahead (their answers say nothing the add-in
// uses): they reach the editor in order, before the next request that waits.
#pragma once

#include <cstddef>
#include <cstdint>

// A far address in the editor's memory, as ES:BX hands it over.
struct HostAddress {
  uint16_t segment;
  uint16_t offset;
};

// Width of a function-key label buffer (7 bytes and NUL).
constexpr int HOST_LABEL_SIZE = 8;

// The presence test: true when the editor answered (AX = 454Ch); *version
// gets its version as major * 100 + minor.
bool host_present(int* version);

// 1/0: the one-byte value `name` ("MI"), read through the address the editor gives.
unsigned char host_get_byte(const char* name);
// 1/0: writes the one-byte value `name` there, then tells the editor (4/1).
void host_set_byte(const char* name, unsigned char value);
// 1/2: the 16-bit value `name` (CX); *address, when given, gets where it lives.
int16_t host_get_word(const char* name, HostAddress* address);
// Reads the 16-bit value at an address the editor gave.
int16_t host_read_word(HostAddress address);
// 1/3 with "IZ": the number the editor gives back in DX.
int16_t host_query_item();
// 2: runs command `code` (ADDIN_LINE_UP and the rest) `count` times.
void host_command(uint16_t code, uint16_t count);
// 3/2 and 3/3: around an editing operation.
void host_edit_begin();
void host_edit_end();
// 4/1: tells the editor that the value at `address` was written.
void host_notify_change(HostAddress address);
// 4/2: inserts `text` at the cursor.
void host_insert_text(const char* text);
// 4/8: hands the editor the macro text.
void host_send_macro(const char* text);
// 4/0Eh: copies label 0 or 1 of function key `key` into `label` (HOST_LABEL_SIZE bytes).
void host_get_key_label(int key, int variant, char* label);
// 4/0Fh: replaces label 0 or 1 of function key `key`.
void host_set_key_label(int key, int variant, const char* label);
// 4/10h: shows a message to the user.
void host_message(const char* text);
// 4/12h: waits for one of the keys of `key_list`; 1 for the first, 2 for
// the second, 0 or less when the add-in is to end.
int16_t host_wait_keys(const char* key_list);
// 4/15h: opens the menu described by `block` (`size` bytes) with item
// `first` selected; returns the chosen item, from 1.
int16_t host_menu(int first, const unsigned char* block, size_t size);
// 4/16h: the code of the next key.
uint16_t host_get_key();
// INT 2Fh, then 4/17h: hands key `code` back to the editor; -1 when the add-in is to end.
int16_t host_pass_key(uint16_t code);
