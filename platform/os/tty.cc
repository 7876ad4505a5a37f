// The terminal's mode, its signals, and reads and writes, all through the
// system-call table (which retries EINTR).
#include "platform/os/tty.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/os/clock.h"
#include "platform/os/files.h"
#include "platform/os/syscall.h"

int terminal_key_wait_ms = 50;
int terminal_reply_wait_ms = 1000;
int terminal_output_hold_ms = 30;
long terminal_write_calls = 0;

namespace {

constexpr int DEFAULT_ROWS = 25;
constexpr int DEFAULT_COLUMNS = 80;
const char CURSOR_SHOW[] = "\x1b[?25h";
const char LEAVE_ALTERNATE_SCREEN[] = "\x1b[?1049l";

// The terminal as the program found it. The flags are read by the signal
// handler, so they are of the type it may read.
struct Terminal {
  int in_fd = 0;
  int out_fd = 1;
  bool in_tty = false;
  bool out_tty = false;
  bool out_separate = false;  // standard output is another terminal than the keyboard's
  struct termios user_in;     // the user's modes, given back at every end
  struct termios user_out;
  volatile sig_atomic_t raw = 0;            // our mode is set
  volatile sig_atomic_t cursor_hidden = 0;  // the program has hidden the cursor
  volatile sig_atomic_t alternate = 0;      // the program is on the alternate screen
  volatile sig_atomic_t resized = 0;        // SIGWINCH came
  volatile sig_atomic_t continued = 0;      // SIGCONT came
  int wake[2] = {-1, -1};                   // a byte here wakes terminal_read
  bool handlers_installed = false;
};
Terminal terminal;

// The signals that end the program from outside, SIGPIPE (the screen is a
// pipe whose reader has gone), and SIGABRT, so that even a failed assertion
// leaves the user's terminal as it was.
const int RESTORING_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGABRT};

// The flag is set before the mode and cleared after it (in
// terminal_give_back), so that a signal between the two finds it set and
// gives the user's mode back; doing that twice does no harm.
void set_raw() {
  terminal.raw = 1;
  if (terminal.in_tty) {
    struct termios t = terminal.user_in;
    t.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    t.c_oflag &= ~OPOST;
    t.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag &= ~(CSIZE | PARENB);
    t.c_cflag |= CS8;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    sys_tcsetattr(terminal.in_fd, TCSANOW, &t);
  }
  if (terminal.out_separate) {  // only the line feed matters there: no CR added
    struct termios t = terminal.user_out;
    t.c_oflag &= ~OPOST;
    sys_tcsetattr(terminal.out_fd, TCSANOW, &t);
  }
}

