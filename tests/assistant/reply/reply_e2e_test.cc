// One reply from the log to the finished upload script, end to end: the
// real program in a terminal, in a scratch folder, with a stand-in editor
// batch and a stand-in file selector on PATH.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "tests/support/sample_logs.h"
#include "tests/support/terminal_session.h"

using namespace e2e;

namespace {

// The PC-VAN board sample: the second message (line 8) answers the first.
constexpr const char* kVanBoard = kVanBoardLog;
constexpr const char* kVanBoardLine = "8";

// PC-VAN mail from one sender to two more people.
constexpr const char* kVanMail =
    "#0042 受信メール   94/03/05\n"
    "94/03/05 09:07 受信\n"
    "送信者  PCV01234 たなか\n"
    "        PCV05678 すずき\n"
    "        PCV02468 やまだ\n"
    "\n"
    "文書名  会合の日程について\n"
    "\n"
    "来週の会合は土曜日の午後に決まりました.\n";

constexpr const char* kNiftyForum =
    "- FGAMEF  MES( 5):ゲーム会議室       94/03/05\n"
    "\n"
    "00123/00120 GCA01234  たなか          Re:ゲームの話\n"
    "\n"
    "将棋の話で盛り上がりましょう.\n";

constexpr const char* kNiftyMail =
    "01  たなか太郎        GCA01234  03/05 09:07\n"
    "    題名：会合のお知らせ\n"
    "\n"
    "来週の会合のお知らせです.\n";

constexpr const char* kNiftyNumbered =
    "ゲーム会議室\n"
    "012  [たなか太郎       GCA01234      会議のお知らせ  たなか\n"
    "\n"
    "次回の会議は来週です.\n";

// The editor batch records each call's words, then "--"; on the reply's
// call it can empty a script, as a user who deletes a reply does.
constexpr const char* kEditorBatch =
    "#!/bin/sh\n"
    "{ printf '%s\\n' \"$@\"; echo --; } >> editor.args\n"
    "if [ -n \"$EDITOR_EMPTIES\" ] && [ \"$1\" = reply.log ]; then : > \"$EDITOR_EMPTIES\"; fi\n";

// The file selector records its words and chooses $QSEL_CHOOSES, if set.
constexpr const char* kSelector =
    "#!/bin/sh\n"
    "printf '%s\\n' \"$@\" > qsel.args\n"
    "if [ -n \"$QSEL_CHOOSES\" ]; then printf '%s\\r\\n' \"$QSEL_CHOOSES\" > \"$2\"; fi\n";

const char* const kTitlePrompt = "タイトル入力>";
const char* const kMenuPrompt = "を選んでください.>";

// A reproducer of a defect found on hostile logs: a whole log, cursor line 1.
std::string regress_input(const char* name) {
  return read_file_bytes(std::string(TEST_SOURCE_DIR) + "/fuzz/regress/" + name);
}

class ReplyE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string bin = dir_.mkdir("bin");
    for (const auto& [name, text] : {std::pair{"zorvik_e", kEditorBatch}, std::pair{"QSEL", kSelector}}) {
      dir_.write(std::string("bin/") + name, text);
      chmod((bin + "/" + name).c_str(), 0755);
    }
    options_.cwd = dir_.path();
    options_.env = {"PATH=" + bin + ":" + getenv("PATH")};
    settings("");
  }
  void settings(const std::string& text) { dir_.write_dos("Zorvik.CFG", text); }
  void registry(const std::string& text) { dir_.write_dos("hglog.env", text); }
  std::vector<std::string> command(const std::string& log, const char* line) {
    dir_.write_dos("reply.log", log);
    return {zorvik_path(), "reply.log", line, "Zorvik.CFG"};
  }
  // Waits for the prompt, then types the answer and Enter.
  static ::testing::AssertionResult answer(TerminalSession& s, const char* prompt, const std::string& keys) {
    ::testing::AssertionResult shown = s.wait_for(prompt);
    if (!shown) return shown;
    s.type(keys);
    s.send(kEnter);
    return shown;
  }
  // A whole reply: the title, then the menu answer; the exit status.
  int reply(const std::string& log, const char* line, const std::string& title, const std::string& mode) {
    TerminalSession s(command(log, line), options_);
    ::testing::AssertionResult asked = answer(s, kTitlePrompt, title);
    if (asked) asked = answer(s, kMenuPrompt, mode);
    EXPECT_TRUE(asked);
    int status = s.wait_exit();
    s_output_ = s.output();
    return status;
  }
  std::string read(const char* name) { return file_exists(dir_.file(name)) ? dir_.read(name) : "<none>"; }

  ScratchDir dir_;
  ProgramOptions options_;
  std::string s_output_;  // what the last reply() wrote to the terminal
};

