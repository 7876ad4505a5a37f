// The console on real descriptors: pipes, where it answers the position
// query itself, and pseudo-terminals, where a small fake terminal in the
// test answers it. Runs that end the program run in a child process.
#include "platform/dos/dos_console.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/os/tty.h"
#include "platform/term/charset.h"
#include "tests/support/hex_bytes.h"

namespace {

std::string utf8(const char8_t* s) { return reinterpret_cast<const char*>(s); }

void put(const std::string& s) {
  for (unsigned char c : s) dos_put_byte(c);
}

std::string read_keys(int n) {
  std::string keys;
  for (int i = 0; i < n; i++) keys += static_cast<char>(dos_read_key());
  return keys;
}

void write_all(int fd, const std::string& s) {
  ASSERT_EQ(write(fd, s.data(), s.size()), static_cast<ssize_t>(s.size()));
}

// Waits for a child with a time limit; the child is killed when it runs over.
int wait_child(pid_t pid) {
  int status = 0;
  for (int i = 0; i < 1000; i++) {
    if (waitpid(pid, &status, WNOHANG) == pid) return status;
    usleep(10000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return status;
}

// The keyboard and the screen on pipes, the console on them.
class PipeConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("LINES", "25", 1);
    setenv("COLUMNS", "80", 1);
    saved_key_wait = terminal_key_wait_ms;
    ASSERT_EQ(pipe(keys), 0);
    ASSERT_EQ(pipe(screen), 0);
    fcntl(screen[0], F_SETFL, O_NONBLOCK);
  }
  void TearDown() override {
    dos_console_suspend();  // nothing left to write to the closed pipes
    for (int fd : {keys[0], keys[1], screen[0], screen[1]})
      if (fd >= 0) close(fd);
    terminal_key_wait_ms = saved_key_wait;
    unsetenv("LINES");
    unsetenv("COLUMNS");
  }
  void open_console() {
    dos_console_use_fds(keys[0], screen[1]);
    dos_console_open();
  }
  void type(const std::string& s) { write_all(keys[1], s); }
  void end_input() {
    close(keys[1]);
    keys[1] = -1;
  }
  std::string shown() {
    dos_console_flush();
    std::string s;
    char buf[4096];
    ssize_t n;
    while ((n = read(screen[0], buf, sizeof buf)) > 0) s.append(buf, static_cast<size_t>(n));
    return s;
  }
  // Runs `program` in a child on these pipes; returns its wait status.
  int run_child(const std::function<void()>& program) {
    pid_t pid = fork();
    if (pid == 0) {
      if (keys[1] >= 0) close(keys[1]);
      open_console();
      program();
      _exit(99);  // the program was meant to end the run itself
    }
    return wait_child(pid);
  }
  int keys[2] = {-1, -1};
  int screen[2] = {-1, -1};
  int saved_key_wait = 0;
};

TEST_F(PipeConsoleTest, AnswersThePositionQueryFromItsRecord) {
  setenv("LINES", "20", 1);
  open_console();
  type("k");
  EXPECT_TRUE(dos_key_waiting());
  // The answer comes before the script's keys, and the poll after its last
  // byte finds nothing, so the loop that reads it while bytes wait stops there.
  put("\x1b[3;7Habc\x1b[6n");
  EXPECT_EQ(read_keys(8), "\x1b[03;10R");
  EXPECT_FALSE(dos_key_waiting());
  EXPECT_TRUE(dos_key_waiting());
  // The walk down the screen that measures its height stops at row 20.
  put("\x1b[19;01H\n \n \n \x1b[6n\x1b[6n");
  EXPECT_EQ(read_keys(16), "\x1b[20;04R\x1b[20;04R");
  EXPECT_FALSE(dos_key_waiting());
  EXPECT_EQ(dos_read_key(), 'k');
  std::string screen_bytes = shown();
  EXPECT_EQ(screen_bytes.find("\x1b[6n"), std::string::npos) << "no terminal to ask";
  EXPECT_NE(screen_bytes.find("\n \n \n "), std::string::npos) << "LF without CR";
}

TEST_F(PipeConsoleTest, KeysArriveAsTheEmulatedKeyboardGivesThem) {
  open_console();
  terminal_key_wait_ms = 20;
  type("\x03" "\x1b[A" + utf8(u8"あ") + "\x1b");
  EXPECT_EQ(dos_read_key(), 0x03) << "direct input takes Ctrl-C as a byte";
  EXPECT_EQ(hex(read_keys(2)), "00 48 ");
  EXPECT_EQ(dos_read_key(), 0x82);
  EXPECT_TRUE(dos_key_waiting()) << "the second byte waits with the first";
  EXPECT_EQ(dos_read_key(), 0xA0);
  EXPECT_EQ(dos_read_key(), 0x1B) << "a lone Esc, once the wait has run out";
  EXPECT_FALSE(dos_key_waiting());
  dos_select_keyboard(DOS_KEYBOARD_PC98);
  type("\x1b[D\x1b[3~");
  EXPECT_EQ(hex(read_keys(3)), "08 1b 44 ");
  dos_select_keyboard(DOS_KEYBOARD_IBM);
}

// A key string that arrives in two reads is one key.
TEST_F(PipeConsoleTest, KeySplitOverTwoReads) {
  open_console();
  terminal_key_wait_ms = 5000;  // the second read comes long before this
  pid_t pid = fork();
  if (pid == 0) {
    ssize_t a = write(keys[1], "\x1b[", 2);
    usleep(100000);
    ssize_t b = write(keys[1], "C", 1);
    _exit(a == 2 && b == 1 ? 0 : 1);
  }
  EXPECT_EQ(hex(read_keys(2)), "00 4d ");
  EXPECT_EQ(WEXITSTATUS(wait_child(pid)), 0);
}

TEST_F(PipeConsoleTest, LineInputEchoesEditsAndRefuses) {
  open_console();
  struct Case {
    int capacity;
    std::string typed;
    std::string text;
    std::string echo;
  } cases[] = {
      // Backspace takes a two-byte character whole, off the line and the screen.
      {10, "ab" + utf8(u8"あ") + "\x7f" "c\r", "abc", "ab" + utf8(u8"あ") + "\b \b\b \bc\r"},
      {10, utf8(u8"表") + "\r", "\x95\x5c", utf8(u8"表") + "\r"},
      // capacity - 1 bytes at most: the rest is refused with a beep, a
      // two-byte character whole, its second byte never a character of its own.
      {4, "abcd\r", "abc", "abc\a\r"},
      {4, "ab" + utf8(u8"あ") + "c\r", "abc", "ab\ac\r"},
      {10, "\x7fx\x1b[Dy\r", "xy", "xy\r"},  // Backspace at the start, an editing key
      {10, "z\n", "z", "z\r"},               // a script's line end is Enter
  };
  for (const Case& c : cases) {
    unsigned char record[2 + 256] = {};
    record[0] = static_cast<unsigned char>(c.capacity);
    type(c.typed);
    dos_read_line(record);
    std::string text(reinterpret_cast<char*>(record + 2), record[1]);
    EXPECT_EQ(hex(text), hex(c.text)) << hex(c.typed);
    EXPECT_EQ(record[2 + record[1]], '\r');
    EXPECT_EQ(hex(shown()), hex(c.echo)) << hex(c.typed);
  }
}

// A refresh that polls the keyboard between its bytes goes out in one write,
// once the keys that wait have been read.
TEST_F(PipeConsoleTest, RefreshIsOneWrite) {
  open_console();
  type("x");
  int saved_hold = terminal_output_hold_ms;
  terminal_output_hold_ms = 60000;  // however slow this machine
  long before = terminal_write_calls;
  put("\x1b[05;01H");
  for (int i = 0; i < 80; i++) {
    dos_key_waiting();
    dos_put_byte('-');
  }
  EXPECT_EQ(dos_read_key(), 'x');
  EXPECT_EQ(terminal_write_calls - before, 0) << "written while a key waited";
  dos_console_flush();
  EXPECT_EQ(terminal_write_calls - before, 1);
  terminal_output_hold_ms = saved_hold;
  EXPECT_EQ(shown().size(), 8u + 80u);
}

TEST_F(PipeConsoleTest, EndOfInputEndsTheRunAsABreak) {
  type("a");
  end_input();
  int status = run_child([] {
    if (dos_read_key() != 'a') _exit(98);
    dos_read_key();
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
}

TEST_F(PipeConsoleTest, PendingCtrlCAtThePollEndsTheRun) {
  type("\x03");
  int status = run_child([] { dos_key_waiting(); });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
}

// --- On a pseudo-terminal, with the test as the terminal ---

// What the fake terminal does when the screen first shows `seen`.
struct Step {
  std::string seen;
  std::function<void(int master, pid_t child)> act;
};

struct PtyRun {
  std::string screen;
  int status = 0;
  struct termios before, after;
  std::vector<struct termios> at_step;  // the mode as each step found it
};

// Runs `program` in a child whose keyboard and screen are the pty (its
// descriptor passed in). Each ESC [ 6 n on the screen gets the next of
// `answers`, none once they are used up.
PtyRun run_on_pty(const std::vector<std::string>& answers, const std::vector<Step>& steps,
                  const std::function<void(int tty)>& program, int reply_wait_ms = 1000) {
  PtyRun run;
  int master = -1;
  int slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
    ADD_FAILURE() << "no pseudo-terminal";
    return run;
  }
  tcgetattr(slave, &run.before);
  pid_t pid = fork();
  if (pid == 0) {
    close(master);
    setenv("LINES", "25", 1);
    setenv("COLUMNS", "80", 1);
    terminal_reply_wait_ms = reply_wait_ms;
    dos_console_use_fds(slave, slave);
    dos_console_open();
    program(slave);
    dos_exit(0);
  }
  size_t answered = 0;
  size_t step = 0;
  size_t scanned = 0;
  bool ended = false;
  for (int rounds = 0; rounds < 1000 && !ended; rounds++) {  // 10 s at most
    int status;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      run.status = status;
      ended = true;  // this round still reads what is left
    }
    struct pollfd p = {master, POLLIN, 0};
    while (poll(&p, 1, ended ? 0 : 10) > 0 && (p.revents & POLLIN) != 0) {
      char buf[4096];
      ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) break;
      run.screen.append(buf, static_cast<size_t>(n));
    }
    size_t at;
    while ((at = run.screen.find("\x1b[6n", scanned)) != std::string::npos) {
      scanned = at + 4;
      if (answered < answers.size()) {
        const std::string& a = answers[answered++];
        if (write(master, a.data(), a.size()) != static_cast<ssize_t>(a.size())) break;
      }
    }
    if (!ended && step < steps.size() && run.screen.find(steps[step].seen) != std::string::npos) {
      struct termios now;
      tcgetattr(slave, &now);
      run.at_step.push_back(now);
      steps[step++].act(master, pid);
    }
  }
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &run.status, 0);
    ADD_FAILURE() << "the program did not end; screen: " << hex(run.screen);
  }
  tcgetattr(slave, &run.after);
  close(master);
  close(slave);
  return run;
}

