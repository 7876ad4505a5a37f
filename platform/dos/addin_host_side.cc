// The host's end of the add-in channel: the child started with its end, its
// frames received whole, the answers sent whole.
#include "platform/dos/addin_host_side.h"

#include "platform/os/clock.h"
#include "platform/os/process.h"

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
  addin_read_header(header, &frame->regs, &frame->size);
  if (frame->size > ADDIN_FRAME_DATA_MAX) return -1;
  if (frame->size > 0 && os_channel_read(fd, frame->data, frame->size, deadline) != 1) return -1;
  return 1;
}

int addin_host_answer(int fd, const AddinRegisters* regs, const void* data, size_t size) {
  if (size > ADDIN_FRAME_DATA_MAX) size = ADDIN_FRAME_DATA_MAX;
  return addin_send_frame(fd, ADDIN_FRAME_ANSWER, 0, regs, data, size) ? 0 : -1;
}

int addin_host_finish(int fd, int pid, int timeout_ms) {
  if (fd >= 0) os_channel_close(fd);
  return os_finish_child(pid, timeout_ms);
}
