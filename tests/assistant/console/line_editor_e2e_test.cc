// The line editor in a real terminal emulator: the driver runs one entry on a
// pseudo-terminal, the test types as a user would and reads the screen and
// the entry's result.
#include <gtest/gtest.h>
#include <time.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/terminal_session.h"

using namespace e2e;

namespace {

// Keys that the harness does not name.
constexpr const char* kF11 = "\x1b[23~";
constexpr const char* kF12 = "\x1b[24~";
const char* const kFkeys[12] = {kF1, kF2, kF3, kF4, kF5, kF6, kF7, kF8, kF9, kF10, kF11, kF12};

constexpr int kBarRow = 23;  // row ScreenHeight - 1 of a 25-row screen, 0-based

std::vector<std::string> driver(std::vector<std::string> args) {
  args.insert(args.begin(), LINE_EDITOR_DRIVER);
  return args;
}

std::string hex_decode(const std::string& hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

constexpr size_t kColumns = 80;

// The text of a line "<tag> ... \r\n" that the driver wrote, from the raw
// output, once it is complete; "" if it never comes.
std::string driver_line(TerminalSession& s, const std::string& tag) {
  std::string line;
  s.wait_until(
      [&] {
        const std::string& out = s.output();
        size_t at = out.find(tag);
        if (at == std::string::npos) return false;
        // The line starts a row; a CR LF right after the 80th column is the
        // console's wrap to the next row, not the line's end.
        line.clear();
        size_t from = at + tag.size();
        for (;;) {
          size_t end = out.find("\r\n", from);
          if (end == std::string::npos) return false;
          line += out.substr(from, end - from);
          if ((tag.size() + line.size()) % kColumns != 0) return true;
          from = end + 2;
        }
      },
      tag);
  return line;
}

struct Result {
  int length = -1;
  std::string text;  // Shift-JIS bytes
};

// Enter, then the driver's report of what the entry returned.
Result finish(TerminalSession& s) {
  s.send(kEnter);
  std::string line = driver_line(s, "RESULT ");
  Result r;
  size_t space = line.find(' ');
  if (space == std::string::npos) return r;
  r.length = std::stoi(line.substr(0, space));
  r.text = hex_decode(line.substr(space + 1));
  return r;
}

int beeps(TerminalSession& s) {
  return static_cast<int>(std::count(s.output().begin(), s.output().end(), '\x07'));
}

// A Shift-JIS text as the terminal shows it.
std::string shown(const std::string& sjis) { return sjis_to_utf8(sjis); }

std::string rstrip(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// The row of the prompt and the field, once the editor has drawn its mode.
int prompt_row(TerminalSession& s) {
  if (!s.wait_for("<挿入>")) return -1;
  return s.find("<挿入>")->row + 1;
}

// Milliseconds of a monotonic clock.
long long clock_ms() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000LL + t.tv_nsec / 1000000;
}

// How long the output must stand still before the editor counts as waiting
// for a key (it writes once it has read every key that came).
constexpr long long kQuietMs = 100;

// Waits until the field's row reads `row_text` (a Shift-JIS text, trailing
// blanks ignored), the cursor stands at `column` of it and the editor waits
// for a key.
::testing::AssertionResult settles(TerminalSession& s, int row, const std::string& row_text,
                                   int column) {
  std::string want = rstrip(shown(row_text));
  size_t seen = s.output().size();
  long long since = clock_ms();
  return s.wait_until(
      [&] {
        if (s.output().size() != seen) {
          seen = s.output().size();
          since = clock_ms();
        }
        return clock_ms() - since >= kQuietMs && s.row_text(row) == want &&
               s.cursor() == Position{row, column};
      },
      "row " + std::to_string(row) + " reads \"" + want + "\" with the cursor at column " +
          std::to_string(column));
}

const char* const kMachines[] = {"DV", "98"};

// Reverse video, as the editor writes the function-key texts.
bool reversed(const Cell& cell) { return cell.reverse; }

// ---- Layout ------------------------------------------------------------------

TEST(LineEditorScreen, RuleNumberedRowModeAndField) {
  // The initial text is expanded before it is offered.
  ProgramOptions options;
  options.env = {u8str(u8"ZV_TAIL=あ")};
  TerminalSession s(driver({"--hw", "DV", "--prompt", "タイトル入力>", "--initial", "ab%ZV_TAIL%",
                            "--f", "1", "Re#12>", "--f", "2", "漢字", "--f", "4", "x"}),
                    options);
  int row = prompt_row(s);
  ASSERT_GT(row, 0);
  // F3 is empty: two blanks in reverse. The hyphens go on up to the mode indicator.
  std::string numbered = " 1Re#12>2漢字3  4x";
  numbered += std::string(74 - numbered.size(), '-') + "<挿入>";
  EXPECT_EQ(s.row_text(row - 1), shown(numbered));
  EXPECT_TRUE(reversed(s.cell(row - 1, 2)));    // "R" of F1
  EXPECT_FALSE(reversed(s.cell(row - 1, 1)));   // the number 1
  EXPECT_TRUE(reversed(s.cell(row - 1, 14)));   // the blanks of the empty F3
  EXPECT_FALSE(reversed(s.cell(row - 1, 20)));  // the hyphens
  // The field starts after the 13 columns of the prompt; the cursor at the end.
  EXPECT_TRUE(settles(s, row, "タイトル入力>abあ", 17));

  Result r = finish(s);
  EXPECT_EQ(r.length, 4);
  EXPECT_EQ(r.text, "abあ");
  // Afterwards: the rule alone above, the prompt row rewritten, the bar gone,
  // and the next output at the start of the row below.
  EXPECT_EQ(s.row_text(row - 1), std::string(80, '-'));
  EXPECT_EQ(s.row_text(row), shown("タイトル入力>abあ"));
  EXPECT_EQ(s.row_text(kBarRow), "");
  EXPECT_EQ(s.row_text(row + 1).rfind("RESULT 4 ", 0), 0u) << s.dump();
  EXPECT_EQ(s.wait_exit(), 0);
}

TEST(LineEditorScreen, NumberedRowStopsBeforeTheModeIndicator) {
  // 70 bytes of F1 and a two-byte character that would cross column 74.
  std::string f1 = std::string(69, 'a') + "漢字";
  TerminalSession s(driver({"--hw", "DV", "--f", "1", f1, "--f", "2", "b"}));
  int row = prompt_row(s);
  ASSERT_GT(row, 0);
  EXPECT_EQ(s.row_text(row - 1), shown(" 1" + std::string(69, 'a') + "漢-<挿入>"));
  EXPECT_EQ(s.row_text(row), ">");  // nothing spilled into the prompt row
  finish(s);
}

TEST(LineEditorScreen, NoGuideLeavesHyphensAndMode) {
  TerminalSession s(driver({"--hw", "98", "--nf", "--f", "1", "Re>"}));
  int row = prompt_row(s);
  ASSERT_GT(row, 0);
  EXPECT_EQ(s.row_text(row - 1), shown(std::string(74, '-') + "<挿入>"));
  EXPECT_NE(s.row_text(kBarRow), "");  // the bar is still there
  finish(s);
}

TEST(LineEditorScreen, FunctionKeyBarByMachine) {
  auto blanks = [](int n) { return std::string(n, ' '); };
  struct Case {
    const char* hw;
    std::string bar;  // Shift-JIS, trailing blanks dropped
    int reversed_column, plain_column;
  } cases[] = {
      // Ten cells of 7, a second blank before cell 6: 80 columns.
      {"98",
       "Re#12> " " 漢字漢 " " 1234567" " " + blanks(7) + " [ ]    " "  f6     " " " + blanks(7) +
           " " + blanks(7) + " " + blanks(7) + " f10",
       0, 7},
      // Two blanks, twelve cells of 5, second blanks before cells 5 and 9: 75 columns.
      {"DV",
       "  Re#12" " 漢字 " " 12345" " " + blanks(5) + "  [ ]  " " f6   " " " + blanks(5) + " " +
           blanks(5) + "  " + blanks(5) + " f10  " " f11  " " f12",
       2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hw);
    // F1 is cut to the cell; a two-byte character that does not fit shows as
    // one blank; a control byte shows as a blank.
    TerminalSession s(driver({"--hw", c.hw, "--f", "1", "Re#12>", "--f", "2", "漢字漢字",
                              "--f", "3", "123456789", "--f", "5", "[\t]", "--f", "6", "f6", "--f", "10", "f10",
                              "--f", "11", "f11", "--f", "12", "f12"}));
    ASSERT_GT(prompt_row(s), 0);
    EXPECT_EQ(s.row_text(kBarRow), shown(c.bar));
    EXPECT_TRUE(reversed(s.cell(kBarRow, c.reversed_column)));
    EXPECT_FALSE(reversed(s.cell(kBarRow, c.plain_column)));
    finish(s);
  }
}

// ---- Typing within the capacity ------------------------------------------

TEST(LineEditorTyping, FullFieldRefusesWholeCharacters) {
  std::string a39(39, 'a');
  struct Case {
    std::string initial, typed;
    std::string text;
    int beeps;
  } cases[] = {
      {a39, "bc", a39 + "b", 1},          // the 40th byte fits, the 41st does not
      {a39, "あb", a39 + "b", 1},          // a two-byte character at 39 is refused whole
      {a39.substr(1), "あb", a39.substr(1) + "あ", 1},
      {"", "", "", 0},                    // Enter at once on an empty field
  };
  for (const auto& machine : kMachines) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(machine) + " typed " + c.typed);
      TerminalSession s(driver({"--hw", machine, "--capacity", "41", "--initial", c.initial}));
      int row = prompt_row(s);
      ASSERT_GT(row, 0);
      ASSERT_TRUE(settles(s, row, ">" + c.initial, 1 + static_cast<int>(c.initial.size())));
      s.type(c.typed);
      ASSERT_TRUE(settles(s, row, ">" + c.text, 1 + static_cast<int>(c.text.size())));
      Result r = finish(s);
      EXPECT_EQ(r.length, static_cast<int>(c.text.size()));
      EXPECT_EQ(r.text, c.text);
      EXPECT_EQ(beeps(s), c.beeps);
    }
  }
}

