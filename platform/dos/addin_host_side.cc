// The host's end of the add-in channel: the child started with its end, its
// frames received whole, the answers sent whole.
#include "platform/dos/addin_host_side.h"

#include <cstring>

#include "platform/os/clock.h"
#include "platform/os/process.h"

int addin_host_start(const char* path, char* const argv[], int* fd) {
  return os_start_with_channel(path, argv, ADDIN_HOST_FD_VARIABLE, fd);
}

// The kinds of frame the add-in sends; any other byte where a frame starts
// means the channel is out of step.
static bool is_request_kind(char kind) {
  return kind == ADDIN_FRAME_INTERRUPT || kind == ADDIN_FRAME_READ || kind == ADDIN_FRAME_WRITE;
}

int addin_host_receive(int fd, AddinFrame* frame, int timeout_ms) {
  long deadline = timeout_ms < 0 ? OS_NO_DEADLINE : os_clock_ms() + timeout_ms;
  unsigned char header[ADDIN_FRAME_HEADER_SIZE];
  int got = os_channel_read(fd, header, sizeof header, deadline);
  if (got != 1) return got;
  char kind = static_cast<char>(header[0]);
  if (!is_request_kind(kind)) return -1;
  frame->kind = kind;
  frame->number = header[1];
  addin_read_header(header, &frame->regs, &frame->size);
  if (frame->size > ADDIN_FRAME_DATA_MAX) return -1;
  if (frame->size > 0 && os_channel_read(fd, frame->data, frame->size, deadline) != 1) return -1;
  return 1;
}

int addin_host_answer(int fd, const AddinRegisters* regs, const void* data, size_t size) {
  if (size > ADDIN_FRAME_DATA_MAX) size = ADDIN_FRAME_DATA_MAX;
  return addin_send_frame(fd, ADDIN_FRAME_ANSWER, 0, regs, data, size) ? 0 : -1;
}

// Cuts the frame at the start of the bytes in hand: 1 with it, 0 when it
// is not all there yet, -1 when it cannot be a frame.
static int take_frame(AddinHostChannel* c, AddinFrame* frame) {
  size_t have = c->in_end - c->in_start;
  const unsigned char* at = c->in + c->in_start;
  if (have == 0) return 0;
  char kind = static_cast<char>(at[0]);
  if (!is_request_kind(kind)) return -1;
  if (have < ADDIN_FRAME_HEADER_SIZE) return 0;
  size_t size = 0;
  addin_read_header(at, &frame->regs, &size);
  if (size > ADDIN_FRAME_DATA_MAX) return -1;
  if (have < ADDIN_FRAME_HEADER_SIZE + size) return 0;
  frame->kind = kind;
  frame->number = at[1];
  frame->size = size;
  if (size > 0) memcpy(frame->data, at + ADDIN_FRAME_HEADER_SIZE, size);
  c->in_start += ADDIN_FRAME_HEADER_SIZE + size;
  return 1;
}

int addin_host_next(AddinHostChannel* c, AddinFrame* frame, int timeout_ms) {
  long deadline = timeout_ms < 0 ? OS_NO_DEADLINE : os_clock_ms() + timeout_ms;
  for (;;) {
    int got = take_frame(c, frame);
    if (got != 0) return got;
    if (addin_host_flush(c) < 0) return 0;
    if (c->in_start > 0) {
      memmove(c->in, c->in + c->in_start, c->in_end - c->in_start);
      c->in_end -= c->in_start;
      c->in_start = 0;
    }
    long n = os_channel_read_some(c->fd, c->in + c->in_end, sizeof c->in - c->in_end, deadline);
    if (n == 0) return c->in_end == 0 ? 0 : -1;  // closed, between frames or in one
    if (n < 0) return -1;
    c->in_end += static_cast<size_t>(n);
  }
}

int addin_host_flush(AddinHostChannel* c) {
  if (c->out_used == 0) return 0;
  bool sent = os_channel_send(c->fd, c->out, c->out_used);
  c->out_used = 0;
  return sent ? 0 : -1;
}

int addin_host_reply(AddinHostChannel* c, const AddinRegisters* regs, const void* data, size_t size) {
  if (size > ADDIN_FRAME_DATA_MAX) size = ADDIN_FRAME_DATA_MAX;
  if (c->out_used + ADDIN_FRAME_HEADER_SIZE + size > sizeof c->out && addin_host_flush(c) < 0) return -1;
  addin_write_header(c->out + c->out_used, ADDIN_FRAME_ANSWER, 0, regs, size);
  if (size > 0) memcpy(c->out + c->out_used + ADDIN_FRAME_HEADER_SIZE, data, size);
  c->out_used += ADDIN_FRAME_HEADER_SIZE + size;
  return 0;
}

int addin_host_finish(int fd, int pid, int timeout_ms) {
  if (fd >= 0) os_channel_close(fd);
  return os_finish_child(pid, timeout_ms);
}
