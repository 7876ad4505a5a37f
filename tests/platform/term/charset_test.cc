// The character converter: the locale's side in the test's own UTF-8 locale
// (C.UTF-8 or the C locale, whose ASCII is taken as UTF-8), the terminal's
// in the codesets it is opened with.
#include "platform/term/charset.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(Encoding, TextsRoundTrip) {
  ASSERT_FALSE(enc_system_is_sjis());
  ASSERT_STREQ("UTF-8", enc_system_codeset());
  struct Case {
    const char* sjis;
    const char8_t* utf8;
  } cases[] = {
      {"", u8""},
      {"ZORVIK.CFG", u8"ZORVIK.CFG"},
      {"a\\b~", u8"a\\b~"},                      // 5Ch stays the backslash, 7Eh the tilde
      {"表示.txt", u8"表示.txt"},               // 表 is 95h 5Ch
      {"\x87\x40", u8"①"},                     // an NEC special character
      {"\xB1\xB2", u8"ｱｲ"},                    // half-width katakana
      {"\xFA\x40", u8"ⅰ"},                     // an IBM extension
  };
  for (const Case& c : cases) {
    char out[64];
    ASSERT_TRUE(enc_to_system(c.sjis, out, sizeof out)) << c.sjis;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(c.utf8)), out);
    char back[64];
    ASSERT_TRUE(enc_from_system(out, back, sizeof back)) << c.sjis;
    EXPECT_STREQ(c.sjis, back);
  }
}

TEST(Encoding, BadBytesAndNoRoomFailWithEmptyResult) {
  char out[16];
  const char* bad_sjis[] = {"a\x95", "\x95\x20", "\x85\x40"};  // cut, bad trail, unassigned
  for (const char* s : bad_sjis) {
    strcpy(out, "x");
    EXPECT_FALSE(enc_to_system(s, out, sizeof out)) << s;
    EXPECT_STREQ("", out);
  }
  const char* bad_utf8[] = {"a\xFF", "\xE8\xA1", "\xE8\xA1Z", reinterpret_cast<const char*>(u8"€")};
  for (const char* s : bad_utf8) {
    strcpy(out, "x");
    EXPECT_FALSE(enc_from_system(s, out, sizeof out)) << s;
    EXPECT_STREQ("", out);
  }
  // 表 takes three bytes in UTF-8: "表表" needs 7 with the NUL.
  EXPECT_FALSE(enc_to_system("表表", out, 6));
  EXPECT_STREQ("", out);
  EXPECT_TRUE(enc_to_system("表表", out, 7));
  EXPECT_FALSE(enc_from_system("abc", out, 3));
  EXPECT_TRUE(enc_from_system("abc", out, 4));
}

