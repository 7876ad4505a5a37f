// The end-to-end harness: programs on a pseudo-terminal, libvterm as the
// terminal that shows their output and answers their queries.
#include "tests/support/terminal_session.h"

#include <fcntl.h>
#include <time.h>
#include <iconv.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

// POSIX leaves this declaration to the program; child_environment copies from it.
extern char** environ;

namespace e2e {

// The monotonic clock does not jump when the system time is set, so the deadlines built on it
// hold.
long long now_ms() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000LL + t.tv_nsec / 1000000;
}

namespace {

// ---- Encodings -----------------------------------------------------------

std::string convert(std::string_view in, const char* to, const char* from) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    ADD_FAILURE() << "iconv cannot convert " << from << " to " << to;
    // The test has already failed at this point; the unconverted text lets it run on to its end.
    return std::string(in);
  }
  std::string out;
  char buf[256];
  // iconv's interface takes a non-const pointer, though it does not change the input bytes.
  char* src = const_cast<char*>(in.data());
  size_t left = in.size();
  // Each round converts as much as fits in buf. iconv moves src and left forward itself, so E2BIG
  // (buf is full) just means another round.
  while (left > 0) {
    char* dst = buf;
    size_t room = sizeof buf;
    size_t r = iconv(cd, &src, &left, &dst, &room);
    out.append(buf, dst - buf);
    // What remains is a byte sequence that is invalid, cut short or without a counterpart in the
    // target encoding. The part converted so far is still returned.
    if (r == static_cast<size_t>(-1) && errno != E2BIG) {
      ADD_FAILURE() << "text does not convert from " << from << " to " << to
                    << " at byte " << (in.size() - left) << " of " << in.size();
      break;
    }
  }
  iconv_close(cd);
  return out;
}

// Splits a code point into six-bit groups behind a lead byte that gives the length. U+3042 takes
// the three-byte branch: 0xE0 | 3, 0x80 | 1, 0x80 | 2, which is E3 81 82.
void append_utf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// ---- Processes -----------------------------------------------------------

// The child's environment: ours without the locale and terminal variables,
// then the defaults, then the test's own entries.
std::vector<std::string> child_environment(const std::vector<std::string>& extra) {
  std::vector<std::string> env;
  auto drop = [](std::string_view entry) {
    std::string_view name = entry.substr(0, entry.find('='));
    // The result must not depend on the locale or terminal of whoever runs the tests. COLUMNS and
    // LINES would also contradict the size given to the pseudo-terminal.
    return name == "LANG" || name.starts_with("LC_") || name == "TERM" ||
           name == "COLUMNS" || name == "LINES";
  };
  for (char** e = environ; *e; ++e)
    if (!drop(*e)) env.emplace_back(*e);
  // Replaces a variable instead of adding a second entry of the same name. An entry without '='
  // has its whole text as the name and is only removed, not added.
  auto set = [&env](const std::string& entry) {
    size_t eq = entry.find('=');
    std::string name = entry.substr(0, eq);
    std::erase_if(env, [&name](const std::string& e) {
      // The '=' is part of the comparison, so setting LANG leaves LANGUAGE alone.
      return e.compare(0, name.size() + 1, name + "=") == 0;
    });
    if (eq != std::string::npos) env.push_back(entry);
  };
  set("LANG=C.UTF-8");
  set("TERM=xterm-256color");
  // These come last so that a test can override or remove the defaults above.
  for (const std::string& entry : extra) set(entry);
  return env;
}

