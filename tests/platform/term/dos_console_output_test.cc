// Console output as a terminal of today receives it, and the console's own
// record of where it leaves the cursor.
#include <gtest/gtest.h>

#include <string>

#include "platform/term/charset.h"
#include "platform/term/terminal_output.h"
#include "tests/support/hex_bytes.h"

namespace {

std::string utf8(const char8_t* s) { return reinterpret_cast<const char*>(s); }

// The terminal bytes as the console would write them out.
std::string put(ConsoleOutput* out, const std::string& dos) {
  for (unsigned char c : dos) output_put(out, c);
  output_settle_cursor(out);
  std::string shown(reinterpret_cast<char*>(out->buffer), static_cast<size_t>(out->length));
  out->length = 0;
  return shown;
}

class OutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    terminal_charset_open(&terminal, "UTF-8");
    output_reset(&out, 25, 80, &terminal);
  }
  void TearDown() override { terminal_charset_close(&terminal); }
  TerminalCharset terminal = {};
  ConsoleOutput out;
};

TEST_F(OutputTest, ShiftJisBecomesUtf8ColumnForColumn) {
  struct Case {
    std::string dos;
    std::string shown;
  } cases[] = {
      {"abc\r\n", "abc\r\n"},
      {"\x95\x5c\x8e\xa6", utf8(u8"表示")},           // a second byte of 5Ch is no backslash
      {"\xb1\xb2", utf8(u8"ｱｲ")},                     // half-width katakana: one byte, one column
      {"\x85\x40\x86\x9f", utf8(u8"〓〓")},           // PC-98 characters the terminal lacks
      {"\xf0\x40", utf8(u8"〓")},                     // a user-defined character
      {"\x80" "a\xa0\xfd\xff", "?a???"},        // bytes that begin no character
      {"\x81 ", "? "},                          // a first byte without a valid second
      {"\x82\r", "?\r"},
      {"\x82\x1b[K", "?\x1b[K"},
      {"\x07\x08\t", "\x07\x08\t"},             // control bytes as they are
  };
  for (const Case& c : cases) {
    output_reset(&out, 25, 80, &terminal);
    EXPECT_EQ(hex(put(&out, c.dos)), hex(c.shown)) << hex(c.dos);
  }
}

// A two-byte character written in two pieces is shown whole; a first byte
// left at the end shows as "?" only when the output is given up.
TEST_F(OutputTest, FirstByteWaitsForItsSecond) {
  EXPECT_EQ(put(&out, "a\x82"), "a");
  EXPECT_EQ(hex(put(&out, "\xa0")), hex(utf8(u8"あ")));
  EXPECT_EQ(put(&out, "\x82"), "");
  output_finish(&out);
  EXPECT_EQ(put(&out, ""), "?");
}

TEST_F(OutputTest, NarrowAmbiguousCharactersArePadded) {
  const std::string dos = "\x87\x40\x81\x9b\x82\xa0\x84\x9f";  // ① ○ あ ─
  EXPECT_EQ(hex(put(&out, dos)), hex(utf8(u8"①○あ─")));
  out.pad_narrow = true;
  EXPECT_EQ(hex(put(&out, dos)), hex(utf8(u8"① ○ あ─ ")));
}

TEST_F(OutputTest, DosSequencesBecomeTerminalOnes) {
  struct Case {
    std::string dos;
    std::string shown;
    bool hidden;
  } cases[] = {
      {"\x1b[>5h", "\x1b[?25l", true},
      {"\x1b[>5h\x1b[>5l", "", false},  // hidden and shown again before a write: nothing
      {"\x1b[>5hab\x1b[>5l", "ab", false},
      {"\x1b[>1h\x1b[2J", "\x1b[2J\x1b[H", false},
      {"\x1b[>1l", "", false},
      {"\x1b[?25l", "\x1b[?25l", true},
      {"\x1b[05;10H\x1b[33m\x1b[K\x1b" "7\x1b(B", "\x1b[05;10H\x1b[33m\x1b[K\x1b" "7\x1b(B", false},
      {"\x1b[3\x82\xa0", utf8(u8"\x1b[3" "あ"), false},  // a sequence cut off is passed as it stands
  };
  for (const Case& c : cases) {
    output_reset(&out, 25, 80, &terminal);
    EXPECT_EQ(hex(put(&out, c.dos)), hex(c.shown)) << hex(c.dos);
    EXPECT_EQ(out.cursor_hidden, c.hidden) << hex(c.dos);
  }
}