TEST(LineEditorTyping, BurstIsTakenWhole) {
  std::string typed = "The quick brown fox ジャンプ over 1234567890";
  TerminalSession s(driver({"--hw", "DV", "--capacity", "79"}));
  int row = prompt_row(s);
  ASSERT_GT(row, 0);
  s.type(typed);
  EXPECT_TRUE(settles(s, row, ">" + typed, 1 + static_cast<int>(typed.size())));
  Result r = finish(s);
  EXPECT_EQ(r.text, typed);
  EXPECT_EQ(beeps(s), 0);
}

// ---- Editing keys over two-byte characters --------------------------------

TEST(LineEditorKeys, TwoByteCharactersAreStepsOfTwo) {
  struct Case {
    const char* what;
    std::string initial;
    std::vector<std::string> keys;  // raw terminal bytes or Shift-JIS text
    std::string text;               // the text afterwards
    int cursor;                     // the cursor index afterwards
  } cases[] = {
      {"backspace removes both bytes", "aあ", {kBackspace}, "a", 1},
      {"backspace twice", "aあb", {kBackspace, kBackspace}, "a", 1},
      {"left lands on the first byte", "aあb", {kLeft, kLeft}, "aあb", 1},
      {"left then typing inserts before", "aあb", {kLeft, kLeft, "x"}, "axあb", 2},
      {"right steps over", "あb", {kLeft, kLeft, kRight}, "あb", 2},
      {"right then typing", "あb", {kLeft, kLeft, kRight, "x"}, "あxb", 3},
      {"right at the end does nothing", "ab", {kRight}, "ab", 2},
      {"left at the start does nothing", "a", {kLeft, kLeft}, "a", 0},
      {"delete removes both bytes", "aあb", {kLeft, kLeft, kDelete}, "ab", 1},
      {"delete at the end does nothing", "ab", {kDelete}, "ab", 2},
      {"overwrite one over two", "aあb", {kLeft, kLeft, kInsert, "x"}, "ax b", 2},
      {"overwrite two over one", "abc", {kLeft, kLeft, kLeft, kInsert, "い"}, "いc", 2},
      {"overwrite two over two", "あい", {kLeft, kLeft, kInsert, "う"}, "うい", 2},
      {"overwrite appends at the end", "ab", {kInsert, "cd"}, "abcd", 4},
      {"insert toggles back", "ab", {kLeft, kInsert, kInsert, "x"}, "axb", 2},
  };
  for (const auto& machine : kMachines) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(machine) + ": " + c.what);
      TerminalSession s(driver({"--hw", machine, "--initial", c.initial}));
      int row = prompt_row(s);
      ASSERT_GT(row, 0);
      ASSERT_TRUE(settles(s, row, ">" + c.initial, 1 + static_cast<int>(c.initial.size())));
      for (const std::string& key : c.keys) {
        if (key[0] == '\x1b' || key[0] == '\x7f') {
          s.send(key);
        } else {
          s.type(key);
        }
      }
      EXPECT_TRUE(settles(s, row, ">" + c.text, 1 + c.cursor));
      Result r = finish(s);
      EXPECT_EQ(r.text, c.text);
      EXPECT_EQ(r.length, static_cast<int>(c.text.size()));
      EXPECT_EQ(beeps(s), 0);
    }
  }
}