// Builds the null-terminated array that exec expects. The pointers lead into `strings`, which must
// stay alive and unchanged for as long as the array is used.
std::vector<char*> c_strings(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (std::string& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// Runs in the child between fork and exec: only async-signal-safe calls.
[[noreturn]] void exec_child(const char* cwd, char** argv, char** envp, int report_fd) {
  // Blocked and ignored signals stay so across exec. Without this reset the program would inherit
  // them from the test process, or the ignored SIGTTOU from run_as_job.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int s : {SIGINT, SIGTERM, SIGQUIT, SIGPIPE, SIGHUP, SIGTSTP, SIGTTIN, SIGTTOU, SIGCHLD})
    ::signal(s, SIG_DFL);
  int err = 0;
  // An empty cwd keeps the current folder of the test process.
  if (cwd[0] && chdir(cwd) != 0) {
    err = errno;
  } else {
    // Returns only on failure. On success the close-on-exec report pipe closes, and exec_result
    // reads that as a good start.
    execvpe(argv[0], argv, envp);
    err = errno;
  }
  ssize_t ignored = write(report_fd, &err, sizeof err);
  (void)ignored;
  // _exit skips the exit handlers and the stdio buffers copied from the test process, which would
  // otherwise run and be written twice.
  _exit(127);
}

// The session leader of a job-control run: the program goes into a process
// group of its own, made the terminal's foreground, and this parent waits
// for it (stops and all) and ends as it ended.
[[noreturn]] void run_as_job(const char* cwd, char** argv, char** envp, int report_fd) {
  pid_t job = fork();
  if (job == 0) {
    ::signal(SIGTTOU, SIG_IGN);  // tcsetpgrp from outside the foreground
    // The group has to exist before it can be made the foreground. Descriptor 0 is the
    // pseudo-terminal here, set up by forkpty.
    setpgid(0, 0);
    tcsetpgrp(0, getpid());
    exec_child(cwd, argv, envp, report_fd);
  }
  // While this copy stayed open, exec_result in the test process would go on waiting after a
  // successful exec.
  close(report_fd);
  if (job < 0) _exit(127);
  for (;;) {
    int st = 0;
    // WUNTRACED makes a stop return here too. Neither test below matches it, so the loop waits
    // again and the session leader outlives a suspended program.
    pid_t r = waitpid(job, &st, WUNTRACED);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) _exit(127);
    if (WIFEXITED(st)) _exit(WEXITSTATUS(st));
    // Dying of the same signal gives the test process the same wait status as without job control.
    // The _exit is for a signal that does not end this process: SIGTERM (15) then still reads as
    // 143.
    if (WIFSIGNALED(st)) {
      ::signal(WTERMSIG(st), SIG_DFL);
      ::kill(getpid(), WTERMSIG(st));
      _exit(128 + WTERMSIG(st));
    }
  }
}

// After the fork: waits for the exec to happen (the report pipe closes) or
// to fail (the child's errno arrives). Returns 0 or the errno.
int exec_result(int report_fd) {
  // End of file without data means that exec succeeded; a whole int is the errno of a failed chdir
  // or exec.
  int err = 0;
  ssize_t n;
  do {
    n = read(report_fd, &err, sizeof err);
  } while (n < 0 && errno == EINTR);
  close(report_fd);
  return n == static_cast<ssize_t>(sizeof err) ? err : 0;
}

// Folds both ways of ending into one number as a shell does: exit code 3 stays 3, death by SIGKILL
// (9) becomes 137.
int decode_status(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return kNoExit;
}

std::string join_argv(const std::vector<std::string>& argv) {
  std::string s;
  for (const std::string& a : argv) {
    if (!s.empty()) s += ' ';
    s += a;
  }
  return s;
}

// A view of the same bytes, not a copy; it is valid only as long as `text` is.
std::string_view as_chars(std::u8string_view text) {
  return {reinterpret_cast<const char*>(text.data()), text.size()};
}

}  // namespace

// CP932 is the Shift-JIS variant of Japanese DOS and Windows, with its vendor characters.
std::string sjis_to_utf8(std::string_view sjis) { return convert(sjis, "UTF-8", "CP932"); }
std::string utf8_to_sjis(std::string_view utf8) { return convert(utf8, "CP932", "UTF-8"); }
std::string u8str(std::u8string_view text) { return std::string(as_chars(text)); }

std::string zorvik_path() { return ZORVIK_BIN; }

// The path is fixed at build time. Where ZOVA_BIN is not defined the result is empty, which
// callers can test for.
std::string zova_path() {
#ifdef ZOVA_BIN
  return ZOVA_BIN;
#else
  return "";
#endif
}

// ---- The terminal session ------------------------------------------------

