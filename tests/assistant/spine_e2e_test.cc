// The assistant's start-up and ending, on a real terminal: banner, help,
// the choice of the settings file, unknown settings keys, the screen height
// and the terminal mode that every way out must give back.
#include <signal.h>

#include <cctype>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/terminal_session.h"

using namespace e2e;

namespace {

constexpr const char* kBanner = "Zorvik.exe   Ver.1.49";
constexpr const char* kAbortLine1 = "異常のため処理を中断します.";
constexpr const char* kAbortLine2 = "なにかキーを押してください.";
constexpr const char* kNotIdentified = "PC-VAN または NIFTY-Serve のログと識別されません.";

// The help text row by row; nullopt marks the rows whose wording is free
// (they must not be empty).
const std::vector<std::optional<std::string>>& help_rows() {
  static const std::vector<std::optional<std::string>> rows = {
      "",
      "PC-VAN & NIFTY-Serve レス書き支援ツール ===================",
      "",
      std::nullopt,
      "",
      "  Usage: Zorvik <message file> <line> <Zorvik.cfg>",
      "",
      "         Zorvik.CFG を設定してください.",
      "",
      "  EDIT.BAT や RES.BAT の中で起動してください.",
      "  [ EDIT.BAT の例 ]",
      "    >Zorvik %1 %2 A:\\DAT\\ZORVIK.CFG",
      "",
      "  Zorvik は Zorvik_E.BAT を起動します.",
      "  [ Zorvik_E.BAT の例 ]",
      std::nullopt,
      "",
      std::nullopt,  // the closing rule, checked below
  };
  return rows;
}

// The help text starting at `first_row`, then the abort message under it.
void expect_help_from(TerminalSession& s, int first_row) {
  const auto& rows = help_rows();
  ASSERT_LE(first_row + static_cast<int>(rows.size()) + 2, s.rows()) << s.dump();
  for (size_t i = 0; i < rows.size(); ++i) {
    std::string shown = s.row_text(first_row + static_cast<int>(i));
    if (rows[i]) {
      EXPECT_EQ(shown, sjis_to_utf8(*rows[i])) << "help row " << i + 1 << "\n" << s.dump();
    } else {
      EXPECT_FALSE(shown.empty()) << "help row " << i + 1 << "\n" << s.dump();
    }
  }
  std::string rule = s.row_text(first_row + static_cast<int>(rows.size()) - 1);
  EXPECT_EQ(rule.find_first_not_of('='), std::string::npos) << "closing rule: " << rule;
  int after = first_row + static_cast<int>(rows.size());
  EXPECT_EQ(s.row_text(after), sjis_to_utf8(kAbortLine1)) << s.dump();
  EXPECT_EQ(s.row_text(after + 1), sjis_to_utf8(kAbortLine2)) << s.dump();
}

// After the abort message: the program waits for a key, ends with status 1
// on any key and gives the user's screen back with the message on it (the
// run's own screen, the alternate one, is gone).
void expect_key_wait_then_exit_1(TerminalSession& s) {
  EXPECT_FALSE(s.exited()) << "ended without waiting for a key\n" << s.dump();
  s.send("x");
  EXPECT_EQ(s.wait_exit(), 1);
  EXPECT_TRUE(s.contains(kAbortLine1)) << "the abort message is not left\n" << s.dump();
  EXPECT_TRUE(s.output().ends_with("\x1b[?1049l") || s.output().find("\x1b[?1049l") != std::string::npos)
      << "the alternate screen is not left";
}

// A file that holds a decimal number (a pid, a status); -1 when it holds none.
int read_number(const ScratchDir& dir, const char* name) {
  std::string text = dir.read(name);
  if (text.empty() || !isdigit(static_cast<unsigned char>(text[0]))) return -1;
  return std::stoi(text);
}

std::vector<std::string> zorvik_with(const std::vector<std::string>& words) {
  std::vector<std::string> argv = {zorvik_path()};
  argv.insert(argv.end(), words.begin(), words.end());
  return argv;
}

// The folder is the home too, so that no settings of the user's are found.
ProgramOptions in_folder(const ScratchDir& dir, int rows = 25, int cols = 80) {
  ProgramOptions options;
  options.cwd = dir.path();
  options.env = {"HOME=" + dir.path(), "XDG_CONFIG_HOME", "ZORVIK_CONFIG"};
  options.rows = rows;
  options.cols = cols;
  return options;
}

// A PC-VAN board message: header, sender and title lines, then numbered
// body lines up to line `last_line` of the log.
std::string board_log(int last_line) {
  std::string log =
      "#0120/0000  SIG.GAME    94/03/05 09:00\n"
      "送信者ＩＤ：PCV01234  たなか\n"
      "ゲームの話  たなか\n";
  for (int n = 4; n <= last_line; ++n) log += "body line " + std::to_string(n) + " end\n";
  return log;
}

TEST(SpineE2E, HelpOnWrongNumberOfWords) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"a.log"},
      {"a.log", "1", "x", "s.cfg", "e"},
      {"a.log", "1", "x", "s.cfg", "e", "f"},
  };
  for (const auto& words : cases) {
    SCOPED_TRACE(testing::Message() << words.size() << " words after the program name");
    ScratchDir dir;
    TerminalSession s(zorvik_with(words), in_folder(dir));
    ASSERT_TRUE(s.wait_for(kAbortLine2));
    EXPECT_EQ(s.row_text(0), kBanner);
    expect_help_from(s, 1);
    expect_key_wait_then_exit_1(s);
  }
}

