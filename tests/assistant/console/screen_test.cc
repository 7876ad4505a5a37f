// The screen: the exact bytes of every output routine on each machine kind.
#include "assistant/console/screen.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "assistant/settings.h"
#include "tests/support/console_child.h"

namespace {

// The bytes that `write` puts on the screen in a fresh program with `machine`.
std::string output_of(const std::function<void()>& write, unsigned char machine = MACHINE_OTHER) {
  ChildRun run = run_on_console("", [&](std::string&) {
    Settings.machine_kind = machine;
    write();
  });
  EXPECT_EQ(run.status, 0);
  return run.screen;
}

// Reports the cursor position as "column,row".
std::string position() {
  int column = 0;
  int row = 0;
  query_cursor(&column, &row);
  return std::to_string(column) + "," + std::to_string(row);
}

TEST(ScreenOutput, ExactBytes) {
  struct Case {
    const char* what;
    std::function<void()> write;
    std::string want;
  } cases[] = {
      {"move_cursor 1,5", [] { move_cursor(1, 5); }, "\x1b[05;01H"},
      {"move_cursor 1,19", [] { move_cursor(1, 19); }, "\x1b[19;01H"},
      {"move_cursor 80,50", [] { move_cursor(80, 50); }, "\x1b[50;80H"},
      {"put_number 0", [] { put_number(0); }, "0"},
      {"put_number 7", [] { put_number(7); }, "7"},
      {"put_number 200", [] { put_number(200); }, "200"},
      {"put_number 10000", [] { put_number(10000); }, "10000"},
      {"put_number 32767", [] { put_number(32767); }, "32767"},
      {"beep", [] { beep(); }, "\x07"},
      {"clear_eol", [] { clear_eol(); }, "\x1b[K"},
      {"color_yellow", [] { color_yellow(); }, "\x1b[33m"},
      {"color_normal", [] { color_normal(); }, "\x1b[0m"},
      {"color_reverse", [] { color_reverse(); }, "\x1b[7m"},
      {"put_text", [] { put_text("ab\r\ncd"); }, "ab\r\ncd"},
      {"put_char", [] { put_char('A'); }, "A"},
  };
  for (const Case& c : cases) EXPECT_EQ(output_of(c.write), c.want) << c.what;
}

// The echo of the line editor reaches the screen on every machine kind.
TEST(ScreenOutput, PutCharOnEveryMachineKind) {
  for (unsigned char machine : {MACHINE_OTHER, MACHINE_DOS_V, MACHINE_PC98}) {
    EXPECT_EQ(output_of([] { put_char('Z'); }, machine), "Z") << int(machine);
  }
}

TEST(ScreenCursor, ShowAndHideByMachineKind) {
  // A plain console gets no cursor control at all.
  EXPECT_EQ(output_of([] { cursor_show(); }, MACHINE_OTHER), "");
  EXPECT_EQ(output_of([] { cursor_hide(); }, MACHINE_OTHER), "");
  // PC-98: the console's own sequences, as this terminal shows them.
  EXPECT_EQ(output_of([] { cursor_show(); }, MACHINE_PC98), output_of([] { put_text("\x1b[>5l"); }));
  EXPECT_EQ(output_of([] { cursor_hide(); }, MACHINE_PC98), output_of([] { put_text("\x1b[>5h"); }));
  // DOS/V goes through the video BIOS, and the terminal sees the same. The
  // terminal gets the cursor's state when the output is written: hidden
  // while drawing and shown again before the write is nothing to it.
  auto hide_while_drawing = [] {
    cursor_hide();
    put_text("x");
  };
  const std::string pc98 = output_of(hide_while_drawing, MACHINE_PC98);
  EXPECT_NE(pc98, "x");
  EXPECT_EQ(output_of(hide_while_drawing, MACHINE_DOS_V), pc98);
  for (unsigned char machine : {MACHINE_DOS_V, MACHINE_PC98}) {
    EXPECT_EQ(output_of([] { cursor_hide(); put_text("x"); cursor_show(); }, machine), "x")
        << int(machine);
  }
}

TEST(ScreenCursor, BeginShowsTheCursorThenClears) {
  const std::string clear = output_of([] { put_text("\x1b[>1h\x1b[2J"); });
  EXPECT_EQ(output_of([] { screen_begin(); }), clear);
  for (unsigned char machine : {MACHINE_DOS_V, MACHINE_PC98}) {
    std::string shown = output_of([] { cursor_show(); }, machine);
    EXPECT_EQ(output_of([] { screen_begin(); }, machine), shown + clear) << int(machine);
  }
  EXPECT_EQ(output_of([] { screen_end(); }), output_of([] { put_text("\x1b[>1l\x1b[2J"); }));
}

TEST(ScreenQuery, ReadsTheConsolesAnswer) {
  ChildRun run = run_on_console("", [](std::string& report) {
    move_cursor(34, 12);
    report = position();
    move_cursor(1, 1);
    put_text("abc");
    report += " " + position();
  });
  EXPECT_EQ(run.report, "34,12 4,1");
}

// The height found for a console of LINES rows, and the cursor put back.
TEST(ScreenHeight, MeasuredBetween19And50) {
  struct Case {
    int lines;
    int want;
  } cases[] = {{25, 25}, {20, 20}, {19, 19}, {15, 19}, {50, 50}, {60, 50}};
  for (const Case& c : cases) {
    ChildRun run = run_on_console(
        "",
        [](std::string& report) {
          move_cursor(7, 3);
          int height = find_screen_height();
          report = std::to_string(height) + " " + position();
        },
        {"LINES=" + std::to_string(c.lines), "COLUMNS=80"});
    EXPECT_EQ(run.report, std::to_string(c.want) + " 7,3") << "LINES=" << c.lines;
  }
}

// n rows below the line are made free; the cursor ends at the start of a
// cleared line, n rows above the bottom when the screen had to scroll.
TEST(ScreenReserve, LinesBelowTheCursor) {
  struct Case {
    int column, row, n;
    std::string want;
  } cases[] = {
      {10, 5, 3, "1,5"},    // room enough: the same row
      {10, 25, 3, "1,22"},  // bottom row: scrolled by three
      {10, 24, 3, "1,22"},  // one row below: scrolled by two
      {10, 25, 1, "1,24"},
      {10, 12, 0, "1,12"},
  };
  for (const Case& c : cases) {
    ChildRun run = run_on_console(
        "",
        [&](std::string& report) {
          move_cursor(c.column, c.row);
          reserve_lines(c.n);
          report = position();
        },
        {"LINES=25", "COLUMNS=80"});
    EXPECT_EQ(run.report, c.want) << c.row << " " << c.n;
    // The cursor goes to the start of the line, which is cleared.
    char ending[16];
    snprintf(ending, sizeof ending, "\x1b[%02d;01H\x1b[K", std::stoi(c.want.substr(2)));
    EXPECT_TRUE(run.screen.ends_with(ending)) << run.screen;
  }
}

TEST(IsBlank, BlankBytes) {
  const std::vector<int> blanks = {0x00, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20};
  for (int c = 0; c < 256; c++) {
    bool blank = false;
    for (int b : blanks) blank = blank || b == c;
    EXPECT_EQ(is_blank(static_cast<unsigned char>(c)), blank ? 1 : 0) << c;
  }
  // The full-width space (81h 40h) is not blank.
  EXPECT_EQ(is_blank(static_cast<unsigned char>("　"[0])), 0);
}

}  // namespace
