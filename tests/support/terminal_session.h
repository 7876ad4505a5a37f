// End-to-end test harness: the real programs on a pseudo-terminal, their
// output fed to a libvterm screen that the test reads back.
//
// The emulated terminal is an xterm-like UTF-8 terminal. libvterm answers the
// programs' queries (the cursor-position report to ESC [ 6 n) and the harness
// writes those answers back to the program, as a real terminal would.
//
// Texts: the tests' ordinary string literals are Shift-JIS (the sources are
// compiled with -fexec-charset=CP932), the terminal is UTF-8. Every call
// that takes a text to look for or to type has two forms:
//   wait_for("タイトル入力>")    a Shift-JIS literal, converted to UTF-8 first;
//   wait_for(u8"タイトル入力>")  a u8 literal, taken as UTF-8 as it stands.
// ASCII is the same in both. send() takes raw bytes (escape sequences, "\r");
// type() takes a Shift-JIS text and sends it as UTF-8.
//
// Screen positions here are 0-based (row 0 is the top line, column 0 the
// left edge), as libvterm counts; the programs' own positions are 1-based.
//
// Every wait has a timeout (kTimeout unless given). A wait that runs out
// returns a failed AssertionResult that carries the screen, so
//   ASSERT_TRUE(session.wait_for("..."));
// prints what the terminal showed.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/scratch_dir.h"

namespace e2e {

// Timeouts are in milliseconds. (Not std::chrono: <chrono>, and so
// <filesystem> and <thread>, do not compile under -fexec-charset=CP932 with
// GCC 12 in C++20, since the library's own "\u00b5s" has no CP932 form.)
inline constexpr int kTimeout = 10000;

// Monotonic milliseconds, for the deadlines of the waits.
long long now_ms();

// Keys as the terminal sends them.
inline constexpr const char* kEnter = "\r";
inline constexpr const char* kEsc = "\x1b";
inline constexpr const char* kBackspace = "\x7f";
inline constexpr const char* kTab = "\t";
inline constexpr const char* kCtrlC = "\x03";
inline constexpr const char* kUp = "\x1b[A";
inline constexpr const char* kDown = "\x1b[B";
inline constexpr const char* kRight = "\x1b[C";
inline constexpr const char* kLeft = "\x1b[D";
inline constexpr const char* kHome = "\x1b[H";
inline constexpr const char* kEnd = "\x1b[F";
inline constexpr const char* kInsert = "\x1b[2~";
inline constexpr const char* kDelete = "\x1b[3~";
inline constexpr const char* kPageUp = "\x1b[5~";
inline constexpr const char* kPageDown = "\x1b[6~";
inline constexpr const char* kF1 = "\x1bOP";
inline constexpr const char* kF2 = "\x1bOQ";
inline constexpr const char* kF3 = "\x1bOR";
inline constexpr const char* kF4 = "\x1bOS";
inline constexpr const char* kF5 = "\x1b[15~";
inline constexpr const char* kF6 = "\x1b[17~";
inline constexpr const char* kF7 = "\x1b[18~";
inline constexpr const char* kF8 = "\x1b[19~";
inline constexpr const char* kF9 = "\x1b[20~";
inline constexpr const char* kF10 = "\x1b[21~";

// ---- Encodings -----------------------------------------------------------

// Shift-JIS (code page 932) to UTF-8 and back. A byte sequence that does not
// convert fails the current test (ADD_FAILURE) and yields what converted so far.
std::string sjis_to_utf8(std::string_view sjis);
std::string utf8_to_sjis(std::string_view utf8);
// A u8 literal as a plain byte string.
std::string u8str(std::u8string_view text);

// ---- Programs ------------------------------------------------------------

// The programs under test, as built.
std::string zorvik_path();
std::string zova_path();  // empty when the add-in is not built

struct ProgramOptions {
  // Working directory; empty = the test's own.
  std::string cwd{};
  // Extra or replacing environment entries "NAME=value" ("NAME" alone
  // removes NAME). The child gets the test's environment without any LANG,
  // LC_*, TERM, COLUMNS or LINES, then LANG=C.UTF-8 and TERM=xterm-256color,
  // then these.
  std::vector<std::string> env{};
  // Size of the terminal.
  int rows = 25;
  int cols = 80;
  // Runs the program as a shell with job control does: in a process group
  // of its own in the foreground of the terminal, under a parent that waits
  // for it, so that a stop signal stops it (a process group without such a
  // parent is orphaned, and the system drops the stop signals sent to it).
  bool job_control = false;
};

// Exit status as the harness reports it: the exit code (0-255), 128 + the
// signal number when the program was killed by a signal, or kNoExit when
// it did not end in time (it is then killed and the test has failed).
inline constexpr int kNoExit = -1;

// One cell of the emulated screen.
struct Cell {
  std::string text;       // UTF-8; "" for an empty cell
  int width = 1;          // 2 for a full-width character
  bool fg_default = true; // foreground is the terminal's default
  int fg_index = -1;      // palette index 0-255 of the foreground, -1 if RGB/default
  bool bg_default = true;
  int bg_index = -1;
  bool reverse = false;
  bool bold = false;
  bool underline = false;
  // SGR 33 or 93 (yellow / bright yellow).
  bool yellow() const { return fg_index == 3 || fg_index == 11; }
};

struct Position {
  int row = 0;  // 0-based
  int col = 0;  // 0-based, in cells
  bool operator==(const Position&) const = default;
};

// A program running on a pseudo-terminal of its own, with a libvterm screen.
// The destructor kills the program if it still runs.
class TerminalSession {
 public:
  TerminalSession(std::vector<std::string> argv, ProgramOptions options = {});
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  // False (and the test has failed) if the program could not be started.
  bool started() const;
  pid_t pid() const;
  int rows() const;
  int cols() const;