struct TerminalSession::Impl {
  std::vector<std::string> argv;
  int rows = 0, cols = 0;
  pid_t pid = -1;
  bool job_control = false;  // pid is the waiting parent, the program its child
  int master = -1;
  bool started = false;
  // Set when waitpid has delivered the status or has failed; reap() does nothing from then on.
  bool reaped = false;
  bool eof = false;   // the pty's other side is closed
  int status = kNoExit;
  // The raw bytes as the program wrote them, escape sequences included, from the start of the
  // session.
  std::string output;
  std::string replies;  // libvterm's answers, not yet written to the program
  // Rows that scrolled off the top, oldest first, as UTF-8 without trailing blanks.
  std::vector<std::string> scrollback;
  VTerm* vt = nullptr;
  VTermScreen* screen = nullptr;
  // libvterm keeps a pointer to this table, so it has to live as long as vt.
  VTermScreenCallbacks callbacks{};

  // Runs inside vterm_input_write, so the answer is only queued here; read_some sends it once
  // libvterm has returned.
  static void on_output(const char* s, size_t len, void* user) {
    static_cast<Impl*>(user)->replies.append(s, len);
  }

  static int on_pushline(int cols, const VTermScreenCell* cells, void* user) {
    std::string line;
    // A full-width character takes two cells, so the step is its width; a width of 0 still moves
    // on by one to keep the loop going.
    for (int c = 0; c < cols; c += cells[c].width > 0 ? cells[c].width : 1) {
      if (cells[c].chars[0] == 0) {
        line += ' ';
        continue;
      }
      for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cells[c].chars[i]; ++i)
        append_utf8(line, cells[c].chars[i]);
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    static_cast<Impl*>(user)->scrollback.push_back(line);
    // Nonzero tells libvterm that the line was taken.
    return 1;
  }

  void write_all(std::string_view bytes) {
    while (!bytes.empty() && master >= 0) {
      ssize_t n = ::write(master, bytes.data(), bytes.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        // The master is non-blocking, so this means the terminal's input buffer is full. Wait for
        // room, then try the rest again.
        if (errno == EAGAIN) {
          pollfd p{master, POLLOUT, 0};
          poll(&p, 1, 100);
          continue;
        }
        return;  // the program has gone; nothing reads its keys any more
      }
      bytes.remove_prefix(n);
    }
  }

  // Reads what is there, waiting up to `wait_ms` for the first bytes.
  // Returns true if anything was read.
  bool read_some(int wait_ms) {
    // Feeds both `output` and libvterm, and so is where the screen moves forward: nothing reaches
    // it unless some method of the session calls this.
    if (master < 0 || eof) return false;
    pollfd p{master, POLLIN, 0};
    int r = poll(&p, 1, wait_ms);
    if (r <= 0) return false;
    bool any = false;
    char buf[4096];
    // Keeps reading until the master would block, so one call takes all that is waiting and not
    // just one buffer.
    for (;;) {
      ssize_t n = ::read(master, buf, sizeof buf);
      if (n > 0) {
        any = true;
        output.append(buf, n);
        vterm_input_write(vt, buf, n);
        // The program may be waiting for this answer, to a cursor position query for example, so
        // it goes out before more is read. The swap leaves `replies` empty for the next round.
        if (!replies.empty()) {
          std::string answer;
          answer.swap(replies);
          write_all(answer);
        }
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) break;
      eof = true;  // EIO: every holder of the pty's other side has closed it
      break;
    }
    return any;
  }

