// The Shift-JIS boundary, in the test's own UTF-8 locale (C.UTF-8 or the C
// locale, whose ASCII is taken as UTF-8).
#include "platform/term/encoding.h"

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

TEST(Encoding, OneCharacterResults) {
  char out[8];
  size_t used, written;
  // Terminal input arriving in pieces: the first two bytes of 表 ask for more.
  const char* hyo = reinterpret_cast<const char*>(u8"表");
  EXPECT_EQ(ENC_SHORT, enc_char_from_system(hyo, 2, &used, out, sizeof out, &written));
  ASSERT_EQ(ENC_OK, enc_char_from_system(hyo, 3, &used, out, sizeof out, &written));
  EXPECT_EQ(3u, used);
  EXPECT_EQ(std::string("表"), std::string(out, written));
  // A character Shift-JIS lacks is skipped whole; a bad byte alone.
  const char* euro = reinterpret_cast<const char*>(u8"€x");
  EXPECT_EQ(ENC_UNMAPPED, enc_char_from_system(euro, 4, &used, out, sizeof out, &written));
  EXPECT_EQ(3u, used);
  EXPECT_EQ(ENC_BAD, enc_char_from_system("\xFF" "a", 2, &used, out, sizeof out, &written));
  EXPECT_EQ(1u, used);
  // Shift-JIS output: a lead byte at the end waits, a bad trail is one bad byte.
  EXPECT_EQ(ENC_SHORT, enc_char_to_system("\x95", 1, &used, out, sizeof out, &written));
  EXPECT_EQ(ENC_BAD, enc_char_to_system("\x95\x0A", 2, &used, out, sizeof out, &written));
  EXPECT_EQ(1u, used);
  EXPECT_EQ(ENC_NO_ROOM, enc_char_to_system("表", 2, &used, out, 2, &written));
}

}  // namespace