// NO_COLOR: the colours of an SGR sequence go, its attributes stay; other
// sequences pass as they are.
TEST_F(OutputTest, NoColorLeavesTheAttributes) {
  const struct {
    std::string dos;
    std::string shown;
  } cases[] = {
      {"\x1b[33m", ""},
      {"\x1b[40m\x1b[37m", ""},
      {"\x1b[0m", "\x1b[0m"},
      {"\x1b[m", "\x1b[m"},
      {"\x1b[7m", "\x1b[7m"},
      {"\x1b[1;33;44m", "\x1b[1m"},
      {"\x1b[0;7;93;104m", "\x1b[0;7m"},
      {"\x1b[38;5;208;1m", "\x1b[1m"},
      {"\x1b[48;2;1;2;3;7m", "\x1b[7m"},
      {"\x1b[39;49m", ""},
      {"\x1b[?25l", "\x1b[?25l"},
      {"\x1b[K", "\x1b[K"},
      {"a\x1b[33mb", "ab"},
  };
  for (const auto& c : cases) {
    output_reset(&out, 25, 80, &terminal);
    out.no_color = true;
    EXPECT_EQ(hex(put(&out, c.dos)), hex(c.shown)) << hex(c.dos);
  }
  output_reset(&out, 25, 80, &terminal);
  EXPECT_EQ(hex(put(&out, "\x1b[33m")), hex("\x1b[33m"));  // colours stay by default
}

// The screen row as the kept screen holds it, below the rows a shrink hid:
// its characters, "." for a blank.
std::string kept_row(const ConsoleOutput& out, int row) {
  std::string text;
  for (int c = 0; c < SCREEN_COLUMNS_MAX; c++) {
    unsigned char b = out.screen.cells[out.screen.hidden + row - 1][c].byte;
    text += b == 0 ? '.' : static_cast<char>(b);
  }
  size_t end = text.find_last_not_of('.');
  return end == std::string::npos ? "" : text.substr(0, end + 1);
}

// What the kept screen holds after the bytes: characters in their cells, a
// two-byte one whole or not at all, erased cells, a scroll at the bottom.
TEST_F(OutputTest, TheScreenIsKeptCellByCell) {
  const struct {
    std::string dos;
    int row;
    std::string kept;
  } cases[] = {
      {"\x1b[02;03Habc", 2, "..abc"},
      {"\x1b[02;03Habc\x1b[02;04H\x1b[K", 2, "..a"},
      {"\x1b[02;01H\x82\xa0x", 2, "\x82\xa0x"},
      {"\x1b[02;01H\x82\xa0\x1b[02;02Hy", 2, ".y"},  // half of a character goes whole
      {"\x1b[02;01Habc\x1b[2J", 2, ""},
      {"\x1b[25;01Hlast\nnext", 24, "last"},            // the bottom row scrolled up
      {"\x1b[25;01Hlast\nnext", 25, "....next"},
      {std::string("\x1b[03;01H") + std::string(80, '-') + "x", 4, "x"},
  };
  for (const auto& c : cases) {
    output_reset(&out, 25, 80, &terminal);
    put(&out, c.dos);
    EXPECT_EQ(hex(kept_row(out, c.row)), hex(c.kept)) << hex(c.dos);
  }
  // The pen goes with each character.
  output_reset(&out, 25, 80, &terminal);
  put(&out, "\x1b[05;01Ha\x1b[7mb\x1b[0;33mc");
  EXPECT_FALSE(out.screen.cells[4][0].pen.reverse);
  EXPECT_TRUE(out.screen.cells[4][1].pen.reverse);
  EXPECT_EQ(out.screen.cells[4][2].pen.foreground, 4);  // colour 3, yellow
  EXPECT_FALSE(out.screen.cells[4][2].pen.reverse);
}

