// The system-call table: one row per call the platform makes, each with its
// name, the system's function, the count of its uses and the fault the test
// hook has set on it. The wrappers call through the row, so counting and
// injected faults see every call, and retry EINTR in one loop.
#include "platform/os/syscall.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/os/syscall_fault.h"

namespace {

// Every call of the table, in one list: the enum of row numbers and the
// rows themselves are made from it, so that they cannot drift apart.
#define OS_SYSCALLS(X)                                                                    \
  X(open) X(close) X(read) X(pread) X(write) X(lseek) X(ftruncate) X(fsync) X(fstat)       \
  X(stat) X(lstat) X(fstatat) X(unlink) X(link) X(rename) X(renameat2) X(readlink)         \
  X(fcntl) X(flock) X(pipe2) X(opendir) X(readdir) X(closedir) X(poll) X(clock_gettime)    \
  X(nanosleep) X(time) X(localtime_r) X(fork) X(execvp) X(waitpid) X(kill) X(sigaction)    \
  X(sigprocmask) X(raise) X(socketpair) X(send) X(isatty) X(tcgetattr) X(tcsetattr) X(ioctl) \
  X(tcgetpgrp) X(getpgrp) X(iconv_open) X(iconv) X(iconv_close) X(setlocale) X(nl_langinfo)

enum SyscallId {
#define OS_SYSCALL_ID(name) ID_##name,
  OS_SYSCALLS(OS_SYSCALL_ID)
#undef OS_SYSCALL_ID
  SYSCALL_COUNT
};

using AnyCall = void (*)();

struct Syscall {
  const char* name;
  AnyCall call;      // the system's function, cast back to its own type to call it
  long calls;        // uses since the count last started
  long fail_at;      // the use that fails (1 the first); 0: none
  int fail_errno;
  bool sticky;       // every use after fail_at fails too
};

Syscall table[] = {
#define OS_SYSCALL_ROW(name) {#name, reinterpret_cast<AnyCall>(&::name), 0, 0, 0, false},
    OS_SYSCALLS(OS_SYSCALL_ROW)
#undef OS_SYSCALL_ROW
};
static_assert(sizeof table / sizeof table[0] == SYSCALL_COUNT);

// Counts a use of the row; true, with errno set, when the hook makes it fail.
bool faulted(SyscallId id) {
  Syscall& s = table[id];
  ++s.calls;
  if (s.fail_at <= 0 || s.calls < s.fail_at) return false;
  if (s.calls > s.fail_at && !s.sticky) return false;
  errno = s.fail_errno;
  return true;
}

// The row's function with its own type, and a use of it that the hook may
// fail with `fail` as the result.
#define SYSTEM(name) reinterpret_cast<decltype(&::name)>(table[ID_##name].call)
#define CALL(name, fail, ...) (faulted(ID_##name) ? (fail) : SYSTEM(name)(__VA_ARGS__))

// The one place where an interrupted call is made again.
template <typename Attempt>
auto retrying(Attempt attempt) {
  for (;;) {
    auto result = attempt();
    if (result != -1 || errno != EINTR) return result;
  }
}

Syscall* find(const char* name) {
  for (Syscall& s : table)
    if (strcmp(s.name, name) == 0) return &s;
  return nullptr;
}

}  // namespace

int sys_open(const char* path, int flags, mode_t mode) {
  return retrying([&] { return CALL(open, -1, path, flags, mode); });
}
// Not retried: on Linux the descriptor is gone even when close is interrupted.
int sys_close(int fd) { return CALL(close, -1, fd); }
ssize_t sys_read(int fd, void* buffer, size_t n) {
  return retrying([&] { return CALL(read, -1, fd, buffer, n); });
}
ssize_t sys_pread(int fd, void* buffer, size_t n, off_t offset) {
  return retrying([&] { return CALL(pread, -1, fd, buffer, n, offset); });
}
ssize_t sys_write(int fd, const void* data, size_t n) {
  return retrying([&] { return CALL(write, -1, fd, data, n); });
}
off_t sys_lseek(int fd, off_t offset, int whence) { return CALL(lseek, -1, fd, offset, whence); }
int sys_ftruncate(int fd, off_t size) {
  return retrying([&] { return CALL(ftruncate, -1, fd, size); });
}
int sys_fsync(int fd) { return retrying([&] { return CALL(fsync, -1, fd); }); }
int sys_fstat(int fd, struct stat* st) { return CALL(fstat, -1, fd, st); }
int sys_stat(const char* path, struct stat* st) { return CALL(stat, -1, path, st); }
int sys_lstat(const char* path, struct stat* st) { return CALL(lstat, -1, path, st); }
int sys_fstatat(int dir_fd, const char* name, struct stat* st, int flags) {
  return CALL(fstatat, -1, dir_fd, name, st, flags);
}
int sys_unlink(const char* path) { return CALL(unlink, -1, path); }
int sys_link(const char* from, const char* to) { return CALL(link, -1, from, to); }
int sys_rename(const char* from, const char* to) { return CALL(rename, -1, from, to); }
int sys_renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned flags) {
  return CALL(renameat2, -1, from_dir, from, to_dir, to, flags);
}
ssize_t sys_readlink(const char* path, char* out, size_t cap) {
  return CALL(readlink, -1, path, out, cap);
}
int sys_fcntl(int fd, int command, int argument) {
  return retrying([&] { return CALL(fcntl, -1, fd, command, argument); });
}
int sys_flock(int fd, int operation) {
  return retrying([&] { return CALL(flock, -1, fd, operation); });
}
int sys_pipe2(int fds[2], int flags) { return CALL(pipe2, -1, fds, flags); }

