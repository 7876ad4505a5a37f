// The analysis as the user meets it: the real program in a terminal.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/support/terminal_session.h"

namespace {

// A log with no header form near the cursor ends the run with the message and status 255.
TEST(LogEndToEnd, UnidentifiedLogEndsWith255) {
  e2e::ScratchDir dir;
  std::string log = dir.write_dos("plain.log", "ただの文章です.\n\nヘッダのない行.\nまた一行.\n");
  std::string settings = dir.write_dos("zorvik.cfg", ".ID PCV00001\n");
  e2e::ProgramOptions options;
  options.cwd = dir.path();
  e2e::TerminalSession session({e2e::zorvik_path(), log, "1", settings}, options);
  ASSERT_TRUE(session.started());
  EXPECT_TRUE(session.wait_for("PC-VAN または NIFTY-Serve のログと識別されません."));
  EXPECT_EQ(session.wait_exit(), 255);
}

// A log that is no plain file is refused at once, with its name; a FIFO
// without a writer would otherwise keep the run waiting, deaf to Ctrl-C.
TEST(LogEndToEnd, ALogThatIsNoPlainFileIsRefused) {
  e2e::ScratchDir dir;
  std::string fifo = dir.file("fifo.log");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string settings = dir.write_dos("zorvik.cfg", ".ID PCV00001\n");
  for (const std::string& log : {fifo, std::string("/dev/zero")}) {
    SCOPED_TRACE(log);
    e2e::ProgramOptions options;
    options.cwd = dir.path();
    e2e::TerminalSession session({e2e::zorvik_path(), log, "1", settings}, options);
    ASSERT_TRUE(session.started());
    // The message wraps at the screen's width.
    EXPECT_TRUE(session.wait_for(log + " (argv[1]) は通常のファイルでは")) << session.dump();
    ASSERT_TRUE(session.wait_for("なにかキーを押してください."));
    session.send("\r");
    EXPECT_EQ(session.wait_exit(), 1);
  }
}

}  // namespace

// The message is shown from the cursor line on, in yellow, and stays on the
// screen while the reply is asked for.
TEST(LogEndToEnd, MessageShownInYellow) {
  e2e::ScratchDir dir;
  std::string log = dir.write_dos("board.log",
                                  "前の行\n"
                                  "#0120/0000  SIG.GAME    94/03/05 09:00\n"
                                  "発言者    : PCV01234  はなこ\n"
                                  "Re#0119>ゲームの話  はなこ\n"
                                  "本文です.\n");
  std::string settings = dir.write_dos("zorvik.cfg", ".ID PCV00001\n");
  e2e::ProgramOptions options;
  options.cwd = dir.path();
  e2e::TerminalSession session({e2e::zorvik_path(), log, "2", settings}, options);
  ASSERT_TRUE(session.started());
  ASSERT_TRUE(session.wait_for("タイトル入力>"));
  EXPECT_FALSE(session.contains("前の行"));
  for (const char* line : {"#0120/0000  SIG.GAME", "発言者    : PCV01234", "本文です."}) {
    std::optional<e2e::Position> at = session.find(line);
    ASSERT_TRUE(at.has_value()) << line << "\n" << session.dump();
    EXPECT_TRUE(session.cell(at->row, at->col).yellow()) << line;
  }
}