// Each settings file holds an unknown key named after it, so the message
// "無効な指定です.>" + key tells which file was read. The log does not
// exist, so the run stops at its message with the help text, before any
// later stage.
TEST(SpineE2E, SettingsFileFromTheWords) {
  struct Case {
    std::vector<std::string> words;
    const char* read;      // the key of the file that must be read
    const char* not_read;  // a file that must not be read, or nullptr
  } cases[] = {
      {{"missing.log", "1", "third.cfg"}, "THIRD", nullptr},
      {{"missing.log", "1", "third.cfg", "fourth.cfg"}, "FOURTH", "THIRD"},
      {{"missing.log", "1", "nosuch.cfg", "fourth.cfg"}, "FOURTH", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.words.size() << " words, reads " << c.read);
    ScratchDir dir;
    dir.write_dos("third.cfg", ".THIRD 1\n");
    dir.write_dos("fourth.cfg", ".FOURTH 1\n");
    TerminalSession s(zorvik_with(c.words), in_folder(dir));
    ASSERT_TRUE(s.wait_for(kAbortLine2));
    EXPECT_EQ(s.row_text(0), kBanner);
    EXPECT_EQ(s.row_text(1), sjis_to_utf8(std::string("無効な指定です.>") + c.read));
    if (c.not_read) {
      EXPECT_FALSE(s.contains(c.not_read)) << s.dump();
    }
    EXPECT_EQ(s.row_text(2), sjis_to_utf8("missing.log (argv[1]) が読込めません."));
    expect_help_from(s, 3);
    expect_key_wait_then_exit_1(s);
  }
}

// With only the log and the line, the settings file is the program's own
// path cut at its first ".", with ".CFG"; file names match without regard
// to case, as on DOS.
TEST(SpineE2E, SettingsFileBesideTheProgram) {
  struct Case {
    const char* program;   // where the program is copied, in the scratch folder
    const char* settings;  // the settings file put there
  } cases[] = {
      {"bin/zorvik", "bin/ZORVIK.CFG"},
      {"bin/zorvik", "bin/zorvik.CFG"},
      {"bin/zorvik", "bin/Zorvik.cfg"},
      {"bin/zorvik.exe", "bin/ZORVIK.CFG"},
      {"a.b/bin/zorvik", "a.CFG"},  // the first "." of the whole path
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.program << " reads " << c.settings);
    ScratchDir dir;
    if (dir.path().find('.') != std::string::npos) GTEST_SKIP() << "scratch path holds a '.'";
    std::string program = dir.file(c.program);
    dir.mkdir(std::string(c.program).substr(0, std::string(c.program).rfind('/')));
    copy_file(zorvik_path(), program);
    dir.write_dos(c.settings, ".BESIDE 1\n");
    dir.write_dos("bin/other.cfg", ".OTHER 1\n");
    TerminalSession s({program, "missing.log", "1"}, in_folder(dir, 25, 132));
    ASSERT_TRUE(s.wait_for(kAbortLine2));
    EXPECT_EQ(s.row_text(1), sjis_to_utf8("無効な指定です.>BESIDE"));
    EXPECT_EQ(s.row_text(2), sjis_to_utf8("missing.log (argv[1]) が読込めません."));
    expect_key_wait_then_exit_1(s);
  }
}