// A resize keeps the rows' distance from the bottom and the cursor with its
// row; the redraw gives back each row with its pen, cut to the width; the
// rows a shrink cut off the top come back when it grows, scrolled with the
// rest, and not after a clear.
TEST_F(OutputTest, AResizedScreenIsDrawnFromTheKeptCells) {
  put(&out, "\x1b[01;01Htop\x1b[23;01H\x1b[7mbar\x1b[0m\x1b[21;05Hprompt");
  output_resize(&out, 20, 40);
  EXPECT_EQ(kept_row(out, 18), "bar");
  EXPECT_EQ(kept_row(out, 16), "....prompt");
  EXPECT_EQ(out.cursor.row, 16);
  EXPECT_EQ(out.cursor.column, 11);
  EXPECT_EQ(out.cursor.columns, 40);
  unsigned char dos[REDRAW_ROW_SIZE];
  int n = output_redraw_row(&out, 18, dos);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(dos), n), "\x1b[18;01H\x1b[0;7mbar\x1b[0m");
  EXPECT_EQ(output_redraw_row(&out, 1, dos), 0);  // "top" went with the rows at the top
  n = output_redraw_end(&out, 16, 11, dos);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(dos), n), "\x1b[0m\x1b[16;11H");
  // Grown again: the hidden rows come back, then blank ones at the top.
  output_resize(&out, 25, 80);
  EXPECT_EQ(kept_row(out, 23), "bar");
  EXPECT_EQ(kept_row(out, 1), "top");
  EXPECT_EQ(out.cursor.row, 21);
  output_resize(&out, 27, 80);
  EXPECT_EQ(kept_row(out, 1), "");
  EXPECT_EQ(kept_row(out, 3), "top");
  EXPECT_EQ(kept_row(out, 25), "bar");
  // Shrunk, a scroll at the bottom takes the hidden rows up with the rest.
  output_resize(&out, 20, 80);
  put(&out, "\x1b[20;01H\n");
  output_resize(&out, 27, 80);
  EXPECT_EQ(kept_row(out, 2), "top");
  EXPECT_EQ(kept_row(out, 24), "bar");
  // A clear while shrunk leaves nothing to come back.
  output_resize(&out, 20, 80);
  put(&out, "\x1b[2J");
  output_resize(&out, 27, 80);
  EXPECT_EQ(kept_row(out, 2), "");
  EXPECT_EQ(out.screen.hidden, 0);
  // A row as wide as the screen stops one cell short at the bottom, where
  // the last cell would scroll the terminal.
  output_reset(&out, 25, 80, &terminal);
  put(&out, "\x1b[25;01H" + std::string(79, 'z'));
  n = output_redraw_row(&out, 25, dos);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(dos), n), "\x1b[25;01H" + std::string(79, 'z'));
}

TEST_F(OutputTest, ShiftJisTerminalGetsTheBytesUnchanged) {
  terminal_charset_open(&terminal, "SHIFT_JIS");
  const std::string dos = "\x82\xa0\x85\x40\xb1\x87\x40";
  out.pad_narrow = true;  // a Shift-JIS terminal draws every two-byte character wide
  EXPECT_EQ(hex(put(&out, dos)), hex(dos));
  EXPECT_EQ(hex(put(&out, "\x1b[>5h")), hex("\x1b[?25l"));
}