// The title padded to HB and followed by HT; the editor gets the log, the
// line and the new script.
TEST_F(ReplyE2e, VanBoardReplyWithTrailer) {
  settings(".HT (HT)\n");
  registry("GAME.UP\t\"SIG.GAME\"\n");
  EXPECT_EQ(reply(kVanBoard, kVanBoardLine, "Re#0121>game", ""), 0);
  EXPECT_EQ(read("GAME1.up"), "Re#0121>game" + std::string(28, ' ') + "(HT)\r\n");
  EXPECT_EQ(read("editor.args"), "reply.log\n8\nGAME1.up\n--\n");
}

TEST_F(ReplyE2e, VanMailToThreeParties) {
  registry("MAIL.UP\t\"***電子メール***\"\n");
  EXPECT_EQ(reply(kVanMail, "1", "Re:会合", ""), 0);
  EXPECT_EQ(read("MAIL1.up"), "PCV01234 たなか\r\nPCV05678 すずき\r\nPCV02468 やまだ\r\n\r\nRe:会合\r\n");
}

// The selector gets the mask and the result file as written; the chosen
// file ends the script, and no section is written.
TEST_F(ReplyE2e, BMailWithTheSelector) {
  settings(".BM *.*\n.FT RON\nfooter\n.END\n");
  registry("MAIL.UP\t\"***電子メール***\"\n");
  dir_.write("a.txt", "a file the mask would match");
  options_.env.push_back("QSEL_CHOOSES=C:\\DATA\\X.LZH");
  EXPECT_EQ(reply(kVanMail, "1", "files", "2"), 0);
  EXPECT_EQ(read("qsel.args"), "*.*\nqsel.$$$\n");
  EXPECT_EQ(read("MAIL1.up"),
            "PCV01234 たなか\r\nPCV05678 すずき\r\nPCV02468 やまだ\r\nUP\r\nfiles\r\nC:\\DATA\\X.LZH\r\n");
  EXPECT_FALSE(file_exists(dir_.file("qsel.$$$")));
}

// No file chosen: the reply is cancelled, nothing is written, no editor.
TEST_F(ReplyE2e, BMailWithoutAChoiceCancels) {
  settings(".BM *.*\n");
  registry("MAIL.UP\t\"***電子メール***\"\n");
  EXPECT_EQ(reply(kVanMail, "1", "files", "2"), 0);
  EXPECT_EQ(read("qsel.args"), "*.*\nqsel.$$$\n");
  EXPECT_EQ(read("MAIL1.up"), "<none>");
  EXPECT_EQ(read("editor.args"), "<none>");
}

TEST_F(ReplyE2e, NiftyForumReplyAndMessage) {
  registry("FGAME\t\"FGAMEF\"\n");
  EXPECT_EQ(reply(kNiftyForum, "1", "Re:話", ""), 0);
  EXPECT_EQ(read("FGAME0501.nif"), "Mes: FGAMEF,05,RE 00123\r\nSubject: Re:話\r\n");
  EXPECT_EQ(reply(kNiftyForum, "1", "話", "4"), 0);
  EXPECT_EQ(read("FGAME0502.nif"), "Mes: FGAMEF,05\r\nSubject: 話\r\n");
}

TEST_F(ReplyE2e, NiftyMailWithAndWithoutNid) {
  registry("NMAIL.UP\t\"***Nifty Mail***\"\n");
  EXPECT_EQ(reply(kNiftyMail, "1", "Re:会合", ""), 0);
  EXPECT_EQ(read("NMAIL01.nif"), "To: GCA01234\r\nSubject: Re:会合\r\n");
  settings(".NID ABC\n");
  EXPECT_EQ(reply(kNiftyMail, "1", "Re:会合", ""), 0);
  EXPECT_EQ(read("NMAIL02.nif"), "To: GCA01234,ABC\r\nSubject: Re:会合\r\n");
}