TEST(LineEditorKeys, ModeIndicatorFollowsInsert) {
  TerminalSession s(driver({"--hw", "98"}));
  int row = prompt_row(s);
  ASSERT_GT(row, 0);
  s.send(kInsert);
  ASSERT_TRUE(s.wait_for("[上書]"));
  EXPECT_EQ(s.find("[上書]")->col, 74);
  EXPECT_EQ(s.find("[上書]")->row, row - 1);
  s.send(kInsert);
  EXPECT_TRUE(s.wait_for("<挿入>"));
  finish(s);
}

TEST(LineEditorKeys, BackspaceAtStartBeeps) {
  TerminalSession s(driver({"--hw", "DV"}));
  int row = prompt_row(s);
  ASSERT_GT(row, 0);
  s.send(kBackspace);
  ASSERT_TRUE(s.wait_for_output("\x07"));
  Result r = finish(s);
  EXPECT_EQ(r.length, 0);
  EXPECT_EQ(beeps(s), 1);
}

TEST(LineEditorKeys, OverwriteOfATwoByteCharacterWithoutRoomIsRefused) {
  // Capacity 5: "abc" and one byte more; a two-byte character at the end
  // would need two.
  TerminalSession s(driver({"--hw", "DV", "--capacity", "5", "--initial", "abc"}));
  int row = prompt_row(s);
  ASSERT_GT(row, 0);
  s.send(kInsert);
  s.type("い");
  s.type("d");
  EXPECT_TRUE(settles(s, row, ">abcd", 5));
  Result r = finish(s);
  EXPECT_EQ(r.text, "abcd");
  EXPECT_EQ(beeps(s), 1);
}