  void reap(bool block) {
    if (reaped || pid < 0) return;
    int st = 0;
    pid_t r;
    do {
      // With WNOHANG a result of 0 means still running; nothing changes then and a later call asks
      // again.
      r = waitpid(pid, &st, block ? 0 : WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r == pid) {
      reaped = true;
      status = decode_status(st);
    } else if (r < 0) {
      // There is no child left to wait for. Marking it reaped ends the polling loops, and status
      // keeps kNoExit.
      reaped = true;
    }
  }

  // The program itself: the waiting parent's child in a job-control run.
  pid_t program_pid() {
    if (!job_control || pid <= 0 || reaped) return pid;
    // Linux lists the children of a thread in this file, separated by blanks. The waiting parent
    // forks just once, so the first number is the program.
    std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) +
                           "/children");
    long child = 0;
    if (children >> child) return static_cast<pid_t>(child);
    // No child is listed: the program has ended or has not been forked yet.
    return -1;
  }

  void kill_all() {
    if (job_control) {
      // The job has a process group of its own, which the kill of the session's group below does
      // not reach. It goes first because it can be looked up only while its parent still lives.
      pid_t program = program_pid();
      if (program > 0) ::kill(-program, SIGKILL);
    }
    if (pid > 0 && !reaped) {
      ::kill(-pid, SIGKILL);  // the session's process group: children too
      ::kill(pid, SIGKILL);
      // SIGKILL cannot be caught, so a blocking wait comes to an end.
      reap(true);
    }
  }

  // Reads the rest of the output after the program ended. Programs it
  // started may still hold the terminal, so this stops when nothing more
  // comes for a moment.
  void drain() {
    // Each round allows 50 ms of silence; after end of file read_some returns false at once.
    while (read_some(eof ? 0 : 50)) {
    }
  }

  // The row's text, and for each character the column it starts in.
  std::string row(int r, std::vector<std::pair<size_t, int>>* starts = nullptr) {
    std::string line;
    VTermScreenCell cell;
    for (int c = 0; c < cols;) {
      vterm_screen_get_cell(screen, VTermPos{r, c}, &cell);
      // Recorded before the cell's text is added. For "aあb" the pairs are (0,0), (1,1) and (4,3):
      // the middle character is three bytes long but two columns wide.
      if (starts) starts->emplace_back(line.size(), c);
      // libvterm puts 0xFFFFFFFF into the right half of a wide character; it is no code point and
      // must not reach append_utf8.
      if (cell.chars[0] == 0 || cell.chars[0] == 0xFFFFFFFFu) {
        line += ' ';
      } else {
        for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i]; ++i)
          append_utf8(line, cell.chars[i]);
      }
      c += cell.width > 0 ? cell.width : 1;
    }
    // Trailing blanks are cut because written spaces and untouched cells look alike here; a blank
    // row gives "".
    size_t end = line.find_last_not_of(' ');
    line.resize(end == std::string::npos ? 0 : end + 1);
    return line;
  }

  // Searches row by row from the top and returns the first match. Text that wraps onto the next
  // row is not found, nor are blanks at the end of a row, which row() has cut.
  std::optional<Position> find(std::string_view utf8) {
    for (int r = 0; r < rows; ++r) {
      std::vector<std::pair<size_t, int>> starts;
      std::string line = row(r, &starts);
      size_t at = line.find(utf8);
      if (at == std::string::npos) continue;
      // Turns the byte offset of the match into a screen column, since the two differ after a
      // multibyte character.
      for (auto [offset, col] : starts)
        if (offset == at) return Position{r, col};
      // The match starts inside a cell, at a combining mark for instance, so no column begins at
      // that offset.
      return Position{r, 0};
    }
    return std::nullopt;
  }

  std::string dump() {
    std::ostringstream s;
    s << "screen of `" << join_argv(argv) << "` (" << rows << "x" << cols << "):\n";
    for (int r = 0; r < rows; ++r) {
      char num[16];
      snprintf(num, sizeof num, "%2d", r);
      s << num << "|" << row(r) << "\n";
    }
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt), &pos);
    s << "cursor at row " << pos.row << " col " << pos.col;
    if (reaped) s << "; program ended, status " << status;
    return s.str();
  }
};

