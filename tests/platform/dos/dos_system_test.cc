// The command line, the environment, the clock and the command interpreter,
// with real child processes in a temporary folder.
#include "platform/dos/dos_system.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dos/dos_file.h"
#include "platform/term/charset.h"
#include "tests/support/scratch_dir.h"

namespace {

const char* u8text(const char8_t* s) { return reinterpret_cast<const char*>(s); }

std::string read_raw(const std::string& path) {
  std::string bytes;
  int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return "<missing>";
  char buf[4096];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) bytes.append(buf, n);
  close(fd);
  return bytes;
}

// A temporary folder, and COMSPEC as it was before the test.
class DosSystemTest : public testing::Test {
 protected:
  void SetUp() override {
    const char* comspec = getenv("COMSPEC");
    had_comspec_ = comspec != nullptr;
    if (comspec) old_comspec_ = comspec;
    unsetenv("COMSPEC");
  }
  void TearDown() override {
    if (had_comspec_) setenv("COMSPEC", old_comspec_.c_str(), 1);
    else unsetenv("COMSPEC");
  }
  std::string path(const char* name) const { return dir_ + "/" + name; }

  e2e::ScratchDir scratch_;
  std::string dir_ = scratch_.path();
  bool had_comspec_ = false;
  std::string old_comspec_;
};

TEST_F(DosSystemTest, ExecRunsTheShellWhenComspecIsUnset) {
  std::string out = path("out.txt");
  EXPECT_EQ(0, dos_exec(("echo ran > " + out).c_str()));
  EXPECT_EQ("ran\n", read_raw(out));
  // The return code is the command's, as the shell gives it.
  EXPECT_EQ(3, dos_exec("exit 3"));
  EXPECT_EQ(127, dos_exec("no-such-command-anywhere 2>/dev/null"));
  EXPECT_EQ(126, dos_exec((out + " 2>/dev/null").c_str()));  // not executable
  EXPECT_EQ(128 + SIGTERM, dos_exec("kill -TERM $$"));
}

TEST_F(DosSystemTest, ExecReportsAnInterpreterThatCannotStart) {
  setenv("COMSPEC", path("no-such-interpreter").c_str(), 1);
  EXPECT_EQ(-1, dos_exec("echo never"));
  EXPECT_EQ(-1, dos_exec(""));
  setenv("COMSPEC", dir_.c_str(), 1);  // a directory cannot be run either
  EXPECT_EQ(-1, dos_exec("echo never"));
  // A command line that is not Shift-JIS is not run at all.
  unsetenv("COMSPEC");
  EXPECT_EQ(-1, dos_exec("echo \x95"));
}

TEST_F(DosSystemTest, ExecGivesTheInterpreterTheSwitchOrNothing) {
  // A stand-in interpreter that records its arguments, one a line.
  std::string record = path("args.txt");
  std::string script = path("interpreter.sh");
  int fd = open(script.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0755);
  ASSERT_GE(fd, 0);
  std::string body = "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > " + record + "\n";
  ASSERT_EQ(static_cast<ssize_t>(body.size()), write(fd, body.data(), body.size()));
  close(fd);
  setenv("COMSPEC", script.c_str(), 1);

  EXPECT_EQ(0, dos_exec("edit 表.txt"));
  EXPECT_EQ(std::string("-c\n") + u8text(u8"edit 表.txt") + "\n", read_raw(record));
  EXPECT_EQ(0, dos_exec(""));
  EXPECT_EQ("", read_raw(record));
}

TEST_F(DosSystemTest, ParentIgnoresBreakSignalsOnlyWhileTheChildRuns) {
  struct sigaction before;
  sigaction(SIGINT, nullptr, &before);
  // The interpreter sends SIGINT and SIGQUIT to the waiting parent, which must live on.
  EXPECT_EQ(0, dos_exec("kill -INT $PPID; kill -QUIT $PPID"));
  struct sigaction after;
  sigaction(SIGINT, nullptr, &after);
  EXPECT_EQ(before.sa_handler, after.sa_handler);
}

