// The choice of an alternate settings file, end to end: a PC-VAN board reply
// in a real terminal, with alternates beside the registry's base name; the
// chosen file's template section must reach the upload script.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/terminal_session.h"

using namespace e2e;

namespace {

// A board message, the cursor on its header.
constexpr const char* kLog =
    "#0120/0000  SIG.GAME    94/03/05 09:00\n"
    "送信者ＩＤ：PCV01234  たなか\n"
    "ゲームの話  たなか\n"
    "本文です.\n";

// The normal settings: a board section that says where it came from.
constexpr const char* kSettings =
    ".VE true\n"
    ".SKL VAN.RES\n"
    "NORMAL SECTION\n"
    ".END\n";

// An alternate with an optional label and a section naming it.
std::string alternate(const std::string& label, const std::string& tag) {
  std::string text;
  if (!label.empty()) text += ".CN " + label + "\n";
  text += ".SKL VAN.RES\n" + tag + " SECTION\n.END\n";
  return text;
}

ProgramOptions in_folder(const ScratchDir& dir) {
  ProgramOptions options;
  options.cwd = dir.path();
  return options;
}

struct Reply {
  std::string menu_row;  // the menu as shown, "" when none came
  std::string script;    // the upload script's bytes
  int status = kNoExit;
};

// Runs one reply: answers the settings menu (if one comes) with `answer`,
// types the title "abc" and takes the default reply mode.
Reply run_reply(ScratchDir& dir, const std::string& answer) {
  dir.write_dos("reply.log", kLog);
  TerminalSession s({zorvik_path(), "reply.log", "1", "Zorvik.CFG"}, in_folder(dir));
  Reply r;
  if (!s.started()) return r;
  // Either the settings menu or, without alternates, the title prompt comes first.
  EXPECT_TRUE(s.wait_until([&] { return s.contains("を選んで下さい.>") || s.contains("タイトル入力>"); },
                           "the settings menu or the title prompt"));
  if (auto at = s.find("を選んで下さい.>")) {
    r.menu_row = utf8_to_sjis(s.row_text(at->row));
    s.type(answer);
    s.send(kEnter);
  }
  EXPECT_TRUE(s.wait_for("タイトル入力>"));
  s.type("abc");
  s.send(kEnter);
  EXPECT_TRUE(s.wait_for("を選んでください.>"));
  s.send(kEnter);
  r.status = s.wait_exit();
  r.script = dir.read("GAME1.up");
  return r;
}

TEST(SettingsChoiceE2e, MenusAndTheChosenSections) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;  // name, contents
    const char* extra_settings;
    const char* answer;
    const char* menu;     // expected menu row, "" for no menu
    const char* section;  // the section line expected in the script
  } cases[] = {
      {"no alternate: no menu", {}, "", "", "", "NORMAL SECTION"},
      {"two labels, Enter keeps the normal settings",
       {{"GAME1.qzx", alternate("first", "ALT1")}, {"GAME2.qzx", alternate("second", "ALT2")}},
       "", "",
       "[0:通常設定] 1:first 2:second を選んで下さい.>", "NORMAL SECTION"},
      {"the normal label from CN",
       {{"GAME1.qzx", alternate("first", "ALT1")}}, ".CN いつもの\n", "1",
       "[0:いつもの] 1:first を選んで下さい.>", "ALT1 SECTION"},
      {"1, 2 and 4: the scan stops at 3, but 4 can be typed",
       {{"GAME1.qzx", alternate("one", "ALT1")}, {"GAME2.qzx", alternate("two", "ALT2")},
        {"GAME4.qzx", alternate("four", "ALT4")}},
       "", "4",
       "[0:通常設定] 1:one 2:two を選んで下さい.>", "ALT4 SECTION"},
      {"alternate 2 without a label is taken at once",
       {{"GAME1.qzx", alternate("one", "ALT1")}, {"GAME2.qzx", alternate("", "ALT2")}},
       "", "", "", "ALT2 SECTION"},
      {"the full-width digit two",
       {{"GAME1.qzx", alternate("one", "ALT1")}, {"GAME2.qzx", alternate("two", "ALT2")}},
       "", "２",
       "[0:通常設定] 1:one 2:two を選んで下さい.>", "ALT2 SECTION"},
      {"the base name cut to CGL characters",
       {{"GAM1.qzx", alternate("cut", "CUT1")}}, ".CGL 3\n", "1",
       "[0:通常設定] 1:cut を選んで下さい.>", "CUT1 SECTION"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    dir.write_dos("Zorvik.CFG", std::string(c.extra_settings) + kSettings);
    dir.write_dos("hglog.env", "GAME.UP\t\"SIG.GAME\"\n");
    for (const auto& [name, text] : c.files) dir.write_dos(name, text);
    Reply r = run_reply(dir, c.answer);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.menu_row, c.menu);
    EXPECT_NE(r.script.find(std::string(c.section) + "\r\n"), std::string::npos) << r.script;
    if (std::string(c.section) != "NORMAL SECTION") {
      EXPECT_EQ(r.script.find("NORMAL SECTION"), std::string::npos) << r.script;
    }
  }
}

// An answer whose file does not exist brings the prompt back.
TEST(SettingsChoiceE2e, MissingChoiceAsksAgain) {
  ScratchDir dir;
  dir.write_dos("Zorvik.CFG", kSettings);
  dir.write_dos("hglog.env", "GAME.UP\t\"SIG.GAME\"\n");
  dir.write_dos("GAME1.qzx", alternate("one", "ALT1"));
  dir.write_dos("reply.log", kLog);
  TerminalSession s({zorvik_path(), "reply.log", "1", "Zorvik.CFG"}, in_folder(dir));
  ASSERT_TRUE(s.wait_for("を選んで下さい.>"));
  s.send("7");
  s.send(kEnter);
  // The menu is written again over the same row.
  ASSERT_TRUE(s.wait_until(
      [&] {
        const std::string& out = s.output();
        size_t first = out.find(sjis_to_utf8("を選んで下さい.>"));
        return first != std::string::npos &&
               out.find(sjis_to_utf8("を選んで下さい.>"), first + 1) != std::string::npos;
      },
      "the menu asked a second time"));
  auto menu = s.find("を選んで下さい.>");
  ASSERT_TRUE(menu.has_value());
  EXPECT_EQ(utf8_to_sjis(s.row_text(menu->row)), "[0:通常設定] 1:one を選んで下さい.>");
  EXPECT_FALSE(s.contains("タイトル入力>"));
  s.send("1");
  s.send(kEnter);
  ASSERT_TRUE(s.wait_for("タイトル入力>"));
  s.send("abc\r");
  ASSERT_TRUE(s.wait_for("を選んでください.>"));
  s.send(kEnter);
  EXPECT_EQ(s.wait_exit(), 0);
  EXPECT_NE(dir.read("GAME1.up").find("ALT1 SECTION\r\n"), std::string::npos);
}

}  // namespace
