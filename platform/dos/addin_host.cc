#include "platform/dos/addin_host.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "platform/dos/dos_console.h"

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

// Writes all of it; MSG_NOSIGNAL turns a vanished peer into EPIPE, not a signal.
static bool write_all(int fd, const void* buf, size_t n) {
  const unsigned char* p = static_cast<const unsigned char*>(buf);
  while (n > 0) {
    ssize_t w = send(fd, p, n, MSG_NOSIGNAL);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

static bool send_frame(int fd, char kind, int number, const AddinRegisters* r,
                       const void* data, size_t size) {
  unsigned char header[ADDIN_FRAME_HEADER_SIZE];
  put_header(header, kind, number, r, size);
  return write_all(fd, header, sizeof header) && (size == 0 || write_all(fd, data, size));
}

static long now_ms() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000L + t.tv_nsec / 1000000L;
}

// A deadline that never comes: the read waits as long as it takes.
constexpr long NO_DEADLINE = -1;

// Reads exactly n bytes by `deadline` (on now_ms's clock). Returns 1, 0 when
// the peer closed before the first byte, -1 on an error, a close in the
// middle or the deadline.
static int read_exact(int fd, void* buf, size_t n, long deadline) {
  unsigned char* p = static_cast<unsigned char*>(buf);
  size_t got = 0;
  while (got < n) {
    if (deadline != NO_DEADLINE) {
      long left = deadline - now_ms();
      if (left <= 0) return -1;
      pollfd pfd = {fd, POLLIN, 0};
      int ready = poll(&pfd, 1, static_cast<int>(left));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) return -1;
    }
    ssize_t r = read(fd, p + got, n - got);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -1;
    if (r == 0) return got == 0 ? 0 : -1;
    got += static_cast<size_t>(r);
  }
  return 1;
}

// ---- The add-in's end ------------------------------------------------------

int addin_frame_rest_ms = 5000;

// The add-in's end of the channel: -2 until looked up, -1 when there is none.
static int channel_fd = -2;

void addin_use_channel(int fd) { channel_fd = fd; }

static int channel() {
  if (channel_fd != -2) return channel_fd;
  channel_fd = -1;
  const char* value = getenv(ADDIN_HOST_FD_VARIABLE);
  if (value == nullptr || *value == '\0') return channel_fd;
  char* end = nullptr;
  long fd = strtol(value, &end, 10);
  if (*end != '\0' || fd < 0 || fd > 65535) return channel_fd;
  if (fcntl(static_cast<int>(fd), F_GETFD) < 0) return channel_fd;
  fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
  channel_fd = static_cast<int>(fd);
  return channel_fd;
}

// The host has gone; so must the add-in.
[[noreturn]] static void host_lost() { dos_exit(0); }

// Reads an answer frame: registers into *r, data up to cap bytes into dst.
// The answer may take as long as the user does (a menu, a key), but once it
// has begun, the rest must follow.
static void receive_answer(int fd, AddinRegisters* r, void* dst, size_t cap) {
  unsigned char header[ADDIN_FRAME_HEADER_SIZE];
  if (read_exact(fd, header, 1, NO_DEADLINE) != 1) host_lost();
  long deadline = now_ms() + addin_frame_rest_ms;
  if (read_exact(fd, header + 1, sizeof header - 1, deadline) != 1) host_lost();
  if (header[0] != static_cast<unsigned char>(ADDIN_FRAME_ANSWER)) host_lost();
  get_registers(header, r);
  size_t size = get_word(header + 12);
  if (size > ADDIN_FRAME_DATA_MAX) host_lost();
  unsigned char data[ADDIN_FRAME_DATA_MAX];
  if (size > 0 && read_exact(fd, data, size, deadline) != 1) host_lost();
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

// Waits for the child to end, however often a signal interrupts the wait,
// so that none is left behind.
static void reap(pid_t pid, int* status) {
  while (waitpid(pid, status, 0) < 0 && errno == EINTR) {
  }
}

int addin_host_start(const char* path, char* const argv[], int* fd) {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) < 0) return -1;
  // The child reports a failed exec through this pipe; a successful exec closes it.
  int report[2];
  if (pipe2(report, O_CLOEXEC) < 0) {
    close(pair[0]);
    close(pair[1]);
    return -1;
  }
  char number[16];
  snprintf(number, sizeof number, "%d", pair[1]);
  pid_t pid = fork();
  if (pid < 0) {
    close(pair[0]);
    close(pair[1]);
    close(report[0]);
    close(report[1]);
    return -1;
  }
  if (pid == 0) {
    close(pair[0]);
    close(report[0]);
    fcntl(pair[1], F_SETFD, 0);  // the add-in's end survives the exec
    setenv(ADDIN_HOST_FD_VARIABLE, number, 1);
    execvp(path, argv);
    int err = errno;
    ssize_t ignored = write(report[1], &err, sizeof err);
    (void)ignored;
    _exit(127);
  }
  close(pair[1]);
  close(report[1]);
  int err = 0;
  ssize_t got;
  do {
    got = read(report[0], &err, sizeof err);
  } while (got < 0 && errno == EINTR);
  close(report[0]);
  if (got > 0) {
    close(pair[0]);
    reap(pid, nullptr);
    errno = err;
    return -1;
  }
  *fd = pair[0];
  return pid;
}

int addin_host_receive(int fd, AddinFrame* frame, int timeout_ms) {
  long deadline = timeout_ms < 0 ? NO_DEADLINE : now_ms() + timeout_ms;
  unsigned char header[ADDIN_FRAME_HEADER_SIZE];
  int got = read_exact(fd, header, sizeof header, deadline);
  if (got != 1) return got;
  char kind = static_cast<char>(header[0]);
  if (kind != ADDIN_FRAME_INTERRUPT && kind != ADDIN_FRAME_READ && kind != ADDIN_FRAME_WRITE)
    return -1;
  frame->kind = kind;
  frame->number = header[1];
  get_registers(header, &frame->regs);
  frame->size = get_word(header + 12);
  if (frame->size > ADDIN_FRAME_DATA_MAX) return -1;
  if (frame->size > 0 && read_exact(fd, frame->data, frame->size, deadline) != 1) return -1;
  return 1;
}

int addin_host_answer(int fd, const AddinRegisters* regs, const void* data, size_t size) {
  if (size > ADDIN_FRAME_DATA_MAX) size = ADDIN_FRAME_DATA_MAX;
  return send_frame(fd, ADDIN_FRAME_ANSWER, 0, regs, data, size) ? 0 : -1;
}

int addin_host_finish(int fd, int pid, int timeout_ms) {
  if (fd >= 0) close(fd);
  long deadline = now_ms() + timeout_ms;
  int status = 0;
  for (;;) {
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) return -1;
    if (now_ms() >= deadline) {
      kill(pid, SIGKILL);
      reap(pid, &status);
      return -1;
    }
    timespec pause = {0, 5 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}
