// The harness itself, on small shell commands.
#include "tests/support/terminal_session.h"

#include <gtest/gtest-spi.h>
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <optional>

using namespace e2e;

namespace {

// A shell command line; `script` is UTF-8 (a u8 literal), as the shell sees it.
std::vector<std::string> sh(std::u8string_view script) {
  return {"/bin/sh", "-c", u8str(script)};
}

// Each row is checked in both directions, so a text must survive the conversion either way. The
// empty row shows that no bytes convert to no bytes without a failure.
TEST(Encoding, ShiftJisAndUtf8) {
  struct Case {
    std::string sjis;
    std::u8string utf8;
  } cases[] = {
      {"", u8""},
      {"ASCII text 123", u8"ASCII text 123"},
      {"タイトル入力>", u8"タイトル入力>"},
      {"ｱｲｳ", u8"ｱｲｳ"},                  // half-width katakana: one byte each
      {"\x8a\xbf\x8e\x9a", u8"漢字"},    // raw Shift-JIS bytes
      {"》引用", u8"》引用"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sjis_to_utf8(c.sjis), u8str(c.utf8)) << u8str(c.utf8);
    EXPECT_EQ(utf8_to_sjis(u8str(c.utf8)), c.sjis) << u8str(c.utf8);
  }
  // In code page 932 this half-width letter is one byte, in UTF-8 it is three. A size of 3 would
  // mean the compiler flag is missing and the table above tests nothing useful.
  EXPECT_EQ(std::string("ｱ").size(), 1u);  // literals really are Shift-JIS
}

TEST(Encoding, BadBytesFailTheTest) {
  // 0x81 is the first half of a two-byte character with nothing behind it; 0xff occurs nowhere in
  // valid UTF-8.
  EXPECT_NONFATAL_FAILURE(sjis_to_utf8("\x81"), "does not convert");
  EXPECT_NONFATAL_FAILURE(utf8_to_sjis("\xff"), "does not convert");
}

// Only a bare "\n" gains a "\r". An existing "\r\n" is not doubled, and a last line without a line
// end is given none.
TEST(Files, DosLines) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {"a\n", "a\r\n"},
      {"a\nb", "a\r\nb"},
      {"a\r\nb\n", "a\r\nb\r\n"},
      {"\n\n", "\r\n\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(dos_lines(c.in), c.out) << c.in;
}

TEST(Files, ScratchDirHoldsFilesAndGoesAway) {
  // Kept outside the block because the path is still needed after the directory object is gone.
  std::string where;
  {
    ScratchDir dir;
    where = dir.path();
    ASSERT_FALSE(where.empty());
    EXPECT_TRUE(file_exists(where));
    std::string p = dir.write_dos("sub/log.txt", "一行目\n2\n");
    EXPECT_EQ(p, where + "/sub/log.txt");
    // The literal is Shift-JIS, so the three characters are six bytes on disk, and write_dos has
    // turned each "\n" into "\r\n".
    EXPECT_EQ(read_file_bytes(p), "\x88\xea\x8d\x73\x96\xda\r\n2\r\n");
    // The explicit length of 4 keeps the zero byte; built from the literal alone, the string would
    // end after "a".
    dir.write("raw", std::string("a\0b\n", 4));
    EXPECT_EQ(dir.read("raw"), std::string("a\0b\n", 4));
    EXPECT_TRUE(file_exists(dir.mkdir("d/e")));
    copy_file("/bin/sh", dir.file("d/e/sh"));  // still a program after the copy
    EXPECT_EQ(run_with_pipes({dir.file("d/e/sh"), "-c", "exit 6"}, "").status, 6);
  }
  EXPECT_FALSE(file_exists(where));
  ScratchDir other;
  EXPECT_NE(other.path(), where);
}

TEST(Files, MissingFileFailsTheTest) {
  ScratchDir dir;
  EXPECT_NONFATAL_FAILURE(read_file_bytes(dir.file("none")), "cannot read");
}

TEST(TerminalSession, ScreenShowsWideTextAndPositions) {
  // The trailing sleep keeps the program alive while its screen is examined; the session's
  // destructor ends it, so the test does not take 30 seconds.
  TerminalSession s(sh(u8"printf '\\033[2J\\033[H日本語X\\n'; printf '\\033[3;5Hthird'; sleep 30"));
  ASSERT_TRUE(s.started());
  // This is the last text the script prints, so once it shows, everything before it is on the
  // screen and the checks below need no waits.
  ASSERT_TRUE(s.wait_for("third"));
  EXPECT_TRUE(s.wait_for("日本語X"));     // Shift-JIS literal
  EXPECT_TRUE(s.wait_for(u8"日本語X"));   // u8 literal
  EXPECT_EQ(s.row_text(0), u8str(u8"日本語X"));
  EXPECT_EQ(s.row_text(1), "");
  EXPECT_EQ(s.row_text(2), "    third");
  EXPECT_EQ(s.find("X"), (Position{0, 6}));  // three full-width characters before it
  EXPECT_EQ(s.find(u8"third"), (Position{2, 4}));
  EXPECT_FALSE(s.find("absent").has_value());
  // "third" starts at column 4 and is five cells long, which leaves the cursor at column 9.
  EXPECT_EQ(s.cursor(), (Position{2, 9}));
  Cell wide = s.cell(0, 0);
  EXPECT_EQ(wide.text, u8str(u8"日"));
  EXPECT_EQ(wide.width, 2);
  std::string screen = s.screen_text();
  EXPECT_EQ(screen.substr(0, screen.find('\n')), u8str(u8"日本語X"));
  // The 25 rows of the default size are joined by 24 line ends; empty rows count too.
  EXPECT_EQ(std::count(screen.begin(), screen.end(), '\n'), 24);
}

TEST(TerminalSession, ColoursAndReverse) {
  // Cells on row 0: "a" at 0, YEL at 1 to 3, REV at 5 to 7, HI at 9 and 10, with a space at 4 and
  // 8.
  TerminalSession s(sh(u8"printf 'a\\033[33mYEL\\033[0m \\033[7mREV\\033[m \\033[1;93mHI\\033[m'; sleep 30"));
  ASSERT_TRUE(s.wait_for("HI"));
  EXPECT_TRUE(s.cell(0, 0).fg_default);
  EXPECT_FALSE(s.cell(0, 0).yellow());
  EXPECT_TRUE(s.cell(0, 1).yellow());
  EXPECT_EQ(s.cell(0, 1).fg_index, 3);
  EXPECT_FALSE(s.cell(0, 1).reverse);
  EXPECT_TRUE(s.cell(0, 5).reverse);
  EXPECT_FALSE(s.cell(0, 5).yellow());
  EXPECT_TRUE(s.cell(0, 9).yellow());
  EXPECT_TRUE(s.cell(0, 9).bold);
}

// The terminal answers the position query through the program's input.
TEST(TerminalSession, AnswersThePositionQuery) {
  // Raw mode lets dd read the reply without a line end after it, and -echo keeps the reply itself
  // off the screen. The reply ESC [ 5 ; 1 0 R is seven bytes, hence count=7, and tr makes the ESC
  // visible as E.
  TerminalSession s(sh(u8"stty raw -echo; printf '\\033[5;10H\\033[6n';"
                       u8" r=$(dd bs=1 count=7 2>/dev/null | tr '\\033' E);"
                       u8" stty sane; printf '\\r\\nreply %s\\r\\n' \"$r\""));
  ASSERT_TRUE(s.wait_for("reply E[5;10R"));
  EXPECT_EQ(s.wait_exit(), 0);
  // The query never shows on the screen, but the raw output still holds it.
  EXPECT_NE(s.output().find("\x1b[6n"), std::string::npos);
}

TEST(TerminalSession, TypedTextReachesTheProgram) {
  TerminalSession s(sh(u8"printf 'name? '; read line; printf 'got:%s\\n' \"$line\""));
  ASSERT_TRUE(s.wait_for("name?"));
  s.type("あいう");
  s.send(u8"え");
  s.send(kEnter);
  // The terminal echoes the typed text as well, so the "got:" prefix is what proves that the
  // program read it.
  EXPECT_TRUE(s.wait_for("got:あいうえ"));
  EXPECT_EQ(s.wait_exit(), 0);
}

TEST(TerminalSession, EnvironmentSizeAndFolder) {
  ScratchDir dir;
  ProgramOptions options;
  options.cwd = dir.path();
  // One entry of each kind: a new name, a name the harness had removed, and a bare name that is to
  // be removed. ${HOME-unset} prints "unset" only when HOME does not exist, not when it is empty.
  options.env = {"FOO=bar", "LC_ALL=C", "HOME"};
  options.rows = 15;
  options.cols = 50;
  TerminalSession s(sh(u8"echo \"[$LANG $TERM $FOO $LC_ALL ${HOME-unset}]\"; stty size; pwd; exit 3"),
                    options);
  // Waiting for the end first means all output is on the screen, so plain contains() calls are
  // enough afterwards.
  EXPECT_EQ(s.wait_exit(), 3);
  EXPECT_TRUE(s.contains("[C.UTF-8 xterm-256color bar C unset]"));
  EXPECT_TRUE(s.contains("15 50"));
  EXPECT_TRUE(s.contains(dir.path()));
  EXPECT_EQ(s.rows(), 15);
  EXPECT_EQ(s.cols(), 50);
}

TEST(TerminalSession, ExitStatuses) {
  struct Case {
    std::u8string script;
    int status;
  } cases[] = {
      {u8"exit 0", 0},
      {u8"exit 1", 1},
      {u8"exit 255", 255},
      {u8"kill -TERM $$", 128 + SIGTERM},
  };
  for (const Case& c : cases) {
    TerminalSession s(sh(c.script));
    EXPECT_EQ(s.wait_exit(), c.status) << u8str(c.script);
    EXPECT_TRUE(s.exited());
  }
}

TEST(TerminalSession, SignalReachesTheProgram) {
  // A shell runs a trap only after its foreground command ends, but wait returns at once on a
  // trapped signal. With sleep in the foreground the trap would come after 30 seconds, past the
  // timeout of wait_exit.
  TerminalSession s(sh(u8"trap 'echo caught; exit 7' TERM; echo ready; sleep 30 & wait"));
  // "ready" is printed after the trap is set, so the signal cannot arrive before the handler
  // exists.
  ASSERT_TRUE(s.wait_for("ready"));
  s.signal(SIGTERM);
  EXPECT_EQ(s.wait_exit(), 7);
  EXPECT_TRUE(s.contains("caught"));
}

TEST(TerminalSession, OutputAfterTheLastWaitIsRead) {
  // 41 lines do not fit on 25 rows, so the first numbers can only be found in the scrolled-off
  // history.
  TerminalSession s(sh(u8"seq 1 40; echo end"));
  EXPECT_EQ(s.wait_exit(), 0);
  EXPECT_TRUE(s.contains("end"));
  std::string history = s.history_text();
  EXPECT_EQ(history.substr(0, 6), "1\n2\n3\n");
  EXPECT_NE(history.find("\n40\nend"), std::string::npos);
}

TEST(TerminalSession, TimeoutsFailAndKill) {
  TerminalSession s(sh(u8"echo waiting; sleep 30"));
  ASSERT_TRUE(s.wait_for("waiting"));
  // The inner EXPECT_TRUE turns the failed result into a test failure, which the outer macro
  // catches and compares.
  EXPECT_NONFATAL_FAILURE(EXPECT_TRUE(s.wait_for("never shown", 200)), "never shown");
  int status = 0;
  EXPECT_NONFATAL_FAILURE(status = s.wait_exit(200), "did not end");
  EXPECT_EQ(status, kNoExit);
  EXPECT_TRUE(s.exited());
  // Signal 0 only asks whether the process exists. A killed child that nobody has waited for would
  // still be found, so -1 shows that it was also reaped.
  EXPECT_EQ(kill(s.pid(), 0), -1);
}

TEST(TerminalSession, WaitEndsEarlyWhenTheProgramHasGone) {
  TerminalSession s(sh(u8"echo bye"));
  EXPECT_EQ(s.wait_exit(), 0);
  // The ten-minute timeout is never meant to pass: the wait must notice the closed terminal and
  // return at once.
  EXPECT_NONFATAL_FAILURE(EXPECT_TRUE(s.wait_for("never", 600000)),
                          "closed the terminal before showing \"never\"");
}

TEST(TerminalSession, MissingProgram) {
  // A session can be neither copied nor moved, yet it must be constructed inside the macro and
  // outlive it; emplace into an optional does both.
  std::optional<TerminalSession> s;
  EXPECT_NONFATAL_FAILURE(s.emplace(std::vector<std::string>{"/nonexistent/program"}),
                          "cannot start");
  EXPECT_FALSE(s->started());
}

TEST(RunWithPipes, InputOutputAndStatus) {
  // The last two bytes are not valid UTF-8 and must come through unconverted.
  PipeResult r = run_with_pipes(sh(u8"cat; echo err >&2; exit 4"), "abc\n\x82\xa0\n");
  EXPECT_EQ(r.status, 4);
  EXPECT_EQ(r.out, "abc\n\x82\xa0\n");
  EXPECT_EQ(r.err, "err\n");
}

TEST(RunWithPipes, NoTerminalAtAll) {
  ProgramOptions at_root;
  at_root.cwd = "/";
  // Opening /dev/tty fails for a process without a controlling terminal. The subshell keeps that
  // failed exec from ending the whole script.
  PipeResult r = run_with_pipes(
      sh(u8"[ -t 0 ] || [ -t 1 ] && echo terminal; (exec </dev/tty) 2>/dev/null && echo tty;"
         u8" echo \"$LANG\"; pwd"),
      "", at_root);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "C.UTF-8\n/\n");
}

TEST(RunWithPipes, LargeInputAndOutput) {
  // More than a pipe holds by default on Linux. Writing all the input before reading any output
  // would deadlock, with cat blocked on its full output pipe.
  std::string input(300000, 'x');
  PipeResult r = run_with_pipes(sh(u8"cat"), input);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.size(), input.size());
}

TEST(RunWithPipes, Timeout) {
  PipeResult r;
  EXPECT_NONFATAL_FAILURE(r = run_with_pipes(sh(u8"sleep 30"), "", {}, 200), "did not end");
  EXPECT_EQ(r.status, kNoExit);
}

}  // namespace