// The signal again with its standard action and unblocked, as if no handler
// had caught it: the program ends, or stops until it is continued.
void raise_as_unhandled(int sig) {
  struct sigaction standard = {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  sys_sigaction(sig, &standard, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sys_sigprocmask(SIG_UNBLOCK, &set, nullptr);
  sys_raise(sig);
}

// The handler gives the mode back, then lets the signal do what it would
// have done. While a child program has the terminal, a Ctrl-C there is the
// child's: the program goes on waiting for it.
void on_signal(int sig) {
  if ((sig == SIGINT || sig == SIGQUIT) && terminal.raw == 0) {
    // The terminal is the user's (a child runs, or the program is ending):
    // the keys' signals belong to whoever has it.
    return;
  }
  terminal_give_back();
  // A file being written is not left half-made by a signal that ends the run.
  os_remove_break_file();
  raise_as_unhandled(sig);
  _exit(1);
}

// The signals that stop the program: the suspend key of a shell's job
// (SIGTSTP from outside), and a background program's reading or setting
// the terminal (SIGTTIN, SIGTTOU).
const int STOPPING_SIGNALS[] = {SIGTSTP, SIGTTIN, SIGTTOU};

void wake_reader() {
  if (terminal.wake[1] < 0) return;
  const char byte = 1;
  ssize_t ignored = sys_write(terminal.wake[1], &byte, 1);
  (void)ignored;
}

void on_stop(int sig);

void set_handler(int sig, void (*handler)(int)) {
  struct sigaction sa = {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sys_sigaction(sig, &sa, nullptr);
}

// The user's mode back, then the stop as the signal would have done it;
// the console takes the terminal again once continued.
void on_stop(int sig) {
  int saved_errno = errno;
  terminal_give_back();
  raise_as_unhandled(sig);
  // Continued (or the stop was dropped): the handler again.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sys_sigprocmask(SIG_BLOCK, &set, nullptr);
  set_handler(sig, on_stop);
  terminal.continued = 1;
  wake_reader();
  errno = saved_errno;
}

void on_continue(int) {
  int saved_errno = errno;
  terminal.continued = 1;
  wake_reader();
  errno = saved_errno;
}

void on_resize(int) {
  int saved_errno = errno;
  terminal.resized = 1;
  wake_reader();
  errno = saved_errno;
}

void install_handlers() {
  if (terminal.handlers_installed) return;
  terminal.handlers_installed = true;
  for (int sig : RESTORING_SIGNALS) {
    struct sigaction old;
    if (sys_sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;  // nohup
    struct sigaction sa = {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sys_sigaction(sig, &sa, nullptr);
  }
  if (!terminal.in_tty) return;  // a script: the stops and the window are the shell's business
  if (sys_pipe2(terminal.wake, O_CLOEXEC | O_NONBLOCK) != 0) terminal.wake[0] = terminal.wake[1] = -1;
  for (int sig : STOPPING_SIGNALS) {
    struct sigaction old;
    if (sys_sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    set_handler(sig, on_stop);
  }
  set_handler(SIGCONT, on_continue);
  set_handler(SIGWINCH, on_resize);
}

bool same_terminal(int a, int b) {
  struct stat sa;
  struct stat sb;
  return sys_fstat(a, &sa) == 0 && sys_fstat(b, &sb) == 0 && sa.st_rdev == sb.st_rdev;
}

int positive_env(const char* name) {
  const char* v = getenv(name);
  if (v == nullptr) return 0;
  char* end = nullptr;
  long n = strtol(v, &end, 10);
  return end != v && *end == '\0' && n > 0 && n < 10000 ? static_cast<int>(n) : 0;
}

}  // namespace

void terminal_take(int in_fd, int out_fd) {
  terminal_give_back();
  terminal.in_fd = in_fd;
  terminal.out_fd = out_fd;
  terminal.in_tty = sys_isatty(in_fd) && sys_tcgetattr(in_fd, &terminal.user_in) == 0;
  terminal.out_tty = sys_isatty(out_fd) != 0;
  terminal.out_separate = terminal.out_tty &&
                          !(terminal.in_tty && same_terminal(in_fd, out_fd)) &&
                          sys_tcgetattr(out_fd, &terminal.user_out) == 0;
  terminal.cursor_hidden = 0;
  install_handlers();
  set_raw();
}

bool terminal_input_is_tty() { return terminal.in_tty; }

bool terminal_no_color() {
  const char* value = getenv("NO_COLOR");
  return value != nullptr && value[0] != '\0';
}

bool terminal_is_dumb(int in_fd) {
  if (!sys_isatty(in_fd)) return false;
  const char* term = getenv("TERM");
  return term == nullptr || term[0] == '\0' || strcmp(term, "dumb") == 0;
}
bool terminal_output_is_tty() { return terminal.out_tty; }

// Only async-signal-safe calls here: tcsetattr and write.
void terminal_give_back() {
  if (terminal.raw == 0) return;
  if (terminal.cursor_hidden != 0 && terminal.out_tty) {
    ssize_t ignored = sys_write(terminal.out_fd, CURSOR_SHOW, sizeof CURSOR_SHOW - 1);
    (void)ignored;
  }
  if (terminal.alternate != 0 && terminal.out_tty) {
    ssize_t ignored = sys_write(terminal.out_fd, LEAVE_ALTERNATE_SCREEN, sizeof LEAVE_ALTERNATE_SCREEN - 1);
    (void)ignored;
  }
  terminal.alternate = 0;
  if (terminal.in_tty) sys_tcsetattr(terminal.in_fd, TCSANOW, &terminal.user_in);
  if (terminal.out_separate) sys_tcsetattr(terminal.out_fd, TCSANOW, &terminal.user_out);
  terminal.cursor_hidden = 0;
  terminal.raw = 0;
}

void terminal_take_again() {
  if (terminal.raw == 0) set_raw();
}

void terminal_note_cursor_hidden(bool hidden) { terminal.cursor_hidden = hidden ? 1 : 0; }
void terminal_note_alternate_screen(bool on) { terminal.alternate = on ? 1 : 0; }

int terminal_read(unsigned char* buffer, int cap, int wait_ms) {
  long deadline = wait_ms >= 0 ? os_clock_ms() + wait_ms : 0;
  for (;;) {
    if (terminal.resized != 0 || terminal.continued != 0) return TERMINAL_EVENT;
    int timeout = -1;
    if (wait_ms >= 0) {
      long left = deadline - os_clock_ms();
      timeout = left > 0 ? static_cast<int>(left) : 0;
    }
    struct pollfd p[2] = {{terminal.in_fd, POLLIN, 0}, {terminal.wake[0], POLLIN, 0}};
    int ready = sys_poll(p, terminal.wake[0] >= 0 ? 2 : 1, timeout);
    if (ready < 0) return -1;
    if (ready == 0) return 0;
    if (terminal.wake[0] >= 0 && (p[1].revents & POLLIN) != 0) {
      char drained[16];
      while (sys_read(terminal.wake[0], drained, sizeof drained) > 0) {
      }
      if (terminal.resized != 0 || terminal.continued != 0) return TERMINAL_EVENT;
      if ((p[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) == 0) continue;
    }
    if ((p[0].revents & POLLNVAL) != 0) return -1;
    ssize_t n = sys_read(terminal.in_fd, buffer, static_cast<size_t>(cap));
    if (n > 0) return static_cast<int>(n);
    if (n == 0) return -1;
    if (errno == EAGAIN) continue;
    return -1;  // EIO: the terminal has hung up
  }
}

void terminal_write(const unsigned char* bytes, int n) {
  if (n <= 0) return;
  terminal_write_calls++;
  os_write_all(terminal.out_fd, bytes, static_cast<size_t>(n));
}

void terminal_size(int* rows, int* columns) {
  *rows = positive_env("LINES");
  *columns = positive_env("COLUMNS");
  struct winsize ws = {};
  if ((*rows == 0 || *columns == 0) && terminal.out_tty &&
      sys_ioctl_winsize(terminal.out_fd, &ws) == 0) {
    if (*rows == 0) *rows = ws.ws_row;
    if (*columns == 0) *columns = ws.ws_col;
  }
  if (*rows <= 0) *rows = DEFAULT_ROWS;
  if (*columns <= 0) *columns = DEFAULT_COLUMNS;
}

bool terminal_take_resize() {
  if (terminal.resized == 0) return false;
  terminal.resized = 0;
  return true;
}

bool terminal_take_continue() {
  if (terminal.continued == 0) return false;
  terminal.continued = 0;
  return true;
}

bool terminal_in_foreground() {
  if (!terminal.in_tty) return true;
  pid_t group = sys_tcgetpgrp(terminal.in_fd);
  return group < 0 || group == sys_getpgrp();
}

void terminal_stop() {
  terminal_give_back();
  sys_kill(0, SIGTSTP);  // the whole job, as the suspend key stops it
}

bool terminal_is_taken() { return terminal.raw != 0; }

bool terminal_window_size(int* rows, int* columns) {
  struct winsize ws = {};
  if (!terminal.out_tty || sys_ioctl_winsize(terminal.out_fd, &ws) != 0 || ws.ws_row == 0 ||
      ws.ws_col == 0)
    return false;
  *rows = ws.ws_row;
  *columns = ws.ws_col;
  return true;
}
