// Shift-JIS copies and searches on character boundaries.
#include "platform/term/sjis.h"

#include <gtest/gtest.h>

#include <string>

// Copies are cut at the last whole character: a two-byte character never loses its second byte.
TEST(SjisCopy, CutsAtWholeCharacters) {
  struct Case { const char* src; size_t cap; const char* want; } cases[] = {
      {"abc", 10, "abc"},
      {"abc", 3, "ab"},
      {"a\x95\x5c", 3, "a"},          // 表 does not fit in 2 bytes
      {"a\x95\x5c", 4, "a\x95\x5c"},
      {"\x82\xa0\x82\xa2", 4, "\x82\xa0"},
      {"", 1, ""},
  };
  for (const Case& c : cases) {
    char dst[16];
    sjis_copy(dst, c.cap, c.src);
    EXPECT_EQ(std::string(dst), c.want) << c.src << " cap " << c.cap;
  }
  char buf[5] = "ab";
  sjis_append(buf, sizeof buf, "c\x82\xa0");  // 5 bytes and NUL do not fit in 5
  EXPECT_EQ(std::string(buf), "abc");
}

// A match never starts on the second byte of a two-byte character: 表 is 95h 5Ch.
TEST(SjisFind, MatchesOnCharacterBoundariesOnly) {
  EXPECT_EQ(sjis_find("\x95\x5c" "ABC", "\x5c" "ABC"), nullptr);
  const char* text = "x\x95\x5c" "\x5c" "ABC";
  EXPECT_EQ(sjis_find(text, "\x5c" "ABC"), text + 3);
  const char* abc = "abc";
  EXPECT_EQ(sjis_find(abc, "bc"), abc + 1);
  EXPECT_EQ(sjis_find(abc, "d"), nullptr);
}
