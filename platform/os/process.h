// Processes: the program's own path, running a program and waiting for it,
// and a child that shares a socket channel with its parent (the add-in).
#pragma once

#include <cstddef>

// The program's own absolute path into out (cap bytes). False when the
// system does not tell it.
bool os_own_path(char* out, size_t cap);

// Runs argv (argv[0] looked up on PATH) and waits for it, as system() does:
// the parent ignores SIGINT and SIGQUIT and blocks SIGCHLD meanwhile, the
// child gets them as the parent found them. before_child is called once the
// signals are set, just before the child starts; after_child once it has
// ended. Returns -1 when the program could not be started, else its exit
// status (0 to 255; 128 + the signal's number when a signal ended it).
int os_run_and_wait(char* const argv[], void (*before_child)(), void (*after_child)());

// Starts argv (path looked up on PATH) with one end of a new socket pair,
// whose descriptor number it finds in the environment variable `variable`;
// the other end goes to *fd. Returns the child's process id, or -1 (errno
// set, nothing left behind) when it could not be started.
int os_start_with_channel(const char* path, char* const argv[], const char* variable, int* fd);

// Waits up to timeout_ms for the child to end, then kills it. Returns its
// exit status, 128 + the signal that ended it, or -1 (also when killed).
int os_finish_child(int pid, int timeout_ms);

// The channel end that the parent left in the environment variable
// `variable`: one descriptor ("5", a socket) for reading and writing, or
// two ("0,1", a pair of pipes) read from and written to. Both are marked
// close-on-exec here. False, with both -1, when there is none or one of
// them is not open: errno ENOTSOCK when the one descriptor is open but no
// socket, 0 when the variable is unset or no number.
bool os_inherited_channel(const char* variable, int* read_fd, int* write_fd);

// A deadline that never comes, for os_channel_read.
constexpr long OS_NO_DEADLINE = -1;

// Sends all n bytes; a vanished peer is a failure, not a signal.
bool os_channel_send(int fd, const void* data, size_t n);

// Reads exactly n bytes by `deadline` (on os_clock_ms, or OS_NO_DEADLINE).
// Returns 1, 0 when the peer closed before the first byte, -1 on an error, a
// close in the middle or the deadline.
int os_channel_read(int fd, void* buffer, size_t n, long deadline);

// Reads what has come, at least one byte and at most cap, by `deadline`.
// Returns the count, 0 when the peer closed, -1 on an error or the deadline.
long os_channel_read_some(int fd, void* buffer, size_t cap, long deadline);

// Closes a channel end.
void os_channel_close(int fd);