// Without a settings word the settings are looked for where a Linux user
// keeps them: $ZORVIK_CONFIG, else zorvik/Zorvik.CFG of the configuration
// folder ($XDG_CONFIG_HOME when absolute, else ~/.config) when it is there,
// else beside the program. "~" is the scratch folder, the program is in bin/.
TEST(SpineE2E, SettingsLookupOrder) {
  struct Case {
    std::vector<std::string> env;
    std::vector<std::string> files;  // the settings files that exist
    const char* read;                // the key of the file read
  } cases[] = {
      {{"ZORVIK_CONFIG=~/mine.cfg"}, {"mine.cfg", "xdg/zorvik/Zorvik.CFG", ".config/zorvik/Zorvik.CFG"}, "MINE"},
      {{"ZORVIK_CONFIG=", "XDG_CONFIG_HOME=~/xdg"}, {"xdg/zorvik/Zorvik.CFG", ".config/zorvik/Zorvik.CFG"}, "XDG"},
      {{"XDG_CONFIG_HOME=~/xdg"}, {".config/zorvik/Zorvik.CFG"}, "BESIDE"},
      {{"XDG_CONFIG_HOME=xdg"}, {"xdg/zorvik/Zorvik.CFG", ".config/zorvik/Zorvik.CFG"}, "DOTCONFIG"},
      {{}, {".config/zorvik/Zorvik.CFG"}, "DOTCONFIG"},
      {{}, {}, "BESIDE"},
      {{"HOME"}, {".config/zorvik/Zorvik.CFG"}, "BESIDE"},
  };
  const std::map<std::string, std::string> keys = {{"mine.cfg", "MINE"},
                                                   {"xdg/zorvik/Zorvik.CFG", "XDG"},
                                                   {".config/zorvik/Zorvik.CFG", "DOTCONFIG"}};
  for (const Case& c : cases) {
    ScratchDir dir;
    SCOPED_TRACE(testing::Message() << "reads " << c.read);
    dir.mkdir("bin");
    std::string program = dir.file("bin/zorvik");
    copy_file(zorvik_path(), program);
    dir.write_dos("bin/zorvik.CFG", ".BESIDE 1\n");
    for (const std::string& file : c.files) {
      dir.mkdir(file.substr(0, file.rfind('/') == std::string::npos ? 0 : file.rfind('/')));
      dir.write_dos(file, "." + keys.at(file) + " 1\n");
    }
    ProgramOptions options = in_folder(dir);
    for (std::string entry : c.env) {
      if (size_t tilde = entry.find('~'); tilde != std::string::npos) entry.replace(tilde, 1, dir.path());
      options.env.push_back(entry);
    }
    TerminalSession s({program, "missing.log", "1"}, options);
    ASSERT_TRUE(s.wait_for(kAbortLine2));
    EXPECT_EQ(s.row_text(1), sjis_to_utf8(std::string("無効な指定です.>") + c.read)) << s.dump();
    expect_key_wait_then_exit_1(s);
  }
}

TEST(SpineE2E, MissingSettingsFile) {
  ScratchDir dir;
  dir.write_dos("a.log", board_log(10));
  std::string program = dir.file("bin/zorvik");
  dir.mkdir("bin");
  copy_file(zorvik_path(), program);
  struct Case {
    std::vector<std::string> argv;
    std::string shown_name;
  } cases[] = {
      {{zorvik_path(), "a.log", "1", "nosuch.cfg"}, "nosuch.cfg"},
      {{zorvik_path(), "a.log", "1", "x", "nosuch4.cfg"}, "nosuch4.cfg"},
      {{program, "a.log", "1"}, program.substr(0, program.find('.')) + ".CFG"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown_name);
    TerminalSession s(c.argv, in_folder(dir, 30, 132));
    ASSERT_TRUE(s.wait_for(kAbortLine2));
    EXPECT_EQ(s.row_text(0), kBanner);
    EXPECT_EQ(s.row_text(1), c.shown_name + sjis_to_utf8(" (Zorvik.CFG) が読込めません."));
    expect_help_from(s, 2);
    expect_key_wait_then_exit_1(s);
  }
}

TEST(SpineE2E, UnknownSettingsKeysAreShownAndReadingGoesOn) {
  ScratchDir dir;
  dir.write_dos("s.cfg",
                "; comment line\n"
                ".xyz 1\n"
                ".HM 30\n"
                " .ABC blank before the point: free text\n"
                ".\n"
                "free text\n"
                ".Qq 2 ; comment\n"
                ".hm 25\n");
  // Room for the messages, the help text and the abort message without scrolling.
  TerminalSession s(zorvik_with({"missing.log", "1", "s.cfg"}), in_folder(dir, 30));
  ASSERT_TRUE(s.wait_for(kAbortLine2));
  EXPECT_EQ(s.row_text(0), kBanner);
  EXPECT_EQ(s.row_text(1), sjis_to_utf8("無効な指定です.>XYZ"));
  EXPECT_EQ(s.row_text(2), sjis_to_utf8("無効な指定です.>"));
  EXPECT_EQ(s.row_text(3), sjis_to_utf8("無効な指定です.>QQ"));
  EXPECT_EQ(s.row_text(4), sjis_to_utf8("missing.log (argv[1]) が読込めません."));
  EXPECT_FALSE(s.contains("ABC"));
  expect_key_wait_then_exit_1(s);
}

