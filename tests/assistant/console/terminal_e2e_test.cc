// The console on a terminal of today, end to end: how often it asks the
// terminal where the cursor is, a log line longer than a row, the screen
// the user gets back at the end, and a terminal narrower than 80 columns.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/support/terminal_session.h"

using namespace e2e;

namespace {

constexpr const char* kQuery = "\x1b[6n";
constexpr const char* kTitlePrompt = "タイトル入力>";
constexpr const char* kMenuPrompt = "を選んでください.>";
constexpr const char* kInsertMode = "<挿入>";

// The editor batch records its words and, when EDITOR_EMPTIES names a file,
// empties it, as a user who throws a reply away does.
constexpr const char* kEditorBatch =
    "#!/bin/sh\n"
    "printf '%s\\n' \"$@\" > editor.args\n"
    "if [ -n \"$EDITOR_EMPTIES\" ]; then : > \"$EDITOR_EMPTIES\"; fi\n"
    "echo batch-was-here\n";

int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
  return n;
}

// The sample folder with a recording editor batch first on PATH.
class TerminalE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"Zorvik.CFG", "hglog.env", "signature.txt", "pcvan_board.log"})
      copy_file(std::string(TEST_SOURCE_DIR) + "/examples/" + name, dir_.file(name));
    std::string bin = dir_.mkdir("bin");
    dir_.write("bin/zorvik_e", kEditorBatch);
    chmod((bin + "/zorvik_e").c_str(), 0755);
    options_.cwd = dir_.path();
    options_.env = {"PATH=" + bin + ":" + getenv("PATH")};
  }
  std::vector<std::string> zorvik(const char* log = "pcvan_board.log", const char* line = "3") {
    return {zorvik_path(), log, line, "Zorvik.CFG"};
  }
  // The title (F1 and F3), the menu's default, the template line: a whole
  // board reply up to the editor batch.
  static void reply(TerminalSession& s) {
    ASSERT_TRUE(s.wait_for(kInsertMode));
    ASSERT_TRUE(s.wait_for(kTitlePrompt));
    s.send(kF1);
    s.send(kF3);
    ASSERT_TRUE(s.wait_for("タイトル入力>Re#0120>ゲームの話"));
    s.send(kEnter);
    ASSERT_TRUE(s.wait_for(kMenuPrompt));
    s.send(kEnter);
    ASSERT_TRUE(s.wait_for(">たなかさん,"));
    s.type("パズルの話もしましょう.");
    s.send(kEnter);
  }
  std::string upload_script() { return sjis_to_utf8(dir_.read("GAME1.up")); }

  ScratchDir dir_;
  ProgramOptions options_;
};

// The console answers from its own record of the cursor: the terminal is
// asked once at start (the width probe), and once at most after a child
// program.
TEST_F(TerminalE2e, AWholeReplyAsksTheTerminalOnceAtStart) {
  TerminalSession s(zorvik(), options_);
  ASSERT_TRUE(s.wait_for(kInsertMode));
  ASSERT_TRUE(s.wait_for(kTitlePrompt));
  int at_prompt = count(s.output(), kQuery);
  EXPECT_LE(at_prompt, 1) << "position queries before the title prompt";
  reply(s);
  EXPECT_EQ(s.wait_exit(), 0);
  EXPECT_LE(count(s.output(), kQuery), at_prompt + 1) << "position queries of the whole reply";
  EXPECT_NE(upload_script().find(u8str(u8"たなかさん, パズルの話もしましょう.")), std::string::npos)
      << upload_script();
}

// 110 bytes are read as a chunk of 80 and one of 30 and shown each followed
// by a CR: on DOS the 80th column has already taken the cursor to the next
// row, so the two chunks stand on two rows.
TEST_F(TerminalE2e, ALogLineOf110BytesShowsOnTwoRows) {
  std::string first(80, 'a');
  first.replace(0, 6, "start-");
  std::string second = "-the-thirty-bytes-of-the-end-.";
  ASSERT_EQ(second.size(), 30u);
  dir_.write_dos("long.log",
                 "#0120/0000  SIG.GAME    94/03/05 09:00\n"
                 "送信者ＩＤ：PCV01234  たなか\n"
                 "ゲームの話  たなか\n" +
                     first + second + "\n" + "the line after\n");
  TerminalSession s(zorvik("long.log", "1"), options_);
  ASSERT_TRUE(s.wait_for(kInsertMode));
  auto at = s.find(first);
  ASSERT_TRUE(at.has_value()) << s.dump();
  EXPECT_EQ(at->col, 0);
  EXPECT_EQ(s.row_text(at->row + 1), second) << s.dump();
  EXPECT_EQ(s.row_text(at->row + 2), "the line after") << s.dump();
}

