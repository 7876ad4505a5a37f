// The HP registry: base names, upload script names, finding and
// registering a board.
#include "assistant/registry/hp_registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "assistant/log/message_info.h"
#include "assistant/settings.h"
#include "platform/dos/dos_file.h"
#include "tests/support/console_child.h"
#include "tests/support/scripted_console.h"
#include "tests/support/terminal_session.h"

namespace {

using e2e::sjis_to_utf8;

const std::string kAbortMessage =
    utf8(u8"異常のため処理を中断します.\r\nなにかキーを押してください.\r\n");

class HpRegistry : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_settings();
    memset(&MessageInfo, 0, sizeof MessageInfo);
    memset(&HpEntry, 0, sizeof HpEntry);
    UploadNumber = 0;
    registry_ = dir_.file("hglog.env");
    strcpy(Settings.hp_registry_file, registry_.c_str());
    strcpy(Settings.upload_dir, (dir_.path() + "/").c_str());
    // The folder's lock file goes beside the handle registry.
    strcpy(Settings.handle_registry_file, dir_.file("handle.dat").c_str());
    MessageInfo.service = SERVICE_VAN;
    MessageInfo.header_form = FORM_BOARD;
    MessageInfo.kind = KIND_VAN_RES;
    strcpy(MessageInfo.board_name, "SIG.GAME");
  }
  void registry(const std::string& bytes) { dir_.write("hglog.env", bytes); }
  std::string registry() { return dir_.read("hglog.env"); }

  e2e::ScratchDir dir_;
  std::string registry_;
};

// The base name is the fixed letters of the first field's last component.
TEST_F(HpRegistry, TakeBaseNameRules) {
  struct Case { const char* line; const char* base; } cases[] = {
      {"GAME.UP\t\"SIG.GAME\"", "GAME"},
      {"C:\\UP\\%USER%R#yES&&dT.up \"b\"", "REST"},  // drive, directories, reference, placeholders
      {"a/b/name", "name"},                           // "/" separates directories too
      {"A;B,C", "AB"},
      {"#x1", "#x1"},                                 // no date letter: kept
      {"$$y9", "$9"},                                 // doubled only before m d M D
      {"##M7", "7"},
      {"\x95\x5c" "A.up", "\x95\x5c" "A"},            // the second byte of 表 is no separator
      {"ABCDEFG.up", "ABCDEFG"},                      // seven characters fill the field
      {"\x82\xa0\x82\xa2\x82\xa4" "A", "\x82\xa0\x82\xa2\x82\xa4" "A"},
  };
  for (const Case& c : cases) {
    HpRecord entry = {};
    take_base_name(&entry, c.line);
    EXPECT_STREQ(entry.base_name, c.base) << c.line;
  }
}

// A field that yields no name, or one longer than the field holds (a cut
// name could be another board's), ends the run with the board in the message.
TEST_F(HpRegistry, TakeBaseNameRefusals) {
  const std::string refused =
      sjis_to_utf8(">>>SIG.GAME<<< 作成するファイル名が決定できません.\r\n") + kAbortMessage;
  for (const char* line : {".up \"SIG.GAME\"", "dir\\ x", "%HOME%", "%UNCLOSED x", "ABCDEFGH.up",
                           "\x82\xa0\x82\xa2\x82\xa4\x82\xa6"}) {
    ChildRun run = run_on_console("", [&](std::string&) {
      HpRecord entry = {};
      take_base_name(&entry, line);
    });
    EXPECT_EQ(run.status, 1) << line;
    EXPECT_EQ(run.screen, refused) << line;
  }
}

// A numbered forum's line carries the HP ID and the password after the name.
TEST_F(HpRegistry, TakeBaseNameNumberedFields) {
  MessageInfo.header_form = FORM_NUMBERED;
  struct Case { const char* line; const char* base; const char* id; const char* password; } cases[] = {
      {"KAIGI,ID1,PW2\t\"b\"", "KAIGI", "ID1", "PW2"},
      {"K.nif,ID1,PW2 \"b\"", "K", "ID1", "PW2"},  // an extension does not become the ID
      {"K\t\"b\"", "K", "", ""},                   // no fields: nothing from the rest of the line
      {"K,ID1\t\"b\"", "K", "ID1", ""},
      {"K,123456789,987654321", "K", "123456789", "987654321"},
  };
  for (const Case& c : cases) {
    HpRecord entry = {};
    strcpy(entry.hp_id, "old");
    take_base_name(&entry, c.line);
    EXPECT_STREQ(entry.base_name, c.base) << c.line;
    EXPECT_STREQ(entry.hp_id, c.id) << c.line;
    EXPECT_STREQ(entry.password, c.password) << c.line;
  }
  ChildRun run = run_on_console("", [](std::string&) {
    HpRecord entry = {};
    take_base_name(&entry, "K,1234567890,PW");
  });
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.screen.substr(0, 3), ">>>");
}

