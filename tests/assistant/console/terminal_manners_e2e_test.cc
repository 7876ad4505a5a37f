// What a terminal program owes its terminal, end to end on the emulator: a
// resized window drawn again at once, Ctrl-L, a stop and a continue, the
// terminal's own colours and NO_COLOR.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>

#include <string>
#include <vector>

#include "tests/docs/docs_support.h"
#include "tests/support/terminal_session.h"

using namespace e2e;

namespace {

constexpr const char* kTitlePrompt = "タイトル入力>";
constexpr const char* kInsertMode = "<挿入>";
constexpr const char* kCtrlL = "\x0c";
constexpr const char* kCtrlZ = "\x1a";

// Waits until the program has written nothing for a moment.
::testing::AssertionResult settle(TerminalSession& s) {
  size_t seen = static_cast<size_t>(-1);
  long long since = 0;
  return s.wait_until(
      [&] {
        if (s.output().size() != seen) {
          seen = s.output().size();
          since = now_ms();
        }
        return now_ms() - since >= 200;
      },
      "the output to rest");
}

std::vector<std::string> rows_of(TerminalSession& s) {
  std::vector<std::string> rows;
  for (int r = 0; r < s.rows(); r++) rows.push_back(s.row_text(r));
  return rows;
}

int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
  return n;
}

// Ctrl-L, then the screen it draws once the output rests.
std::vector<std::string> after_ctrl_l(TerminalSession& s) {
  int clears = count(s.output(), "\x1b[2J");
  s.send(kCtrlL);
  EXPECT_TRUE(s.wait_until([&] { return count(s.output(), "\x1b[2J") > clears; }, "the redraw"));
  EXPECT_TRUE(settle(s));
  return rows_of(s);
}

class Manners : public ::testing::Test {
 protected:
  void SetUp() override {
    docs::copy_examples(dir_);
    std::string bin = dir_.mkdir("bin");
    dir_.write("bin/zorvik_e", "#!/bin/sh\nexit 0\n");
    chmod((bin + "/zorvik_e").c_str(), 0755);
    options_ = {.cwd = dir_.path(), .env = {"PATH=" + bin + ":" + getenv("PATH")}};
  }
  std::vector<std::string> zorvik() const {
    return {zorvik_path(), "pcvan_board.log", "3", "Zorvik.CFG"};
  }
  // The title prompt, ready for keys.
  static void reach_title(TerminalSession& s) {
    ASSERT_TRUE(s.wait_until([&] { return s.contains(kTitlePrompt) && s.contains(kInsertMode); },
                             "the title prompt"));
  }
  // The template's line prompt, after the title "T" and the menu's default.
  static void reach_template(TerminalSession& s) {
    reach_title(s);
    s.send("T\r");
    ASSERT_TRUE(s.wait_for("を選んでください.>"));
    s.send("\r");
    ASSERT_TRUE(s.wait_until([&] { return s.contains(">たなかさん,") && s.contains(kInsertMode); },
                             "the template prompt"));
  }
  ScratchDir dir_;
  ProgramOptions options_;
};

// Shrunk to 40x20 and grown back to 80x25 at the title prompt and at a
// template prompt: the prompt with its text keeps its distance from the
// bottom, the numbered rule above it with the mode at its right end, the key
// bar one row above the bottom; the screen is what Ctrl-L draws, row for
// row; grown back, it is the screen from before the shrink, the rows the
// shrink cut off its top (the banner, the log) and the cursor with them;
// typing goes on.
TEST_F(Manners, AResizedWindowIsDrawnAgainAtOnce) {
  const struct {
    const char* what;
    bool template_prompt;
    int from_bottom;               // the prompt's row, counted from the bottom
    const char* prompt_with_text;  // as typed before the resizes
    const char* typed_after;
  } prompts[] = {
      {"title", false, 4, "タイトル入力>abc", "タイトル入力>abcd"},
      {"template", true, 3, ">たなかさん, abc", ">たなかさん, abcd"},
  };
  for (const auto& p : prompts) {
    SCOPED_TRACE(p.what);
    TerminalSession s(zorvik(), options_);
    if (p.template_prompt) {
      reach_template(s);
    } else {
      reach_title(s);
    }
    s.send("abc");
    ASSERT_TRUE(s.wait_for(p.prompt_with_text));
    ASSERT_TRUE(settle(s));
    const std::vector<std::string> before = rows_of(s);
    const Position cursor_before = s.cursor();
    for (auto [rows, cols] : {std::pair{20, 40}, std::pair{25, 80}}) {
      SCOPED_TRACE(std::to_string(cols) + "x" + std::to_string(rows));
      s.resize(rows, cols);
      ASSERT_TRUE(s.wait_until(
          [&] {
            return s.row_text(rows - p.from_bottom) == sjis_to_utf8(p.prompt_with_text) &&
                   s.row_text(rows - p.from_bottom - 1).ends_with(sjis_to_utf8(kInsertMode)) &&
                   s.row_text(rows - 2).starts_with("  Re#01");
          },
          "the prompt, the rule and the key bar on their rows"))
          << s.dump();
      ASSERT_TRUE(settle(s));
      std::vector<std::string> resized = rows_of(s);
      EXPECT_EQ(resized, after_ctrl_l(s)) << s.dump();
    }
    EXPECT_EQ(rows_of(s), before) << s.dump();
    EXPECT_EQ(s.cursor().row, cursor_before.row);
    EXPECT_EQ(s.cursor().col, cursor_before.col);
    s.send("d");
    EXPECT_TRUE(s.wait_until([&] { return s.row_text(25 - p.from_bottom) == sjis_to_utf8(p.typed_after); },
                             "the typed key at the end of the text"))
        << s.dump();
  }
}

