// The editor batch's command line and the tidying of the upload scripts.
#include "assistant/reply/finish.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "assistant/log/message_info.h"
#include "assistant/run.h"
#include "assistant/registry/hp_registry.h"
#include "assistant/settings.h"
#include "platform/dos/dos_file.h"
#include "tests/support/console_child.h"
#include "tests/support/terminal_session.h"

namespace {

using e2e::sjis_to_utf8;

class Finish : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_settings();
    memset(&MessageInfo, 0, sizeof MessageInfo);
    memset(&HpEntry, 0, sizeof HpEntry);
    MessageInfo.service = SERVICE_VAN;
    strcpy(HpEntry.base_name, "B");
    UploadNumber = 0;
    // The folder's lock file goes beside the handle registry.
    strcpy(Settings.handle_registry_file, dir_.file("handle.dat").c_str());
    // The stand-in editor batch on PATH records its words, one a line.
    std::string bin = dir_.mkdir("bin");
    dir_.write("bin/ed_stub_00001", "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$ARGS_FILE\"\n");
    chmod((bin + "/ed_stub_00001").c_str(), 0755);
    env_ = {"PATH=" + bin + ":" + getenv("PATH"), "ARGS_FILE=" + dir_.file("args")};
    strcpy(Settings.editor_batch, "ed_stub_00001");
  }
  std::string editor_words(const char* log, const char* line) {
    ChildRun run = run_on_console(
        "",
        [&](std::string&) {
          char program[] = "zorvik";
          std::string log_word = log, line_word = line;
          char* argv[] = {program, log_word.data(), line_word.data(), nullptr};
          start_editor(3, argv);
        },
        env_);
    EXPECT_EQ(run.status, 0) << run.screen;
    return dir_.read("args");
  }
  // Tidies the folder in a child; returns what it printed, with the folder
  // written as "D/".
  std::string tidy(int* status = nullptr) {
    strcpy(Settings.upload_dir, (dir_.path() + "/").c_str());
    ChildRun run = run_on_console("", [](std::string&) { tidy_upload_files(); });
    if (status != nullptr) *status = run.status;
    std::string screen = run.screen;
    const std::string folder = dir_.path() + "/";
    for (size_t at; (at = screen.find(folder)) != std::string::npos;) screen.replace(at, folder.size(), "D/");
    return screen;
  }
  // The script files left in the folder, name and contents.
  std::string scripts(const std::vector<std::string>& names) {
    std::string listing;
    for (const std::string& name : names) {
      if (e2e::file_exists(dir_.file(name))) listing += name + "=" + dir_.read(name) + ";";
    }
    return listing;
  }

  e2e::ScratchDir dir_;
  std::vector<std::string> env_;
};

// The log and its line as typed, then the scripts newest first; words reach
// the batch unchanged.
TEST_F(Finish, EditorGetsTheLogTheLineAndTheScripts) {
  UploadNumber = 3;
  EXPECT_EQ(editor_words("my log $HOME.txt", "12"), "my log $HOME.txt\n12\nB3.up\nB2.up\nB1.up\n");
  UploadNumber = 0;
  EXPECT_EQ(editor_words("log", "12"), "log\n12\n");
  // With CC, the line counted by carriage returns.
  Settings.pass_cr_line = 1;
  MessageInfo.cr_line_number = 15;
  EXPECT_EQ(editor_words("log", "12"), "log\n15\n");
}

// The line is as wide as the platform takes, not the 127 bytes of DOS: a
// log at a deep path gets every script; past the width the older ones are
// left out, never the newest.
TEST_F(Finish, EditorLineTakesDeepPathsAndKeepsTheNewestScript) {
  strcpy(Settings.upload_dir, "uuuuuuuuuuuuuuuuuuu/");
  const std::string dir = Settings.upload_dir;
  const std::string deep = std::string(180, 'd') + "/sig-game-board.log";
  UploadNumber = 12;
  std::string all = deep + "\n12\n";
  for (int n = 12; n >= 1; n--) all += dir + "B" + std::to_string(n) + ".up\n";
  EXPECT_EQ(editor_words(deep.c_str(), "12"), all);

  UploadNumber = 3000;  // some 75 KiB of names
  std::string words = editor_words("log", "12");
  ASSERT_EQ(words.find("log\n12\n" + dir + "B3000.up\n" + dir + "B2999.up\n"), 0u);
  EXPECT_LT(words.size(), static_cast<size_t>(COMMAND_LINE_SIZE));
  std::string last = words.substr(words.rfind(dir, words.size() - 2));
  int lowest = atoi(last.c_str() + dir.size() + 1);
  EXPECT_GT(lowest, 1);
  // The names go down one by one to the lowest that fitted.
  EXPECT_EQ(std::count(words.begin(), words.end(), '\n'), 2 + 3000 - lowest + 1);
}