TEST_F(HpRegistry, UploadFileNames) {
  struct Case {
    short service;
    const char* dir;
    const char* mes;
    const char* ext;
    int n;
    const char* name;
  } cases[] = {
      {SERVICE_VAN, "", "", ".up", 7, "B7.up"},
      {SERVICE_VAN, "", "", ".up", 12, "B12.up"},
      {SERVICE_VAN, "up/", "", ".up", 1, "up/B1.up"},
      {SERVICE_VAN, "", "", ".up", -1, "B*.up"},
      {SERVICE_NIF, "", "03", ".nif", 7, "B0307.nif"},
      {SERVICE_NIF, "", "03", ".nif", 12, "B0312.nif"},
      {SERVICE_NIF, "", "03", ".nif", -1, "B*.nif"},  // the pattern leaves out the board number
      {SERVICE_NIF, "", "03", ".nif", 100, "B03100.nif"},
      {SERVICE_NIF, "", "", ".nif", 1, "B01.nif"},
      // The board number comes from the log and never reaches beyond the name.
      {SERVICE_NIF, "", "\\/", ".nif", 1, "B__01.nif"},
      {SERVICE_NIF, "", ":*", ".nif", 1, "B__01.nif"},
      {SERVICE_NIF, "", "\x01?", ".nif", 1, "B__01.nif"},
      {SERVICE_NIF, "", "1\x95", ".nif", 1, "B1_01.nif"},
      {SERVICE_NIF, "", "\x95\x5c", ".nif", 1, "B\x95\x5c" "01.nif"},
  };
  strcpy(HpEntry.base_name, "B");
  for (const Case& c : cases) {
    MessageInfo.service = c.service;
    strcpy(Settings.upload_dir, c.dir);
    strcpy(MessageInfo.mes_number, c.mes);
    strcpy(Settings.upload_ext, c.ext);
    char name[UPLOAD_NAME_SIZE];
    upload_file_name(name, c.n);
    EXPECT_STREQ(name, c.name) << c.mes << " " << c.n;
  }
}

// A name longer than its buffer is refused rather than cut into another name.
TEST_F(HpRegistry, UploadFileNameTooLong) {
  ChildRun run = run_on_console("", [](std::string& report) {
    strcpy(Settings.upload_dir, std::string(60, 'd').append("/").c_str());
    strcpy(HpEntry.base_name, "BOARD");
    char name[UPLOAD_NAME_SIZE];
    upload_file_name(name, 9);
    report = "returned";
  });
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.report, "");
  EXPECT_NE(run.screen.find(sjis_to_utf8("アップロードファイル名が長すぎます.")), std::string::npos)
      << run.screen;
}