bool same_mode(const struct termios& a, const struct termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && a.c_cc[VMIN] == b.c_cc[VMIN] &&
         a.c_cc[VTIME] == b.c_cc[VTIME];
}

bool is_raw(const struct termios& t) {
  return (t.c_lflag & (ECHO | ICANON | ISIG | IEXTEN)) == 0 && (t.c_oflag & OPOST) == 0 &&
         (t.c_iflag & (ICRNL | IXON)) == 0;
}

void write_to(int fd, const char* s) {
  ssize_t ignored = write(fd, s, strlen(s));
  (void)ignored;
}

// The child reports what it read on its screen, as hex.
void report(const std::string& keys) {
  put("<" + hex(keys) + ">");
  dos_console_flush();
}

const char* const WIDE = "\x1b[2;3R";
const char* const NARROW = "\x1b[2;2R";

TEST(PtyConsoleTest, TerminalsAnswerComesInTwoDigitForm) {
  PtyRun run = run_on_pty({WIDE, "\x1b[5;10R"}, {}, [](int) {
    put("\x1b" "8\x1b[6n");  // the cursor restored: the record cannot know where
    report(read_keys(8));
  });
  EXPECT_NE(run.screen.find("<" + hex("\x1b[05;10R") + ">"), std::string::npos)
      << hex(run.screen);
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0);
}