// The run uses the alternate screen; the user's screen comes back as it was,
// with what the editor batch printed (it ran on the normal screen) and the
// tidy step's messages written again under it.
TEST_F(TerminalE2e, TheNormalScreenKeepsWhatWasThereAndTheTidyMessage) {
  options_.env.push_back("EDITOR_EMPTIES=GAME1.up");
  std::string shell = "printf 'the shell was here\\r\\n'; exec " + zorvik_path() +
                      " pcvan_board.log 3 Zorvik.CFG";
  TerminalSession s({"/bin/sh", "-c", shell}, options_);
  reply(s);
  EXPECT_EQ(s.wait_exit(), 0);
  std::string screen = s.screen_text();
  EXPECT_EQ(s.row_text(0), "the shell was here") << s.dump();
  EXPECT_NE(screen.find("batch-was-here"), std::string::npos) << s.dump();
  EXPECT_NE(screen.find(sjis_to_utf8("GAME1.up 削除しました.")), std::string::npos) << s.dump();
  // The run's own screens are not left over it.
  EXPECT_EQ(screen.find(sjis_to_utf8(kTitlePrompt)), std::string::npos) << s.dump();
  EXPECT_EQ(screen.find("SIG.GAME"), std::string::npos) << s.dump();
}

// An editor batch that cannot be found: the shell's message is on the normal
// screen and stays there after the end, and so does zorvik's own.
TEST_F(TerminalE2e, AFailedEditorBatchStaysVisible) {
  std::string cfg = dir_.read("Zorvik.CFG");
  dir_.write("Zorvik.CFG", cfg + ".VE no_such_batch\r\n");
  TerminalSession s(zorvik(), options_);
  reply(s);
  EXPECT_EQ(s.wait_exit(), 1);
  std::string screen = s.screen_text();
  EXPECT_NE(screen.find("no_such_batch"), std::string::npos) << s.dump();
  EXPECT_NE(screen.find("not found"), std::string::npos) << s.dump();
  EXPECT_NE(screen.find(sjis_to_utf8("コマンドが見つかりません (終了コード 127): no_such_batch")),
            std::string::npos)
      << s.dump();
}

// An abort (here the wrong number of words) leaves its message and the help
// text on the normal screen.
TEST_F(TerminalE2e, AnAbortLeavesItsMessageAndTheHelp) {
  TerminalSession s({zorvik_path()}, options_);
  ASSERT_TRUE(s.wait_for("なにかキーを押してください."));
  s.send("x");
  EXPECT_EQ(s.wait_exit(), 1);
  EXPECT_TRUE(s.contains("  Usage: Zorvik <message file> <line> <Zorvik.cfg>")) << s.dump();
  EXPECT_TRUE(s.contains("異常のため処理を中断します.")) << s.dump();
}

// The add-in started alone keeps the user's screen: its one line stays.
TEST(TerminalE2eAddin, TheAddinsLineStaysOnTheScreen) {
  if (zova_path().empty()) GTEST_SKIP() << "the add-in is not built";
  TerminalSession s({zova_path()});
  EXPECT_EQ(s.wait_exit(), 0);
  EXPECT_TRUE(s.contains(u8"Elis AddIn です. ZOVA.ELX")) << s.dump();
}

