// The editor's add-in service requests, each one interrupt through the
// add-in channel with its registers and data.
#include "addin/host_service.h"

#include <cstring>

#include "platform/dos/addin_host.h"
#include "platform/dos/dos_dbcs.h"

// The first letter becomes the high byte: "MI" (4Dh, 49h) gives 4D49h. Both bytes are read
// unconditionally, so a name needs at least two characters.
static uint16_t name_word(const char* name) {
  return static_cast<uint16_t>((static_cast<unsigned char>(name[0]) << 8) |
                               static_cast<unsigned char>(name[1]));
}

// One request (its group and function as BX carries them, ADDIN_REQUEST_*)
// with the registers in *r; `data` is what ES:DX points to.
static void request(uint16_t code, AddinRegisters* r, const void* data = nullptr,
                    size_t size = 0, void* reply = nullptr, size_t reply_cap = 0) {
  // AX and BX are set here, so whatever a caller puts in them is overwritten; that is why the
  // initialisers below leave both 0. The answer comes back in *r.
  r->ax = ADDIN_SERVICE_AX;
  r->bx = code;
  addin_interrupt(ADDIN_SERVICE_INTERRUPT, r, data, size, reply, reply_cap);
}

// A request whose answer is not used: carried ahead, not waited for.
static void request_ahead(uint16_t code, AddinRegisters* r, const void* data = nullptr, size_t size = 0) {
  r->ax = ADDIN_SERVICE_AX;
  r->bx = code;
  addin_interrupt_ahead(ADDIN_SERVICE_INTERRUPT, r, data, size);
}

// A request that passes a NUL-terminated text as ES:DX.
static void request_text(uint16_t code, AddinRegisters* r, const char* text) {
  // The length includes the NUL, since the text travels as a counted block but its reader looks
  // for the end mark.
  request(code, r, text, strlen(text) + 1);
}

// BX carries the request code in and the offset out, so the address must be taken before *r serves
// another request.
static HostAddress returned_address(const AddinRegisters& r) { return HostAddress{r.es, r.bx}; }

// BX comes back with the major version in its low byte and the minor in its high byte: 0A02h gives
// 2 * 100 + 10 = 210. *version is written even when the result is false, and means something only
// when it is true.
bool host_present(int* version) {
  AddinRegisters r = {ADDIN_SERVICE_AX, ADDIN_REQUEST_PRESENCE, ADDIN_SIGNATURE, 0, 0};
  addin_interrupt(ADDIN_SERVICE_INTERRUPT, &r, nullptr, 0, nullptr, 0);
  *version = (r.bx & 0xFF) * 100 + (r.bx >> 8);
  return r.ax == ADDIN_SIGNATURE;
}

// Two steps: the request yields only an address, and the byte is then fetched from there.
unsigned char host_get_byte(const char* name) {
  AddinRegisters r = {0, 0, 0, name_word(name), 0};
  request(ADDIN_REQUEST_BYTE_VALUE, &r);
  HostAddress at = returned_address(r);
  unsigned char value = 0;
  addin_read_memory(at.segment, at.offset, &value, 1);
  return value;
}

// The notice follows the write, because it announces a value already in place. quote_paste calls
// this twice, to set "MI" to 1 and to put the old value back.
void host_set_byte(const char* name, unsigned char value) {
  AddinRegisters r = {0, 0, 0, name_word(name), 0};
  request(ADDIN_REQUEST_BYTE_VALUE, &r);
  HostAddress at = returned_address(r);
  addin_write_memory(at.segment, at.offset, &value, 1);
  host_notify_change(at);
}

// The value itself comes from CX. A caller that wants the address instead, as current_column does,
// passes `address` and reads through it.
int16_t host_get_word(const char* name, HostAddress* address) {
  AddinRegisters r = {0, 0, 0, name_word(name), 0};
  request(ADDIN_REQUEST_WORD_VALUE, &r);
  if (address != nullptr) *address = returned_address(r);
  return static_cast<int16_t>(r.cx);
}

// Low byte first: 34h 12h gives 1234h, and FFh FFh gives -1.
int16_t host_read_word(HostAddress address) {
  unsigned char bytes[2] = {0, 0};
  addin_read_memory(address.segment, address.offset, bytes, 2);
  return static_cast<int16_t>(bytes[0] | (bytes[1] << 8));
}

