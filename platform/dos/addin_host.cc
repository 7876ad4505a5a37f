// The add-in channel's frames over a socket: the add-in's requests and the
// host's answers, with the transport and the child process in os/process.
#include "platform/dos/addin_host.h"

#include <cerrno>
#include <cstring>

#include "platform/dos/dos_console.h"
#include "platform/dos/dos_system.h"
#include "platform/os/clock.h"
#include "platform/os/process.h"

uint16_t addin_function_key(int n, uint8_t variant) {
  int high = n <= 10 ? 0x3A + n : 0x84 + n;
  return static_cast<uint16_t>(((high & 0xFF) << 8) | variant);
}

// ---- Frames ----------------------------------------------------------------

static void put_word(unsigned char* p, uint16_t v) {
  p[0] = static_cast<unsigned char>(v & 0xFF);
  p[1] = static_cast<unsigned char>(v >> 8);
}

static uint16_t get_word(const unsigned char* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

static void put_header(unsigned char* h, char kind, int number, const AddinRegisters* r,
                       size_t size) {
  h[0] = static_cast<unsigned char>(kind);
  h[1] = static_cast<unsigned char>(number);
  put_word(h + 2, r->ax);
  put_word(h + 4, r->bx);
  put_word(h + 6, r->cx);
  put_word(h + 8, r->dx);
  put_word(h + 10, r->es);
  put_word(h + 12, static_cast<uint16_t>(size));
}

static void get_registers(const unsigned char* h, AddinRegisters* r) {
  r->ax = get_word(h + 2);
  r->bx = get_word(h + 4);
  r->cx = get_word(h + 6);
  r->dx = get_word(h + 8);
  r->es = get_word(h + 10);
}

static bool send_frame(int fd, char kind, int number, const AddinRegisters* r,
                       const void* data, size_t size) {
  unsigned char header[ADDIN_FRAME_HEADER_SIZE];
  put_header(header, kind, number, r, size);
  return os_channel_send(fd, header, sizeof header) && (size == 0 || os_channel_send(fd, data, size));
}

// ---- The add-in's end ------------------------------------------------------

int addin_frame_rest_ms = 5000;

// The add-in's end of the channel: -2 until looked up, -1 when there is none.
static int channel_fd = -2;

void addin_use_channel(int fd) { channel_fd = fd; }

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

static int channel() {
  if (channel_fd != -2) return channel_fd;
  channel_fd = os_inherited_channel(ADDIN_HOST_FD_VARIABLE);
  if (channel_fd < 0 && errno == ENOTSOCK) say_no_socket();
  return channel_fd;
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
  get_registers(header, r);
  size_t size = get_word(header + 12);
  if (size > ADDIN_FRAME_DATA_MAX) host_lost();
  unsigned char data[ADDIN_FRAME_DATA_MAX];
  if (size > 0 && os_channel_read(fd, data, size, deadline) != 1) host_lost();
  size_t n = size < cap ? size : cap;
  if (n > 0) memcpy(dst, data, n);
}

void addin_interrupt(int number, AddinRegisters* regs, const void* data,
                     size_t data_size, void* reply, size_t reply_cap) {
  int fd = channel();
  if (fd < 0) return;
  if (data_size > ADDIN_FRAME_DATA_MAX) data_size = ADDIN_FRAME_DATA_MAX;
  if (!send_frame(fd, ADDIN_FRAME_INTERRUPT, number, regs, data, data_size)) host_lost();
  receive_answer(fd, regs, reply, reply_cap);
}

void addin_read_memory(uint16_t segment, uint16_t offset, void* dst, size_t n) {
  memset(dst, 0, n);
  int fd = channel();
  if (fd < 0) return;
  if (n > ADDIN_FRAME_DATA_MAX) n = ADDIN_FRAME_DATA_MAX;
  AddinRegisters r = {0, offset, static_cast<uint16_t>(n), 0, segment};
  if (!send_frame(fd, ADDIN_FRAME_READ, 0, &r, nullptr, 0)) host_lost();
  receive_answer(fd, &r, dst, n);
}

void addin_write_memory(uint16_t segment, uint16_t offset, const void* src, size_t n) {
  int fd = channel();
  if (fd < 0) return;
  if (n > ADDIN_FRAME_DATA_MAX) n = ADDIN_FRAME_DATA_MAX;
  AddinRegisters r = {0, offset, static_cast<uint16_t>(n), 0, segment};
  if (!send_frame(fd, ADDIN_FRAME_WRITE, 0, &r, src, n)) host_lost();
  receive_answer(fd, &r, nullptr, 0);
}

// ---- The host's end --------------------------------------------------------

int addin_host_start(const char* path, char* const argv[], int* fd) {
  return os_start_with_channel(path, argv, ADDIN_HOST_FD_VARIABLE, fd);
}

int addin_host_receive(int fd, AddinFrame* frame, int timeout_ms) {
  long deadline = timeout_ms < 0 ? OS_NO_DEADLINE : os_clock_ms() + timeout_ms;
  unsigned char header[ADDIN_FRAME_HEADER_SIZE];
  int got = os_channel_read(fd, header, sizeof header, deadline);
  if (got != 1) return got;
  char kind = static_cast<char>(header[0]);
  if (kind != ADDIN_FRAME_INTERRUPT && kind != ADDIN_FRAME_READ && kind != ADDIN_FRAME_WRITE)
    return -1;
  frame->kind = kind;
  frame->number = header[1];
  get_registers(header, &frame->regs);
  frame->size = get_word(header + 12);
  if (frame->size > ADDIN_FRAME_DATA_MAX) return -1;
  if (frame->size > 0 && os_channel_read(fd, frame->data, frame->size, deadline) != 1) return -1;
  return 1;
}

int addin_host_answer(int fd, const AddinRegisters* regs, const void* data, size_t size) {
  if (size > ADDIN_FRAME_DATA_MAX) size = ADDIN_FRAME_DATA_MAX;
  return send_frame(fd, ADDIN_FRAME_ANSWER, 0, regs, data, size) ? 0 : -1;
}

int addin_host_finish(int fd, int pid, int timeout_ms) {
  if (fd >= 0) os_channel_close(fd);
  return os_finish_child(pid, timeout_ms);
}