TerminalSession::TerminalSession(std::vector<std::string> argv, ProgramOptions options)
    : impl_(std::make_unique<Impl>()) {
  Impl& m = *impl_;
  m.argv = argv;
  m.rows = options.rows;
  m.cols = options.cols;
  // The terminal is complete before the program starts, so that its first bytes already find a
  // screen to land on.
  m.vt = vterm_new(m.rows, m.cols);
  vterm_set_utf8(m.vt, 1);
  vterm_output_set_callback(m.vt, &Impl::on_output, &m);
  m.screen = vterm_obtain_screen(m.vt);
  m.callbacks.sb_pushline = &Impl::on_pushline;
  vterm_screen_set_callbacks(m.screen, &m.callbacks, &m);
  // Without this libvterm ignores a program's switch to the alternate screen.
  vterm_screen_enable_altscreen(m.screen, 1);
  vterm_screen_reset(m.screen, 1);

  if (argv.empty()) {
    ADD_FAILURE() << "TerminalSession: no program given";
    // master stays -1, which the other methods check: reads return nothing, writes are dropped and
    // waits give up.
    return;
  }
  // All allocation happens before the fork, because the child may make only async-signal-safe
  // calls. These vectors hold the strings that exec is given.
  std::vector<std::string> env = child_environment(options.env);
  std::vector<char*> c_argv = c_strings(argv);
  std::vector<char*> c_env = c_strings(env);
  int report[2];
  // O_CLOEXEC is what makes the scheme work: a successful exec closes the write end and so signals
  // success.
  if (pipe2(report, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << strerror(errno);
    return;
  }
  // The size goes in with the fork, so the program already sees it in its first query.
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(m.rows);
  ws.ws_col = static_cast<unsigned short>(m.cols);
  int master = -1;
  // The child becomes a session leader with the pseudo-terminal as its controlling terminal and as
  // descriptors 0, 1 and 2.
  pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
  if (pid < 0) {
    ADD_FAILURE() << "forkpty: " << strerror(errno);
    close(report[0]);
    close(report[1]);
    return;
  }
  if (pid == 0) {
    close(report[0]);
    // Neither function returns, so the child cannot run on into the parent's code below.
    if (options.job_control) run_as_job(options.cwd.c_str(), c_argv.data(), c_env.data(), report[1]);
    exec_child(options.cwd.c_str(), c_argv.data(), c_env.data(), report[1]);
  }
  // As long as the parent held a write end itself, exec_result would not see end of file.
  close(report[1]);
  m.pid = pid;
  m.job_control = options.job_control;
  m.master = master;
  // Programs of later sessions must not inherit the master: a copy held there would keep this
  // terminal open after the destructor closes it.
  fcntl(master, F_SETFD, FD_CLOEXEC);
  // read_some reads until EAGAIN and would hang on a blocking master.
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  m.started = true;
  if (int err = exec_result(report[0])) {
    m.started = false;
    // The child exits with 127 right after its report, so this wait is short.
    m.reap(true);
    ADD_FAILURE() << "cannot start `" << join_argv(argv) << "`"
                  << (options.cwd.empty() ? "" : " in " + options.cwd) << ": " << strerror(err);
  }
}

TerminalSession::~TerminalSession() {
  impl_->kill_all();
  // Whatever the program left running in its session goes too.
  if (impl_->pid > 0) ::kill(-impl_->pid, SIGKILL);
  // Closing the master hangs up the terminal. It comes after the kills, and the libvterm state
  // goes last, when nothing feeds it any more.
  if (impl_->master >= 0) close(impl_->master);
  if (impl_->vt) vterm_free(impl_->vt);
}

bool TerminalSession::started() const { return impl_->started; }
pid_t TerminalSession::pid() const { return impl_->pid; }
int TerminalSession::rows() const { return impl_->rows; }
int TerminalSession::cols() const { return impl_->cols; }

void TerminalSession::send(std::string_view bytes) {
  // Takes in pending output first, so that answers to queries already made reach the program ahead
  // of these keys.
  impl_->read_some(0);
  impl_->write_all(bytes);
}

void TerminalSession::send(std::u8string_view text) { send(as_chars(text)); }

// Test literals are Shift-JIS, while the terminal carries UTF-8 in both directions.
void TerminalSession::type(std::string_view sjis) { send(sjis_to_utf8(sjis)); }

void TerminalSession::signal(int signo) {
  // In a job-control run the signal is meant for the program, not for the parent that waits for
  // it. Other processes of its group do not get it.
  pid_t program = impl_->program_pid();
  if (program > 0 && !impl_->reaped) ::kill(program, signo);
}

// For tests that wait on something other than the screen: the program's output is taken and its
// queries are answered meanwhile.
void TerminalSession::pump() { impl_->read_some(0); }

void TerminalSession::resize(int rows, int cols) {
  Impl& m = *impl_;
  // Output written for the old size is interpreted at the old size.
  m.read_some(0);
  m.rows = rows;
  m.cols = cols;
  vterm_set_size(m.vt, rows, cols);
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_col = static_cast<unsigned short>(cols);
  // The kernel sends SIGWINCH to the foreground group when the size changes. libvterm already has
  // the new size by then, so the redraw lands correctly.
  if (m.master >= 0) ioctl(m.master, TIOCSWINSZ, &ws);
}

void TerminalSession::scribble(std::string_view bytes) {
  if (impl_->master < 0) return;
  // Writes to the program's side of the terminal, as another process on the same terminal would.
  // The bytes arrive at the master mixed with the program's own output and show up in output() and
  // on the screen.
  const char* name = ptsname(impl_->master);
  if (name == nullptr) return;
  // O_NOCTTY keeps the terminal from becoming the controlling terminal of the test process.
  int fd = open(name, O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  close(fd);
}

bool TerminalSession::cooked() {
  termios t{};
  // On Linux the settings read through the master are those of the program's side. Both flags must
  // be on: line editing by the kernel and echo.
  if (impl_->master < 0 || tcgetattr(impl_->master, &t) != 0) return false;
  return (t.c_lflag & ICANON) != 0 && (t.c_lflag & ECHO) != 0;
}

bool TerminalSession::stopped() {
  pid_t program = impl_->program_pid();
  if (program <= 0) return false;
  std::ifstream stat("/proc/" + std::to_string(program) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The line reads "pid (name) state ...", and the name may itself hold blanks and parentheses, so
  // the last ')' counts. In "12 (a) b) T 1" the state stands two places after it.
  size_t close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'T';
}

::testing::AssertionResult TerminalSession::wait_until(const std::function<bool()>& done,
                                                       std::string_view what,
                                                       int timeout_ms) {
  Impl& m = *impl_;
  long long deadline = now_ms() + timeout_ms;
  for (;;) {
    // The condition is tested before the deadline, so it gets one look even with a timeout of 0.
    m.read_some(0);
    if (done()) return ::testing::AssertionSuccess();
    auto now = now_ms();
    if (now >= deadline) break;
    if (m.eof || m.master < 0) {
      // Nothing more can come: one last look, then give up at once.
      m.reap(false);
      if (done()) return ::testing::AssertionSuccess();
      break;
    }
    // Waits in slices of at most 100 ms, so a condition that does not depend on output is also
    // tested again regularly.
    m.read_some(static_cast<int>(std::min<long long>(deadline - now, 100)));
  }
  // Collects the status, if there is one, so that the dump can show how the program ended.
  m.reap(false);
  ::testing::AssertionResult failure = ::testing::AssertionFailure();
  if (m.eof)
    failure << "the program closed the terminal before showing " << what << "\n";
  else
    failure << "waited " << timeout_ms << " ms for " << what << "\n";
  return failure << m.dump();
}

::testing::AssertionResult TerminalSession::wait_for(std::string_view sjis, int timeout_ms) {
  std::string text = sjis_to_utf8(sjis);
  return wait_until([&] { return impl_->find(text).has_value(); }, "\"" + text + "\"", timeout_ms);
}

::testing::AssertionResult TerminalSession::wait_for(std::u8string_view text, int timeout_ms) {
  std::string utf8(as_chars(text));
  return wait_until([&] { return impl_->find(utf8).has_value(); }, "\"" + utf8 + "\"", timeout_ms);
}

::testing::AssertionResult TerminalSession::wait_for_output(std::string_view bytes,
                                                            int timeout_ms) {
  std::string b(bytes);
  // Searches everything since the start of the session, so bytes that arrived before this call
  // count too.
  return wait_until([&] { return impl_->output.find(b) != std::string::npos; },
                    "output bytes", timeout_ms);
}

bool TerminalSession::contains(std::string_view sjis) {
  // Takes in what has already arrived but does not wait; use wait_for for text that is still to
  // come.
  impl_->read_some(0);
  return impl_->find(sjis_to_utf8(sjis)).has_value();
}

bool TerminalSession::contains(std::u8string_view text) {
  impl_->read_some(0);
  return impl_->find(as_chars(text)).has_value();
}

std::optional<Position> TerminalSession::find(std::string_view sjis) {
  impl_->read_some(0);
  return impl_->find(sjis_to_utf8(sjis));
}

std::optional<Position> TerminalSession::find(std::u8string_view text) {
  impl_->read_some(0);
  return impl_->find(as_chars(text));
}

std::string TerminalSession::row_text(int row) {
  impl_->read_some(0);
  if (row < 0 || row >= impl_->rows) {
    ADD_FAILURE() << "row " << row << " is off the screen";
    return "";
  }
  return impl_->row(row);
}

std::string TerminalSession::screen_text() {
  impl_->read_some(0);
  std::string s;
  for (int r = 0; r < impl_->rows; ++r) {
    if (r) s += '\n';
    s += impl_->row(r);
  }
  return s;
}

std::string TerminalSession::history_text() {
  impl_->read_some(0);
  std::string s;
  for (const std::string& line : impl_->scrollback) {
    s += line;
    s += '\n';
  }
  // The scrolled-off rows come first and the visible screen follows, so the text reads in the
  // order it was shown.
  return s + screen_text();
}

std::string TerminalSession::dump() {
  impl_->read_some(0);
  return impl_->dump();
}

Position TerminalSession::cursor() {
  impl_->read_some(0);
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(impl_->vt), &pos);
  return {pos.row, pos.col};
}

Cell TerminalSession::cell(int row, int col) {
  impl_->read_some(0);
  Cell out;
  if (row < 0 || row >= impl_->rows || col < 0 || col >= impl_->cols) {
    ADD_FAILURE() << "cell " << row << "," << col << " is off the screen";
    return out;
  }
  VTermScreenCell c;
  vterm_screen_get_cell(impl_->screen, VTermPos{row, col}, &c);
  // The right half of a wide character is left with empty text; the character belongs to the cell
  // on its left.
  if (c.chars[0] != 0xFFFFFFFFu)
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i]; ++i) append_utf8(out.text, c.chars[i]);
  out.width = c.width;
  out.fg_default = VTERM_COLOR_IS_DEFAULT_FG(&c.fg);
  out.bg_default = VTERM_COLOR_IS_DEFAULT_BG(&c.bg);
  // A colour given as RGB is neither default nor indexed: the default flag is false and the index
  // keeps its initial value.
  if (!out.fg_default && VTERM_COLOR_IS_INDEXED(&c.fg)) out.fg_index = c.fg.indexed.idx;
  if (!out.bg_default && VTERM_COLOR_IS_INDEXED(&c.bg)) out.bg_index = c.bg.indexed.idx;
  out.reverse = c.attrs.reverse;
  out.bold = c.attrs.bold;
  // libvterm stores a kind of underline, not a flag; any kind counts.
  out.underline = c.attrs.underline != 0;
  return out;
}

