// The text macros: every letter, percent signs, the 80-byte cut.
#include "assistant/log/macros.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <string>

#include "platform/dos/dos_system.h"
#include "tests/assistant/log/log_test_support.h"

namespace {

using log_test::text;

// Saturday, 5 March 1994, 09:07:03.
void march_5_1994(DosDateTime* now) { *now = DosDateTime{1994, 3, 5, 6, 9, 7, 3}; }
void july_1_2005(DosDateTime* now) { *now = DosDateTime{2005, 7, 1, 5, 23, 59, 0}; }

class MacrosTest : public ::testing::Test {
 protected:
  void SetUp() override {
    log_test::reset_records();
    saved_clock_ = dos_clock;
    dos_clock = march_5_1994;
    setenv("ZV_HOME", "/home/user", 1);
    setenv("ZV_TOKEN", "secret", 1);
    unsetenv("ZV_UNSET");
  }
  void TearDown() override { dos_clock = saved_clock_; }

  static std::string expand(const std::string& input) {
    char buf[MACRO_TEXT_SIZE];
    snprintf(buf, sizeof buf, "%s", input.c_str());
    expand_macros(buf);
    return buf;
  }

  static void set_title(const char* line, const char* prefix, const char* body, const char* tail) {
    snprintf(MessageInfo.title_line, TITLE_PART_SIZE, "%s", line);
    snprintf(MessageInfo.title_prefix, TITLE_PART_SIZE, "%s", prefix);
    snprintf(MessageInfo.title_body, TITLE_PART_SIZE, "%s", body);
    snprintf(MessageInfo.title_tail, TITLE_PART_SIZE, "%s", tail);
  }

  void (*saved_clock_)(DosDateTime*) = nullptr;
};

TEST_F(MacrosTest, EveryLetter) {
  snprintf(MessageInfo.msg_number, MSG_NUMBER_SIZE, "#123");
  set_title("Re>話題  HANDLE", "Re>", "話題", "HANDLE");
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"#Y#M#D #h:#m:#s", "940305 09:07:03"},
      {"#A #W #\xd6", "Mar SAT 土"},
      {"Re#N>", "Re#123>"},
      {"#T3さん", "HANDLEさん"},
      {"[#T0][#T1][#T2][#T3]", "[Re>話題  HANDLE][Re>][話題][HANDLE]"},
      {"a#T9b", "ab"},
      {"a#T\x81\x81" "b", "ab"},  // a two-byte character after T goes whole
      {"ab#T", "ab"},
      {"ab#", "ab"},
      {"#x#", "x"},
      {"##", "#"},
      {"100#%", "100%"},
      {"#あ", "あ"},
      {"plain テキスト", "plain テキスト"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(expand(c.in), c.out) << c.in;

  snprintf(MessageInfo.msg_number, MSG_NUMBER_SIZE, "045");
  MessageInfo.title_tail[0] = '\0';
  EXPECT_EQ(expand("Re#N>"), "Re045>");
  EXPECT_EQ(expand("#T3さん"), "さん");
  dos_clock = july_1_2005;
  EXPECT_EQ(expand("#Y/#M/#D #A #W #\xd6 #h#m#s"), "05/07/01 Jul FRI 金 235900");
}

// Environment references the user wrote expand; percent signs in text taken
// from the log are inserted as written and never reach the environment.
TEST_F(MacrosTest, PercentSigns) {
  struct Case {
    const char* in;
    const char* title;
    const char* out;
  } cases[] = {
      {"%ZV_HOME%\\#D", "", "/home/user\\05"},
      {"#T0", "%ZV_HOME%", "%ZV_HOME%"},
      {"#T0 %ZV_TOKEN%", "%ZV_TOKEN%", "%ZV_TOKEN% secret"},
      {"#T0", "100%", "100%"},
      {"#T0", "50%%", "50%%"},
      {"a%ZV_UNSET%b%%#T0", "%x", "ab%%x"},
      // A lead byte before "%" is no character: the "%" stays the log's, and
      // the lone byte goes in as "?" so that it cannot pair with what follows.
      {"#T0", "\x81%ZV_TOKEN%", "?%ZV_TOKEN%"},
      {"#T0さん", "x\x9f", "xさん"},
      {"#T0\x82\xb3", "\x81 ", "? さ"},
      {"#T0", "\x81\x40%ZV_TOKEN%", "\x81\x40%ZV_TOKEN%"},
  };
  for (const Case& c : cases) {
    set_title(c.title, "", "", "");
    EXPECT_EQ(expand(c.in), c.out) << c.in << " with title " << c.title;
  }
  snprintf(MessageInfo.msg_number, MSG_NUMBER_SIZE, "%%ZV_HOME%%");
  EXPECT_EQ(expand("#N"), "%ZV_HOME%");
}

// Results are cut at the last whole character within 80 bytes; a doubled
// percent sign counts as the one byte it becomes.
TEST_F(MacrosTest, CutAt80Bytes) {
  set_title((std::string(78, 'x') + "漢").c_str(), "", "", "");
  EXPECT_EQ(expand("a#T0"), "a" + std::string(78, 'x'));
  EXPECT_EQ(expand("#T0#T0"), std::string(78, 'x') + "漢");
  set_title(std::string(80, '%').c_str(), "", "", "");
  EXPECT_EQ(expand("#T0"), std::string(80, '%'));
  EXPECT_EQ(expand("ab#T0"), "ab" + std::string(78, '%'));
  set_title(std::string(40, 'y').c_str(), "", "", "");
  EXPECT_EQ(expand("#D#T0#T0#T0"), "05" + std::string(78, 'y'));
}

}  // namespace
