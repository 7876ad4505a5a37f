// The add-in channel's frames as bytes, for both ends.
#include "platform/dos/addin_channel.h"

#include "platform/os/process.h"

uint16_t addin_function_key(int n, uint8_t variant) {
  int high = n <= 10 ? 0x3A + n : 0x84 + n;
  // With n = 1 and variant ADDIN_KEY_PLAIN the high byte is 0x3A + 1 = 0x3B, so the code is
  // 0x3BFF.
  return static_cast<uint16_t>(((high & 0xFF) << 8) | variant);
}

// Low byte first, whatever the machine's own byte order: 0x20CA goes out as CA 20. get_word must
// mirror this.
static void put_word(unsigned char* p, uint16_t v) {
  p[0] = static_cast<unsigned char>(v & 0xFF);
  p[1] = static_cast<unsigned char>(v >> 8);
}

static uint16_t get_word(const unsigned char* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

void addin_write_header(unsigned char* h, char kind, int number, const AddinRegisters* r, size_t size) {
  h[0] = static_cast<unsigned char>(kind);
  h[1] = static_cast<unsigned char>(number);
  put_word(h + 2, r->ax);
  put_word(h + 4, r->bx);
  put_word(h + 6, r->cx);
  put_word(h + 8, r->dx);
  put_word(h + 10, r->es);
  // The count has only 16 bits, so callers keep size within ADDIN_FRAME_DATA_MAX.
  put_word(h + 12, static_cast<uint16_t>(size));
}

bool addin_send_frame(int fd, char kind, int number, const AddinRegisters* r,
                      const void* data, size_t size) {
  unsigned char h[ADDIN_FRAME_HEADER_SIZE];
  addin_write_header(h, kind, number, r, size);
  // A failed header send skips the data; with size 0, data may be null.
  return os_channel_send(fd, h, sizeof h) && (size == 0 || os_channel_send(fd, data, size));
}

// Leaves h[0] and h[1], the kind and number, for the caller to check.
void addin_read_header(const unsigned char* h, AddinRegisters* r, size_t* size) {
  r->ax = get_word(h + 2);
  r->bx = get_word(h + 4);
  r->cx = get_word(h + 6);
  r->dx = get_word(h + 8);
  r->es = get_word(h + 10);
  *size = get_word(h + 12);
}
