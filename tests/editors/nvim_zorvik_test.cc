// :Zorvik in a real Neovim on a pseudo-terminal, set up by nothing but the
// Neovim lines that zorvik-init prints: zorvik runs in a terminal window on
// the log and the cursor's line, and the reply it writes opens in Neovim.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/support/terminal_session.h"

using namespace e2e;

namespace {

// The lines zorvik-init prints under the heading about init.lua.
std::string neovim_lines(const std::string& out) {
  size_t at = out.find("init.lua");
  at = at == std::string::npos ? at : out.find("\n  ", at);
  std::string lines;
  while (at != std::string::npos && out.compare(at, 3, "\n  ") == 0) {
    size_t end = out.find('\n', at + 1);
    lines += out.substr(at + 3, end - at - 3) + "\n";
    at = end;
  }
  return lines;
}

TEST(NvimZorvik, TheCommandWritesAReplyAndOpensIt) {
  ScratchDir home;
  std::string set = home.path() + "/.config/zorvik";
  PipeResult made = run_with_pipes({"sh", std::string(TEST_SOURCE_DIR) + "/scripts/zorvik-init"}, "",
                                   {.env = {"HOME=" + home.path(), "XDG_CONFIG_HOME", "ZORVIK_EXAMPLES"}},
                                   20000);
  ASSERT_EQ(made.status, 0) << made.out << made.err;
  std::string init = neovim_lines(made.out);
  ASSERT_NE(init.find("require('zorvik').setup"), std::string::npos) << made.out;
  home.write("init.lua", init);
  std::string logs = home.mkdir("logs");
  copy_file(std::string(TEST_SOURCE_DIR) + "/examples/pcvan_board.log", logs + "/pcvan_board.log");

  std::string bin = std::string(ZORVIK_BIN).substr(0, std::string(ZORVIK_BIN).rfind('/'));
  TerminalSession nvim({NVIM_BIN, "-u", home.file("init.lua"), "-i", "NONE", "-n", "pcvan_board.log"},
                       {.cwd = logs,
                        .env = {"HOME=" + home.path(), "XDG_CONFIG_HOME", "ZORVIK_CONFIG", "VISUAL",
                                "EDITOR=vim", "PATH=" + bin + ":" + getenv("PATH")}});
  ASSERT_TRUE(nvim.wait_for("送信者ＩＤ：PCV01234  たなか"));  // read as Shift-JIS
  nvim.send("3G:Zorvik\r");
  ASSERT_TRUE(nvim.wait_for("タイトル入力>"));
  nvim.send(kF1);
  nvim.send(kF3);
  nvim.send(kEnter);
  ASSERT_TRUE(nvim.wait_for("9:Cancel"));
  nvim.send(kEnter);
  ASSERT_TRUE(nvim.wait_for(">たなかさん,"));
  nvim.send("hello\r");
  // The terminal's tab goes, and the script opens in Neovim above the log,
  // read as Shift-JIS.
  ASSERT_TRUE(nvim.wait_until([&] { return nvim.row_text(0) == sjis_to_utf8("Re#0120>ゲームの話"); },
                              "the script at the top"));
  EXPECT_EQ(nvim.row_text(2), sjis_to_utf8("たなかさん, hello"));
  EXPECT_TRUE(nvim.wait_for("~/.config/zorvik/GAME1.up"));
  EXPECT_TRUE(nvim.wait_for("pcvan_board.log"));
  EXPECT_FALSE(nvim.contains("-- TERMINAL --")) << nvim.dump();

  // Neovim is usable after.
  nvim.send(":echo 6*7\r");
  EXPECT_TRUE(nvim.wait_for("42"));
  nvim.send(":qa!\r");
  EXPECT_EQ(nvim.wait_exit(), 0) << nvim.dump();
  std::string script = read_file_bytes(set + "/GAME1.up");
  EXPECT_EQ(script.find(dos_lines("Re#0120>ゲームの話\nたなかさん, こんにちは.\nたなかさん, hello\n")), 0u)
      << script;
}

}  // namespace