TEST_F(ReplyE2e, NumberedForumGetsTheHpLine) {
  registry("KAIGI,ID9,PW9\t\"ゲーム会議室\"\n");
  EXPECT_EQ(reply(kNiftyNumbered, "1", "Re:会議", ""), 0);
  EXPECT_EQ(read("KAIGI01.nif"), "HP: ID9,PW9\r\nSubject: Re:会議\r\n");
}

// Edit mode offers the existing scripts, newest first; the script the user
// emptied goes and the one after it closes the gap.
TEST_F(ReplyE2e, EditModeThenTidy) {
  registry("GAME.UP\t\"SIG.GAME\"\n");
  dir_.write_dos("GAME1.up", "one\n");
  dir_.write_dos("GAME2.up", "two\n");
  dir_.write_dos("GAME3.up", "three\n");
  options_.env.push_back("EDITOR_EMPTIES=GAME2.up");
  TerminalSession s(command(kVanBoard, kVanBoardLine), options_);
  ASSERT_TRUE(answer(s, kTitlePrompt, ""));
  ASSERT_TRUE(s.wait_for("[0:Edit]"));
  ASSERT_TRUE(answer(s, kMenuPrompt, ""));
  EXPECT_EQ(s.wait_exit(), 0);
  EXPECT_EQ(read("editor.args"), "reply.log\n8\nGAME3.up\nGAME2.up\nGAME1.up\n--\n");
  EXPECT_EQ(read("GAME1.up"), "one\r\n");
  EXPECT_EQ(read("GAME2.up"), "three\r\n");
  EXPECT_EQ(read("GAME3.up"), "<none>");
  // The screen is cleared at the end; the messages stand in the output.
  const std::string& shown = s.output();
  EXPECT_NE(shown.find(sjis_to_utf8("GAME2.up 削除しました.")), std::string::npos) << shown;
  EXPECT_NE(shown.find("rename GAME3.up GAME2.up complete."), std::string::npos) << shown;
}

// A board reply in a folder of 3,000 scripts with gaps: the new script takes
// the first gap, the one the user empties goes, and the rest close up in
// their old order, each rename reported.
TEST_F(ReplyE2e, ReplyInAFolderOfThousandsOfScripts) {
  registry("GAME.UP\t\"SIG.GAME\"\n");
  const int count = 3000;
  const std::vector<int> gaps = {5, 1234, 2999};
  const int emptied = 100;
  std::vector<int> kept;  // the numbers there after the tidy's deletion, in order
  for (int n = 1; n <= count; ++n) {
    bool gap = std::find(gaps.begin(), gaps.end(), n) != gaps.end();
    if (!gap) dir_.write_dos("GAME" + std::to_string(n) + ".up", "script " + std::to_string(n) + "\n");
    if (n != emptied && (!gap || n == gaps[0])) kept.push_back(n);
  }
  options_.env.push_back("EDITOR_EMPTIES=GAME" + std::to_string(emptied) + ".up");
  EXPECT_EQ(reply(kVanBoard, kVanBoardLine, "t", ""), 0);
  EXPECT_EQ(read("editor.args"), "reply.log\n8\nGAME5.up\nGAME4.up\nGAME3.up\nGAME2.up\nGAME1.up\n--\n");

  std::string want_renames, renames;
  std::string want_files, files;
  for (size_t i = 0; i < kept.size(); ++i) {
    std::string from = "GAME" + std::to_string(kept[i]) + ".up";
    std::string to = "GAME" + std::to_string(i + 1) + ".up";
    if (from != to) want_renames += "rename " + from + " " + to + " complete.\n";
    want_files += to + "=" + (kept[i] == gaps[0] ? "t" : "script " + std::to_string(kept[i])) + ";";
    std::string text = read(to.c_str());
    files += to + "=" + text.substr(0, text.find("\r")) + ";";
  }
  // The reports in the order written; the last screen drawn again at the
  // end shows some of them a second time.
  const std::string& shown = s_output_;
  std::set<std::string> seen;
  for (size_t at = 0; (at = shown.find("rename ", at)) != std::string::npos;) {
    size_t end = shown.find(" complete.", at);
    if (end == std::string::npos) break;
    std::string line = shown.substr(at, end + 10 - at) + "\n";
    if (seen.insert(line).second) renames += line;
    at = end;
  }
  EXPECT_TRUE(renames == want_renames) << renames.substr(0, 400);
  EXPECT_TRUE(files == want_files) << files.substr(0, 400);
  for (int n = static_cast<int>(kept.size()) + 1; n <= count; ++n) {
    EXPECT_EQ(read(("GAME" + std::to_string(n) + ".up").c_str()), "<none>") << n;
  }
}

