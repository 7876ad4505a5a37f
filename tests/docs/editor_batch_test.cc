// The sample editor batch examples/zorvik_e: vim is told to read and write
// Shift-JIS itself; another editor edits UTF-8 copies, which go back into
// the files as Shift-JIS with CR LF; names with "\" reach the files that
// zorvik made.
#include <sys/stat.h>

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

TEST_F(EditorBatch, VimReadsAndWritesShiftJisItself) {
  write_editor(dir_, "vim", ":");
  PipeResult run = run_batch(dir_, "vim", {"pcvan_board.log", "3", "up\\GAME2.up", "up/GAME1.up"});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  std::vector<std::string> expected = {
      "--cmd", "set fileencodings=cp932 fileformats=dos", "up/GAME2.up", "up/GAME1.up",
      "-c",    "split +3 pcvan_board.log",                "-c",          "wincmd p"};
  EXPECT_EQ(lines_of(dir_.read("args.txt")), expected);
}

TEST_F(EditorBatch, VimWithoutScriptsOpensTheLogAtItsLine) {
  write_editor(dir_, "vim", ":");
  PipeResult run = run_batch(dir_, "vim", {"pcvan_board.log", "9"});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  std::vector<std::string> expected = {"--cmd", "set fileencodings=cp932 fileformats=dos", "+9",
                                       "pcvan_board.log"};
  EXPECT_EQ(lines_of(dir_.read("args.txt")), expected);
}

}  // namespace