// Each case: a registry and whether, and with which base name, the board is found.
TEST_F(HpRegistry, LookupMatchesDelimitedWholeNames) {
  // The board's line straddles the end of the reader's first bufferful.
  std::string across;
  while (across.size() + 40 < DOS_FILE_BUFFER_SIZE) across += "B" + std::to_string(across.size()) + " \"OTHER\"\r\n";
  across += std::string(DOS_FILE_BUFFER_SIZE - 6 - across.size(), 'p') + "\r\nG9 \"SIG.GAME\"\r\n";
  struct Case { const char* what; const char* board; std::string lines; const char* base; } cases[] = {
      {"double quotes", "SIG.GAME", "GAME.UP\t\"SIG.GAME\"\r\n", "GAME"},
      {"single quotes", "SIG.GAME", "G1 'SIG.GAME'\r\n", "G1"},
      {"blank, then the line end", "SIG.GAME", "G1 SIG.GAME\r\n", "G1"},
      {"blanks around", "SIG.GAME", "G1 SIG.GAME more\r\n", "G1"},
      {"last line without line end", "SIG.GAME", "G1\t\"SIG.GAME\"", "G1"},
      {"inside a longer word", "SIG.GAME", "G1 \"SIG.GAMES\"\r\nG2 XSIG.GAME\r\n", nullptr},
      {"mismatched quotes", "SIG.GAME", "G1 \"SIG.GAME'\r\n", nullptr},
      {"only the first occurrence is tried", "SIG.GAME", "G1 SIG.GAME' \"SIG.GAME\"\r\n", nullptr},
      {"the first field is never searched", "SIG.GAME", "SIG.GAME\r\n", nullptr},
      {"the first matching line wins", "SIG.GAME",
       "SIG.GAME \"other\"\r\nG2 \"SIG.GAME\"\r\nG3 \"SIG.GAME\"\r\n", "G2"},
      // "\AB" appears byte-wise inside 表AB first; by characters only the quoted one counts.
      {"matches start on whole characters", "\x5c" "AB", "X \x95\x5c" "AB \"\x5c" "AB\"\r\n", "X"},
      {"mail marker", "***電子メール***", "GAME.UP\t\"SIG.GAME\"\r\nMAIL.UP\t\"***電子メール***\"\r\n",
       "MAIL"},
      {"a line across the reader's buffer", "SIG.GAME", across, "G9"},
      {"after long lines and lines ending in LF alone", "SIG.GAME",
       "L " + std::string(300, 'x') + "\r\nA \"B\"\nG4 \"SIG.GAME\"\r\n", "G4"},
      {"a CR inside the name is dropped by the reading", "SIG.GAME", "G1 \"SIG.\rGAME\"\r\n", "G1"},
      {"a Ctrl-Z ends the registry", "SIG.GAME", "G0 \"X\"\x1a\r\nG1 \"SIG.GAME\"\r\n", nullptr},
  };
  for (const Case& c : cases) {
    registry(c.lines);
    strcpy(MessageInfo.board_name, c.board);
    memset(&HpEntry, 0, sizeof HpEntry);
    int found = hp_lookup();
    EXPECT_EQ(found, c.base != nullptr ? 1 : 0) << c.what;
    if (c.base != nullptr) {
      EXPECT_STREQ(HpEntry.base_name, c.base) << c.what;
    }
  }
}

TEST_F(HpRegistry, LookupCreatesAMissingRegistry) {
  ChildRun run = run_on_console("", [](std::string& report) {
    report = std::to_string(hp_lookup());
  });
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.report, "0");
  EXPECT_EQ(run.screen, registry_ + sjis_to_utf8(" を新規に作成します.\r\n"));
  EXPECT_TRUE(e2e::file_exists(registry_));
  EXPECT_EQ(registry(), "");
}

// A dangling link where the registry should be is not created through: the
// run ends and names it.
TEST_F(HpRegistry, LookupRefusesALinkForTheRegistry) {
  ASSERT_EQ(symlink(dir_.file("elsewhere").c_str(), registry_.c_str()), 0);
  ChildRun run = run_on_console("", [](std::string&) { hp_lookup(); });
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.screen.find(registry_ + sjis_to_utf8(" (hglog.env) はシンボリックリンクです. 書込みません.\r\n")),
            std::string::npos)
      << run.screen;
  EXPECT_FALSE(e2e::file_exists(dir_.file("elsewhere")));
}

// The smallest number whose script does not exist.
TEST_F(HpRegistry, ResolveFindsTheFirstFreeNumber) {
  registry("B\t\"SIG.GAME\"\r\n");
  struct Case { std::vector<std::string> files; int number; } cases[] = {
      {{}, 1},
      {{"B1.up", "B2.up", "B3.up", "B4.up"}, 5},
      {{"B1.up", "B3.up"}, 2},
  };
  for (const Case& c : cases) {
    for (const std::string& f : c.files) dir_.write(f, "x\r\n");
    resolve_hp();
    EXPECT_EQ(UploadNumber, c.number);
    EXPECT_STREQ(HpEntry.base_name, "B");
    for (const std::string& f : c.files) unlink(dir_.file(f).c_str());
  }
}

const std::string kRegister = sjis_to_utf8("登録しますか？ ([y]/n)>");
const std::string kFileName = sjis_to_utf8("ファイル名>");
const std::string kCheck = sjis_to_utf8(" を確認しますか？ ([y]/n)>");

