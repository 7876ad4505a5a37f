// Processes through the system's calls: fork, exec and wait with the
// signals as system() sets them, and the add-in's channel.
#include "platform/os/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/os/clock.h"
#include "platform/os/files.h"
#include "platform/os/syscall.h"

namespace {

// The child's side of os_run_and_wait: the signals as the parent found them,
// then the program. An exec failure is sent back through the close-on-exec pipe.
[[noreturn]] void start_program(char* const* argv, int report_fd,
                                const struct sigaction* old_int,
                                const struct sigaction* old_quit, const sigset_t* old_mask) {
  sys_sigaction(SIGINT, old_int, nullptr);
  sys_sigaction(SIGQUIT, old_quit, nullptr);
  sys_sigprocmask(SIG_SETMASK, old_mask, nullptr);
  os_restore_file_size_signal();
  sys_execvp(argv[0], argv);
  int error = errno;
  ssize_t ignored = sys_write(report_fd, &error, sizeof error);
  (void)ignored;
  _exit(127);
}

// Waits for the child to end, however often a signal interrupts the wait,
// so that none is left behind.
void reap(pid_t pid, int* status) {
  sys_waitpid(pid, status, 0);
}

}  // namespace

bool os_own_path(char* out, size_t cap) {
  if (cap == 0) return false;
  ssize_t length = sys_readlink("/proc/self/exe", out, cap - 1);
  if (length <= 0) return false;
  out[length] = '\0';
  return true;
}

int os_run_and_wait(char* const argv[], void (*before_child)(), void (*after_child)()) {
  int report[2];
  if (sys_pipe2(report, O_CLOEXEC) != 0) return -1;
  // As system() does: the program gets the break keys, the parent waits.
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  struct sigaction old_int, old_quit;
  sys_sigaction(SIGINT, &ignore, &old_int);
  sys_sigaction(SIGQUIT, &ignore, &old_quit);
  sigset_t child_signal, old_mask;
  sigemptyset(&child_signal);
  sigaddset(&child_signal, SIGCHLD);
  sys_sigprocmask(SIG_BLOCK, &child_signal, &old_mask);

  before_child();
  pid_t pid = sys_fork();
  if (pid == 0) start_program(argv, report[1], &old_int, &old_quit, &old_mask);
  sys_close(report[1]);
  int result = -1;
  if (pid > 0) {
    int error = 0;
    ssize_t n = sys_read(report[0], &error, sizeof error);
    int status = 0;
    sys_waitpid(pid, &status, 0);
    if (n == static_cast<ssize_t>(sizeof error)) {
      result = -1;
    } else if (WIFSIGNALED(status)) {
      result = 128 + WTERMSIG(status);
    } else {
      result = WEXITSTATUS(status);
    }
  }
  sys_close(report[0]);
  after_child();

  sys_sigaction(SIGINT, &old_int, nullptr);
  sys_sigaction(SIGQUIT, &old_quit, nullptr);
  sys_sigprocmask(SIG_SETMASK, &old_mask, nullptr);
  return result;
}

int os_start_with_channel(const char* path, char* const argv[], const char* variable, int* fd) {
  int pair[2];
  if (sys_socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) < 0) return -1;
  // The child reports a failed exec through this pipe; a successful exec closes it.
  int report[2];
  if (sys_pipe2(report, O_CLOEXEC) < 0) {
    sys_close(pair[0]);
    sys_close(pair[1]);
    return -1;
  }
  char number[16];
  snprintf(number, sizeof number, "%d", pair[1]);
  pid_t pid = sys_fork();
  if (pid < 0) {
    sys_close(pair[0]);
    sys_close(pair[1]);
    sys_close(report[0]);
    sys_close(report[1]);
    return -1;
  }
  if (pid == 0) {
    sys_close(pair[0]);
    sys_close(report[0]);
    sys_fcntl(pair[1], F_SETFD, 0);  // the child's end survives the exec
    setenv(variable, number, 1);
    os_restore_file_size_signal();
    sys_execvp(path, argv);
    int err = errno;
    ssize_t ignored = sys_write(report[1], &err, sizeof err);
    (void)ignored;
    _exit(127);
  }
  sys_close(pair[1]);
  sys_close(report[1]);
  int err = 0;
  ssize_t got = sys_read(report[0], &err, sizeof err);
  sys_close(report[0]);
  if (got > 0) {
    sys_close(pair[0]);
    reap(pid, nullptr);
    errno = err;
    return -1;
  }
  *fd = pair[0];
  return pid;
}