// Garbage from another program over the screen: Ctrl-L gives back the
// screen as it was, cursor and all.
TEST_F(Manners, CtrlLDrawsTheScreenAgain) {
  TerminalSession s(zorvik(), options_);
  reach_title(s);
  s.send("xy");
  ASSERT_TRUE(s.wait_for("タイトル入力>xy"));
  ASSERT_TRUE(settle(s));
  std::vector<std::string> before = rows_of(s);
  Position cursor = s.cursor();
  s.scribble("\x1b[2J\x1b[5;5Hgarbage\x1b[44m over the screen\r\n\x1b[0m");
  ASSERT_TRUE(s.wait_for("garbage"));
  EXPECT_EQ(after_ctrl_l(s), before) << s.dump();
  EXPECT_EQ(s.cursor(), cursor);
  s.send("z");
  EXPECT_TRUE(s.wait_for("タイトル入力>xyz")) << s.dump();
}

// Stopped by SIGTSTP and by the Ctrl-Z key: while stopped the terminal is in
// the user's cooked mode with the user's screen; continued, it is raw again,
// the screen is drawn again, and the reply is the same byte for byte as
// one written without a stop.
TEST_F(Manners, AStopGivesTheTerminalBackAndTheRunGoesOn) {
  auto write_reply = [&](ScratchDir& dir, const char* stop) {
    ProgramOptions options = options_;
    options.cwd = dir.path();
    options.job_control = true;
    TerminalSession s(zorvik(), options);
    reach_template(s);
    s.type("パズル");
    ASSERT_TRUE(s.wait_for(">たなかさん, パズル"));
    if (stop != nullptr) {
      ASSERT_TRUE(settle(s));
      std::vector<std::string> before = rows_of(s);
      if (std::string(stop) == "SIGTSTP") {
        s.signal(SIGTSTP);
      } else {
        s.send(kCtrlZ);
      }
      ASSERT_TRUE(s.wait_until([&] { return s.stopped() && s.cooked(); }, "stopped, cooked"))
          << s.dump();
      EXPECT_FALSE(s.contains(">たなかさん, パズル")) << "the user's screen while stopped\n" << s.dump();
      s.signal(SIGCONT);
      ASSERT_TRUE(s.wait_until([&] { return !s.stopped() && !s.cooked() && rows_of(s) == before; },
                               "raw again and the screen drawn again"))
          << s.dump();
    }
    s.type("の話もしましょう.");
    s.send("\r");
    EXPECT_EQ(s.wait_exit(), 0) << s.dump();
  };
  ScratchDir plain_dir;
  docs::copy_examples(plain_dir);
  write_reply(plain_dir, nullptr);
  std::string plain = plain_dir.read("GAME1.up");
  ASSERT_FALSE(plain.empty());
  for (const char* stop : {"SIGTSTP", "Ctrl-Z"}) {
    SCOPED_TRACE(stop);
    ScratchDir dir;
    docs::copy_examples(dir);
    write_reply(dir, stop);
    EXPECT_EQ(dir.read("GAME1.up"), plain);
  }
}

// The terminal's own colours: the log in yellow, the key bar in reverse
// video on the default background, never white on black; NO_COLOR drops
// the yellow and keeps the reverse video.
TEST_F(Manners, ColoursAreTheTerminalsOwn) {
  for (bool no_color : {false, true}) {
    SCOPED_TRACE(no_color ? "NO_COLOR=1" : "colours");
    ProgramOptions options = options_;
    if (no_color) options.env.push_back("NO_COLOR=1");
    TerminalSession s(zorvik(), options);
    reach_title(s);
    ASSERT_TRUE(settle(s));
    const std::string& out = s.output();
    EXPECT_EQ(out.find("\x1b[40m"), std::string::npos);
    EXPECT_EQ(out.find("\x1b[37m"), std::string::npos);
    EXPECT_EQ(out.find("\x1b[47m"), std::string::npos);
    EXPECT_NE(out.find("\x1b[7m"), std::string::npos);
    EXPECT_EQ(out.find("\x1b[33m") != std::string::npos, !no_color);
    auto log = s.find("#0120/0000");
    ASSERT_TRUE(log.has_value()) << s.dump();
    Cell log_cell = s.cell(log->row, log->col);
    EXPECT_EQ(log_cell.yellow(), !no_color);
    Cell bar = s.cell(s.rows() - 2, 2);  // "R" of F1's text
    EXPECT_TRUE(bar.reverse);
    EXPECT_TRUE(bar.bg_default);
    EXPECT_TRUE(bar.fg_default);
    Cell prompt = s.cell(20, 0);
    EXPECT_FALSE(prompt.reverse);
    EXPECT_TRUE(prompt.fg_default && prompt.bg_default);
  }
}

}  // namespace