// 60 columns: the rule, the numbered row and the key bar end at the last
// column instead of wrapping over the prompt; the title and the reply work.
TEST_F(TerminalE2e, ASixtyColumnTerminal) {
  options_.cols = 60;
  TerminalSession s(zorvik(), options_);
  ASSERT_TRUE(s.wait_for(kInsertMode));
  ASSERT_TRUE(s.wait_for(kTitlePrompt));
  auto prompt = s.find(kTitlePrompt);
  ASSERT_TRUE(prompt.has_value());
  EXPECT_EQ(prompt->col, 0);
  std::string numbered = s.row_text(prompt->row - 1);
  EXPECT_EQ(numbered.rfind(sjis_to_utf8(" 1Re#0120>2  3ゲームの話4たなかさん"), 0), 0u) << s.dump();
  EXPECT_NE(numbered.find(sjis_to_utf8(kInsertMode)), std::string::npos) << s.dump();
  // The rows around the entry hold only what belongs there.
  EXPECT_EQ(s.row_text(prompt->row - 2), sjis_to_utf8("handle.dat を新規に作成します.")) << s.dump();
  EXPECT_EQ(s.row_text(prompt->row + 1), "") << s.dump();
  std::string bar = s.row_text(s.rows() - 2);
  EXPECT_EQ(bar.rfind(sjis_to_utf8("  Re#01       ゲー  たな"), 0), 0u) << s.dump();
  EXPECT_EQ(s.row_text(s.rows() - 1), "") << "the bar wrapped\n" << s.dump();
  s.send(kF1);
  s.send(kF3);
  s.send(kEnter);
  ASSERT_TRUE(s.wait_for(kMenuPrompt));
  auto title = s.find("タイトル入力>Re#0120>ゲームの話");
  ASSERT_TRUE(title.has_value()) << s.dump();
  EXPECT_EQ(s.row_text(title->row - 1), std::string(60, '-')) << "the rule\n" << s.dump();
  s.send(kEnter);
  ASSERT_TRUE(s.wait_for(">たなかさん,"));
  // The template line's field takes two rows here: both stand above the
  // bar, and a text typed past the row's end goes on under the prompt.
  EXPECT_EQ(s.row_text(s.rows() - 2), bar) << s.dump();
  // 1 + 12 + 23 + 30 columns: six past the row's end.
  const std::string long_text(30, 'x');
  s.type("パズルの話もしましょう." + long_text);
  auto line = s.find(">たなかさん,");
  ASSERT_TRUE(line.has_value()) << s.dump();
  ASSERT_TRUE(s.wait_until([&] { return s.row_text(line->row + 1) == "xxxxxx"; }, "the rest under the prompt"))
      << s.dump();
  EXPECT_LT(line->row + 1, s.rows() - 2) << s.dump();
  EXPECT_EQ(s.row_text(s.rows() - 2), bar) << s.dump();
  s.send(kEnter);
  EXPECT_EQ(s.wait_exit(), 0);
  std::string script = upload_script();
  EXPECT_EQ(script.rfind(u8str(u8"Re#0120>ゲームの話\r\n"), 0), 0u) << script;
  EXPECT_NE(script.find(u8str(u8"たなかさん, パズルの話もしましょう.") + long_text), std::string::npos) << script;
}

// 60 columns: a two-byte character that does not fit the row's end goes to
// the next row whole, and the characters after it follow it there, also
// when one is inserted before them.
TEST_F(TerminalE2e, ATwoByteCharacterAtARowsEndGoesDownWhole) {
  options_.cols = 60;
  TerminalSession s(zorvik(), options_);
  ASSERT_TRUE(s.wait_until([&] { return s.contains(kTitlePrompt) && s.contains(kInsertMode); }, "title"));
  s.send("T\r");
  ASSERT_TRUE(s.wait_for(kMenuPrompt));
  s.send(kEnter);
  ASSERT_TRUE(s.wait_until([&] { return s.contains(">たなかさん,") && s.contains(kInsertMode); }, "template"));
  // 13 columns of prompt and initial text, 23 characters up to column 59:
  // the 24th would take columns 60 and 61.
  s.type("あいうえおかきくけこさしすせそたちつてとなにぬねのはひ");
  auto line = s.find(">たなかさん,");
  ASSERT_TRUE(line.has_value()) << s.dump();
  ASSERT_TRUE(s.wait_until([&] { return s.row_text(line->row + 1) == sjis_to_utf8("ねのはひ"); }, "ね whole"))
      << s.dump();
  EXPECT_EQ(s.row_text(line->row), sjis_to_utf8(">たなかさん, あいうえおかきくけこさしすせそたちつてとなにぬ"));
  s.send(std::string(kLeft) + kLeft + kLeft + "X");
  ASSERT_TRUE(s.wait_until([&] { return s.row_text(line->row + 1) == sjis_to_utf8("ねXのはひ"); }, "X after ね"))
      << s.dump();
  s.send(kEnter);
  EXPECT_EQ(s.wait_exit(), 0);
  EXPECT_NE(upload_script().find(sjis_to_utf8("たなかさん, あいうえおかきくけこさしすせそたちつてとなにぬねXのはひ")),
            std::string::npos)
      << upload_script();
}

}  // namespace