struct Registration {
  ChildRun run;
  std::string result;  // kind, base name, upload number, HP ID and password
};

// Runs resolve_hp, answering the registration's questions in turn.
Registration register_with(const std::vector<ScriptStep>& answers) {
  Registration r;
  ScriptedRun run = run_scripted(answers, [](std::string& report) {
    resolve_hp();
    report = std::to_string(MessageInfo.kind) + " " + HpEntry.base_name + " " +
             std::to_string(UploadNumber) + " " + HpEntry.hp_id + " " + HpEntry.password;
  });
  EXPECT_EQ(run.missed, "") << run.run.screen;
  r.run = run.run;
  r.result = r.run.report;
  return r;
}

// Enter to the question and to the name registers "dmy_" and the lookup then finds it.
TEST_F(HpRegistry, RegisterWithEnterGivesTheDummyName) {
  registry("GAME.UP\t\"OTHER\"\r\n");
  Registration r = register_with({{kRegister, "\r"}, {kFileName, "\r"}, {kCheck, "n\r"}});
  EXPECT_EQ(r.run.status, 0);
  EXPECT_EQ(r.result, std::to_string(KIND_VAN_RES) + " dmy_ 1  ");
  EXPECT_EQ(registry(), "GAME.UP\t\"OTHER\"\r\ndmy_\t\"SIG.GAME\"\r\n");
  const std::string& screen = r.run.screen;
  for (const char* text : {"SIG.GAME は ", " に登録されていません.\r\n", "登録しますか？ ([y]/n)>",
                           "ファイル名>", "追加データ>dmy_\t\"SIG.GAME\"\r\n",
                           " を確認しますか？ ([y]/n)>"}) {
    EXPECT_NE(screen.find(sjis_to_utf8(text)), std::string::npos) << text << "\n" << screen;
  }
}

TEST_F(HpRegistry, RegisterDeclined) {
  registry("GAME.UP\t\"OTHER\"\r\n");
  for (const char* no : {"n\r", "N\r"}) {
    Registration r = register_with({{kRegister, no}});
    EXPECT_EQ(r.result, std::to_string(KIND_HP_DECLINED) + "  0  ") << no;
    EXPECT_EQ(registry(), "GAME.UP\t\"OTHER\"\r\n");
  }
}

// A numbered forum's line gets the template of its ID and password, which
// the display leaves out.
TEST_F(HpRegistry, RegisterNumberedForum) {
  MessageInfo.service = SERVICE_NIF;
  MessageInfo.header_form = FORM_NUMBERED;
  MessageInfo.kind = KIND_NIF_RES;
  strcpy(MessageInfo.board_name, "ゲーム会議室");
  Registration r = register_with({{kRegister, "\r"}, {kFileName, "KAIGI\r"}, {kCheck, "n\r"}});
  EXPECT_EQ(r.result, std::to_string(KIND_NIF_RES) + " KAIGI 1 HP_ID PASSWORD");
  EXPECT_EQ(registry(), "KAIGI,HP_ID,PASSWORD\t\"ゲーム会議室\"\r\n");
  EXPECT_NE(r.run.screen.find(sjis_to_utf8("追加データ>KAIGI\t\"ゲーム会議室\"\r\n")), std::string::npos);
}

// A last line without its line end is ended first, so the new line stands
// on its own; the editor is sent to the new line, the registry's last.
TEST_F(HpRegistry, RegisterAfterAnUnterminatedLineAndCheckInTheEditor) {
  registry("GAME.UP\t\"OTHER\"\r\nMAIL.UP\t\"MAIL\"");
  std::string args = dir_.file("args");
  std::string editor = dir_.write("editor.sh", "printf '%s\\n' \"$@\" > '" + args + "'\n");
  strcpy(Settings.editor_batch, ("sh " + editor).c_str());
  strcpy(Settings.editor_extra_args, "-x");
  Registration r = register_with({{kRegister, "\r"}, {kFileName, "NEW\r"}, {kCheck, "\r"}});
  EXPECT_EQ(r.run.status, 0);
  EXPECT_EQ(r.result, std::to_string(KIND_VAN_RES) + " NEW 1  ");
  EXPECT_EQ(registry(), "GAME.UP\t\"OTHER\"\r\nMAIL.UP\t\"MAIL\"\r\nNEW\t\"SIG.GAME\"\r\n");
  EXPECT_EQ(dir_.read("args"), registry_ + "\n3\n-x\n");
}

