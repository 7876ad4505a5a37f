// The line editor's parts, each run in a child on a console over pipes.
#include "assistant/console/line_editor.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "assistant/settings.h"
#include "assistant/console/screen.h"
#include "platform/dos/dos_console.h"
#include "tests/support/console_child.h"

namespace {

std::string hex(const unsigned char* bytes, int n) {
  std::string out;
  char two[3];
  for (int i = 0; i < n; i++) {
    snprintf(two, sizeof two, "%02X", bytes[i]);
    out += two;
  }
  return out;
}

std::string hex(const std::string& bytes) {
  return hex(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
}

LineBuffer line(int capacity, const std::string& text) {
  LineBuffer buffer = {};
  buffer.capacity = static_cast<unsigned char>(capacity);
  memcpy(buffer.text, text.data(), text.size());
  return buffer;
}

// The repaint leaves the text whole and the cursor index on a character
// boundary, and pads the field to capacity - 1 columns. It puts the cursor
// on the first cell it changes itself (here all of them, from the field's
// start at the top left).
TEST(RedrawField, WholeCharactersAndCursorOnABoundary) {
  struct Case {
    const char* what;
    std::string text;
    int cursor;
    std::string text_after;
    int cursor_after;
    std::u8string screen;  // capacity 8: seven columns
  } cases[] = {
      {"cursor on a second byte", "aあb", 2, "aあb", 1, u8"aあb   "},
      {"cursor on a boundary", "aあb", 3, "aあb", 3, u8"aあb   "},
      {"lone first byte, cursor behind it", "aあ\x82", 4, "aあ", 3, u8"aあ    "},
      {"lone first byte, cursor on it", "aあ\x82", 3, "aあ", 3, u8"aあ    "},
      {"empty", "", 0, "", 0, u8"       "},
      // The text may come from the log: a query written raw would be answered
      // into the keyboard and typed into the field, which is repainted...
      {"control bytes show as the mark", "a\x1b[6n\x07", 6, "a\x1b[6n\x07", 6, u8"a?[6n? "},
      {"a first byte before no second byte", "\x81%x", 3, "\x81%x", 3, u8"?%x    "},
  };
  for (const Case& c : cases) {
    ChildRun run = run_on_console("", [&](std::string& report) {
      LineBuffer buffer = line(8, c.text);
      int cursor = c.cursor;
      redraw_field(&cursor, &buffer);
      report = hex(buffer.text) + " " + std::to_string(cursor);
    });
    EXPECT_EQ(run.report, hex(c.text_after) + " " + std::to_string(c.cursor_after)) << c.what;
    EXPECT_EQ(run.screen, "\x1b[01;01H" + utf8(c.screen.c_str())) << c.what;
  }
}

// A first byte without its second in the initial text (which may come from
// the log) is taken as the mark it is shown as: deleting the blank behind it
// and typing there never joins it with the next byte into a character.
TEST(EditLine, LoneFirstByteOfTheInitialTextJoinsNothing) {
  ChildRun run = run_on_console("\x1b[D\x1b[D\x1b[3~y\r", [](std::string& report) {
    Settings.machine_kind = MACHINE_DOS_V;
    ScreenHeight = 25;
    LineBuffer buffer = line(20, "\x81 x");
    dv_keys_begin();
    edit_line(&buffer);
    report = hex(buffer.text);
  });
  EXPECT_EQ(run.report, hex("?yx"));
}

// Home and End in the forms of xterm (normal and application mode),
// tmux/screen and the Linux console, rxvt; Ctrl-A and Ctrl-E on both
// keyboards. PC-98 has no End key: its End sends nothing.
TEST(EditLine, HomeAndEndGoToTheEndsOfTheText) {
  const struct {
    const char* home;
    const char* end;
    bool pc98;
    const char* text;  // "ab" typed, Home, "x", End, "y"
  } cases[] = {
      {"\x1b[H", "\x1b[F", false, "xaby"},
      {"\x1bOH", "\x1bOF", false, "xaby"},
      {"\x1b[1~", "\x1b[4~", false, "xaby"},
      {"\x1b[7~", "\x1b[8~", false, "xaby"},
      {"\x01", "\x05", false, "xaby"},
      {"\x1b[H", "\x05", true, "xaby"},
      {"\x1b[1~", "\x1b[4~", true, "xyab"},
      {"\x01", "\x05", true, "xaby"},
  };
  for (const auto& c : cases) {
    std::string keys = std::string("ab") + c.home + "x" + c.end + "y\r";
    ChildRun run = run_on_console(keys, [&](std::string& report) {
      Settings.machine_kind = c.pc98 ? MACHINE_PC98 : MACHINE_DOS_V;
      ScreenHeight = 25;
      LineBuffer buffer = line(20, "");
      if (c.pc98) {
        dos_select_keyboard(DOS_KEYBOARD_PC98);
        pc98_keys_begin();
      } else {
        dv_keys_begin();
      }
      edit_line(&buffer);
      report = buffer.text;
    });
    EXPECT_EQ(run.report, c.text) << hex(c.home) << " " << hex(c.end) << (c.pc98 ? " PC-98" : "");
  }
}

// A key that waits stops the repaint before it writes anything.
TEST(RedrawField, StopsWhenAKeyWaits) {
  ChildRun run = run_on_console("x", [](std::string& report) {
    LineBuffer buffer = line(8, "ab\x82");
    int cursor = 3;
    redraw_field(&cursor, &buffer);
    report = hex(buffer.text) + " " + std::to_string(cursor);
  });
  EXPECT_EQ(run.report, hex(std::string("ab\x82")) + " 3");
  EXPECT_EQ(run.screen, "");
}

// While an entry runs, f·k sends ESC and the k-th letter of the table under
// a blank label, and the cursor keys send ESC K and ESC M; afterwards the
// function keys are as before and the cursor keys have their standard codes.
TEST(Pc98Keys, DefinitionsDuringAndAfterAnEntry) {
  ChildRun run = run_on_console("", [](std::string& report) {
    Settings.machine_kind = MACHINE_PC98;
    dos_select_keyboard(DOS_KEYBOARD_PC98);
    const unsigned char f1[PC98_FKEY_DEF_SIZE] = {0xFE, 'l', 'a', 'b', 'e', 'l', 'x'};
    const unsigned char f10[PC98_FKEY_DEF_SIZE] = {'t', 'e', 'n'};
    const unsigned char left[PC98_CURSOR_DEF_SIZE] = {0x1B, 'q'};
    pc98_write_key(PC98_KEY_F1, f1);
    pc98_write_key(PC98_KEY_F1 + 9, f10);
    pc98_write_key(PC98_KEY_LEFT, left);
    auto show = [&](const char* when) {
      unsigned char def[PC98_FKEY_DEF_SIZE];
      report += when;
      for (int key : {PC98_KEY_F1, PC98_KEY_F1 + 9}) {
        pc98_read_key(key, def);
        report += " " + hex(def, PC98_FKEY_DEF_SIZE);
      }
      for (int key : {PC98_KEY_LEFT, PC98_KEY_RIGHT}) {
        pc98_read_key(key, def);
        report += " " + hex(def, PC98_CURSOR_DEF_SIZE);
      }
      report += "\n";
    };
    pc98_keys_begin();
    show("during");
    pc98_keys_end();
    show("after");
  });
  EXPECT_EQ(run.report,
            "during FE20202020201B530000000000000000 FE20202020201B5C0000000000000000"
            " 1B4B00000000 1B4D00000000\n"
            "after FE6C6162656C78000000000000000000 74656E00000000000000000000000000"
            " 080000000000 0C0000000000\n");
}

// The system's line input into the record: the CR becomes the NUL.
TEST(ReadLine, LengthAndTextWithoutTheCr) {
  struct Case {
    int capacity;
    std::string keys, text;
  } cases[] = {
      {10, "abc\r", "abc"},
      {10, "\r", ""},
      {4, "abcdef\r", "abc"},  // at most capacity - 1 bytes
  };
  for (const Case& c : cases) {
    ChildRun run = run_on_console(c.keys, [&](std::string& report) {
      LineBuffer buffer = line(c.capacity, std::string(20, 'Z'));
      char* text = read_line(&buffer);
      report = std::to_string(buffer.length) + " " + text + (text == buffer.text ? "" : " elsewhere");
    });
    EXPECT_EQ(run.report, std::to_string(c.text.size()) + " " + c.text) << c.keys;
  }
}

LineBuffer answer(const std::string& text) {
  LineBuffer buffer = line(3, text);
  buffer.length = static_cast<unsigned char>(text.size());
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
