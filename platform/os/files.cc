// Files and directories through the system-call table.
#include "platform/os/files.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/file.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/os/syscall.h"

static_assert(OS_PATH_SIZE >= PATH_MAX);
static_assert(OS_NAME_SIZE >= NAME_MAX + 1);

struct OsDirectory {
  DIR* dir;
  unsigned char last_type;  // the d_type of the entry given last
};

namespace {

void fill_info(const struct stat& st, OsFileInfo* info) {
  info->directory = S_ISDIR(st.st_mode);
  info->regular = S_ISREG(st.st_mode);
  info->link = S_ISLNK(st.st_mode);
  info->owner_writable = (st.st_mode & S_IWUSR) != 0;
  info->size = static_cast<int64_t>(st.st_size);
  info->device = static_cast<uint64_t>(st.st_dev);
  info->inode = static_cast<uint64_t>(st.st_ino);
  info->modified_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  info->changed_ns = static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
}

// A write that would pass the file size limit (RLIMIT_FSIZE) raises SIGXFSZ,
// whose default ends the program on the spot: the terminal stays raw and a
// file is left half written. Ignored, the write fails with EFBIG instead and
// the program reports it as it reports a full disk. The disposition the
// program found is kept for the programs it starts.
struct FileSizeSignal {
  bool ignored = false;
  struct sigaction found = {};
};
FileSizeSignal file_size_signal;

void ignore_file_size_signal() {
  if (file_size_signal.ignored) return;
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  if (sys_sigaction(SIGXFSZ, &ignore, &file_size_signal.found) == 0) file_size_signal.ignored = true;
}

}  // namespace

void os_restore_file_size_signal() {
  if (file_size_signal.ignored) sys_sigaction(SIGXFSZ, &file_size_signal.found, nullptr);
}

int os_open(const char* path, int flags) {
  bool reads = (flags & OS_OPEN_READ) != 0;
  bool writes = (flags & OS_OPEN_WRITE) != 0;
  if (writes) ignore_file_size_signal();
  int system_flags = O_CLOEXEC | (reads && writes ? O_RDWR : writes ? O_WRONLY : O_RDONLY);
  if ((flags & OS_OPEN_APPEND) != 0) system_flags |= O_APPEND;
  if ((flags & OS_OPEN_CREATE_NEW) != 0) return sys_open(path, system_flags | O_CREAT | O_EXCL, 0666);
  if ((flags & OS_OPEN_NO_WAIT) == 0) return sys_open(path, system_flags);
  int fd = sys_open(path, system_flags | O_NONBLOCK);
  int status = fd >= 0 ? sys_fcntl(fd, F_GETFL) : -1;
  if (status >= 0) sys_fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
  return fd;
}

long os_read(int fd, void* buffer, size_t n) {
  return static_cast<long>(sys_read(fd, buffer, n));
}

long os_read_at(int fd, void* buffer, size_t n, int64_t offset) {
  return static_cast<long>(sys_pread(fd, buffer, n, static_cast<off_t>(offset)));
}

bool os_write_all(int fd, const void* data, size_t n) {
  return os_write_all_with(fd, data, n, [](int to, const void* bytes, size_t count) {
    return static_cast<long>(sys_write(to, bytes, count));
  });
}

bool os_write_all_with(int fd, const void* data, size_t n,
                       long (*write_some)(int fd, const void* data, size_t n)) {
  const unsigned char* p = static_cast<const unsigned char*>(data);
  while (n > 0) {
    long w = write_some(fd, p, n);
    if (w < 0 && errno == EAGAIN) {
      // A descriptor that does not block (a terminal set so by another
      // program): wait until it takes more.
      struct pollfd ready = {fd, POLLOUT, 0};
      sys_poll(&ready, 1, -1);
      continue;
    }
    // A write that takes nothing would be tried for ever.
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

void os_seek_relative(int fd, int64_t delta) { sys_lseek(fd, static_cast<off_t>(delta), SEEK_CUR); }

int os_truncate(int fd, int64_t size) { return sys_ftruncate(fd, static_cast<off_t>(size)); }

int os_sync(int fd) { return sys_fsync(fd); }

int os_close(int fd) { return sys_close(fd); }

int os_file_info(int fd, OsFileInfo* info) {
  struct stat st;
  if (sys_fstat(fd, &st) != 0) return -1;
  fill_info(st, info);
  return 0;
}

int os_path_info(const char* path, bool follow, OsFileInfo* info) {
  struct stat st;
  if ((follow ? sys_stat(path, &st) : sys_lstat(path, &st)) != 0) return -1;
  fill_info(st, info);
  return 0;
}

int os_try_lock(int fd) { return sys_flock(fd, LOCK_EX | LOCK_NB); }

int os_unlink(const char* path) { return sys_unlink(path); }

namespace {
// The path is complete before the flag says so, and the flag is cleared
// before the path changes, so that a signal never finds half a path. The
// fences keep the compiler from moving the copy across the flag (volatile
// orders only the flag itself).
char break_file[OS_PATH_SIZE];
volatile sig_atomic_t break_file_set = 0;
}  // namespace

void os_set_break_file(const char* path) {
  break_file_set = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (path == nullptr) return;
  size_t length = strlen(path);
  if (length >= sizeof break_file) return;
  memcpy(break_file, path, length + 1);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  break_file_set = 1;
}

void os_remove_break_file() {
  if (break_file_set == 0) return;
  break_file_set = 0;
  sys_unlink(break_file);
}

int os_rename_no_replace(const char* from, const char* to) {
  if (sys_renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return -1;
  if (sys_link(from, to) == 0) {
    if (sys_unlink(from) == 0) return 0;
    int error = errno;
    sys_unlink(to);
    errno = error;
    return -1;
  }
  if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS) return -1;
  struct stat st;
  if (sys_lstat(to, &st) == 0) {
    errno = EEXIST;
    return -1;
  }
  return sys_rename(from, to);
}

OsDirectory* os_open_directory(const char* path) {
  DIR* dir = sys_opendir(path);
  if (dir == nullptr) return nullptr;
  OsDirectory* d = static_cast<OsDirectory*>(malloc(sizeof(OsDirectory)));
  if (d == nullptr) {
    sys_closedir(dir);
    return nullptr;
  }
  d->dir = dir;
  d->last_type = DT_UNKNOWN;
  return d;
}

const char* os_next_entry(OsDirectory* d) {
  dirent* e = sys_readdir(d->dir);
  d->last_type = e ? e->d_type : static_cast<unsigned char>(DT_UNKNOWN);
  return e ? e->d_name : nullptr;
}

bool os_entry_is_regular(const OsDirectory* d) { return d->last_type == DT_REG; }

int os_entry_info(OsDirectory* d, const char* name, OsFileInfo* info) {
  struct stat st;
  if (sys_fstatat(dirfd(d->dir), name, &st, 0) != 0) return -1;
  fill_info(st, info);
  return 0;
}

void os_close_directory(OsDirectory* d) {
  sys_closedir(d->dir);
  free(d);
}
