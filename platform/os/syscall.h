// The system-call table of the os room. Every call that the platform makes
// into the system goes through one entry of the table, by name, so that a
// test can count the calls of a name and make the Nth of them fail
// (syscall_fault.h). Each wrapper retries EINTR itself, the one place where
// an interrupted call is taken up again; a fault injected as EINTR is
// retried the same way. Only files in platform/os/ include this header.
#pragma once

#include <dirent.h>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <termios.h>
#include <time.h>

// Files.
int sys_open(const char* path, int flags, mode_t mode = 0);
int sys_close(int fd);
ssize_t sys_read(int fd, void* buffer, size_t n);
ssize_t sys_pread(int fd, void* buffer, size_t n, off_t offset);
ssize_t sys_write(int fd, const void* data, size_t n);
off_t sys_lseek(int fd, off_t offset, int whence);
int sys_ftruncate(int fd, off_t size);
int sys_fsync(int fd);
int sys_fstat(int fd, struct stat* st);
int sys_stat(const char* path, struct stat* st);
int sys_lstat(const char* path, struct stat* st);
int sys_fstatat(int dir_fd, const char* name, struct stat* st, int flags);
int sys_unlink(const char* path);
int sys_link(const char* from, const char* to);
int sys_rename(const char* from, const char* to);
int sys_renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned flags);
ssize_t sys_readlink(const char* path, char* out, size_t cap);
int sys_fcntl(int fd, int command, int argument = 0);
int sys_flock(int fd, int operation);
int sys_pipe2(int fds[2], int flags);

// Directories.
DIR* sys_opendir(const char* path);
// Returns nullptr at the end and on an error (errno tells them apart).
struct dirent* sys_readdir(DIR* d);
int sys_closedir(DIR* d);

// Waiting. An interrupted poll is taken up again for the time that is left.
int sys_poll(struct pollfd* fds, nfds_t n, int timeout_ms);
// Milliseconds on the monotonic clock (the clock_gettime row; 0 when it
// fails): the waits here and os_clock_ms read the clock this one way.
long sys_monotonic_ms();
int sys_nanosleep(const struct timespec* wait);
time_t sys_time();
struct tm* sys_localtime_r(const time_t* t, struct tm* out);

// Processes and signals.
pid_t sys_fork();
int sys_execvp(const char* path, char* const argv[]);
pid_t sys_waitpid(pid_t pid, int* status, int options);
int sys_kill(pid_t pid, int sig);
int sys_sigaction(int sig, const struct sigaction* action, struct sigaction* old);
int sys_sigprocmask(int how, const sigset_t* set, sigset_t* old);
int sys_raise(int sig);

// Sockets.
int sys_socketpair(int domain, int type, int protocol, int fds[2]);
ssize_t sys_send(int fd, const void* data, size_t n, int flags);

// The terminal.
int sys_isatty(int fd);
int sys_tcgetattr(int fd, struct termios* t);
int sys_tcsetattr(int fd, int when, const struct termios* t);
int sys_ioctl_winsize(int fd, struct winsize* size);
// The terminal's foreground process group, and the program's own.
pid_t sys_tcgetpgrp(int fd);
pid_t sys_getpgrp();

// The character-set tables and the locale (library calls, counted all the same).
iconv_t sys_iconv_open(const char* to, const char* from);
size_t sys_iconv(iconv_t cd, char** in, size_t* in_left, char** out, size_t* out_left);
int sys_iconv_close(iconv_t cd);
char* sys_setlocale(int category, const char* locale);
char* sys_nl_langinfo(nl_item item);
