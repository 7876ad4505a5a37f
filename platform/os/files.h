// Files and directories as the system gives them: descriptors, paths in the
// system's encoding, errno on failure. Interrupted calls are retried here;
// the DOS file services (dos/dos_file.h) build on these.
#pragma once

#include <cstddef>
#include <cstdint>

// Room for a path in the system's encoding, and for one name in a directory,
// the NUL included.
constexpr size_t OS_PATH_SIZE = 4096;
constexpr size_t OS_NAME_SIZE = 256;

// How os_open opens: read, write or both; appending; creating a file that
// must not exist yet (with permissions 0666 less the umask; never through a
// symbolic link, as the system refuses any existing name then); without
// waiting for a FIFO's writer or a device (the descriptor blocks again once
// open). Descriptors are always closed on exec.
enum OsOpenFlags {
  OS_OPEN_READ = 1,
  OS_OPEN_WRITE = 2,
  OS_OPEN_APPEND = 4,
  OS_OPEN_CREATE_NEW = 8,
  OS_OPEN_NO_WAIT = 16,
};

// What a file is, as far as the DOS services ask.
struct OsFileInfo {
  bool directory;
  bool regular;
  bool link;            // a symbolic link (only where the link is not followed)
  bool owner_writable;  // the owner's write permission bit
  int64_t size;
  // Which file it is, and when its contents and its status last changed, in
  // nanoseconds (for a directory: when an entry last came, went or moved).
  uint64_t device;
  uint64_t inode;
  int64_t modified_ns;
  int64_t changed_ns;
};

// A descriptor, or -1. The first open for writing sets SIGXFSZ to be
// ignored, so that a write beyond the file size limit fails (EFBIG) instead
// of ending the program.
int os_open(const char* path, int flags);
// Gives SIGXFSZ back the disposition the program found; for a child that is
// about to start another program.
void os_restore_file_size_signal();
// Reads up to n bytes. Returns the count, 0 at the end, -1 on an error.
long os_read(int fd, void* buffer, size_t n);
// Reads up to n bytes at offset, the file position unchanged.
long os_read_at(int fd, void* buffer, size_t n, int64_t offset);
// Writes all n bytes, waiting where the descriptor does not block. False
// when a write fails or takes nothing (a write that takes nothing would be
// tried for ever).
bool os_write_all(int fd, const void* data, size_t n);
// The same loop over another way of writing some bytes (a socket's send).
bool os_write_all_with(int fd, const void* data, size_t n,
                       long (*write_some)(int fd, const void* data, size_t n));
// Moves the file position by delta bytes from where it is.
void os_seek_relative(int fd, int64_t delta);
// Cuts the file to size bytes. Returns 0 or -1.
int os_truncate(int fd, int64_t size);
// Asks the system to put the file's data on the disk. Returns 0 or -1.
int os_sync(int fd);
// Returns 0 or -1.
int os_close(int fd);

// What the open file, or the path, is. follow: as stat (a link's target),
// else as lstat (the link itself). Return 0 or -1.
int os_file_info(int fd, OsFileInfo* info);
int os_path_info(const char* path, bool follow, OsFileInfo* info);

// Takes the advisory lock of the open file (flock, exclusive) without
// waiting. Returns 0, or -1 with errno EWOULDBLOCK when another open of the
// file holds it. The lock goes with the last descriptor of this open, so with
// the program however it ends; a program started later gets no descriptor.
int os_try_lock(int fd);

// Deletes a name. Returns 0 or -1.
int os_unlink(const char* path);

// The file that a break removes: a file being written that must not be
// left half-made. os_set_break_file keeps its path (nullptr forgets it);
// os_remove_break_file deletes it, once, and may be called from a signal
// handler.
void os_set_break_file(const char* path);
void os_remove_break_file();

// Renames without ever replacing `to` (EEXIST). Where the file system cannot
// do that in one step, a hard link (which refuses an existing name too) and
// an unlink do it; where even links are refused, a look before the rename.
int os_rename_no_replace(const char* from, const char* to);

// A directory being read.
struct OsDirectory;
// Opens a directory, or returns nullptr.
OsDirectory* os_open_directory(const char* path);
// The next entry's name ("." and ".." included), or nullptr at the end.
const char* os_next_entry(OsDirectory* d);
// Whether the entry given last is a regular file by the directory's own
// word: false when it is not, and when the file system does not say.
bool os_entry_is_regular(const OsDirectory* d);
// What the entry of that name in the directory is (as stat). Returns 0 or -1.
int os_entry_info(OsDirectory* d, const char* name, OsFileInfo* info);
void os_close_directory(OsDirectory* d);