const std::string& TerminalSession::output() const { return impl_->output; }

int TerminalSession::wait_exit(int timeout_ms) {
  Impl& m = *impl_;
  if (m.pid < 0) return kNoExit;
  long long deadline = now_ms() + timeout_ms;
  // Output is read while waiting, because a program blocked on a full terminal buffer could not
  // get to its end.
  while (!m.reaped) {
    m.reap(false);
    if (m.reaped) break;
    if (now_ms() >= deadline) {
      m.read_some(0);
      ADD_FAILURE() << "`" << join_argv(m.argv) << "` did not end within " << timeout_ms
                    << " ms; killed\n" << m.dump();
      // kill_all reaps the program and would leave 137 as its status; the next line sets kNoExit
      // so that a timeout is not taken for the program's own end.
      m.kill_all();
      m.status = kNoExit;
      return kNoExit;
    }
    if (!m.read_some(20) && m.eof) {
      // The terminal is closed, so only the exit itself is left to come.
      pollfd none{-1, 0, 0};
      poll(&none, 0, 10);
    }
  }
  // The last output can still sit in the terminal after the exit; it is read so that output() and
  // the screen are complete.
  m.drain();
  return m.status;
}

bool TerminalSession::exited() const {
  // Asks without blocking. It does not read output, so a program stuck on a full terminal stays
  // unfinished however often this is called.
  impl_->reap(false);
  return impl_->reaped;
}