// ---- Function keys -----------------------------------------------------------

TEST(LineEditorFunctionKeys, EveryKeyOfTheMachineInsertsItsText) {
  struct Case {
    const char* hw;
    std::string text;  // after pressing F1 to F12 in turn
  } cases[] = {
      {"DV", "ABCDEFGHIJKL"},
      {"98", "ABCDEFGHIJ"},  // no F11 and F12 on PC-98
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hw);
    std::vector<std::string> args = {"--hw", c.hw, "--capacity", "79"};
    for (int k = 1; k <= 12; k++) {
      args.insert(args.end(), {"--f", std::to_string(k), std::string(1, static_cast<char>('A' + k - 1))});
    }
    TerminalSession s(driver(args));
    int row = prompt_row(s);
    ASSERT_GT(row, 0);
    for (const char* key : kFkeys) s.send(key);
    EXPECT_TRUE(settles(s, row, ">" + c.text, 1 + static_cast<int>(c.text.size())));
    Result r = finish(s);
    EXPECT_EQ(r.text, c.text);
    EXPECT_EQ(beeps(s), 0);
  }
}

TEST(LineEditorFunctionKeys, TextsAreInsertedUpToTheLastWholeCharacter) {
  struct Case {
    const char* what;
    const char* capacity;
    std::string initial, f1;
    std::vector<std::string> keys;
    std::string text;
    int cursor;
    int beeps;
  } cases[] = {
      {"empty text", "41", "ab", "", {kF1}, "ab", 2, 0},
      {"fits exactly", "11", "", "12345678あい", {kF1}, "12345678あ", 10, 1},
      {"two-byte does not fit", "10", "", "12345678あ", {kF1}, "12345678", 8, 1},
      {"at the cursor", "41", "ab", "あx", {kLeft, kF1}, "aあxb", 4, 0},
      {"inserted in overwrite mode too", "41", "ab", "X", {kLeft, kLeft, kInsert, kF1}, "Xab", 1, 0},
  };
  for (const auto& machine : kMachines) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(machine) + ": " + c.what);
      TerminalSession s(driver({"--hw", machine, "--capacity", c.capacity, "--initial", c.initial,
                                "--f", "1", c.f1}));
      int row = prompt_row(s);
      ASSERT_GT(row, 0);
      ASSERT_TRUE(settles(s, row, ">" + c.initial, 1 + static_cast<int>(c.initial.size())));
      for (const std::string& key : c.keys) s.send(key);
      EXPECT_TRUE(settles(s, row, ">" + c.text, 1 + c.cursor));
      Result r = finish(s);
      EXPECT_EQ(r.text, c.text);
      EXPECT_EQ(beeps(s), c.beeps);
    }
  }
}

// ---- PC-98 key definitions ---------------------------------------------------

