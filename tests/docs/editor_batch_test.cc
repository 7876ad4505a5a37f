// The sample editor batch examples/zorvik_e: vim is told to read and write
// Shift-JIS itself; another editor edits UTF-8 copies, which go back into
// the files as Shift-JIS with CR LF; names with "\" reach the files that
// zorvik made. With a real vim: Shift-JIS under any locale, the log opened
// without a swap file, and no file name taken as a command.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include <string>
#include <vector>

#include "tests/docs/docs_support.h"
#include "tests/support/terminal_session.h"

using namespace e2e;

namespace {

// A stand-in editor: writes its arguments, one a line, to args.txt in the
// folder, then runs the shell text `edit` with the files (the arguments
// that are no "+LINE") as its own arguments.
void write_editor(const ScratchDir& dir, const std::string& name, const std::string& edit) {
  std::string script = "#!/bin/sh\n"
                       "printf '%s\\n' \"$@\" > '" + dir.file("args.txt") + "'\n"
                       "for a in \"$@\"; do shift; case $a in +*) ;; *) set -- \"$@\" \"$a\";; esac; done\n" +
                       edit + "\n";
  dir.write(name, script);
  chmod(dir.file(name).c_str(), 0755);
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

PipeResult run_batch(const ScratchDir& dir, const std::string& editor,
                     const std::vector<std::string>& words) {
  std::vector<std::string> argv = {"sh", docs::source_path("examples/zorvik_e")};
  argv.insert(argv.end(), words.begin(), words.end());
  return run_with_pipes(argv, "",
                        {.cwd = dir.path(),
                         .env = {"EDITOR=" + dir.file(editor), "VISUAL", "TMPDIR=" + dir.path()}},
                        20000);
}

class EditorBatch : public ::testing::Test {
 protected:
  void SetUp() override {
    docs::copy_examples(dir_);
    dir_.mkdir("up");
    dir_.write("up/GAME2.up", dos_lines("Re#0121>ゲームの話\n新しい返事\n"));
    dir_.write("up/GAME1.up", dos_lines("古い返事\n"));
    log_ = dir_.read("pcvan_board.log");
  }
  ScratchDir dir_;
  std::string log_;
};

TEST_F(EditorBatch, AnotherEditorEditsUtf8CopiesThatGoBackAsShiftJis) {
  // The editor adds a line, in UTF-8, to the first file it is given.
  write_editor(dir_, "nano", "printf '" + sjis_to_utf8("将棋も指しましょう.") + "\\n' >> \"$1\"");
  PipeResult run = run_batch(dir_, "nano", {"pcvan_board.log", "3", "up\\GAME2.up", "up/GAME1.up"});
  ASSERT_EQ(run.status, 0) << run.out << run.err;

  std::vector<std::string> args = lines_of(dir_.read("args.txt"));
  ASSERT_EQ(args.size(), 4u) << dir_.read("args.txt");
  EXPECT_EQ(args[0].substr(args[0].rfind('/') + 1), "GAME2.up");
  EXPECT_EQ(args[1].substr(args[1].rfind('/') + 1), "GAME1.up");
  EXPECT_EQ(args[2], "+3");  // nano takes the line before its file
  EXPECT_EQ(args[3].substr(args[3].rfind('/') + 1), "pcvan_board.log");
  EXPECT_EQ(args[0].find(dir_.path() + "/zorvik_e."), 0u) << "the copies are not in TMPDIR";

  EXPECT_EQ(dir_.read("up/GAME2.up"),
            dos_lines("Re#0121>ゲームの話\n新しい返事\n将棋も指しましょう.\n"));
  EXPECT_EQ(dir_.read("up/GAME1.up"), dos_lines("古い返事\n"));
  EXPECT_EQ(dir_.read("pcvan_board.log"), log_);
  // Nothing was kept: the copies are gone.
  EXPECT_EQ(run.out, "");
  EXPECT_FALSE(file_exists(args[0]));
}

TEST_F(EditorBatch, ACopyWithACharacterShiftJisLacksIsNotWrittenBack) {
  // U+1F600 has no Shift-JIS form.
  write_editor(dir_, "nano", "printf '\\360\\237\\230\\200\\n' >> \"$1\"");
  PipeResult run = run_batch(dir_, "nano", {"pcvan_board.log", "3", "up/GAME2.up"});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(dir_.read("up/GAME2.up"), dos_lines("Re#0121>ゲームの話\n新しい返事\n"));
  EXPECT_NE(run.out.find("up/GAME2.up could not be written back"), std::string::npos) << run.out;
  // The edited copy stays where the batch says.
  std::string label = "Your edited copy (UTF-8): ";
  size_t at = run.out.find(label);
  ASSERT_NE(at, std::string::npos) << run.out;
  std::string copy = run.out.substr(at + label.size(), run.out.find('\n', at) - at - label.size());
  EXPECT_EQ(read_file_bytes(copy),
            sjis_to_utf8("Re#0121>ゲームの話\n新しい返事\n") + "\xf0\x9f\x98\x80\n");
}

TEST_F(EditorBatch, AnEmptiedCopyEmptiesTheScript) {
  // zorvik deletes the scripts that come back empty.
  write_editor(dir_, "nano", ": > \"$1\"");
  PipeResult run = run_batch(dir_, "nano", {"pcvan_board.log", "3", "up/GAME2.up"});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(dir_.read("up/GAME2.up"), "");
}

// A last line without a line end comes back without one: the CR of a line
// end goes only where its LF is.
TEST_F(EditorBatch, ALastLineWithoutALineEndGetsNoCr) {
  dir_.write("up/open.up", "abc\r\ndef");
  write_editor(dir_, "nano", "sed -e 's/abc/ABC/' \"$1\" > \"$1.new\" && mv \"$1.new\" \"$1\"");
  PipeResult run = run_batch(dir_, "nano", {"pcvan_board.log", "3", "up/open.up"});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(dir_.read("up/open.up"), "ABC\r\ndef");
}

// A write-back that fails partway (here a cat that stops after three bytes,
// as on a full disk) leaves the script as it was, and says so.
TEST_F(EditorBatch, AWriteBackThatFailsPartwayLeavesTheScript) {
  std::string before = dir_.read("up/GAME2.up");
  write_editor(dir_, "nano", "printf 'more\\n' >> \"$1\"");
  std::string bin = dir_.mkdir("bin");
  dir_.write("bin/cat", "#!/bin/sh\nfor a; do last=$a; done\nhead -c 3 \"$last\"\nexit 1\n");
  chmod((bin + "/cat").c_str(), 0755);
  std::vector<std::string> argv = {"sh", docs::source_path("examples/zorvik_e"), "pcvan_board.log", "3", "up/GAME2.up"};
  PipeResult run = run_with_pipes(argv, "",
                                  {.cwd = dir_.path(),
                                   .env = {"EDITOR=" + dir_.file("nano"), "VISUAL", "TMPDIR=" + dir_.path(),
                                           "PATH=" + bin + ":" + getenv("PATH")}},
                                  20000);
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(dir_.read("up/GAME2.up"), before);
  EXPECT_NE(run.out.find("could not be written back"), std::string::npos) << run.out;
}

// A log saved in UTF-8 reaches another editor as it is, and a change to it
// goes back in UTF-8 with its CR LF; the scripts are converted as ever.
TEST_F(EditorBatch, AUtf8LogIsCopiedUnconvertedForAnotherEditor) {
  std::string utf8_log = sjis_to_utf8(log_);
  dir_.write("utf8.log", utf8_log);
  // The editor records the copies it got and adds a line to the log's copy.
  write_editor(dir_, "nano",
               "cat \"$1\" \"$2\" > '" + dir_.file("seen.txt") + "'\n"
               "printf 'added\\n' >> \"$2\"");
  PipeResult run = run_batch(dir_, "nano", {"utf8.log", "3", "up/GAME1.up"});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  std::string lf_log = utf8_log;
  for (size_t at; (at = lf_log.find('\r')) != std::string::npos;) lf_log.erase(at, 1);
  EXPECT_EQ(dir_.read("seen.txt"), sjis_to_utf8("古い返事\n") + lf_log);
  EXPECT_EQ(dir_.read("utf8.log"), utf8_log + "added\r\n");
  EXPECT_EQ(dir_.read("up/GAME1.up"), dos_lines("古い返事\n"));
}

// VISUAL and EDITOR are read as the shell reads them: a quoted argument
// reaches the editor as one word, before the copies.
TEST_F(EditorBatch, TheEditorsQuotedWordsStayWhole) {
  write_editor(dir_, "nano", "printf '[%s]\\n' \"$1\" \"$2\" > '" + dir_.file("seen.txt") + "'");
  PipeResult run = run_batch(dir_, "nano --title 'a reply'", {"pcvan_board.log", "3", "up/GAME1.up"});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(dir_.read("seen.txt"), "[--title]\n[a reply]\n");
}

// An editor that is not installed is named, and the batch ends as the shell
// does for a command it cannot find; zorvik then reports the batch missing.
TEST_F(EditorBatch, AMissingEditorIsNamedAndReportedByZorvik) {
  PipeResult run = run_batch(dir_, "no-such-nano", {"pcvan_board.log", "3", "up/GAME1.up"});
  EXPECT_EQ(run.status, 127);
  EXPECT_NE(run.out.find("zorvik_e: the editor " + dir_.file("no-such-nano") + " is not installed"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(dir_.read("up/GAME1.up"), dos_lines("古い返事\n"));

  PipeResult reply = run_with_pipes(
      {zorvik_path(), "pcvan_board.log", "3", "Zorvik.CFG"}, "\x1bOP\x1bOR\r\rhello\r",
      {.cwd = dir_.path(), .env = {"PATH=" + dir_.path() + ":" + getenv("PATH"), "EDITOR=nano-missing",
                                   "VISUAL", "TMPDIR=" + dir_.path()}});
  EXPECT_EQ(reply.status, 1) << reply.out;
  EXPECT_NE(reply.out.find("the editor nano-missing is not installed"), std::string::npos) << reply.out;
  EXPECT_NE(reply.out.find(sjis_to_utf8("コマンドが見つかりません (終了コード 127): zorvik_e ")),
            std::string::npos)
      << reply.out;
  EXPECT_TRUE(file_exists(dir_.file("GAME1.up")));  // the script written stays
}

// The vim commands of the batch: Shift-JIS scripts, the log found as UTF-8
// or Shift-JIS and opened read-only without a swap file, its name through
// the environment.
const std::vector<std::string> kVimWithScripts = {
    "--cmd", "set encoding=utf-8 fileencodings=cp932 fileformats=dos",
    "-c", "set fileencodings=ucs-bom,utf-8,cp932 fileformats=dos,unix",
    "-c", "execute 'noswapfile sview +3' fnameescape($ZORVIK_E_LOG)",
    "-c", "set fileencodings=cp932 fileformats=dos",
    "-c", "wincmd p",
    "--"};

TEST_F(EditorBatch, VimReadsAndWritesShiftJisItself) {
  write_editor(dir_, "vim", "printf '%s' \"$ZORVIK_E_LOG\" > '" + dir_.file("log.txt") + "'");
  PipeResult run = run_batch(dir_, "vim", {"pcvan_board.log", "3", "up\\GAME2.up", "up/GAME1.up"});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  std::vector<std::string> expected = kVimWithScripts;
  expected.push_back("up/GAME2.up");
  expected.push_back("up/GAME1.up");
  EXPECT_EQ(lines_of(dir_.read("args.txt")), expected);
  EXPECT_EQ(dir_.read("log.txt"), "pcvan_board.log");
}

TEST_F(EditorBatch, VimWithoutScriptsOpensTheLogAtItsLine) {
  write_editor(dir_, "vim", ":");
  PipeResult run = run_batch(dir_, "vim", {"pcvan_board.log", "9"});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  std::vector<std::string> expected = {
      "--cmd", "set encoding=utf-8 fileencodings=cp932 fileformats=dos",
      "--cmd", "set fileencodings=ucs-bom,utf-8,cp932",
      "-n",
      "-c", "if &fileencoding ==# 'utf-8' && !search('[^\\x00-\\x7f]', 'nw') | setlocal fileencoding=cp932 | endif",
      "+9", "--", "pcvan_board.log"};
  EXPECT_EQ(lines_of(dir_.read("args.txt")), expected);
}

// ---- With vim itself, on a pseudo-terminal ----------------------------------

bool have_vim() { return system("command -v vim >/dev/null 2>&1") == 0; }

// Skips the test without vim, unless run as root: scripts/test.sh installs it then.
#define REQUIRE_VIM()                                                              \
  do {                                                                             \
    if (!have_vim()) {                                                             \
      if (geteuid() != 0) GTEST_SKIP() << "vim is not installed";                  \
      FAIL() << "vim is not installed (scripts/test.sh installs it as root)";      \
    }                                                                              \
  } while (0)

// The batch on a terminal with vim as the editor, its own settings only.
ProgramOptions vim_options(const ScratchDir& dir, const std::string& lang) {
  return {.cwd = dir.path(),
          .env = {"EDITOR=vim", "VISUAL", "VIMINIT", "MYVIMRC", "HOME=" + dir.path(), "LANG=" + lang}};
}

std::vector<std::string> batch_argv(const std::vector<std::string>& words) {
  std::vector<std::string> argv = {"sh", docs::source_path("examples/zorvik_e")};
  argv.insert(argv.end(), words.begin(), words.end());
  return argv;
}

TEST_F(EditorBatch, VimUnderLangCWritesTypedJapaneseAsShiftJis) {
  REQUIRE_VIM();
  // The vim that the user started zorvik from holds the log and its swap file.
  TerminalSession outer({"vim", "pcvan_board.log"}, vim_options(dir_, "C.UTF-8"));
  ASSERT_TRUE(outer.wait_until([&] { return file_exists(dir_.file(".pcvan_board.log.swp")); },
                               "the outer vim's swap file"));

  TerminalSession batch(batch_argv({"pcvan_board.log", "3", "up/GAME1.up"}), vim_options(dir_, "C"));
  ASSERT_TRUE(batch.wait_for("送信者ＩＤ：PCV01234  たなか"));
  ASSERT_TRUE(batch.wait_for("GAME1.up"));
  EXPECT_FALSE(batch.contains("E325")) << batch.dump();
  EXPECT_FALSE(batch.contains("ATTENTION")) << batch.dump();
  batch.send("Go");
  batch.type("将棋も指しましょう.");
  batch.send(kEsc);
  batch.send(":wqa\r");
  EXPECT_EQ(batch.wait_exit(), 0) << batch.dump();
  EXPECT_EQ(dir_.read("up/GAME1.up"), dos_lines("古い返事\n将棋も指しましょう.\n"));
  EXPECT_EQ(dir_.read("pcvan_board.log"), log_);

  outer.send(":qa!\r");
  outer.wait_exit();
}

// issue 15, defect 7: a log's name is never run as a command of vim's.
TEST_F(EditorBatch, VimTakesNoLogNameForACommand) {
  REQUIRE_VIM();
  // A log saved in UTF-8 is shown as it reads, too.
  std::string utf8_log = sjis_to_utf8(log_);
  const struct {
    const char* name;
    bool with_script;
  } cases[] = {
      {"c|!touch${IFS}PWNED", true},
      {"c|!touch${IFS}PWNED", false},
      {"+!touch${IFS}PWNED", false},
      {"-c!touch${IFS}PWNED", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.with_script ? " with a script" : " alone"));
    dir_.write(c.name, utf8_log);
    std::vector<std::string> words = {c.name, "3"};
    if (c.with_script) words.push_back("up/GAME1.up");
    TerminalSession batch(batch_argv(words), vim_options(dir_, "C.UTF-8"));
    EXPECT_TRUE(batch.wait_for("送信者ＩＤ：PCV01234  たなか"));
    batch.send(kEsc);  // also past a "Press ENTER" of a command that ran
    batch.send(":qa!\r");
    EXPECT_EQ(batch.wait_exit(), 0) << batch.dump();
    EXPECT_FALSE(file_exists(dir_.file("PWNED")));
    EXPECT_EQ(dir_.read(c.name), utf8_log);
  }
}

}  // namespace