// ---- Programs without a terminal -----------------------------------------

PipeResult run_with_pipes(std::vector<std::string> argv, std::string_view input,
                          ProgramOptions options, int timeout_ms) {
  PipeResult result;
  if (argv.empty()) {
    ADD_FAILURE() << "run_with_pipes: no program given";
    return result;
  }
  std::vector<std::string> env = child_environment(options.env);
  std::vector<char*> c_argv = c_strings(argv);
  std::vector<char*> c_env = c_strings(env);
  int in[2], out[2], err[2], report[2];
  // Close-on-exec keeps the parent's ends out of the program: holding the write end of its own
  // input, it would not see that input end. The copies made by dup2 do not carry the flag.
  if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC) ||
      pipe2(report, O_CLOEXEC)) {
    ADD_FAILURE() << "pipe: " << strerror(errno);
    return result;
  }
  pid_t pid = fork();
  if (pid < 0) {
    ADD_FAILURE() << "fork: " << strerror(errno);
    return result;
  }
  if (pid == 0) {
    // It also makes the child leader of a new process group, which the kill by -pid on a timeout
    // relies on.
    setsid();  // no controlling terminal
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    exec_child(options.cwd.c_str(), c_argv.data(), c_env.data(), report[1]);
  }
  // The parent gives up the child's ends; with a write end still open here, the output pipes would
  // not reach end of file.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  close(report[1]);
  if (int e = exec_result(report[0])) {
    ADD_FAILURE() << "cannot start `" << join_argv(argv) << "`: " << strerror(e);
  }
  int to_child = in[1];
  // All three ends are non-blocking, so a program that fills its output before reading its input
  // cannot lock up with this loop.
  fcntl(to_child, F_SETFL, O_NONBLOCK);
  fcntl(out[0], F_SETFL, O_NONBLOCK);
  fcntl(err[0], F_SETFL, O_NONBLOCK);
  if (input.empty()) {
    // With nothing to send, the program sees end of file on its first read.
    close(to_child);
    to_child = -1;
  }
  int from[2] = {out[0], err[0]};
  std::string* sink[2] = {&result.out, &result.err};
  long long deadline = now_ms() + timeout_ms;
  bool timed_out = false;
  // Runs until both outputs have ended, serving input and output side by side.
  while (from[0] >= 0 || from[1] >= 0) {
    auto now = now_ms();
    if (now >= deadline) {
      timed_out = true;
      break;
    }
    // poll skips negative descriptors and sets their revents to 0, so closed pipes can keep their
    // places in the array.
    pollfd p[3] = {{from[0], POLLIN, 0}, {from[1], POLLIN, 0}, {to_child, POLLOUT, 0}};
    int wait = static_cast<int>(std::min<long long>(deadline - now, 100));
    if (poll(p, 3, wait) < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; ++i) {
      // POLLHUP can come with data still in the pipe, so it leads to a read; the pipe is closed
      // only at end of file or on a real error.
      if (from[i] < 0 || !(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buf[4096];
      ssize_t n = read(from[i], buf, sizeof buf);
      if (n > 0) {
        sink[i]->append(buf, n);
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        close(from[i]);
        from[i] = -1;
      }
    }
    if (to_child >= 0 && (p[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t n = write(to_child, input.data(), input.size());
      // A pipe may take just part of the input; the rest waits for the next POLLOUT.
      if (n > 0) input.remove_prefix(n);
      if (input.empty() || (n < 0 && errno != EAGAIN && errno != EINTR)) {
        // Closing the pipe after the last byte is what tells the program that its input is over.
        close(to_child);
        to_child = -1;
      }
    }
  }
  if (to_child >= 0) close(to_child);
  // The pipes are closed (or time is up); the program should be ending.
  int st = 0;
  // Closed outputs do not mean that the program has ended. It is asked every 10 ms, under the same
  // deadline as the loop above.
  while (!timed_out) {
    pid_t r = waitpid(pid, &st, WNOHANG);
    if (r == pid) {
      result.status = decode_status(st);
      break;
    }
    if (r < 0 && errno != EINTR) break;
    if (now_ms() >= deadline) {
      timed_out = true;
      break;
    }
    pollfd none{-1, 0, 0};
    poll(&none, 0, 10);
  }
  if (timed_out) {
    ADD_FAILURE() << "`" << join_argv(argv) << "` did not end within " << timeout_ms
                  << " ms; killed. Output so far:\n" << result.out << result.err;
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    // Collects the killed child so that it does not stay behind as a zombie; its status is
    // replaced by kNoExit.
    waitpid(pid, &st, 0);
    result.status = kNoExit;
  }
  // Ends that reached end of file are already -1; those still open after a timeout are closed
  // here.
  for (int fd : from)
    if (fd >= 0) close(fd);
  return result;
}

}  // namespace e2e
