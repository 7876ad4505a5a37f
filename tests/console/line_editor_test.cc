// The line editor's parts that need no terminal emulator.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "console/line_editor.h"

namespace {

LineBuffer answer(const std::string& text) {
  LineBuffer buffer = {};
  buffer.capacity = 3;
  buffer.length = static_cast<unsigned char>(text.size());
  memcpy(buffer.text, text.data(), text.size());
  return buffer;
}

TEST(FullwidthFix, OneFullWidthDigitOrCapitalBecomesItsAsciiForm) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"１", "1"},
      {"０", "0"},
      {"９", "9"},
      {"Ａ", "A"},
      {"Ｚ", "Z"},
      {"１２", "１２"},  // two characters: unchanged
      {"12", "12"},
      {"1", "1"},
      {"", ""},
      {"ア", "ア"},      // 83h 41h: not a full-width digit
      {"ｱ", "ｱ"},        // one byte
      // Other 82h characters have no one-byte form 1Fh below them: "ａ"
      // would become "b", "あ" a lone first byte.
      {"ａ", "ａ"},
      {"あ", "あ"},
  };
  for (const Case& c : cases) {
    LineBuffer buffer = answer(c.in);
    fullwidth_fix(&buffer);
    EXPECT_EQ(std::string(buffer.text), c.out) << c.in;
    EXPECT_EQ(buffer.length, c.out.size()) << c.in;
  }
}

}  // namespace