// Every result code, in both directions, on the locale's side (UTF-8 here)
// and the terminal's (UTF-8, EUC-JP, Shift-JIS): one character at a time, as
// the keyboard's text arrives in pieces and the screen's goes out.
TEST(Charset, ResultCodesInBothDirections) {
  enum Direction { FROM_SJIS, TO_SJIS };
  struct Case {
    CharsetSide side;      // when terminal is null
    const char* terminal;  // the terminal's codeset, or null for the side
    Direction direction;
    const char* in;
    size_t n;
    size_t cap;
    CharsetResult result;
    size_t used;
    const char* out;  // for CHARSET_OK
  };
  const char* hyo = reinterpret_cast<const char*>(u8"表");
  const char* euro = reinterpret_cast<const char*>(u8"€x");
  const Case cases[] = {
      // Shift-JIS out to the locale's UTF-8.
      {CHARSET_LOCALE, nullptr, FROM_SJIS, "A", 1, 8, CHARSET_OK, 1, "A"},
      {CHARSET_LOCALE, nullptr, FROM_SJIS, "表", 2, 8, CHARSET_OK, 2, hyo},
      {CHARSET_LOCALE, nullptr, FROM_SJIS, "\x95", 1, 8, CHARSET_INCOMPLETE, 0, nullptr},
      {CHARSET_LOCALE, nullptr, FROM_SJIS, "\x95\x0A", 2, 8, CHARSET_BAD, 1, nullptr},
      {CHARSET_LOCALE, nullptr, FROM_SJIS, "\x85\x40", 2, 8, CHARSET_BAD, 1, nullptr},
      {CHARSET_LOCALE, nullptr, FROM_SJIS, "表", 2, 2, CHARSET_NO_ROOM, 2, nullptr},
      // The locale's UTF-8 into Shift-JIS.
      {CHARSET_LOCALE, nullptr, TO_SJIS, hyo, 3, 8, CHARSET_OK, 3, "表"},
      {CHARSET_LOCALE, nullptr, TO_SJIS, hyo, 2, 8, CHARSET_INCOMPLETE, 0, nullptr},
      {CHARSET_LOCALE, nullptr, TO_SJIS, "\xFF" "a", 2, 8, CHARSET_BAD, 1, nullptr},
      {CHARSET_LOCALE, nullptr, TO_SJIS, "\xE8\xA1Z", 3, 8, CHARSET_BAD, 1, nullptr},
      {CHARSET_LOCALE, nullptr, TO_SJIS, euro, 4, 8, CHARSET_UNMAPPED, 3, nullptr},
      {CHARSET_LOCALE, nullptr, TO_SJIS, hyo, 3, 1, CHARSET_NO_ROOM, 3, nullptr},
      // A EUC-JP terminal lacks the NEC special characters, Shift-JIS lacks
      // the supplementary kanji set's (JIS X 0212) breve.
      {CHARSET_LOCALE, "EUC-JP", FROM_SJIS, "表", 2, 8, CHARSET_OK, 2, "\xC9\xBD"},
      {CHARSET_LOCALE, "EUC-JP", FROM_SJIS, "\x87\x40", 2, 8, CHARSET_UNMAPPED, 2, nullptr},
      {CHARSET_LOCALE, "EUC-JP", FROM_SJIS, "表", 2, 1, CHARSET_NO_ROOM, 2, nullptr},
      {CHARSET_LOCALE, "EUC-JP", TO_SJIS, "\xB4\xC1", 2, 8, CHARSET_OK, 2, "\x8A\xBF"},
      {CHARSET_LOCALE, "EUC-JP", TO_SJIS, "\xB4", 1, 8, CHARSET_INCOMPLETE, 0, nullptr},
      {CHARSET_LOCALE, "EUC-JP", TO_SJIS, "\xB4\x20", 2, 8, CHARSET_BAD, 1, nullptr},
      {CHARSET_LOCALE, "EUC-JP", TO_SJIS, "\x8F\xA2\xAF", 3, 8, CHARSET_UNMAPPED, 3, nullptr},
      {CHARSET_LOCALE, "EUC-JP", TO_SJIS, "\xB4\xC1", 2, 1, CHARSET_NO_ROOM, 2, nullptr},
      // A UTF-8 terminal: a cut character waits, a surrogate is bad.
      {CHARSET_LOCALE, "UTF-8", TO_SJIS, hyo, 1, 8, CHARSET_INCOMPLETE, 0, nullptr},
      {CHARSET_LOCALE, "UTF-8", TO_SJIS, "\xED\xA0\x80", 3, 8, CHARSET_BAD, 1, nullptr},
      // A Shift-JIS terminal passes bytes, but still waits for a second byte.
      {CHARSET_LOCALE, "Shift_JIS", TO_SJIS, "\x95", 1, 8, CHARSET_INCOMPLETE, 0, nullptr},
      {CHARSET_LOCALE, "Shift_JIS", TO_SJIS, "\x87\x40", 2, 8, CHARSET_OK, 2, "\x87\x40"},
      {CHARSET_LOCALE, "Shift_JIS", FROM_SJIS, "\x87\x40", 2, 1, CHARSET_NO_ROOM, 2, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << (c.terminal == nullptr ? "locale" : c.terminal)
                                      << (c.direction == FROM_SJIS ? " from " : " to ")
                                      << "Shift-JIS, case " << (&c - cases));
    TerminalCharset terminal = {};
    if (c.terminal != nullptr) terminal_charset_open(&terminal, c.terminal);
    char out[8];
    size_t used = 99;
    size_t written = 99;
    CharsetResult r;
    if (c.terminal != nullptr) {
      r = c.direction == FROM_SJIS
              ? charset_from_sjis(&terminal, c.in, c.n, &used, out, c.cap, &written)
              : charset_to_sjis(&terminal, c.in, c.n, &used, out, c.cap, &written);
    } else {
      r = c.direction == FROM_SJIS
              ? charset_from_sjis(c.side, c.in, c.n, &used, out, c.cap, &written)
              : charset_to_sjis(c.side, c.in, c.n, &used, out, c.cap, &written);
    }
    terminal_charset_close(&terminal);
    EXPECT_EQ(c.result, r);
    EXPECT_EQ(c.used, used);
    if (c.out != nullptr) {
      EXPECT_EQ(std::string(c.out), std::string(out, r == CHARSET_OK ? written : 0));
    }
  }
}