// With every number from 1 to 32767 taken, a reply that needs a new script
// says so and ends with status 1, writing nothing; edit mode still opens the
// scripts, the newest first.
TEST_F(ReplyE2e, EveryScriptNumberTaken) {
  registry("GAME.UP\t\"SIG.GAME\"\n");
  const int count = 32767;
  for (int n = 1; n <= count; ++n) dir_.write("GAME" + std::to_string(n) + ".up", "x\r\n");
  {
    TerminalSession s(command(kVanBoard, kVanBoardLine), options_);
    ASSERT_TRUE(answer(s, kTitlePrompt, "t"));
    ASSERT_TRUE(answer(s, kMenuPrompt, ""));
    ASSERT_TRUE(s.wait_for("GAME*.up アップロードファイルの番号に空きがありません."));
    ASSERT_TRUE(s.wait_for("なにかキーを押してください."));
    s.send(kEnter);
    EXPECT_EQ(s.wait_exit(), 1);
  }
  EXPECT_EQ(read("GAME0.up"), "<none>");
  EXPECT_EQ(read("GAME32768.up"), "<none>");
  EXPECT_EQ(read("editor.args"), "<none>");

  TerminalSession s(command(kVanBoard, kVanBoardLine), options_);
  ASSERT_TRUE(answer(s, kTitlePrompt, "t"));
  ASSERT_TRUE(answer(s, kMenuPrompt, "0"));
  EXPECT_EQ(s.wait_exit(), 0);
  std::string args = read("editor.args");
  EXPECT_EQ(args.rfind("reply.log\n8\nGAME32767.up\nGAME32766.up\n", 0), 0u) << args;
  EXPECT_EQ(read("GAME32767.up"), "x\r\n");
}

TEST_F(ReplyE2e, CancelWritesNothing) {
  registry("GAME.UP\t\"SIG.GAME\"\n");
  EXPECT_EQ(reply(kVanBoard, kVanBoardLine, "title", "9"), 0);
  EXPECT_EQ(read("GAME1.up"), "<none>");
  EXPECT_EQ(read("editor.args"), "<none>");
}

// Enter, Enter, Enter: the board is registered as "dmy_", the editor shows
// the registry at its new line, and the reply gets dmy_1.up.
TEST_F(ReplyE2e, RegistrationWithEnter) {
  registry("GAME.UP\t\"OTHER\"\n");
  TerminalSession s(command(kVanBoard, kVanBoardLine), options_);
  ASSERT_TRUE(answer(s, kTitlePrompt, "t"));
  ASSERT_TRUE(answer(s, kMenuPrompt, ""));
  ASSERT_TRUE(answer(s, "登録しますか？ ([y]/n)>", ""));
  ASSERT_TRUE(answer(s, "ファイル名>", ""));
  ASSERT_TRUE(answer(s, "を確認しますか？ ([y]/n)>", ""));
  EXPECT_EQ(s.wait_exit(), 0);
  EXPECT_EQ(read("hglog.env"), "GAME.UP\t\"OTHER\"\r\ndmy_\t\"SIG.GAME\"\r\n");
  EXPECT_EQ(read("dmy_1.up"), "t\r\n");
  EXPECT_EQ(read("editor.args"), "hglog.env\n2\n--\nreply.log\n8\ndmy_1.up\n--\n");
}