TEST(LineEditorPc98Keys, DefinitionsComeBackAfterEnter) {
  TerminalSession s(driver({"--hw", "98", "--preset-pc98-keys", "--f", "1", "one"}));
  ASSERT_GT(prompt_row(s), 0);
  s.send(kF1);
  Result r = finish(s);
  EXPECT_EQ(r.text, "one");  // f·1 sent the editor's code while it ran
  std::string f1 = driver_line(s, "KEY AFTER F1 ");
  std::string f10 = driver_line(s, "KEY AFTER F10 ");
  EXPECT_EQ(f1, driver_line(s, "KEY BEFORE F1 "));
  EXPECT_EQ(f10, driver_line(s, "KEY BEFORE F10 "));
  EXPECT_EQ(f1.substr(0, 18), "FE6F6E652020756E6F");  // the driver's own definition
  // The cursor keys get the standard codes, not the former definitions.
  EXPECT_EQ(driver_line(s, "KEY AFTER LEFT "), "080000000000");
  EXPECT_EQ(driver_line(s, "KEY AFTER RIGHT "), "0C0000000000");
  EXPECT_EQ(s.wait_exit(), 0);
}

// A Ctrl-C read while the editor waits is a byte like others and ignored;
// one that is pending while the editor works ends the run at once with
// status 1, the screen as it was (the bar stays, nothing is rewritten).
TEST(LineEditorBreak, CtrlCWhileWaitingIsIgnoredPendingCtrlCEndsTheRun) {
  {
    TerminalSession s(driver({"--hw", "98"}));
    int row = prompt_row(s);
    ASSERT_GT(row, 0);
    ASSERT_TRUE(settles(s, row, ">", 1));
    s.send(kCtrlC);
    s.type("a");
    Result r = finish(s);
    EXPECT_EQ(r.text, "a");
    EXPECT_EQ(s.wait_exit(), 0);
  }
  {
    TerminalSession s(driver({"--hw", "98", "--f", "1", "Re>"}));
    int row = prompt_row(s);
    ASSERT_GT(row, 0);
    ASSERT_TRUE(settles(s, row, ">", 1));
    s.send("a\x03");
    EXPECT_EQ(s.wait_exit(), 1);
    EXPECT_EQ(s.row_text(kBarRow).rfind("Re>", 0), 0u) << s.dump();
    EXPECT_TRUE(s.contains("<挿入>"));
    EXPECT_EQ(s.output().find("RESULT"), std::string::npos);
  }
}

// ---- Plain console and over-long initial text ---------------------------------

TEST(LineEditorPlain, InitialTextIsNotOffered) {
  TerminalSession s(driver({"--hw", "other", "--capacity", "41", "--initial", "offered",
                            "--prompt", "Q>"}));
  ASSERT_TRUE(s.wait_for("Q>"));
  int row = s.find("Q>")->row;
  EXPECT_EQ(s.row_text(row - 1), std::string(80, '-'));
  EXPECT_EQ(s.row_text(row), "Q>");
  EXPECT_FALSE(s.contains("offered"));
  s.type("yes あ");
  Result r = finish(s);
  EXPECT_EQ(r.text, "yes あ");
  EXPECT_EQ(r.length, 6);
  EXPECT_EQ(s.row_text(row), shown("Q>yes あ"));
  EXPECT_EQ(s.row_text(row - 1), std::string(80, '-'));
  EXPECT_EQ(s.wait_exit(), 0);
}

TEST(LineEditorOverlong, InitialTextLongerThanTheFieldIsShownWholeAndOnlyShrinks) {
  std::string initial = "abcdefghijklmnopqrあ";  // 20 bytes in a field of 10
  TerminalSession s(driver({"--hw", "DV", "--capacity", "11", "--initial", initial}));
  int row = prompt_row(s);
  ASSERT_GT(row, 0);
  ASSERT_TRUE(settles(s, row, ">" + initial, 21));
  s.type("x");
  s.send(kF1);
  s.send(kBackspace);
  s.send(kLeft);
  s.send(kDelete);
  // The last character of the old text no longer shows.
  EXPECT_TRUE(settles(s, row, ">abcdefghijklmnopq", 18));
  s.send(kBackspace);
  s.type("Z");  // still 16 bytes: refused
  EXPECT_TRUE(settles(s, row, ">abcdefghijklmnop", 17));
  Result r = finish(s);
  EXPECT_EQ(r.text, "abcdefghijklmnop");
  EXPECT_EQ(beeps(s), 2);
}

}  // namespace