TEST_F(DosSystemTest, QuotedWordsReachTheProgramUnchanged) {
  const char* words[] = {"a b", "*.*", "qsel.$$$", "it's", "''", "表.txt", "表\\", "", "$(echo x)", "a\"b`c"};
  std::string out = path("words.txt");
  char command[1024] = "printf '[%s]\\n'";
  std::string expected;
  for (const char* word : words) {
    strcat(command, " ");
    ASSERT_TRUE(dos_append_quoted(command, sizeof command, word)) << word;
    char system_word[64];
    ASSERT_TRUE(enc_to_system(word, system_word, sizeof system_word));
    expected += std::string("[") + system_word + "]\n";
  }
  strcat(command, " > ");
  ASSERT_TRUE(dos_append_quoted(command, sizeof command, out.c_str()));
  ASSERT_EQ(0, dos_exec(command));
  EXPECT_EQ(expected, read_raw(out));
}

// Names are the user's bytes: a word whose characters Shift-JIS lacks or
// maps to others opens as given, also as a folder of a longer name, and
// reaches a command quoted as given; the program sees its Shift-JIS form.
TEST_F(DosSystemTest, GivenNamesOpenAndReachCommandsAsTheirOwnBytes) {
  struct Case {
    const char8_t* name;
    const char* shown;  // its Shift-JIS form
  } cases[] = {
      {u8"a\u301cb.log", "a\x81\x60" "b.log"},     // WAVE DASH comes back as U+FF5E
      {u8"\u30ed\u30b0\u2212" "1.log", "ログ\x81\x7c" "1.log"},  // MINUS SIGN as U+FF0D
      {u8"r\u00e9sum\u00e9.log", "r?sum?.log"},
      {u8"x\U0001F600.log", "x?.log"},
      {u8"\u8868.log", "表.log"},               // round trips: no given name
  };
  for (const Case& c : cases) {
    std::string name = u8text(c.name);
    SCOPED_TRACE(name);
    scratch_.write(name, "log");
    scratch_.write(name + ".d/inner.txt", "inner");
    std::string full = path(name.c_str());
    std::string folder = full + ".d";
    char program[] = "zorvik";
    char* argv[] = {program, full.data(), folder.data(), nullptr};
    char** words = nullptr;
    dos_command_words(3, argv, &words);
    EXPECT_EQ(std::string(words[1]), path(c.shown));

    DosFile* f = dos_open(words[1], "rb");
    ASSERT_NE(f, nullptr);
    char text[8] = {};
    EXPECT_EQ(dos_read(f, text, sizeof text), 3u);
    dos_close(f);
    std::string inner = std::string(words[2]) + "\\inner.txt";
    f = dos_open(inner.c_str(), "r");
    ASSERT_NE(f, nullptr);
    dos_close(f);

    std::string out = path("word.txt");
    char command[1024] = "printf '%s'";
    strcat(command, " ");
    ASSERT_TRUE(dos_append_quoted(command, sizeof command, words[1]));
    strcat(command, " > ");
    ASSERT_TRUE(dos_append_quoted(command, sizeof command, out.c_str()));
    ASSERT_EQ(0, dos_exec(command));
    EXPECT_EQ(read_raw(out), full);
  }
}

TEST_F(DosSystemTest, QuotingRefusesWhatDoesNotFit) {
  char dst[8] = "x ";
  EXPECT_FALSE(dos_append_quoted(dst, sizeof dst, "abcd"));  // 'abcd' and the NUL need 7 bytes, 6 are left
  EXPECT_STREQ("x ", dst);
  EXPECT_FALSE(dos_append_quoted(dst, sizeof dst, "'"));     // '\'''' is 6 bytes
  EXPECT_STREQ("x ", dst);
  EXPECT_TRUE(dos_append_quoted(dst, sizeof dst, "abc"));
  EXPECT_STREQ("x 'abc'", dst);
  char unterminated[4] = {'a', 'b', 'c', 'd'};
  EXPECT_FALSE(dos_append_quoted(unterminated, sizeof unterminated, ""));
}

