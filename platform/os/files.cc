// Files and directories through the system's calls, interrupted calls retried.
#include "platform/os/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

static_assert(OS_PATH_SIZE >= PATH_MAX);
static_assert(OS_NAME_SIZE >= NAME_MAX + 1);

struct OsDirectory {
  DIR* dir;
};

namespace {

void fill_info(const struct stat& st, OsFileInfo* info) {
  info->directory = S_ISDIR(st.st_mode);
  info->regular = S_ISREG(st.st_mode);
  info->owner_writable = (st.st_mode & S_IWUSR) != 0;
  info->size = static_cast<int64_t>(st.st_size);
}

}  // namespace

int os_open(const char* path, int flags) {
  bool reads = (flags & OS_OPEN_READ) != 0;
  bool writes = (flags & OS_OPEN_WRITE) != 0;
  int system_flags = O_CLOEXEC | (reads && writes ? O_RDWR : writes ? O_WRONLY : O_RDONLY);
  if ((flags & OS_OPEN_APPEND) != 0) system_flags |= O_APPEND;
  if ((flags & OS_OPEN_CREATE_NEW) != 0) return open(path, system_flags | O_CREAT | O_EXCL, 0666);
  return open(path, system_flags);
}

long os_read(int fd, void* buffer, size_t n) {
  ssize_t got;
  do {
    got = read(fd, buffer, n);
  } while (got < 0 && errno == EINTR);
  return static_cast<long>(got);
}

long os_read_at(int fd, void* buffer, size_t n, int64_t offset) {
  return static_cast<long>(pread(fd, buffer, n, static_cast<off_t>(offset)));
}

bool os_write_all(int fd, const void* data, size_t n) {
  const unsigned char* p = static_cast<const unsigned char*>(data);
  while (n > 0) {
    ssize_t w = write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    // A write that takes nothing would be tried for ever.
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

void os_seek_relative(int fd, int64_t delta) { lseek(fd, static_cast<off_t>(delta), SEEK_CUR); }

int os_truncate(int fd, int64_t size) { return ftruncate(fd, static_cast<off_t>(size)); }

int os_sync(int fd) { return fsync(fd); }

int os_close(int fd) { return close(fd); }

int os_file_info(int fd, OsFileInfo* info) {
  struct stat st;
  if (fstat(fd, &st) != 0) return -1;
  fill_info(st, info);
  return 0;
}

int os_path_info(const char* path, bool follow, OsFileInfo* info) {
  struct stat st;
  if ((follow ? stat(path, &st) : lstat(path, &st)) != 0) return -1;
  fill_info(st, info);
  return 0;
}

int os_unlink(const char* path) { return unlink(path); }

int os_rename_no_replace(const char* from, const char* to) {
  if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return -1;
  if (link(from, to) == 0) {
    if (unlink(from) == 0) return 0;
    int error = errno;
    unlink(to);
    errno = error;
    return -1;
  }
  if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS) return -1;
  struct stat st;
  if (lstat(to, &st) == 0) {
    errno = EEXIST;
    return -1;
  }
  return rename(from, to);
}

OsDirectory* os_open_directory(const char* path) {
  DIR* dir = opendir(path);
  if (dir == nullptr) return nullptr;
  OsDirectory* d = static_cast<OsDirectory*>(malloc(sizeof(OsDirectory)));
  if (d == nullptr) {
    closedir(dir);
    return nullptr;
  }
  d->dir = dir;
  return d;
}

const char* os_next_entry(OsDirectory* d) {
  dirent* e = readdir(d->dir);
  return e ? e->d_name : nullptr;
}

int os_entry_info(OsDirectory* d, const char* name, OsFileInfo* info) {
  struct stat st;
  if (fstatat(dirfd(d->dir), name, &st, 0) != 0) return -1;
  fill_info(st, info);
  return 0;
}

void os_close_directory(OsDirectory* d) {
  closedir(d->dir);
  free(d);
}