// When even the newest script cannot be passed, the run says so and ends
// with status 1 instead of showing the editor the log alone.
TEST_F(Finish, ANewestScriptThatCannotBePassedEndsTheRun) {
  strcpy(Settings.upload_dir, "uuuuuuuuuuuuuuuuuuu/");
  UploadNumber = 2;
  std::string log(COMMAND_LINE_SIZE - 40, 'l');
  ChildRun run = run_on_console(
      "x",
      [&](std::string&) {
        char program[] = "zorvik", line[] = "12";
        char* argv[] = {program, log.data(), line, nullptr};
        start_editor(3, argv);
      },
      env_);
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.screen.find(sjis_to_utf8(" コマンドラインが長すぎます.")), std::string::npos);
  EXPECT_FALSE(e2e::file_exists(dir_.file("args")));  // the batch never ran
}

// Emptied scripts (0 or 1 byte) are deleted; the rest close up in order.
TEST_F(Finish, TidyDeletesEmptiedScriptsAndRenumbers) {
  dir_.write("B1.up", "one\r\n");
  dir_.write("B2.up", "");
  dir_.write("B3.up", "three\r\n");
  dir_.write("B4.up", "\x1a");
  dir_.write("B5.up", "five\r\n");
  EXPECT_EQ(tidy(), sjis_to_utf8("D/B2.up 削除しました.\r\n"
                                 "D/B4.up 削除しました.\r\n"
                                 "rename D/B3.up D/B2.up complete.\r\n"
                                 "rename D/B5.up D/B3.up complete.\r\n"));
  EXPECT_EQ(scripts({"B1.up", "B2.up", "B3.up", "B4.up", "B5.up"}),
            "B1.up=one\r\n;B2.up=three\r\n;B3.up=five\r\n;");
}

// Two thousand scripts, three of them emptied and one written in other case:
// the rest close up in their old order, the one in other case found and
// renamed like the others.
TEST_F(Finish, TidyOfThousandsOfScripts) {
  const int count = 2000;
  std::vector<std::string> kept;
  for (int n = 1; n <= count; ++n) {
    bool emptied = n == 7 || n == 1000 || n == 1999;
    std::string text = emptied ? "" : "script " + std::to_string(n) + "\r\n";
    dir_.write(n == 1500 ? "b1500.UP" : "B" + std::to_string(n) + ".up", text);
    if (!emptied) kept.push_back(text);
  }
  int status = -1;
  std::string screen = tidy(&status);
  EXPECT_EQ(status, 0);
  size_t renames = 0;
  for (size_t at = 0; (at = screen.find(" complete.\r\n", at)) != std::string::npos; ++at) ++renames;
  EXPECT_EQ(renames, static_cast<size_t>(count - 7 - 2));
  EXPECT_NE(screen.find("rename D/B1500.up D/B1498.up complete."), std::string::npos);  // as named
  std::string want, got;
  for (size_t i = 0; i < kept.size(); ++i) {
    std::string name = "B" + std::to_string(i + 1) + ".up";
    want += name + "=" + kept[i];
    got += name + "=" + (e2e::file_exists(dir_.file(name)) ? dir_.read(name) : "<missing>");
  }
  EXPECT_TRUE(got == want);
  for (int n = static_cast<int>(kept.size()) + 1; n <= count; ++n) {
    EXPECT_FALSE(e2e::file_exists(dir_.file("B" + std::to_string(n) + ".up"))) << n;
  }
  EXPECT_FALSE(e2e::file_exists(dir_.file("b1500.UP")));
}

// On NIFTY-Serve emptied scripts of every board of the forum go, but only
// this board's are renumbered, up to the highest number of all of them.
TEST_F(Finish, TidyOnNiftyServe) {
  MessageInfo.service = SERVICE_NIF;
  strcpy(MessageInfo.mes_number, "03");
  strcpy(Settings.upload_ext, ".nif");
  dir_.write("B0301.nif", "one\r\n");
  dir_.write("B0302.nif", "");
  dir_.write("B0502.nif", "");
  dir_.write("B0503.nif", "other board\r\n");
  dir_.write("B0304.nif", "four\r\n");
  EXPECT_EQ(tidy(), sjis_to_utf8("D/B0302.nif 削除しました.\r\n"
                                 "D/B0502.nif 削除しました.\r\n"
                                 "rename D/B0304.nif D/B0302.nif complete.\r\n"));
  EXPECT_EQ(scripts({"B0301.nif", "B0302.nif", "B0304.nif", "B0502.nif", "B0503.nif"}),
            "B0301.nif=one\r\n;B0302.nif=four\r\n;B0503.nif=other board\r\n;");
}