// The analysis shows ScreenHeight - 6 lines from the cursor line, in
// yellow; ScreenHeight is measured on the terminal at start.
TEST(SpineE2E, ScreenHeightSizesTheShownMessage) {
  struct Case {
    int rows;
    int screen_height;
  } cases[] = {{15, 19}, {20, 20}, {25, 25}, {60, 50}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rows << " rows");
    ScratchDir dir;
    dir.write_dos("board.log", board_log(70));
    dir.write_dos("s.cfg", ".ID PCV99999\n");
    TerminalSession s(zorvik_with({"board.log", "1", "s.cfg"}), in_folder(dir, c.rows, 80));
    ASSERT_TRUE(s.wait_for("タイトル入力>"));
    std::string last = "body line " + std::to_string(c.screen_height - 6) + " end";
    std::string next = "body line " + std::to_string(c.screen_height - 5) + " end";
    // What scrolled off the run's screen (the alternate one keeps no
    // history) still went through the terminal.
    const std::string& history = s.output();
    EXPECT_NE(history.find("#0120/0000  SIG.GAME"), std::string::npos) << history;
    EXPECT_NE(history.find(last), std::string::npos) << history;
    EXPECT_EQ(history.find(next), std::string::npos) << history;
    std::optional<Position> at = s.find(last);
    if (c.rows >= 25) {
      ASSERT_TRUE(at.has_value()) << s.dump();
    }
    if (at) {
      EXPECT_TRUE(s.cell(at->row, at->col).yellow()) << s.dump();
    }
    if (std::optional<Position> prompt = s.find("タイトル入力>")) {
      EXPECT_FALSE(s.cell(prompt->row, prompt->col).yellow()) << "colour not reset\n" << s.dump();
    }
  }
}

TEST(SpineE2E, UnidentifiedLogEndsWith255) {
  ScratchDir dir;
  dir.write_dos("plain.log", "just some text\nand more text\n\n\n\n\n\n");
  dir.write_dos("s.cfg", "");
  TerminalSession s(zorvik_with({"plain.log", "1", "s.cfg"}), in_folder(dir));
  EXPECT_EQ(s.wait_exit(), 255);
  // The screen is restored first, so the message stays on the cleared screen.
  EXPECT_EQ(s.row_text(0), sjis_to_utf8(kNotIdentified)) << s.dump();
}

// The terminal mode after the run, as `stty -g` shows it, is the mode from
// before, however the run ends. The wrapper records both and the program's
// pid (its inner shell execs the program), and survives Ctrl-C and SIGTERM.
TEST(SpineE2E, TerminalModeIsGivenBack) {
  enum Ending { KEY, CTRL_C, SIGNAL_TERM, NO_KEY_WAIT };
  struct Case {
    const char* name;
    std::vector<std::string> words;
    Ending ending;
    int status;  // -1: any status but 0
  } cases[] = {
      {"key at the key wait", {}, KEY, 1},
      {"Ctrl-C at the key wait", {}, CTRL_C, 1},
      {"SIGTERM at the key wait", {"a.log"}, SIGNAL_TERM, -1},
      {"unidentified log", {"plain.log", "1", "s.cfg"}, NO_KEY_WAIT, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    dir.write_dos("plain.log", "just some text\n");
    dir.write_dos("s.cfg", "");
    std::string wrapper = dir.write("wrap.sh",
                                    "trap : INT TERM\n"
                                    "stty -g > before\n"
                                    "sh -c 'echo $$ > pid; exec \"$0\" \"$@\"' \"$@\"\n"
                                    "echo $? > status\n"
                                    "stty -g > after\n");
    std::vector<std::string> argv = {"/bin/sh", wrapper, zorvik_path()};
    argv.insert(argv.end(), c.words.begin(), c.words.end());
    TerminalSession s(argv, in_folder(dir));
    if (c.ending != NO_KEY_WAIT) {
      ASSERT_TRUE(s.wait_for(kAbortLine2));
      if (c.ending == KEY) s.send(kEnter);
      if (c.ending == CTRL_C) s.send(kCtrlC);
      if (c.ending == SIGNAL_TERM) {
        pid_t pid = read_number(dir, "pid");
        ASSERT_GT(pid, 0);
        ASSERT_EQ(kill(pid, SIGTERM), 0);
      }
    }
    EXPECT_EQ(s.wait_exit(), 0);
    std::string before = dir.read("before");
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(dir.read("after"), before);
    int status = read_number(dir, "status");
    if (c.status >= 0) {
      EXPECT_EQ(status, c.status);
    } else {
      EXPECT_NE(status, 0);
    }
  }
}

}  // namespace
