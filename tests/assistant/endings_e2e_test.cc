// How a run ends when it cannot finish, on a real terminal: a break while
// the upload script is being written leaves no script of this run and
// touches no older one; an editor batch that cannot be started ends the run
// with status 1 and a message that stays on the screen, and the script
// stays for the next run.
#include <signal.h>

#include <string>

#include "tests/docs/docs_support.h"
#include "tests/support/terminal_session.h"

using namespace e2e;

namespace {

// A script of an earlier run on the sample board.
const char kOlderScript[] = "Re#0119>前の話\n前の返事\n";

class Endings : public ::testing::Test {
 protected:
  void SetUp() override {
    docs::copy_examples(dir_);
    dir_.write_dos("GAME1.up", kOlderScript);
  }
  // zorvik on the sample board message with the sample settings, the
  // editor batch found in the folder unless `path` says otherwise.
  ProgramOptions options(const std::string& path) const {
    return {.cwd = dir_.path(), .env = {"PATH=" + path, "EDITOR=true", "VISUAL"}};
  }
  ScratchDir dir_;
};

// Title "T", the menu's default, and the template's line prompt, where the
// new script GAME2.up is begun and waits for the typed line.
// The line editor asks for the cursor after its prompt and waits for keys
// once it shows its mode (<挿入>); the plain line input (HW other) asks
// before its prompt.
void reach_template_prompt(TerminalSession& s, bool line_editor = true) {
  auto ready = [&](const char* prompt) {
    return s.wait_until([&] { return s.contains(prompt) && (!line_editor || s.contains("<挿入>")); },
                        prompt);
  };
  ASSERT_TRUE(ready("タイトル入力>"));
  s.send("T\r");
  ASSERT_TRUE(s.wait_for("を選んでください.>"));
  s.send("\r");
  ASSERT_TRUE(ready("GAME2.up が作成されます."));
}

TEST_F(Endings, ABreakAtATemplatePromptLeavesNoScriptOfThisRun) {
  const struct {
    const char* what;
    const char* machine;  // the HW line put after the sample's own
    bool line_editor;
    int signal;           // 0: the Ctrl-C key
    int status;
  } cases[] = {
      {"SIGTERM at the line editor", ".HW DV", true, SIGTERM, 128 + SIGTERM},
      {"SIGHUP at the line editor", ".HW DV", true, SIGHUP, 128 + SIGHUP},
      {"SIGINT at the line editor", ".HW DV", true, SIGINT, 128 + SIGINT},
      {"Ctrl-C at the plain line input", ".HW --", false, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string settings = dir_.read("Zorvik.CFG") + c.machine + "\r\n";
    dir_.write("Break.CFG", settings);
    dir_.write_dos("GAME1.up", kOlderScript);
    TerminalSession s({zorvik_path(), "pcvan_board.log", "3", "Break.CFG"},
                      options(dir_.path() + ":/usr/bin:/bin"));
    reach_template_prompt(s, c.line_editor);
    // The script is written beside its name and takes it when it is whole.
    ASSERT_TRUE(file_exists(dir_.file(".GAME2.up.new")));
    ASSERT_FALSE(file_exists(dir_.file("GAME2.up")));
    if (c.signal != 0) {
      s.signal(c.signal);
    } else {
      s.send(kCtrlC);
    }
    EXPECT_EQ(s.wait_exit(), c.status) << s.dump();
    EXPECT_FALSE(file_exists(dir_.file("GAME2.up"))) << "the half-written script is left";
    EXPECT_FALSE(file_exists(dir_.file(".GAME2.up.new")));
    EXPECT_EQ(dir_.read("GAME1.up"), dos_lines(kOlderScript));
  }
}

TEST_F(Endings, CtrlCAtAnIdleLineEditorIsIgnored) {
  TerminalSession s({zorvik_path(), "pcvan_board.log", "3", "Zorvik.CFG"},
                    options(dir_.path() + ":/usr/bin:/bin"));
  reach_template_prompt(s);
  s.send(kCtrlC);
  s.type("続きです.\r");
  EXPECT_EQ(s.wait_exit(), 0) << s.dump();
  std::string script = dir_.read("GAME2.up");
  EXPECT_NE(script.find(dos_lines("たなかさん, 続きです.\n")), std::string::npos)
      << sjis_to_utf8(script);
}

TEST_F(Endings, AnEditorBatchThatIsNotFoundEndsWithStatus1AndItsMessage) {
  // The folder with zorvik_e is not on the PATH.
  TerminalSession s({zorvik_path(), "pcvan_board.log", "3", "Zorvik.CFG"},
                    options("/usr/bin:/bin"));
  reach_template_prompt(s);
  s.type("返事です.\r");
  EXPECT_EQ(s.wait_exit(), 1) << s.dump();
  // The message is on the screen after the run.
  EXPECT_TRUE(s.contains("コマンドが見つかりません (終了コード 127): zorvik_e pcvan_board.log"))
      << s.dump();
  // The scripts stay as they were written, for the next run.
  EXPECT_EQ(dir_.read("GAME1.up"), dos_lines(kOlderScript));
  std::string script = dir_.read("GAME2.up");
  EXPECT_NE(script.find(dos_lines("たなかさん, 返事です.\n")), std::string::npos)
      << sjis_to_utf8(script);
}

TEST_F(Endings, AnEditorBatchThatCannotRunEndsWithStatus1) {
  dir_.write("not_a_batch", "#!/bin/sh\n");  // no execute permission
  std::string settings = dir_.read("Zorvik.CFG") + ".VE ./not_a_batch\r\n";
  dir_.write("Run.CFG", settings);
  TerminalSession s({zorvik_path(), "pcvan_board.log", "3", "Run.CFG"},
                    options(dir_.path() + ":/usr/bin:/bin"));
  reach_template_prompt(s);
  s.send("\r");
  EXPECT_EQ(s.wait_exit(), 1) << s.dump();
  EXPECT_TRUE(s.contains("コマンドを実行できません (終了コード 126): ./not_a_batch")) << s.dump();
  EXPECT_TRUE(file_exists(dir_.file("GAME2.up")));
}

}  // namespace