  // Sends bytes as typed (raw: "\r", escape sequences, UTF-8 text).
  void send(std::string_view bytes);
  void send(std::u8string_view text);
  // Types a Shift-JIS text (a test literal): converted to UTF-8, then sent.
  void type(std::string_view sjis);
  // Sends a signal to the program.
  void signal(int signo);
  // Gives the terminal a new size, as a window resized by the user: the
  // emulated screen takes it and the program gets SIGWINCH.
  void resize(int rows, int cols);
  // True while the terminal is in the line discipline's cooked mode
  // (ICANON and ECHO), the mode a shell expects to find it in.
  bool cooked();
  // True while the program is stopped (by a stop signal).
  bool stopped();
  // Writes bytes to the terminal's screen side, as another program sharing
  // the terminal would (a message, garbage): the emulated screen shows them.
  void scribble(std::string_view bytes);

  // Reads whatever the program has written by now (without waiting).
  void pump();

  // Waits until the screen shows the text (anywhere; the text must not
  // span rows). The text is Shift-JIS or u8, see the top of this file.
  ::testing::AssertionResult wait_for(std::string_view sjis, int timeout_ms = kTimeout);
  ::testing::AssertionResult wait_for(std::u8string_view text, int timeout_ms = kTimeout);
  // Waits until `done()` is true; `what` names the condition in the failure.
  ::testing::AssertionResult wait_until(const std::function<bool()>& done,
                                        std::string_view what,
                                        int timeout_ms = kTimeout);
  // Waits until the program's output (all bytes so far, raw) contains `bytes`.
  ::testing::AssertionResult wait_for_output(std::string_view bytes,
                                             int timeout_ms = kTimeout);

  // True if the screen shows the text now.
  bool contains(std::string_view sjis);
  bool contains(std::u8string_view text);
  // Where the text begins on screen now (first match from the top).
  std::optional<Position> find(std::string_view sjis);
  std::optional<Position> find(std::u8string_view text);

  // One row as UTF-8: a full-width character is one character, empty cells
  // are spaces, trailing spaces are dropped.
  std::string row_text(int row);
  // All rows, each as row_text, joined with "\n".
  std::string screen_text();
  // The rows that scrolled off the top (oldest first), then screen_text().
  std::string history_text();
  // The screen with row numbers and the cursor, for failure messages.
  std::string dump();

  Position cursor();
  Cell cell(int row, int col);

  // Everything the program has written, raw bytes as received.
  const std::string& output() const;

  // Waits for the program to end and returns its exit status (see kNoExit).
  // On a timeout the program is killed and the test fails. Output written
  // before the end is still read into the screen.
  int wait_exit(int timeout_ms = kTimeout);
  bool exited() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// ---- Programs without a terminal -----------------------------------------

struct PipeResult {
  int status = kNoExit;  // as TerminalSession::wait_exit
  std::string out;       // standard output, raw bytes
  std::string err;       // standard error, raw bytes
};

// Runs the program with its standard input read from `input` and its
// standard output and error going to pipes; no terminal at all (the child
// has no controlling terminal). Same environment rules as TerminalSession;
// rows and cols are ignored.
PipeResult run_with_pipes(std::vector<std::string> argv, std::string_view input,
                          ProgramOptions options = {}, int timeout_ms = kTimeout);

}  // namespace e2e
