// The add-in's end of the channel: its requests out, the host's answers in,
// over the transport in os/process. Requests whose answers the add-in does
// not use are gathered and carried ahead; the answers are read in blocks.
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

// Frames not yet written: those carried ahead, gathered so that a run of
// them and the request behind them go in one write (and reach the host as
// one batch). Room for a whole frame at the least.
constexpr size_t OUT_BUFFER_SIZE = 4 * (ADDIN_FRAME_HEADER_SIZE + ADDIN_FRAME_DATA_MAX);
static unsigned char out_buffer[OUT_BUFFER_SIZE];
static size_t out_used = 0;

// Answers read and not yet taken: in_buffer[in_start, in_end).
constexpr size_t IN_BUFFER_SIZE = 2 * (ADDIN_FRAME_HEADER_SIZE + ADDIN_FRAME_DATA_MAX);
static unsigned char in_buffer[IN_BUFFER_SIZE];
static size_t in_start = 0;
static size_t in_end = 0;

// Frames carried ahead whose answers have not been read.
static int unanswered = 0;

void addin_use_channel(int fd) {
  channel_in = channel_out = fd;
  out_used = in_start = in_end = 0;
  unanswered = 0;
}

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

static void flush_frames() {
  if (out_used > 0 && !os_channel_send(channel_out, out_buffer, out_used)) host_lost();
  out_used = 0;
}

// Adds one frame to those not yet written (writing them first when it does
// not fit beside them); size is at most ADDIN_FRAME_DATA_MAX.
static void queue_frame(char kind, int number, const AddinRegisters* r, const void* data, size_t size) {
  if (out_used + ADDIN_FRAME_HEADER_SIZE + size > OUT_BUFFER_SIZE) flush_frames();
  unsigned char* h = out_buffer + out_used;
  addin_write_header(h, kind, number, r, size);
  if (size > 0) memcpy(h + ADDIN_FRAME_HEADER_SIZE, data, size);
  out_used += ADDIN_FRAME_HEADER_SIZE + size;
}

// Makes at least `n` answer bytes ready in in_buffer, reading by `deadline`.
static void fill(size_t n, long deadline) {
  if (in_end - in_start >= n) return;
  if (in_start > 0) {
    memmove(in_buffer, in_buffer + in_start, in_end - in_start);
    in_end -= in_start;
    in_start = 0;
  }
  while (in_end < n) {
    long got = os_channel_read_some(channel_in, in_buffer + in_end, IN_BUFFER_SIZE - in_end, deadline);
    if (got <= 0) host_lost();
    in_end += static_cast<size_t>(got);
  }
}

// Reads an answer frame: registers into *r, data up to cap bytes into dst.
// The answer may take as long as the user does (a menu, a key), but once it
// has begun, the rest must follow.
static void receive_answer(AddinRegisters* r, void* dst, size_t cap) {
  fill(1, OS_NO_DEADLINE);
  long deadline = os_clock_ms() + addin_frame_rest_ms;
  fill(ADDIN_FRAME_HEADER_SIZE, deadline);
  const unsigned char* header = in_buffer + in_start;
  if (header[0] != static_cast<unsigned char>(ADDIN_FRAME_ANSWER)) host_lost();
  size_t size = 0;
  addin_read_header(header, r, &size);
  if (size > ADDIN_FRAME_DATA_MAX) host_lost();
  fill(ADDIN_FRAME_HEADER_SIZE + size, deadline);
  size_t n = size < cap ? size : cap;
  if (n > 0) memcpy(dst, in_buffer + in_start + ADDIN_FRAME_HEADER_SIZE, n);
  in_start += ADDIN_FRAME_HEADER_SIZE + size;
}

// Sends what is gathered and reads, and drops, the answers to the frames
// carried ahead.
static void take_unanswered() {
  flush_frames();
  for (; unanswered > 0; --unanswered) {
    AddinRegisters dropped;
    receive_answer(&dropped, nullptr, 0);
  }
}

// Sends one frame and waits for its answer, after those carried ahead.
static void exchange(char kind, int number, AddinRegisters* r, const void* data, size_t size,
                     void* reply, size_t reply_cap) {
  if (size > ADDIN_FRAME_DATA_MAX) size = ADDIN_FRAME_DATA_MAX;
  queue_frame(kind, number, r, data, size);
  take_unanswered();
  receive_answer(r, reply, reply_cap);
}

void addin_interrupt(int number, AddinRegisters* regs, const void* data,
                     size_t data_size, void* reply, size_t reply_cap) {
  if (!channel()) return;
  exchange(ADDIN_FRAME_INTERRUPT, number, regs, data, data_size, reply, reply_cap);
}

void addin_interrupt_ahead(int number, const AddinRegisters* regs, const void* data, size_t data_size) {
  if (!channel()) return;
  if (data_size > ADDIN_FRAME_DATA_MAX) data_size = ADDIN_FRAME_DATA_MAX;
  queue_frame(ADDIN_FRAME_INTERRUPT, number, regs, data, data_size);
  if (++unanswered >= ADDIN_AHEAD_MAX) take_unanswered();
}

void addin_settle() {
  if (channel_in >= 0) take_unanswered();
}

void addin_read_memory(uint16_t segment, uint16_t offset, void* dst, size_t n) {
  memset(dst, 0, n);
  if (!channel()) return;
  if (n > ADDIN_FRAME_DATA_MAX) n = ADDIN_FRAME_DATA_MAX;
  AddinRegisters r = {0, offset, static_cast<uint16_t>(n), 0, segment};
  exchange(ADDIN_FRAME_READ, 0, &r, nullptr, 0, dst, n);
}

void addin_write_memory(uint16_t segment, uint16_t offset, const void* src, size_t n) {
  if (!channel()) return;
  if (n > ADDIN_FRAME_DATA_MAX) n = ADDIN_FRAME_DATA_MAX;
  AddinRegisters r = {0, offset, static_cast<uint16_t>(n), 0, segment};
  exchange(ADDIN_FRAME_WRITE, 0, &r, src, n, nullptr, 0);
}
