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
  // The first candidate on a second byte (83h 50h is one character), the next on a boundary.
  const char* ids = "\x83PCV1 \x83PPCV1";
  EXPECT_EQ(sjis_find(ids, "PCV1"), ids + 8);
  EXPECT_EQ(sjis_find("\x83PCV1", "PCV1"), nullptr);
}

// A lead byte and the byte after it are one character only when that byte is
// a second byte (40h-7Eh or 80h-FCh); otherwise the lead byte stands alone and
// the byte after it, a "%" say, keeps its meaning.
TEST(SjisPair, SecondByteRange) {
  struct Case { unsigned char lead, second; bool pair; } cases[] = {
      {0x81, 0x40, true},  {0x81, 0x7E, true},  {0x81, 0x80, true},  {0x9F, 0xFC, true},
      {0xE0, 0x5C, true},  {0xFC, 0x40, true},  {0x81, 0x3F, false}, {0x81, 0x7F, false},
      {0x81, 0xFD, false}, {0x81, 0x25, false}, {0x81, 0x20, false}, {0x81, 0x1B, false},
      {0x81, 0x00, false}, {0x80, 0x40, false}, {0xA0, 0x40, false}, {0xFD, 0x40, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sjis_is_pair(c.lead, c.second), c.pair) << std::hex << +c.lead << " " << +c.second;
  }
  const char* text = "\x81%ZS%";
  EXPECT_EQ(sjis_find(text, "%ZS"), text + 1);
  EXPECT_EQ(sjis_char_width(text), 1);
  char dst[3];
  EXPECT_EQ(sjis_copy(dst, sizeof dst, "\x81%x"), 2u);  // the lone lead byte is one byte
  EXPECT_EQ(std::string(dst), "\x81%");
}
