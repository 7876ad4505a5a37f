// The quote paste's cases that every host of the add-in is tested against:
// the stand-in host's end-to-end test and the Neovim and Vim hosts' tests
// read this one table, so every host must give the same text and cursor.
//
// Texts are Shift-JIS test literals with LF lines. A paste ending in LF is
// whole lines (linewise in the editors), any other a run of characters.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace paste_cases {

struct PasteCase {
  const char* name;
  std::string text, paste;
  int line, column;  // the cursor before the paste; the column in Shift-JIS bytes, from 1
  int row;           // its row in the window, 0: as far down as the line allows
  int window;        // rows of the window
  std::optional<std::string> settings;  // the add-in's settings file
  std::vector<std::string> after;       // the text afterwards
  std::string cursor_after;             // "LINE COLUMN ROW"
};

inline const std::vector<PasteCase>& cases() {
  static const std::vector<PasteCase> all = {
      {"three whole lines at the start of a line", "one\ntwo\nthree\n", "A\nB\nC\n", 2, 1, 0, 20,
       std::nullopt, {"one", "》A", "》B", "》C", "two", "three"}, "5 1 5"},
      {"Japanese lines", "たなかさん、こんにちは。\n会合の件です。\n", "来週の会合では\nゲームの話をしましょう。\n",
       2, 1, 0, 20, std::nullopt,
       {"たなかさん、こんにちは。", "》来週の会合では", "》ゲームの話をしましょう。", "会合の件です。"}, "4 1 4"},
      {"within one line", "abcdef\n", "XY", 1, 3, 0, 20, std::nullopt, {"abXYcdef"}, "1 5 1"},
      {"within one Japanese line", "日本語です\n", "漢字", 1, 5, 0, 20, std::nullopt, {"日本漢字語です"},
       "1 9 1"},
      {"ending in the middle of a line", "one\ntwo\n", "A\nB", 2, 1, 0, 20, std::nullopt,
       {"one", "》A", "Btwo"}, "3 2 3"},
      {"beginning in the middle of a line", "abcd\nnext\n", "X\nY", 1, 3, 0, 20, std::nullopt,
       {"》abX", "Ycd", "next"}, "2 2 2"},
      {"a mark of several characters", "one\ntwo\n", "A\nB\n", 2, 1, 0, 20, ".QPC '≫ '\n",
       {"one", "≫ A", "≫ B", "two"}, "4 1 4"},
      {"the mark '> ' from the settings", "件名\n本文\n", "引用です\n二行目\n", 2, 1, 0, 20, ".QPC '> '\n",
       {"件名", "> 引用です", "> 二行目", "本文"}, "4 1 4"},
      {"an empty paste buffer", "one\ntwo\n", "", 2, 2, 0, 20, std::nullopt, {"one", "two"}, "2 2 2"},
      // The column walks back over two-byte characters.
      {"ending behind two-byte characters", "", "\n表表表", 1, 1, 0, 20, std::nullopt, {"》", "表表表"},
       "2 7 2"},
      // A window of 3 rows with the cursor on its last: the window scrolls under the walks.
      {"at the bottom of the window", "1\n2\n3\n4\n5\n", "A\nB\nC\n", 3, 1, 3, 3, std::nullopt,
       {"1", "2", "》A", "》B", "》C", "3", "4", "5"}, "6 1 3"},
  };
  return all;
}

}  // namespace paste_cases