int os_finish_child(int pid, int timeout_ms) {
  long deadline = os_clock_ms() + timeout_ms;
  int status = 0;
  for (;;) {
    pid_t done = sys_waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0) return -1;
    if (os_clock_ms() >= deadline) {
      sys_kill(pid, SIGKILL);
      reap(pid, &status);
      return -1;
    }
    os_sleep_ms(5);
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

namespace {

// A descriptor number from the start of `text` up to `stop`; -1 for anything
// else, or for a descriptor that is not open.
int open_descriptor(const char* text, char stop, const char** rest) {
  char* end = nullptr;
  long fd = strtol(text, &end, 10);
  if (end == text || *end != stop || fd < 0 || fd > 65535) return -1;
  if (sys_fcntl(static_cast<int>(fd), F_GETFD) < 0) return -1;
  *rest = end;
  return static_cast<int>(fd);
}

}  // namespace

bool os_inherited_channel(const char* variable, int* read_fd, int* write_fd) {
  *read_fd = *write_fd = -1;
  errno = 0;
  const char* value = getenv(variable);
  if (value == nullptr || *value == '\0') return false;
  const char* rest = value;
  bool pair = strchr(value, ',') != nullptr;
  int in = open_descriptor(value, pair ? ',' : '\0', &rest);
  if (in < 0) return false;
  int out = in;
  if (pair) {
    out = open_descriptor(rest + 1, '\0', &rest);
    if (out < 0) return false;
    // A pipe whose reader has gone raises SIGPIPE; the add-in is to notice
    // the failed write instead and end as it does when a socket's peer goes.
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sys_sigaction(SIGPIPE, &ignore, nullptr);
  } else {
    // A file or a pipe in a socket's place would take the frames and answer none.
    struct stat st;
    if (sys_fstat(in, &st) != 0) return false;
    if (!S_ISSOCK(st.st_mode)) {
      errno = ENOTSOCK;
      return false;
    }
  }
  sys_fcntl(in, F_SETFD, FD_CLOEXEC);
  sys_fcntl(out, F_SETFD, FD_CLOEXEC);
  *read_fd = in;
  *write_fd = out;
  return true;
}

// MSG_NOSIGNAL turns a vanished peer into EPIPE, not a signal. A pipe is no
// socket and takes a plain write (SIGPIPE is ignored where a pipe is the channel).
bool os_channel_send(int fd, const void* data, size_t n) {
  return os_write_all_with(fd, data, n, [](int to, const void* bytes, size_t count) {
    long sent = static_cast<long>(sys_send(to, bytes, count, MSG_NOSIGNAL));
    if (sent < 0 && errno == ENOTSOCK) sent = static_cast<long>(sys_write(to, bytes, count));
    return sent;
  });
}

int os_channel_read(int fd, void* buffer, size_t n, long deadline) {
  unsigned char* p = static_cast<unsigned char*>(buffer);
  size_t got = 0;
  while (got < n) {
    if (deadline != OS_NO_DEADLINE) {
      long left = deadline - os_clock_ms();
      if (left <= 0) return -1;
      pollfd pfd = {fd, POLLIN, 0};
      int ready = sys_poll(&pfd, 1, static_cast<int>(left));
      if (ready <= 0) return -1;
    }
    ssize_t r = sys_read(fd, p + got, n - got);
    if (r < 0) return -1;
    if (r == 0) return got == 0 ? 0 : -1;
    got += static_cast<size_t>(r);
  }
  return 1;
}

long os_channel_read_some(int fd, void* buffer, size_t cap, long deadline) {
  if (deadline != OS_NO_DEADLINE) {
    long left = deadline - os_clock_ms();
    if (left <= 0) return -1;
    pollfd pfd = {fd, POLLIN, 0};
    if (sys_poll(&pfd, 1, static_cast<int>(left)) <= 0) return -1;
  }
  ssize_t r = sys_read(fd, buffer, cap);
  return r < 0 ? -1 : static_cast<long>(r);
}

void os_channel_close(int fd) { sys_close(fd); }
