// The run's small routines: the orderly abort, the help text, opening
// files and building and running command lines.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "assistant/run.h"
#include "assistant/console/screen.h"
#include "platform/dos/dos_file.h"
#include "tests/support/console_child.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

const std::string kAbortMessage =
    utf8(u8"異常のため処理を中断します.\r\nなにかキーを押してください.\r\n");

// What screen_end writes on this console.
std::string screen_end_bytes() {
  return run_on_console("", [](std::string&) { screen_end(); }).screen;
}

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

class RunFiles : public ::testing::Test {
 protected:
  std::string path(const std::string& name) { return (dir_ / name).string(); }
  std::string read(const std::string& name) {
    std::ifstream in(path(name), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }
  e2e::ScratchDir scratch_;
  fs::path dir_{scratch_.path()};
};

// The message, then a key is waited for, then the screen is restored.
TEST(AbortRun, MessageKeyWaitScreenRestored) {
  ChildRun run = run_on_console("x", [](std::string&) { abort_run(); });
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.screen, kAbortMessage + screen_end_bytes());

  // Without a key the run never gets to restore the screen.
  ChildRun no_key = run_on_console("", [](std::string&) { abort_run(); });
  EXPECT_EQ(no_key.status, 1);
  EXPECT_EQ(no_key.screen, kAbortMessage);
}

TEST(ShowHelp, HelpTextThenAbort) {
  ChildRun run = run_on_console("x", [](std::string&) { show_help(); });
  EXPECT_EQ(run.status, 1);
  const std::string tail = kAbortMessage + screen_end_bytes();
  ASSERT_GE(run.screen.size(), tail.size());
  EXPECT_EQ(run.screen.substr(run.screen.size() - tail.size()), tail);

  std::vector<std::string> lines = split_lines(run.screen.substr(0, run.screen.size() - tail.size()));
  ASSERT_EQ(lines.size(), 18u) << run.screen;
  for (int empty : {1, 3, 5, 7, 9, 13, 17}) EXPECT_EQ(lines[empty - 1], "") << "line " << empty;
  EXPECT_EQ(lines[1], utf8(u8"PC-VAN & NIFTY-Serve レス書き支援ツール ==================="));
  EXPECT_FALSE(lines[3].empty());
  EXPECT_EQ(lines[5], "  Usage: Zorvik <message file> <line> <Zorvik.cfg>");
  EXPECT_EQ(lines[7], utf8(u8"         Zorvik.CFG を設定してください."));
  EXPECT_EQ(lines[9], utf8(u8"  EDIT.BAT や RES.BAT の中で起動してください."));
  EXPECT_EQ(lines[10], utf8(u8"  [ EDIT.BAT の例 ]"));
  EXPECT_EQ(lines[11], "    >Zorvik %1 %2 A:\\DAT\\ZORVIK.CFG");
  EXPECT_EQ(lines[13], utf8(u8"  Zorvik は Zorvik_E.BAT を起動します."));
  EXPECT_EQ(lines[14], utf8(u8"  [ Zorvik_E.BAT の例 ]"));
  // The example hands the scripts and then the log at its line to an editor.
  EXPECT_NE(lines[15].find("$7 $6 $5 $4 $3 +$2 $1"), std::string::npos) << lines[15];
  EXPECT_EQ(lines[17].find_first_not_of('='), std::string::npos);
  EXPECT_FALSE(lines[17].empty());
}

TEST_F(RunFiles, OpenReadGivesTheFile) {
  std::ofstream(path("log.txt"), std::ios::binary) << "A\r\nB";
  DosFile* file = open_read(path("log.txt").c_str(), "rb", "argv[1]");
  ASSERT_NE(file, nullptr);
  char bytes[8] = {};
  EXPECT_EQ(dos_read(file, bytes, sizeof bytes), 4u);
  EXPECT_STREQ(bytes, "A\r\nB");
  dos_close(file);
}

TEST_F(RunFiles, OpenReadFailureShowsNameLabelAndHelp) {
  const std::string name = path("missing.log");
  ChildRun run = run_on_console("x", [&](std::string&) { open_read(name.c_str(), "rb", "argv[1]"); });
  EXPECT_EQ(run.status, 1);
  const std::string first = name + utf8(u8" (argv[1]) が読込めません.\r\n");
  EXPECT_EQ(run.screen.substr(0, first.size()), first);
  EXPECT_NE(run.screen.find("Usage: Zorvik", first.size()), std::string::npos);
  EXPECT_NE(run.screen.find(kAbortMessage), std::string::npos);
}

TEST_F(RunFiles, OpenWriteCreatesATextFile) {
  std::ofstream(path("old.up"), std::ios::binary) << "old contents";
  DosFile* file = open_write(path("old.up").c_str(), "UpLoad File");
  ASSERT_NE(file, nullptr);
  dos_puts("new\n", file);
  EXPECT_EQ(dos_close(file), 0);
  EXPECT_EQ(read("old.up"), "new\r\n");
}

