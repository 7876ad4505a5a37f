// Header extraction: titles, parties and their continuation lines.
#include "assistant/log/header.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/assistant/log/log_test_support.h"

namespace {

using log_test::text;

class HeaderTest : public ::testing::Test {
 protected:
  void SetUp() override { log_test::reset_records(); }
};

// The title parts of the examples, and the prefix marks and their limits.
TEST_F(HeaderTest, SplitTitle) {
  struct Case {
    const char* title;
    const char* line;
    const char* prefix;
    const char* body;
    const char* tail;
  } cases[] = {
      {"Re#3>TITLE  HANDLE", "Re#3>TITLE  HANDLE", "Re#3>", "TITLE", "HANDLE"},
      {"Re> A B", "Re> A B", "Re>", " A", "B"},
      {"NOBLANK", "NOBLANK", "", "NOBLANK", ""},
      {"Re> only", "Re> only", "Re>", " only", ""},  // the one blank run starts the body
      // After E and the mark, a number and one more character belong to the prefix.
      {"RE:12 話題 です", "RE:12 話題 です", "RE:12 ", "話題", "です"},
      {"re:#5>件名", "re:#5>件名", "re:#5>", "件名", ""},
      // The mark must lie within the first 12 bytes.
      {"ABCDEFGHIJK>x", "ABCDEFGHIJK>x", "ABCDEFGHIJK>", "x", ""},
      {"ABCDEFGHIJKL>x y", "ABCDEFGHIJKL>x y", "", "ABCDEFGHIJKL>x", "y"},
      // Full-width marks and blanks; trailing full-width spaces are cut.
      {"返信：題名　花子　　", "返信：題名　花子", "返信：", "題名", "花子"},
      {"【案内】お知らせ", "【案内】お知らせ", "【案内】", "お知らせ", ""},
      {"Ａ＞本文", "Ａ＞本文", "Ａ＞", "本文", ""},
      {"\x86\x9d" "Test", "\x86\x9d" "Test", "\x86\x9d", "Test", ""},
      // The second byte of ウ (83h 45h) is no letter E.
      {"ウ:12x", "ウ:12x", "ウ:", "12x", ""},
      {" 先頭 空白", " 先頭 空白", "", " 先頭", "空白"},
      {"題名\r\nあと", "題名", "", "題名", ""},
      {"　　", "", "", "", ""},
      // A lead byte before a blank is a byte of its own, in the line and in
      // the parts alike, also when the trimmed blank leaves it last.
      {"題 \x90 ", "題 \x90", "", "題", "\x90"},
      {"RE:12\x97 ", "RE:12\x97", "RE:12\x97", "", ""},
  };
  for (const Case& c : cases) {
    split_title(c.title);
    EXPECT_EQ(text(MessageInfo.title_line), c.line) << c.title;
    EXPECT_EQ(text(MessageInfo.title_prefix), c.prefix) << c.title;
    EXPECT_EQ(text(MessageInfo.title_body), c.body) << c.title;
    EXPECT_EQ(text(MessageInfo.title_tail), c.tail) << c.title;
  }
}

TEST_F(HeaderTest, CopyTrimmed) {
  struct Case {
    const char* src;
    int cap;
    const char* want;
  } cases[] = {
      {"abc  ", 81, "abc"},
      {"abc　　", 81, "abc"},
      {"　 　", 81, ""},
      {"ab\tcd", 81, "ab"},
      {"abcdef", 4, "abc"},
      {"ab漢", 4, "ab"},          // 漢 does not fit in the 3 bytes left
      {"漢 字  ", 5, "漢"},       // cut inside, then the blank trimmed
      {"a b \x82", 81, "a b"},    // a lead byte without its second byte is dropped
  };
  for (const Case& c : cases) {
    char dst[81];
    copy_trimmed(dst, c.cap, c.src);
    EXPECT_EQ(text(dst), c.want) << c.src << " cap " << c.cap;
  }
  std::string long_title = std::string(79, 'x') + "漢";
  split_title(long_title.c_str());
  EXPECT_EQ(text(MessageInfo.title_line), std::string(79, 'x'));
}

// How one party line is read: the ID cut at 8 bytes with the rest as a name
// written against it, names cut at 30 bytes on a whole character, and lines too
// short to reach the entry adding nobody.
TEST_F(HeaderTest, PartyEntries) {
  struct Case {
    const char* chunk;
    const char* id;
    unsigned char sep;
    const char* name;
  } cases[] = {
      {"        PCV01234 はなこ\r\n", "PCV01234", 0x20, "はなこ"},
      {"        PCV13579X\r\n", "PCV13579", 0, "X"},
      {"        PCV0246   三人目 \r\n", "PCV0246", 0x20, "三人目 "},
      {"        ABC1234漢字\r\n", "ABC1234", 0, "漢字"},  // 漢 would end past 8 bytes
      {"        PCV00001 " "あいうえおかきくけこさしすせそた\r\n", "PCV00001", 0x20,
       "あいうえおかきくけこさしすせそ"},
  };
  for (const Case& c : cases) {
    log_test::reset_records();
    MessageInfo.kind = KIND_VAN_MAIL;
    EXPECT_EQ(extract_header(c.chunk, 3, 1, 1), 1) << c.chunk;
    ASSERT_EQ(MessageInfo.counterpart_count, 1) << c.chunk;
    const Counterpart& p = MessageInfo.counterparts[0];
    EXPECT_EQ(text(p.id), c.id) << c.chunk;
    EXPECT_EQ(p.name_sep, c.sep) << c.chunk;
    EXPECT_EQ(text(p.name), c.name) << c.chunk;
  }

  // The first list line (two under the cursor) is read even when it is too
  // short to hold an entry; it adds nobody and reads nothing beyond its end.
  log_test::reset_records();
  MessageInfo.kind = KIND_VAN_MAIL;
  EXPECT_EQ(extract_header("短い\r\n", 3, 1, 0), 1);
  EXPECT_EQ(MessageInfo.counterpart_count, 0);
  MessageInfo.kind = KIND_GATEWAY_MAIL;
  EXPECT_EQ(extract_header("From:", 4, 1, 1), 1);
  EXPECT_EQ(extract_header("Cc: <>\r\n", 5, 1, 1), 1);
  EXPECT_EQ(MessageInfo.counterpart_count, 0);
}

// Continuation lines: 19 bytes are a party, 18 end the list; without the flag
// a line is no party at all.
TEST_F(HeaderTest, ContinuationLength) {
  MessageInfo.kind = KIND_VAN_MAIL;
  EXPECT_EQ(extract_header("        PCV13579X\r\n", 5, 1, 1), 1);  // 19 bytes
  EXPECT_EQ(extract_header("        PCV02468\r\n", 6, 1, 1), 0);   // 18 bytes
  EXPECT_EQ(extract_header("        PCV09999 後\r\n", 7, 1, 0), 0);
  ASSERT_EQ(MessageInfo.counterpart_count, 1);
  EXPECT_EQ(text(MessageInfo.counterparts[0].id), "PCV13579");
}

// The 200th party shows the limit once and ends the list; a party line met with
// a full table keeps nothing and shows it again.
TEST_F(HeaderTest, PartyLimit) {
  MessageInfo.kind = KIND_VAN_MAIL;
  for (int k = 0; k < COUNTERPART_MAX - 1; k++) {
    snprintf(MessageInfo.counterparts[k].id, COUNTERPART_ID_SIZE, "P%07d", k);
  }
  MessageInfo.counterpart_count = COUNTERPART_MAX - 1;

  off_t mark = log_test::console_mark();
  EXPECT_EQ(extract_header("        NEW00001 最後\r\n", 5, 1, 1), 0);
  EXPECT_EQ(MessageInfo.counterpart_count, COUNTERPART_MAX);
  EXPECT_EQ(text(MessageInfo.counterparts[COUNTERPART_MAX - 1].id), "NEW00001");
  std::string shown = log_test::console_since(mark);
  EXPECT_NE(shown.find('\a'), std::string::npos);
  EXPECT_TRUE(log_test::shows(shown, "相手先が上限の 200 件になりました.")) << shown;

  // As the analysis passes the flag back: the next line is no party.
  EXPECT_EQ(extract_header("        NEW00002 余分\r\n", 6, 1, 0), 0);
  mark = log_test::console_mark();
  EXPECT_EQ(extract_header("        NEW00003 余分\r\n", 7, 1, 1), 0);
  EXPECT_EQ(MessageInfo.counterpart_count, COUNTERPART_MAX);
  EXPECT_EQ(text(MessageInfo.counterparts[COUNTERPART_MAX - 1].id), "NEW00001");
  EXPECT_TRUE(log_test::shows(log_test::console_since(mark), "相手先が上限の 200 件"));
}

// The forum sender line: number/number, ID, handle, title; the handle, not the
// title's last word, is the tail. Words longer than their fields are cut and
// the next word still found.
TEST_F(HeaderTest, ForumSenderLine) {
  MessageInfo.kind = KIND_NIF_RES;
  MessageInfo.service = SERVICE_NIF;
  MessageInfo.header_form = FORM_BOARD;
  EXPECT_EQ(extract_header("00123/00120 GCA0123456  はなこ   Re:件名　太郎\r\n", 3, 1, 0), 0);
  EXPECT_EQ(text(MessageInfo.msg_number), "00123");
  EXPECT_EQ(MessageInfo.counterpart_count, 1);
  EXPECT_EQ(text(MessageInfo.counterparts[0].id), "GCA01234");
  EXPECT_EQ(text(MessageInfo.counterparts[0].name), "はなこ");
  EXPECT_EQ(text(MessageInfo.title_line), "Re:件名　太郎");
  EXPECT_EQ(text(MessageInfo.title_prefix), "Re:");
  EXPECT_EQ(text(MessageInfo.title_body), "件名");
  EXPECT_EQ(text(MessageInfo.title_tail), "はなこ");
}

}  // namespace
