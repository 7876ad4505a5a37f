// The add-in's end of the channel: its requests out, the host's answers in,
// over the transport in os/process.
#include "platform/dos/addin_host.h"

#include <cerrno>
#include <cstring>

#include "platform/dos/dos_console.h"
#include "platform/dos/dos_system.h"
#include "platform/os/clock.h"
#include "platform/os/process.h"

int addin_frame_rest_ms = 5000;

// The add-in's end of the channel, the descriptor it reads answers from and
// the one it writes requests to (the same for a socket): -2 until looked
// up, -1 when there is none.
static int channel_in = -2;
static int channel_out = -2;

void addin_use_channel(int fd) { channel_in = channel_out = fd; }

// Says why a descriptor named as the channel is none (a file or a pipe
// given in its place), before the add-in carries on as one without a host.
static void say_no_socket() {
  static const char kNoSocket[] = " はソケットではありません.\r\n";
  dos_console_keep_user_screen();
  for (const char* p = ADDIN_HOST_FD_VARIABLE; *p != '\0'; ++p) dos_put_byte(static_cast<unsigned char>(*p));
  dos_put_byte('=');
  char value[16];  // a descriptor's number (cut if longer)
  if (dos_getenv(ADDIN_HOST_FD_VARIABLE, value, sizeof value))
    for (const char* p = value; *p != '\0'; ++p) dos_put_byte(static_cast<unsigned char>(*p));
  for (const char* p = kNoSocket; *p != '\0'; ++p) dos_put_byte(static_cast<unsigned char>(*p));
}

// Looks the channel up once; false without one.
static bool channel() {
  if (channel_in == -2) {
    if (!os_inherited_channel(ADDIN_HOST_FD_VARIABLE, &channel_in, &channel_out) && errno == ENOTSOCK)
      say_no_socket();
  }
  return channel_in >= 0;
}

// The host has gone; so must the add-in.
[[noreturn]] static void host_lost() { dos_exit(0); }

// Reads an answer frame: registers into *r, data up to cap bytes into dst.
// The answer may take as long as the user does (a menu, a key), but once it
// has begun, the rest must follow.
static void receive_answer(int fd, AddinRegisters* r, void* dst, size_t cap) {
  unsigned char header[ADDIN_FRAME_HEADER_SIZE];
  if (os_channel_read(fd, header, 1, OS_NO_DEADLINE) != 1) host_lost();
  long deadline = os_clock_ms() + addin_frame_rest_ms;
  if (os_channel_read(fd, header + 1, sizeof header - 1, deadline) != 1) host_lost();
  if (header[0] != static_cast<unsigned char>(ADDIN_FRAME_ANSWER)) host_lost();
  size_t size = 0;
  addin_read_header(header, r, &size);
  if (size > ADDIN_FRAME_DATA_MAX) host_lost();
  unsigned char data[ADDIN_FRAME_DATA_MAX];
  if (size > 0 && os_channel_read(fd, data, size, deadline) != 1) host_lost();
  size_t n = size < cap ? size : cap;
  if (n > 0) memcpy(dst, data, n);
}

void addin_interrupt(int number, AddinRegisters* regs, const void* data,
                     size_t data_size, void* reply, size_t reply_cap) {
  if (!channel()) return;
  if (data_size > ADDIN_FRAME_DATA_MAX) data_size = ADDIN_FRAME_DATA_MAX;
  if (!addin_send_frame(channel_out, ADDIN_FRAME_INTERRUPT, number, regs, data, data_size)) host_lost();
  receive_answer(channel_in, regs, reply, reply_cap);
}

void addin_read_memory(uint16_t segment, uint16_t offset, void* dst, size_t n) {
  memset(dst, 0, n);
  if (!channel()) return;
  if (n > ADDIN_FRAME_DATA_MAX) n = ADDIN_FRAME_DATA_MAX;
  AddinRegisters r = {0, offset, static_cast<uint16_t>(n), 0, segment};
  if (!addin_send_frame(channel_out, ADDIN_FRAME_READ, 0, &r, nullptr, 0)) host_lost();
  receive_answer(channel_in, &r, dst, n);
}

void addin_write_memory(uint16_t segment, uint16_t offset, const void* src, size_t n) {
  if (!channel()) return;
  if (n > ADDIN_FRAME_DATA_MAX) n = ADDIN_FRAME_DATA_MAX;
  AddinRegisters r = {0, offset, static_cast<uint16_t>(n), 0, segment};
  if (!addin_send_frame(channel_out, ADDIN_FRAME_WRITE, 0, &r, src, n)) host_lost();
  receive_answer(channel_in, &r, nullptr, 0);
}
