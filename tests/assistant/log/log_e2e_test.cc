// The analysis as the user meets it: the real program in a terminal.
#include <gtest/gtest.h>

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

}  // namespace