// Files written in UTF-8: one character at a time into Shift-JIS, whatever
// the locale.
TEST(Charset, Utf8TextIntoShiftJis) {
  const struct {
    const char* in;
    size_t n;
    CharsetResult result;
    size_t used;
    const char* out;
  } cases[] = {
      {"a", 1, CHARSET_OK, 1, "a"},
      {reinterpret_cast<const char*>(u8"表"), 3, CHARSET_OK, 3, "表"},
      {reinterpret_cast<const char*>(u8"ｱ"), 3, CHARSET_OK, 3, "ｱ"},
      {reinterpret_cast<const char*>(u8"〜"), 3, CHARSET_OK, 3, "～"},  // WAVE DASH as code page 932 has it
      {reinterpret_cast<const char*>(u8"−"), 3, CHARSET_OK, 3, "－"},  // MINUS SIGN
      {"\xF0\x9F\x98\x80", 4, CHARSET_UNMAPPED, 4, ""},                 // an emoji
      {"\xE8\xA1", 2, CHARSET_INCOMPLETE, 0, ""},                            // cut short
      {"\xE8" "a", 2, CHARSET_BAD, 1, ""},
      {"\xC0\xAF", 2, CHARSET_BAD, 1, ""},                              // overlong "/"
      {"\xED\xA0\x80", 3, CHARSET_BAD, 1, ""},                          // a surrogate
      {"\x82\xA0", 2, CHARSET_BAD, 1, ""},                              // Shift-JIS あ
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.in, c.n)));
    char out[8];
    size_t used = 99, written = 99;
    EXPECT_EQ(c.result, charset_to_sjis(CHARSET_UTF8_TEXT, c.in, c.n, &used, out, sizeof out, &written));
    EXPECT_EQ(c.used, used);
    if (c.result == CHARSET_OK) {
      EXPECT_EQ(std::string(c.out), std::string(out, written));
    }
  }
}

TEST(Charset, TheStartOfAFileLooksUtf8OrNot) {
  std::string sjis_log = "#0120/0000  SIG.GAME\r\n送信者ＩＤ：PCV01234  たなか\r\n";
  std::string utf8_log = reinterpret_cast<const char*>(u8"#0120/0000  SIG.GAME\r\n送信者ＩＤ：PCV01234  たなか\r\n");
  const struct {
    const char* what;
    std::string text;
    bool more_follows;
    bool utf8;
  } cases[] = {
      {"Shift-JIS Japanese", sjis_log, false, false},
      {"UTF-8 Japanese", utf8_log, false, true},
      {"ASCII alone", "#0120/0000  SIG.GAME\r\n", false, false},
      {"empty", "", false, false},
      // Half-width katakana in Shift-JIS that happens to be valid UTF-8 (U+00FD).
      {"Shift-JIS that is two-byte UTF-8 too", "\xC3\xBD\r\n", false, false},
      {"two-byte UTF-8 that is no Shift-JIS", reinterpret_cast<const char*>(u8"à la\r\n"), true, true},
      {"two-byte UTF-8 that is Shift-JIS too", reinterpret_cast<const char*>(u8"café\r\n"), true, false},
      // A character cut by the end of the block counts when the file goes on.
      {"cut at the block's end", utf8_log + "\xE8\xA1", true, true},
      {"cut at the file's end", utf8_log + "\xE8\xA1", false, false},
      {"UTF-8 with a stray byte", utf8_log + "\xFF", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.utf8, charset_looks_utf8(c.text.data(), c.text.size(), c.more_follows));
  }
}

}  // namespace