// A name without a number after the prefix ends the run; the message begins
// with the pattern, or after a deletion with the deleted file's path.
TEST_F(Finish, TidyRefusesNamesWithoutNumber) {
  dir_.write("BOARD1.up", "x\r\n");
  int status = 0;
  EXPECT_EQ(tidy(&status), sjis_to_utf8("D/B*.upファイル名が異常です.BOARD1.up\r\n") +
                               utf8(u8"異常のため処理を中断します.\r\nなにかキーを押してください.\r\n"));
  EXPECT_EQ(status, 1);

  dir_.write("B0.up", "");  // found first: "0" is no number either
  dir_.write("A1.up", "");
  std::string screen = tidy(&status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(screen.find(sjis_to_utf8("D/B*.upファイル名が異常です.B0.up\r\n")), 0u) << screen;
  EXPECT_TRUE(e2e::file_exists(dir_.file("B0.up")));
  unlink(dir_.file("B0.up").c_str());

  dir_.write("B1.up", "");
  screen = tidy(&status);
  EXPECT_EQ(screen.find(sjis_to_utf8("D/B1.up 削除しました.\r\nD/B1.upファイル名が異常です.BOARD1.up\r\n")),
            0u)
      << screen;
  EXPECT_TRUE(e2e::file_exists(dir_.file("A1.up")));  // another family is never touched
}

// A file that cannot be deleted or renamed ends the run; nothing is lost.
TEST_F(Finish, TidyFailuresEndTheRun) {
  dir_.write("B1.up", "");
  chmod(dir_.file("B1.up").c_str(), 0444);
  int status = 0;
  std::string screen = tidy(&status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(screen.find(sjis_to_utf8("D/B1.up を削除できません.\r\n")), 0u) << screen;
  EXPECT_TRUE(e2e::file_exists(dir_.file("B1.up")));
  chmod(dir_.file("B1.up").c_str(), 0644);
  unlink(dir_.file("B1.up").c_str());

  // A dangling link holds the name B1.up: it is named, and nothing moves onto it.
  ASSERT_EQ(symlink("nowhere", dir_.file("B1.up").c_str()), 0);
  dir_.write("B2.up", "two\r\n");
  screen = tidy(&status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(screen.find(sjis_to_utf8("D/B1.up (UpLoad File) はシンボリックリンクです. 書込みません.\r\n")), 0u)
      << screen;
  EXPECT_EQ(dir_.read("B2.up"), "two\r\n");
  EXPECT_FALSE(e2e::file_exists(dir_.file("nowhere")));
}

// A script whose number another live run holds is that run's: it is neither
// deleted nor renamed, and no script moves past it; a hold whose run has
// ended counts for nothing and goes, with the half-written script beside it.
TEST_F(Finish, TidyLeavesTheScriptsOfLiveRunsInTheirPlaces) {
  dir_.write("B1.up", "one\r\n");
  dir_.write("B2.up", "");
  dir_.write("B3.up", "");  // held: emptied in the other run's editor, say
  dir_.write("B5.up", "five\r\n");
  dir_.write(".B4.up.lck", "");  // held, its script not written yet
  dir_.write(".B4.up.new", "half");
  DosFile* holds[2];
  int held = 0;
  for (const char* hold : {".B3.up.lck", ".B4.up.lck"}) {
    dir_.write(hold, "");
    holds[held] = dos_open(dir_.file(hold).c_str(), "r");
    ASSERT_EQ(dos_lock(holds[held++]), 0);
  }
  dir_.write(".B6.up.lck", "");  // left by a run that ended
  dir_.write(".B6.up.new", "half");
  dir_.write("B7.up", "seven\r\n");
  tidy();
  EXPECT_EQ(scripts({"B1.up", "B2.up", "B3.up", "B4.up", "B5.up", "B6.up"}),
            "B1.up=one\r\n;B3.up=;B5.up=five\r\n;B6.up=seven\r\n;");
  EXPECT_EQ(dir_.read(".B4.up.new"), "half");
  EXPECT_FALSE(e2e::file_exists(dir_.file(".B6.up.lck")));
  EXPECT_FALSE(e2e::file_exists(dir_.file(".B6.up.new")));

  // Once those runs have ended, the gaps close in the old order.
  for (DosFile* hold : holds) dos_close(hold);
  tidy();
  EXPECT_EQ(scripts({"B1.up", "B2.up", "B3.up", "B4.up"}), "B1.up=one\r\n;B2.up=five\r\n;B3.up=seven\r\n;");
  EXPECT_FALSE(e2e::file_exists(dir_.file(".B4.up.new")));
}

// Without a registered board there is no family of scripts to tidy.
TEST_F(Finish, TidyWithoutBoardTouchesNothing) {
  HpEntry.base_name[0] = '\0';
  dir_.write("X1.up", "");
  EXPECT_EQ(tidy(), "");
  EXPECT_TRUE(e2e::file_exists(dir_.file("X1.up")));
}

}  // namespace