// Both reasons end without the help text.
TEST_F(RunFiles, OpenWriteFailureMessages) {
  const std::string end = screen_end_bytes();
  ChildRun empty = run_on_console("x", [](std::string&) { open_write("", "UpLoad File"); });
  EXPECT_EQ(empty.status, 1);
  EXPECT_EQ(empty.screen,
            utf8(u8" (UpLoad File) ファイル名が指定されていません.\r\n") + kAbortMessage + end);

  const std::string name = path("no/such/dir/handle.dat");
  ChildRun uncreatable = run_on_console("x", [&](std::string&) { open_write(name.c_str(), "handle.dat"); });
  EXPECT_EQ(uncreatable.status, 1);
  EXPECT_EQ(uncreatable.screen, name + utf8(u8" (handle.dat) が作成できません.\r\n") + kAbortMessage + end);
}

// The text shows the words as written; the shell line brings every word to
// the program unchanged, whatever the shell would otherwise make of it.
TEST_F(RunFiles, CommandLineWordsReachTheProgramUnchanged) {
  const std::string out = path("words.txt");
  const std::string program = "printf '[%s]' >" + out;
  CommandLine line;
  command_start(&line, program.c_str());
  for (const char* word : {"*.*", "qsel.$$$", "my file", "a'b\"c", "表", "$(false)", ""}) {
    ASSERT_TRUE(command_add_word(&line, word)) << word;
  }
  EXPECT_EQ(std::string(line.text), program + " *.* qsel.$$$ my file a'b\"c 表 $(false) ");

  ChildRun run = run_on_console("", [&](std::string&) { run_command(&line); }, {"COMSPEC=/bin/sh"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(read("words.txt"), "[*.*][qsel.$$$][my file][a'b\"c]" + utf8(u8"[表]") + "[$(false)][]");
}

// The width is the platform's, far beyond the 127 bytes of DOS, and a word
// beyond it is refused whole.
TEST(CommandLine, TextIsRefusedBeyondItsWidth) {
  static_assert(COMMAND_LINE_SIZE > 16 * 1024);
  CommandLine line;
  command_start(&line, "ed");
  const std::string fits(COMMAND_LINE_SIZE - 1 - 3, 'w');  // "ed" + " " + word fill the text
  ASSERT_TRUE(command_add_word(&line, fits.c_str()));
  EXPECT_EQ(strlen(line.text), static_cast<size_t>(COMMAND_LINE_SIZE - 1));

  const std::string text = line.text;
  const std::string shell = line.shell;
  EXPECT_FALSE(command_add_word(&line, "x"));
  EXPECT_EQ(line.text, text);
  EXPECT_EQ(line.shell, shell);

  CommandLine fresh;
  command_start(&fresh, "ed");
  EXPECT_FALSE(command_add_word(&fresh, std::string(COMMAND_LINE_SIZE - 3, 'w').c_str()));
  EXPECT_STREQ(fresh.text, "ed");
  EXPECT_STREQ(fresh.shell, "ed");
}

// A raw text (the user's own arguments) goes into both lines as written,
// under the same 127-byte rule as a word.
TEST(CommandLine, RawTextGoesInAsWrittenWithinTheSameLimit) {
  CommandLine line;
  command_start(&line, "ed");
  ASSERT_TRUE(command_add_raw(&line, "-c 'set ft=txt' *.up"));
  EXPECT_STREQ(line.text, "ed -c 'set ft=txt' *.up");
  EXPECT_STREQ(line.shell, "ed -c 'set ft=txt' *.up");

  const std::string text = line.text;
  const std::string rest(COMMAND_LINE_SIZE - 1 - text.size() - 1, 'w');
  EXPECT_FALSE(command_add_raw(&line, (rest + "w").c_str()));
  EXPECT_EQ(line.text, text);
  EXPECT_EQ(line.shell, text);
  ASSERT_TRUE(command_add_raw(&line, rest.c_str()));
  EXPECT_EQ(strlen(line.text), static_cast<size_t>(COMMAND_LINE_SIZE - 1));
}

// The screen is restored for the child and taken again after it.
TEST_F(RunFiles, RunCommandRunsTheLineBetweenScreenEndAndBegin) {
  const std::string line = "echo done >" + path("ran.txt");
  ChildRun run = run_on_console("", [&](std::string&) { run_command(line.c_str()); }, {"COMSPEC=/bin/sh"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(read("ran.txt"), "done\n");
  ChildRun expected = run_on_console("", [](std::string&) {
    screen_end();
    screen_begin();
  });
  EXPECT_EQ(run.screen, expected.screen);
}

// A failure to start the interpreter shows the line as the user reads it.
TEST(RunCommand, InterpreterThatCannotStart) {
  const std::vector<std::string> env = {"COMSPEC=/no/such/shell"};
  ChildRun plain = run_on_console("x", [](std::string&) { run_command("true"); }, env);
  EXPECT_EQ(plain.status, 1);
  EXPECT_NE(plain.screen.find("Error! system(true)\r\n" + kAbortMessage), std::string::npos) << plain.screen;

  ChildRun built = run_on_console(
      "x",
      [](std::string&) {
        CommandLine line;
        command_start(&line, "true");
        command_add_word(&line, "my file");
        run_command(&line);
      },
      env);
  EXPECT_EQ(built.status, 1);
  EXPECT_NE(built.screen.find("Error! system(true my file)\r\n" + kAbortMessage), std::string::npos)
      << built.screen;
}

}  // namespace