// Lines that could never be found again are not added; the question comes
// again. End-of-file marks at the very end are no hindrance.
TEST_F(HpRegistry, RegisterRefusesLinesThatCouldNotBeFound) {
  registry("GAME.UP\t\"OTHER\"\r\n\x1a\x1a");
  Registration trailing = register_with({{kRegister, "\r"}, {kFileName, "NEW\r"}, {kCheck, "n\r"}});
  EXPECT_EQ(trailing.result, std::to_string(KIND_VAN_RES) + " NEW 1  ");
  EXPECT_EQ(registry(), "GAME.UP\t\"OTHER\"\r\nNEW\t\"SIG.GAME\"\r\n");

  registry("GAME.UP\t\"OTHER\"\r\n\x1aOLD\t\"HIDDEN\"\r\n");
  Registration marked = register_with({{kRegister, "\r"}, {kFileName, "NEW\r"}, {kRegister, "n\r"}});
  EXPECT_EQ(marked.result, std::to_string(KIND_HP_DECLINED) + "  0  ");
  EXPECT_EQ(registry(), "GAME.UP\t\"OTHER\"\r\n\x1aOLD\t\"HIDDEN\"\r\n");
  EXPECT_NE(marked.run.screen.find(sjis_to_utf8(" は EOF 記号 (Ctrl-Z) を含むため追加できません.")),
            std::string::npos);

  registry("");
  memset(MessageInfo.board_name, 'b', BOARD_NAME_SIZE - 1);
  MessageInfo.board_name[BOARD_NAME_SIZE - 1] = '\0';
  Registration long_line =
      register_with({{kRegister, "\r"}, {kFileName, std::string(50, 'n') + "\r"}, {kRegister, "n\r"}});
  EXPECT_EQ(long_line.result, std::to_string(KIND_HP_DECLINED) + "  0  ");
  EXPECT_EQ(registry(), "");
  EXPECT_NE(long_line.run.screen.find(sjis_to_utf8("登録する行が長すぎます.")), std::string::npos);

  // A registry that cannot take the line says so, and the question comes again.
  registry("GAME.UP\t\"OTHER\"\r\n");
  chmod(registry_.c_str(), 0444);
  Registration read_only = register_with({{kRegister, "\r"}, {kFileName, "NEW\r"}, {kRegister, "n\r"}});
  chmod(registry_.c_str(), 0644);
  EXPECT_EQ(read_only.result, std::to_string(KIND_HP_DECLINED) + "  0  ");
  EXPECT_EQ(registry(), "GAME.UP\t\"OTHER\"\r\n");
  EXPECT_NE(read_only.run.screen.find(sjis_to_utf8(" (hglog.env) に追加できません.")), std::string::npos)
      << read_only.run.screen;

  // Without a board name no line could be found again.
  registry("");
  MessageInfo.board_name[0] = '\0';
  Registration no_board = register_with({{kRegister, "\r"}, {kRegister, "n\r"}});
  EXPECT_EQ(no_board.result, std::to_string(KIND_HP_DECLINED) + "  0  ");
  EXPECT_EQ(registry(), "");
  EXPECT_NE(no_board.run.screen.find(sjis_to_utf8("ボード名がないため登録できません.")), std::string::npos);

  // A name that yields no base name would end every later run for the board.
  strcpy(MessageInfo.board_name, "SIG.GAME");
  for (const char* name : {"LONGNAME", ".up", "dir\\", " AB"}) {
    registry("");
    Registration unusable =
        register_with({{kRegister, "\r"}, {kFileName, std::string(name) + "\r"}, {kRegister, "n\r"}});
    EXPECT_EQ(unusable.run.status, 0) << name;
    EXPECT_EQ(unusable.result, std::to_string(KIND_HP_DECLINED) + "  0  ") << name;
    EXPECT_EQ(registry(), "") << name;
    EXPECT_NE(unusable.run.screen.find(sjis_to_utf8(" では作成するファイル名が決定できません.")),
              std::string::npos)
        << name << "\n" << unusable.run.screen;
  }
}

}  // namespace