TEST_F(OutputTest, CursorRecordFollowsTheOutput) {
  struct Case {
    std::string dos;
    int row, column;
  } cases[] = {
      {"abc", 1, 4},
      {"\x1b[5;10H", 5, 10},
      {"\x1b[05;10Hx\x1b[2J", 1, 1},
      {"\x1b[10;5H\n ", 11, 6},                 // LF moves down without CR
      {"\x1b[10;5H\r\n\x82\xa0", 11, 3},        // a two-byte character takes two columns
      {"\x1b[24;1H\n\n\n\n", 25, 1},            // the bottom row scrolls
      {std::string(80, '-'), 2, 1},             // the last column: on to the next row, as on DOS
      {std::string(80, '-') + "\r", 2, 1},
      {std::string(80, '-') + "x", 2, 2},
      {std::string(79, '-') + "\x82\xa0", 2, 3},  // a character that does not fit wraps whole
      {"ab\b\b\b", 1, 1},
      {"\x1b[5;5H\x1b[2A\x1b[3C", 3, 8},
      {"\x1b[99;99H", 25, 80},
      {"\tx", 1, 10},
      {"\x1b[>5l\x1b[33m", 1, 1},
  };
  for (const Case& c : cases) {
    output_reset(&out, 25, 80, &terminal);
    put(&out, c.dos);
    EXPECT_EQ(out.cursor.row, c.row) << hex(c.dos);
    EXPECT_EQ(out.cursor.column, c.column) << hex(c.dos);
  }
}

// The terminal shows the DOS wrap: CR LF after the last column, so that a
// CR after it stays on the new row.
TEST_F(OutputTest, TheLastColumnTakesTheCursorToTheNextRow) {
  out.dos_wrap = true;
  EXPECT_EQ(put(&out, std::string(80, '-') + "\r"), std::string(80, '-') + "\r\n\r");
  EXPECT_EQ(put(&out, std::string(78, 'x') + "\x82\xa0"), std::string(78, 'x') + utf8(u8"あ") + "\r\n");
  // One that does not fit the last column goes to the next row whole, also
  // on a terminal wider than the DOS screen, which would draw it there.
  EXPECT_EQ(put(&out, std::string(79, 'x') + "\x82\xa0"), std::string(79, 'x') + "\r\n" + utf8(u8"あ"));
  out.dos_wrap = false;  // output to a file or pipe: the bytes as they are
  EXPECT_EQ(put(&out, std::string(80, '-')), std::string(80, '-'));
}

// A query is answered from the record when the record is exact (after an
// absolute move or a clear) and passed to the terminal when it is not (at
// reset, after a move the record does not follow).
TEST_F(OutputTest, PositionQueriesAreNotedWithTheCursor) {
  EXPECT_EQ(put(&out, "\x1b[6n"), "\x1b[6n");
  EXPECT_TRUE(out.query_in_buffer);
  EXPECT_EQ(put(&out, "\x1b[3;4Hab\x1b[6n"), "\x1b[3;4Hab");
  EXPECT_EQ(put(&out, "\x1b" "8\x1b[6n"), "\x1b" "8\x1b[6n");
  EXPECT_EQ(put(&out, "\x1b[2J\x1b[6n"), "\x1b[2J\x1b[H");
  out.keep_queries = true;  // no terminal answers
  EXPECT_EQ(put(&out, "\x1b" "8\x1b[6n"), "\x1b" "8");
  ASSERT_EQ(out.query_count, 5);
  const bool from_record[] = {false, true, false, true, true};
  for (int i = 0; i < 5; i++) EXPECT_EQ(out.query_from_record[i], from_record[i]) << i;
  EXPECT_EQ(out.query_row[1], 3);
  EXPECT_EQ(out.query_column[1], 6);
}

// A move to where the exact record already has the cursor is left out.
TEST_F(OutputTest, AMoveThatGoesNowhereIsLeftOut) {
  EXPECT_EQ(put(&out, "\x1b[05;10Hab\x1b[05;12H"), "\x1b[05;10Hab");
  EXPECT_EQ(put(&out, "\x1b[05;11H"), "\x1b[05;11H");
  EXPECT_EQ(put(&out, "\x1b" "8\x1b[05;11H"), "\x1b" "8\x1b[05;11H");  // the record lost track
}

}  // namespace