// The probe at start finds how the terminal draws (1); only a narrow one is padded.
TEST(PtyConsoleTest, AmbiguousWidthIsMeasuredAtStart) {
  struct Case {
    const char* probe_answer;
    std::string shown;
  } cases[] = {
      {NARROW, utf8(u8"[① ○ あ]")},
      {WIDE, utf8(u8"[①○あ]")},
  };
  for (const Case& c : cases) {
    PtyRun run = run_on_pty({c.probe_answer}, {}, [](int) {
      put("[\x87\x40\x81\x9b\x82\xa0]");
    });
    EXPECT_NE(run.screen.find(c.shown), std::string::npos) << run.screen;
  }
}

// A query the record cannot answer goes to the terminal; a terminal that
// never answers is answered from the console's record, and is not asked again.
TEST(PtyConsoleTest, SilentTerminalIsAnsweredFromTheRecord) {
  PtyRun run = run_on_pty({}, {}, [](int) {
    put("\x1b" "8ab\x1b[6n");  // the cursor restored: the record cannot know where
    std::string first = read_keys(8);
    put("\x1b" "8\x1b[6n");
    report(first + read_keys(8));
  }, 100);
  EXPECT_NE(run.screen.find("<" + hex("\x1b[01;03R\x1b[01;03R") + ">"), std::string::npos)
      << hex(run.screen);
  size_t queries = 0;
  for (size_t at = 0; (at = run.screen.find("\x1b[6n", at)) != std::string::npos; at++) queries++;
  EXPECT_EQ(queries, 2u) << "only the probe's query and the first unanswered one reach the terminal";
}