TEST(DosSystem, EnvironmentValuesComeInShiftJis) {
  setenv("ZORVIK_TEST_VALUE", u8text(u8"表示ab"), 1);
  char value[64];
  ASSERT_TRUE(dos_getenv("ZORVIK_TEST_VALUE", value, sizeof value));
  EXPECT_STREQ("表示ab", value);
  ASSERT_TRUE(dos_getenv("ZORVIK_TEST_VALUE", value, 4));  // no half of 示
  EXPECT_STREQ("表", value);
  setenv("ZORVIK_TEST_VALUE", "a\xFF" "b", 1);  // not UTF-8: marked, the rest kept
  ASSERT_TRUE(dos_getenv("ZORVIK_TEST_VALUE", value, sizeof value));
  EXPECT_STREQ("a?b", value);
  unsetenv("ZORVIK_TEST_VALUE");
  strcpy(value, "old");
  EXPECT_FALSE(dos_getenv("ZORVIK_TEST_VALUE", value, sizeof value));
  EXPECT_STREQ("", value);
}

// A home folder's name longer than the room for it is refused, not cut: the
// cut name is another folder, and its settings would be taken for the user's.
TEST(DosSystem, AHomeTooLongForItsRoomIsNoSettingsFolder) {
  e2e::ScratchDir dir;
  // A 255-byte folder name, the most that a 256-byte room keeps, with
  // settings in it.
  std::string other = std::string(255 - dir.path().size() - 1, 'h');
  dir.write(other + "/.config/zorvik/ZOVA.CFG", "");
  std::string cut = dir.file(other);
  ASSERT_EQ(cut.size(), 255u);
  const char* home = getenv("HOME");
  std::string old_home = home != nullptr ? home : "";
  const char* xdg = getenv("XDG_CONFIG_HOME");
  std::string old_xdg = xdg != nullptr ? xdg : "";
  unsetenv("XDG_CONFIG_HOME");
  unsetenv("ZORVIK_TEST_CONFIG");
  char name[512];
  setenv("HOME", cut.c_str(), 1);
  EXPECT_TRUE(dos_user_settings_file("ZORVIK_TEST_CONFIG", "ZOVA.CFG", name, sizeof name));
  EXPECT_EQ(std::string(name), cut + "/.config/zorvik/ZOVA.CFG");
  setenv("HOME", (cut + "/user").c_str(), 1);
  EXPECT_FALSE(dos_user_settings_file("ZORVIK_TEST_CONFIG", "ZOVA.CFG", name, sizeof name));
  EXPECT_STREQ("", name);
  if (home != nullptr) setenv("HOME", old_home.c_str(), 1);
  else unsetenv("HOME");
  if (xdg != nullptr) setenv("XDG_CONFIG_HOME", old_xdg.c_str(), 1);
}

TEST(DosSystem, CommandWordsAreShiftJisWithTheProgramsOwnPath) {
  char self[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  self[n] = '\0';
  char arg0[] = "prog";
  char arg1[] = "\xE8\xA1\xA8.log";  // 表.log in UTF-8
  char arg2[] = "12";
  char* argv[] = {arg0, arg1, arg2, nullptr};
  char** words = nullptr;
  dos_command_words(3, argv, &words);
  ASSERT_NE(words, nullptr);
  char self_sjis[PATH_MAX];
  ASSERT_TRUE(enc_from_system(self, self_sjis, sizeof self_sjis));
  EXPECT_STREQ(self_sjis, words[0]);
  EXPECT_EQ('/', words[0][0]);
  EXPECT_STREQ("表.log", words[1]);
  EXPECT_STREQ("12", words[2]);
  EXPECT_EQ(nullptr, words[3]);
  // Started without any words, the program still has its own path as word 0.
  char* no_words[] = {nullptr};
  dos_command_words(0, no_words, &words);
  ASSERT_NE(words[0], nullptr);
  EXPECT_STREQ(self_sjis, words[0]);
  EXPECT_EQ(nullptr, words[1]);
}

TEST(DosSystem, DateAndTimeComeFromTheSwappableClock) {
  DosDateTime now;
  dos_get_date_time(&now);
  EXPECT_GE(now.year, 2020);
  EXPECT_TRUE(now.month >= 1 && now.month <= 12 && now.day >= 1 && now.day <= 31);
  EXPECT_TRUE(now.weekday >= 0 && now.weekday <= 6 && now.hour < 24 && now.minute < 60);

  void (*system_clock)(DosDateTime*) = dos_clock;
  dos_clock = [](DosDateTime* t) { *t = DosDateTime{1994, 3, 5, 6, 9, 7, 3}; };
  dos_get_date_time(&now);
  dos_clock = system_clock;
  EXPECT_EQ(1994, now.year);
  EXPECT_EQ(6, now.weekday);
}

}  // namespace