// "n": no registration and no script, but the editor still gets the log.
TEST_F(ReplyE2e, RegistrationDeclined) {
  TerminalSession s(command(kVanBoard, kVanBoardLine), options_);
  ASSERT_TRUE(answer(s, kTitlePrompt, "t"));
  ASSERT_TRUE(answer(s, kMenuPrompt, ""));
  ASSERT_TRUE(answer(s, "登録しますか？ ([y]/n)>", "n"));
  EXPECT_EQ(s.wait_exit(), 0);
  EXPECT_EQ(read("hglog.env"), "");  // created empty by the lookup
  EXPECT_EQ(read("dmy_1.up"), "<none>");
  EXPECT_EQ(read("editor.args"), "reply.log\n8\n--\n");
}

// FT and SKL sections in file order: only the board reply's SKL section,
// its I line offered from the I value, a file taken in, a command run.
TEST_F(ReplyE2e, TemplateSections) {
  settings(
      ".HW DV\n"
      "outside any section\n"
      ".SKL VAN.RES\n"
      "#T3さん, こんにちは.\n"
      ".I \"#T3さん\"\n"
      ".IN sig.txt\n"
      ".END\n"
      ".SKL NIF.RES\n"
      "forum only\n"
      ".END\n"
      ".FT RON\n"
      ".IP \"echo ran > ip.out\"\n"
      "(#N)\n"
      ".END\n");
  registry("GAME.UP\t\"SIG.GAME\"\n");
  dir_.write_dos("sig.txt", "-- \nPCV00000 #N\n");
  TerminalSession s(command(kVanBoard, kVanBoardLine), options_);
  // The line editor asks for the cursor after its prompt; it waits for keys
  // once it shows its mode.
  ASSERT_TRUE(s.wait_for("<挿入>"));
  s.type("abc");
  s.send(kEnter);
  ASSERT_TRUE(answer(s, kMenuPrompt, ""));
  // The title entry's mode indicator went at its Enter; this one is the I line's.
  ASSERT_TRUE(s.wait_until([&] { return s.contains("が作成されます.") && s.contains("<挿入>"); },
                           "the I line offered"));
  s.type(" ok");
  s.send(kEnter);
  EXPECT_EQ(s.wait_exit(), 0);
  EXPECT_EQ(read("GAME1.up"),
            "abc\r\n"
            "すずきさん, こんにちは.\r\n"
            "すずきさん ok\r\n"
            "-- \r\nPCV00000 #N\r\n"
            "\r\n\r\n"
            "(#0121)\r\n");
  EXPECT_EQ(read("ip.out"), "ran\n");
}

// Logs written by somebody else, tried as an attacker would. A lead byte
// before "%" in the title (bytes 81h 25h): the macro #T3 must insert the
// percent signs as written, so that the environment is never read for them.
TEST_F(ReplyE2e, LogTextNeverReachesTheEnvironment) {
  settings(".SKL VAN.RES\n#T3\n.END\n");
  registry("GAME.UP\t\"SIG.GAME\"\n");
  options_.env.push_back("ZSECRET=leaked");
  const std::string log = regress_input("macros-lead-percent.bin");
  EXPECT_EQ(reply(log, "1", "t", ""), 0);
  EXPECT_EQ(read("GAME1.up"), "t\r\n?%ZSECRET%\r\n");
}

// A received file's name with a position query, macros and an environment
// reference: the title starts from it as written, its control bytes as "?",
// and the line editor's repaint does not feed the query back to itself.
TEST_F(ReplyE2e, BMailNameIsTakenAsWritten) {
  settings(".HW DV\n");  // the line editor, which offers the initial text
  registry("MAIL.UP\t\"***電子メール***\"\n");
  options_.env.push_back("ZV_TOKEN=secret");
  const std::string log = regress_input("title-bmail-query.bin");
  TerminalSession s(command(log, "1"), options_);
  ASSERT_TRUE(answer(s, "<挿入>", ""));
  ASSERT_TRUE(answer(s, kMenuPrompt, ""));
  EXPECT_EQ(s.wait_exit(), 0) << s.output();
  EXPECT_EQ(read("MAIL1.up"),
            "PCV05678 たろう\r\nUP\r\n?[6n%ZV_TOKEN%#D.LZH\r\nA:?[6n%ZV_TOKEN%#D.LZH\r\n");
}