TEST(PtyConsoleTest, UsersModeAroundAChildAndAtTheEnd) {
  PtyRun run = run_on_pty(
      {WIDE},
      {{"[child]", [](int master, pid_t) { write_to(master, "go\n"); }},
       {"[back]", [](int master, pid_t) { write_to(master, "q"); }}},
      [](int tty) {
        dosv_set_cursor_shape(0x20, 0);
        put("x");
        dos_console_suspend();
        // What a child program finds: the user's mode, a line read whole.
        write_to(tty, "[child]");
        char line[8];
        if (read(tty, line, sizeof line) != 3) _exit(97);
        dos_console_resume();
        put("[back]");
        if (dos_read_key() != 'q') _exit(98);
      });
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.status;
  ASSERT_EQ(run.at_step.size(), 2u);
  EXPECT_TRUE(same_mode(run.at_step[0], run.before)) << "the child's turn";
  EXPECT_TRUE(is_raw(run.at_step[1])) << "back from the child";
  EXPECT_TRUE(same_mode(run.after, run.before)) << "after the run";
  // The hidden cursor is given back with the terminal.
  size_t hidden = run.screen.find("\x1b[?25l");
  EXPECT_NE(run.screen.find("\x1b[?25h", hidden), std::string::npos) << hex(run.screen);
}

TEST(PtyConsoleTest, BreakAndSignalsGiveTheModeBack) {
  struct Case {
    const char* name;
    std::function<void(int master, pid_t child)> act;
    bool signalled;
    int code;  // exit status or signal
  } cases[] = {
      {"Ctrl-C pending at the poll", [](int master, pid_t) { write_to(master, "\x03"); },
       false, 1},
      {"SIGTERM", [](int, pid_t child) { kill(child, SIGTERM); }, true, SIGTERM},
      {"SIGHUP", [](int, pid_t child) { kill(child, SIGHUP); }, true, SIGHUP},
      {"SIGINT from outside", [](int, pid_t child) { kill(child, SIGINT); }, true, SIGINT},
  };
  for (const Case& c : cases) {
    PtyRun run = run_on_pty({WIDE}, {{"[ready]", c.act}}, [](int) {
      put("[ready]");
      dos_console_flush();
      for (int i = 0; i < 500; i++) {  // polls for 5 s at most
        dos_key_waiting();
        usleep(10000);
      }
      _exit(96);
    });
    ASSERT_EQ(run.at_step.size(), 1u) << c.name;
    EXPECT_TRUE(is_raw(run.at_step[0])) << c.name;
    EXPECT_TRUE(same_mode(run.after, run.before)) << c.name;
    if (c.signalled) {
      EXPECT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == c.code) << c.name;
    } else {
      EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == c.code) << c.name;
    }
  }
}

// The state letter of a process as the system shows it ("S" sleeping), or 0
// when it is gone.
char process_state(pid_t pid) {
  char path[64];
  snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  FILE* f = fopen(path, "r");
  if (f == nullptr) return 0;
  char stat[512];
  size_t n = fread(stat, 1, sizeof stat - 1, f);
  fclose(f);
  stat[n] = '\0';
  const char* name_end = strrchr(stat, ')');
  return name_end != nullptr && name_end[1] == ' ' ? name_end[2] : 0;
}