DIR* sys_opendir(const char* path) { return CALL(opendir, nullptr, path); }
struct dirent* sys_readdir(DIR* d) { return CALL(readdir, nullptr, d); }
int sys_closedir(DIR* d) { return CALL(closedir, -1, d); }

int sys_poll(struct pollfd* fds, nfds_t n, int timeout_ms) {
  long deadline = timeout_ms > 0 ? sys_monotonic_ms() + timeout_ms : 0;
  for (;;) {
    int ready = CALL(poll, -1, fds, n, timeout_ms);
    if (ready != -1 || errno != EINTR) return ready;
    if (timeout_ms > 0) {
      long left = deadline - sys_monotonic_ms();
      timeout_ms = left > 0 ? static_cast<int>(left) : 0;
    }
  }
}
long sys_monotonic_ms() {
  struct timespec t = {};
  if (CALL(clock_gettime, -1, CLOCK_MONOTONIC, &t) != 0) return 0;
  return t.tv_sec * 1000L + t.tv_nsec / 1000000L;
}
// An interrupted sleep goes on for the time that is left.
int sys_nanosleep(const struct timespec* wait) {
  struct timespec left = *wait;
  for (;;) {
    struct timespec rest = left;  // as it stands when the hook fails the call
    int result = CALL(nanosleep, -1, &left, &rest);
    if (result != -1 || errno != EINTR) return result;
    left = rest;
  }
}
time_t sys_time() { return CALL(time, static_cast<time_t>(-1), nullptr); }
struct tm* sys_localtime_r(const time_t* t, struct tm* out) {
  return CALL(localtime_r, nullptr, t, out);
}

pid_t sys_fork() { return CALL(fork, -1); }
int sys_execvp(const char* path, char* const argv[]) { return CALL(execvp, -1, path, argv); }
pid_t sys_waitpid(pid_t pid, int* status, int options) {
  return retrying([&] { return CALL(waitpid, -1, pid, status, options); });
}
int sys_kill(pid_t pid, int sig) { return CALL(kill, -1, pid, sig); }
int sys_sigaction(int sig, const struct sigaction* action, struct sigaction* old) {
  return CALL(sigaction, -1, sig, action, old);
}
int sys_sigprocmask(int how, const sigset_t* set, sigset_t* old) {
  return CALL(sigprocmask, -1, how, set, old);
}
int sys_raise(int sig) { return CALL(raise, -1, sig); }

int sys_socketpair(int domain, int type, int protocol, int fds[2]) {
  return CALL(socketpair, -1, domain, type, protocol, fds);
}
ssize_t sys_send(int fd, const void* data, size_t n, int flags) {
  return retrying([&] { return CALL(send, -1, fd, data, n, flags); });
}

int sys_isatty(int fd) { return CALL(isatty, 0, fd); }
int sys_tcgetattr(int fd, struct termios* t) { return CALL(tcgetattr, -1, fd, t); }
int sys_tcsetattr(int fd, int when, const struct termios* t) {
  return retrying([&] { return CALL(tcsetattr, -1, fd, when, t); });
}
int sys_ioctl_winsize(int fd, struct winsize* size) {
  return CALL(ioctl, -1, fd, TIOCGWINSZ, size);
}
pid_t sys_tcgetpgrp(int fd) { return CALL(tcgetpgrp, -1, fd); }
pid_t sys_getpgrp() { return CALL(getpgrp, -1); }

iconv_t sys_iconv_open(const char* to, const char* from) {
  return CALL(iconv_open, reinterpret_cast<iconv_t>(-1), to, from);
}
size_t sys_iconv(iconv_t cd, char** in, size_t* in_left, char** out, size_t* out_left) {
  return CALL(iconv, static_cast<size_t>(-1), cd, in, in_left, out, out_left);
}
int sys_iconv_close(iconv_t cd) { return CALL(iconv_close, -1, cd); }
char* sys_setlocale(int category, const char* locale) {
  return CALL(setlocale, nullptr, category, locale);
}
char* sys_nl_langinfo(nl_item item) { return CALL(nl_langinfo, nullptr, item); }

bool os_fault_set(const char* name, long nth, int error, bool sticky) {
  Syscall* s = find(name);
  if (s == nullptr) return false;
  s->calls = 0;
  s->fail_at = nth;
  s->fail_errno = error;
  s->sticky = sticky;
  return true;
}

void os_fault_clear() {
  for (Syscall& s : table) {
    s.calls = 0;
    s.fail_at = 0;
    s.sticky = false;
  }
}

long os_syscall_count(const char* name) {
  Syscall* s = find(name);
  return s ? s->calls : -1;
}

const char* os_syscall_name(int i) {
  return i >= 0 && i < SYSCALL_COUNT ? table[i].name : nullptr;
}