// DX carries the name in and the number out.
int16_t host_query_item() {
  AddinRegisters r = {0, 0, 0, ADDIN_NAME_IZ, 0};
  request(ADDIN_REQUEST_QUERY, &r);
  return static_cast<int16_t>(r.dx);
}

// The code goes in DX and the count in CX. A count of 0 does occur: restore_edit_position sends
// one when the line is already right.
void host_command(uint16_t code, uint16_t count) {
  AddinRegisters r = {0, 0, count, code, 0};
  request_ahead(ADDIN_REQUEST_COMMAND, &r);
}

void host_edit_begin() {
  AddinRegisters r = {};
  request_ahead(ADDIN_REQUEST_EDIT_BEGIN, &r);
}

void host_edit_end() {
  AddinRegisters r = {};
  request_ahead(ADDIN_REQUEST_EDIT_END, &r);
}

// ES:DX is an address in the editor's own memory here, so no data block goes along.
void host_notify_change(HostAddress address) {
  AddinRegisters r = {0, 0, 0, address.offset, address.segment};
  request(ADDIN_REQUEST_CHANGED, &r);
}

void host_insert_text(const char* text) {
  AddinRegisters r = {};
  request_ahead(ADDIN_REQUEST_INSERT, &r, text, strlen(text) + 1);
}

void host_send_macro(const char* text) {
  AddinRegisters r = {};
  request_text(ADDIN_REQUEST_MACRO, &r, text);
}

// CL holds the key and CH the variant: key 10, variant 1 gives 010Ah.
void host_get_key_label(int key, int variant, char* label) {
  AddinRegisters r = {0, 0, static_cast<uint16_t>((key & 0xFF) | ((variant & 0xFF) << 8)), 0, 0};
  // The buffer is both sent and filled by the reply, so it is cleared first; a short reply then
  // still ends in NUL.
  memset(label, 0, HOST_LABEL_SIZE);
  request(ADDIN_REQUEST_GET_LABEL, &r, label, HOST_LABEL_SIZE, label, HOST_LABEL_SIZE);
  // A host that fills the whole buffer has its label cut at a whole character.
  label[sjis_fit(label, strnlen(label, HOST_LABEL_SIZE), HOST_LABEL_SIZE - 1)] = '\0';
}

void host_set_key_label(int key, int variant, const char* label) {
  AddinRegisters r = {0, 0, static_cast<uint16_t>((key & 0xFF) | ((variant & 0xFF) << 8)), 0, 0};
  request_text(ADDIN_REQUEST_SET_LABEL, &r, label);
}

void host_message(const char* text) {
  AddinRegisters r = {0, 0, 0, 0, 0};
  request_text(ADDIN_REQUEST_MESSAGE, &r, text);
}

// The answer is read as signed, so FFFFh becomes -1 and ends wait_key_loop like 0 does.
int16_t host_wait_keys(const char* key_list) {
  AddinRegisters r = {};
  request_text(ADDIN_REQUEST_WAIT_KEYS, &r, key_list);
  return static_cast<int16_t>(r.bx);
}

// The block has NULs between its items, so its size is passed in rather than measured with strlen.
int16_t host_menu(int first, const unsigned char* block, size_t size) {
  AddinRegisters r = {0, 0, static_cast<uint16_t>(first & 0xFF), 0, 0};
  request(ADDIN_REQUEST_MENU, &r, block, size);
  return static_cast<int16_t>(r.bx);
}

uint16_t host_get_key() {
  AddinRegisters r = {0, 0, 0, 0, 0};
  request(ADDIN_REQUEST_GET_KEY, &r);
  return r.dx;
}

// Both interrupts share one register record; request() replaces only AX and BX, and CX, DX and ES
// go on unchanged. An answer of FFFFh reads as -1, which ends read_key_loop.
int16_t host_pass_key(uint16_t code) {
  AddinRegisters r = {ADDIN_PASS_KEY_AX, 0, ADDIN_SIGNATURE, code, 0};
  addin_interrupt(ADDIN_PASS_KEY_INTERRUPT, &r, nullptr, 0, nullptr, 0);
  // 4/17h goes with the registers as INT 2Fh left them.
  request(ADDIN_REQUEST_PASS_KEY, &r);
  return static_cast<int16_t>(r.bx);
}