// Signals that end the program away from the keyboard poll: each leaves the
// user's mode. SIGTERM comes while the mode is being given back, the write
// that shows the cursor again held up on a terminal whose output is
// stopped; SIGPIPE comes when the screen is a pipe whose reader has gone.
TEST(PtyConsoleTest, SignalsAwayFromThePollGiveTheModeBack) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  struct Case {
    const char* name;
    int signal;
    std::function<void(int tty)> program;  // in the child; ends by the signal
    std::function<void(int tty, pid_t child)> act;
  } cases[] = {
      {"SIGTERM while the mode is given back", SIGTERM,
       [&ready](int tty) {
         terminal_take(tty, tty);
         terminal_note_cursor_hidden(true);
         tcflow(tty, TCOOFF);
         write_to(ready[1], "r");
         terminal_give_back();
       },
       [&ready](int tty, pid_t child) {
         struct pollfd p = {ready[0], POLLIN, 0};
         char marker = 0;
         ASSERT_EQ(poll(&p, 1, 10000), 1);
         ASSERT_EQ(read(ready[0], &marker, 1), 1);
         char state = 0;
         for (int i = 0; i < 1000 && (state = process_state(child)) != 'S' && state != 'Z'; i++)
           usleep(10000);
         EXPECT_EQ(state, 'S') << "the child never waited in its write";
         kill(child, SIGTERM);
         tcflow(tty, TCOON);
       }},
      {"SIGPIPE from the screen", SIGPIPE,
       [](int tty) {
         int screen[2];
         if (pipe(screen) != 0) _exit(94);
         close(screen[0]);
         struct sigaction old;
         if (sigaction(SIGPIPE, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
           signal(SIGPIPE, SIG_DFL);
         dos_console_use_fds(tty, screen[1]);
         dos_console_open();
         struct termios now;
         tcgetattr(tty, &now);
         if (!is_raw(now)) _exit(95);
         put("x");
         dos_console_flush();
       },
       [](int, pid_t) {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int master = -1;
    int slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    struct termios before;
    tcgetattr(slave, &before);
    pid_t pid = fork();
    if (pid == 0) {
      close(master);
      c.program(slave);
      _exit(0);
    }
    c.act(slave, pid);
    int status = wait_child(pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status;
    struct termios after;
    tcgetattr(slave, &after);
    EXPECT_TRUE(same_mode(after, before));
    close(master);
    close(slave);
  }
  close(ready[0]);
  close(ready[1]);
}

// A signal that comes while a write is held up on its way (the terminal's
// output stopped) still gives the user's screen back: a sequence that leaves
// the alternate screen is not taken as sent before it is, one that hides the
// cursor is taken as sent from before.
TEST(PtyConsoleTest, SignalDuringAHeldUpWriteGivesTheScreenBack) {
  struct Case {
    const char* name;
    std::function<void()> step;  // held up in its write
    const char* before;          // the last sequence before the signal
    const char* after;           // what must follow it
  } cases[] = {
      {"leaving the alternate screen", [] { dos_console_suspend(); }, "\x1b[?1049h", "\x1b[?1049l"},
      {"hiding the cursor",
       [] {
         dosv_set_cursor_shape(0x20, 0);
         put("y");
         dos_console_flush();
       },
       "\x1b[?1049h", "\x1b[?25h"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    int master = -1;
    int slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    pid_t pid = fork();
    if (pid == 0) {
      close(master);
      setenv("LINES", "25", 1);
      setenv("COLUMNS", "80", 1);
      terminal_reply_wait_ms = 10;  // the probe goes unanswered
      dos_console_use_fds(slave, slave);
      dos_console_open();
      put("x");
      dos_console_flush();
      tcflow(slave, TCOOFF);
      write_to(ready[1], "r");
      c.step();
      _exit(0);
    }
    std::string screen;
    auto drain = [&](int wait_ms) {
      struct pollfd p = {master, POLLIN, 0};
      while (poll(&p, 1, wait_ms) > 0 && (p.revents & POLLIN) != 0) {
        char buf[4096];
        ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) break;
        screen.append(buf, static_cast<size_t>(n));
      }
    };
    struct pollfd p = {ready[0], POLLIN, 0};
    char marker = 0;
    ASSERT_EQ(poll(&p, 1, 10000), 1);
    ASSERT_EQ(read(ready[0], &marker, 1), 1);
    drain(0);
    usleep(100000);  // past the wait for the probe's answer, into the write
    char state = 0;
    for (int i = 0; i < 1000 && (state = process_state(pid)) != 'S' && state != 'Z'; i++)
      usleep(10000);
    EXPECT_EQ(state, 'S') << "the child never waited in its write";
    kill(pid, SIGTERM);
    usleep(50000);
    tcflow(slave, TCOON);
    int status = wait_child(pid);
    drain(100);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    size_t before = screen.rfind(c.before);
    ASSERT_NE(before, std::string::npos) << hex(screen);
    EXPECT_NE(screen.find(c.after, before), std::string::npos) << hex(screen);
    close(master);
    close(slave);
    close(ready[0]);
    close(ready[1]);
  }
}

}  // namespace