// Escape sequences in the board name and the sender's ID: never on the
// terminal (the registration prompts, the handle registry's message), kept
// as "?" in hglog.env and the handle registry, and found there again.
TEST_F(ReplyE2e, ControlBytesInTheHeaderReachNoTerminalAndNoRegistry) {
  const std::string log = regress_input("header-escapes.bin");
  TerminalSession s(command(log, "1"), options_);
  ASSERT_TRUE(answer(s, kTitlePrompt, "t"));
  ASSERT_TRUE(answer(s, kMenuPrompt, ""));
  ASSERT_TRUE(answer(s, "登録しますか？ ([y]/n)>", ""));
  ASSERT_TRUE(answer(s, "ファイル名>", "GAME"));
  ASSERT_TRUE(answer(s, "を確認しますか？ ([y]/n)>", "n"));
  EXPECT_EQ(s.wait_exit(), 0);
  EXPECT_EQ(s.output().find("\x1b]0;"), std::string::npos);
  EXPECT_EQ(read("hglog.env"), "GAME\t\"SIG?]0;PWN?.GAME\"\r\n");
  EXPECT_EQ(read("handle.dat"), "P?]0;X? たなか\r\n");
  // The next run finds both: no registration, the sender's line moves.
  EXPECT_EQ(reply(log, "1", "u", ""), 0);
  EXPECT_EQ(read("GAME2.up"), "u\r\n");
  EXPECT_EQ(read("handle.dat"), "P?]0;X? たなか\r\n");
}

// The rows of the registration's questions are cleared once answered, so
// that the message written next on them stands alone.
TEST_F(ReplyE2e, AnsweredQuestionsLeaveNoRemains) {
  TerminalSession s(command(kVanBoard, kVanBoardLine), options_);
  ASSERT_TRUE(answer(s, kTitlePrompt, "t"));
  ASSERT_TRUE(answer(s, kMenuPrompt, ""));
  ASSERT_TRUE(answer(s, "登録しますか？ ([y]/n)>", ""));
  ASSERT_TRUE(answer(s, "ファイル名>", "GAME"));
  ASSERT_TRUE(answer(s, "を確認しますか？ ([y]/n)>", "n"));
  EXPECT_EQ(s.wait_exit(), 0);
  const std::string& out = s.output();
  for (const char* question : {"登録しますか？ ([y]/n)>", "ファイル名>", "を確認しますか？ ([y]/n)>"}) {
    SCOPED_TRACE(question);
    size_t asked = out.find(sjis_to_utf8(question));
    ASSERT_NE(asked, std::string::npos);
    size_t answered = out.find("\r", asked);
    ASSERT_NE(answered, std::string::npos);
    // The answer's CR, then the row cleared before anything else is written.
    size_t cleared = out.find("\x1b[K", answered);
    size_t next_text = out.find_first_not_of("\r\x1b[K", answered);
    EXPECT_NE(cleared, std::string::npos);
    EXPECT_LE(cleared, next_text) << out.substr(asked, 200);
  }
  EXPECT_NE(out.find(sjis_to_utf8("GAME1.up が作成されます.")), std::string::npos);
}

// Under a file size limit the registry's rewrite fails as on a full disk:
// the registry stays as it was, the reply goes on, and the program is not
// ended by the limit's signal.
TEST_F(ReplyE2e, FileSizeLimitIsAWriteFailure) {
  registry("GAME.UP\t\"SIG.GAME\"\n");
  std::string lines;
  // Well past the limit of 1024 bytes (2048 where the shell counts in kilobytes).
  for (int i = 0; i < 300; i++) lines += "PCV" + std::to_string(10000 + i) + " someone\r\n";
  dir_.write("handle.dat", lines);
  std::vector<std::string> argv = command(kVanBoard, kVanBoardLine);
  argv.insert(argv.begin(), {"/bin/sh", "-c", "ulimit -f 2 && exec \"$@\"", "sh"});
  TerminalSession s(argv, options_);
  ASSERT_TRUE(answer(s, kTitlePrompt, "t"));
  ASSERT_TRUE(answer(s, kMenuPrompt, ""));
  EXPECT_EQ(s.wait_exit(), 0);
  EXPECT_NE(s.output().find(sjis_to_utf8("(handle.tmp) に書込めませんでした. 登録は変更しません.")),
            std::string::npos) << s.output();
  EXPECT_EQ(read("handle.dat"), lines);
  EXPECT_EQ(read("GAME1.up"), "t\r\n");
}

}  // namespace
