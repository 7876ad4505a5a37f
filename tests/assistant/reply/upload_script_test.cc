// The upload script: header rows, template sections, and a write failure.
#include "assistant/reply/upload_script.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "assistant/log/message_info.h"
#include "assistant/registry/hp_registry.h"
#include "assistant/run.h"
#include "assistant/settings.h"
#include "assistant/console/screen.h"
#include "platform/dos/dos_file.h"
#include "platform/dos/dos_system.h"
#include "platform/os/syscall_fault.h"
#include "tests/support/console_child.h"
#include "tests/support/scripted_console.h"
#include "tests/support/terminal_session.h"

namespace {

using e2e::sjis_to_utf8;

class UploadScript : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_settings();
    memset(&MessageInfo, 0, sizeof MessageInfo);
    memset(&HpEntry, 0, sizeof HpEntry);
    strcpy(HpEntry.base_name, "B");
    UploadNumber = 1;
    strcpy(Settings.upload_dir, (dir_.path() + "/").c_str());
    // The folder's lock file goes beside the handle registry.
    strcpy(Settings.handle_registry_file, dir_.file("handle.dat").c_str());
    settings("");
    strcpy(settings_file_name, dir_.file("z.cfg").c_str());
    party(0, "PCV01234", "たかし");
    MessageInfo.counterpart_count = 1;
  }
  void settings(const std::string& text) { dir_.write_dos("z.cfg", text); }
  void party(int i, const char* id, const char* name) {
    Counterpart& c = MessageInfo.counterparts[i];
    strcpy(c.id, id);
    c.name_sep = name[0] != '\0' ? 0x20 : 0;
    strcpy(c.name, name);
  }
  void reply(short service, short kind, short form) {
    MessageInfo.service = service;
    MessageInfo.kind = kind;
    MessageInfo.header_form = form;
  }
  // Writes the script in a child on a console of its own, on 5 March 1994;
  // each I line's answer is typed once the line editor waits for it. The
  // script's number is free, as the number search leaves it.
  ChildRun write(const std::vector<std::string>& answers = {}) {
    dos_remove(script_name().c_str());
    std::vector<ScriptStep> steps;
    for (const std::string& answer : answers) steps.push_back({sjis_to_utf8("<挿入>"), answer});
    ScriptedRun run = run_scripted(steps, [](std::string&) {
      dos_clock = [](DosDateTime* t) { *t = DosDateTime{1994, 3, 5, 6, 9, 7, 3}; };
      write_upload_script("TITLE");
    });
    EXPECT_EQ(run.missed, "");
    return run.run;
  }
  // The script of this run, named as upload_file_name names it.
  std::string script_name() {
    char name[UPLOAD_NAME_SIZE];
    upload_file_name(name, UploadNumber);
    return name;
  }
  std::string script() { return e2e::read_file_bytes(script_name()); }

  e2e::ScratchDir dir_;
};

// The last number taken by another program since it was found free: no
// number is left, the run ends saying so, and no script is written past
// the last number or as script 0.
TEST_F(UploadScript, NoNumberLeftPastTheLast) {
  reply(SERVICE_VAN, KIND_VAN_RES, FORM_BOARD);
  UploadNumber = UPLOAD_NUMBER_MAX;
  ChildRun run = run_on_console("", [&](std::string&) {
    dir_.write("B32767.up", "other\r\n");
    write_upload_script("TITLE");
  });
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.screen.find(sjis_to_utf8("B*.up アップロードファイルの番号に空きがありません.")), std::string::npos)
      << run.screen;
  EXPECT_FALSE(e2e::file_exists(dir_.file("B0.up")));
  EXPECT_FALSE(e2e::file_exists(dir_.file("B32768.up")));
  EXPECT_EQ(dir_.read("B32767.up"), "other\r\n");
}

// Each case: the reply and the header lines written, byte for byte.
TEST_F(UploadScript, HeaderRows) {
  struct Case {
    const char* what;
    short service, kind, form;
    const char* nid;
    const char* bytes;
  } cases[] = {
      {"PC-VAN mail: every party, an empty line, the title", SERVICE_VAN, KIND_VAN_MAIL, FORM_MAIL, "",
       "PCV01234 たかし\r\nPCV05678 すずき\r\nPCV02468\r\n\r\nTITLE\r\n"},
      {"PC-VAN board reply", SERVICE_VAN, KIND_VAN_RES, FORM_BOARD, "", "TITLE\r\n"},
      {"PC-VAN gateway mail kept as analysed", SERVICE_VAN, KIND_GATEWAY_MAIL, FORM_MAIL, "",
       "TITLE\r\n"},
      {"NIFTY-Serve mail without NID", SERVICE_NIF, KIND_NIF_MAIL, FORM_MAIL, "",
       "To: PCV01234\r\nSubject: TITLE\r\n"},
      {"NIFTY-Serve mail with NID", SERVICE_NIF, KIND_NIF_MAIL, FORM_MAIL, "NID1",
       "To: PCV01234,NID1\r\nSubject: TITLE\r\n"},
      {"forum reply", SERVICE_NIF, KIND_NIF_RES, FORM_BOARD, "",
       "Mes: FGAMEF,05,RE 00123\r\nSubject: TITLE\r\n"},
      {"forum message", SERVICE_NIF, KIND_NIF_MES, FORM_BOARD, "", "Mes: FGAMEF,05\r\nSubject: TITLE\r\n"},
      {"numbered forum", SERVICE_NIF, KIND_NIF_RES, FORM_NUMBERED, "",
       "HP: ID1,PW2\r\nSubject: TITLE\r\n"},
      {"another header form", SERVICE_NIF, KIND_NIF_RES, FORM_MAIL, "", "\r\nSubject: TITLE\r\n"},
  };
  party(1, "PCV05678", "すずき");
  party(2, "PCV02468", "");
  MessageInfo.counterpart_count = 3;
  strcpy(MessageInfo.board_name, "FGAMEF");
  strcpy(MessageInfo.mes_number, "05");
  strcpy(MessageInfo.msg_number, "00123");
  strcpy(HpEntry.hp_id, "ID1");
  strcpy(HpEntry.password, "PW2");
  for (const Case& c : cases) {
    reply(c.service, c.kind, c.form);
    strcpy(Settings.nifty_id, c.nid);
    ChildRun run = write();
    EXPECT_EQ(run.status, 0) << c.what;
    EXPECT_EQ(script(), c.bytes) << c.what;
    EXPECT_EQ(run.screen, script_name() + sjis_to_utf8(" が作成されます.\r\n")) << c.what;
  }
}

// A B-Mail names the file to send on a line of its own, however the name
// came, and takes nothing from the settings file.
TEST_F(UploadScript, BMailHasNoSections) {
  reply(SERVICE_VAN, KIND_VAN_BMAIL, FORM_MAIL);
  settings(".FT RON\nfooter\n.END\n");
  struct Case { const char* what; const char* attach; const char* line; } cases[] = {
      {"from the selector", "C:\\DATA\\SHIRYO.LZH\n", "C:\\DATA\\SHIRYO.LZH\r\n"},
      {"from the log, with its CR", "C:\\DATA\\SHIRYO.LZH\r\n", "C:\\DATA\\SHIRYO.LZH\r\n"},
      {"cut at the end of the log's line", "C:\\DATA\\SHIRYO", "C:\\DATA\\SHIRYO\r\n"},
      {"no file chosen", "", "\r\n"},
  };
  for (const Case& c : cases) {
    strcpy(MessageInfo.attach_name, c.attach);
    write();
    EXPECT_EQ(script(), std::string("PCV01234 たかし\r\nUP\r\nTITLE\r\n") + c.line) << c.what;
  }
}

// The sections that apply, in file order, with their I, IP and IN lines.
TEST_F(UploadScript, TemplateSections) {
  reply(SERVICE_VAN, KIND_VAN_RES, FORM_BOARD);
  strcpy(MessageInfo.title_tail, "たかし");
  Settings.machine_kind = MACHINE_DOS_V;  // the line editor offers the I value
  dir_.write_dos("inc.txt", "included #Y\n");
  const std::string long_line = std::string(100, 'x') + "#Y";
  // A two-byte character after "#T" where the line is cut into pieces to expand.
  const std::string cut_line = std::string(37, 'x') + "#T\x81\x81" "b";
  settings(
      "free text outside a section\n"
      ".HM 30\n"
      ".SKL VAN.RES\n"
      "board reply #Y\n"
      ".HM 25 ; a setting inside a section is template text\n"
      ".XYZ 1\n"
      ".FT OFF\n"
      ".END\n"
      ".SKL NIF.RES\n"
      "forum only\n"
      ".END\n"
      ".SKL other\n"
      "every kind\n"
      ".END\n"
      ".FT OFF\n"
      "not expanded #Y\n"
      ".I \"#T3さん, \"\n"
      ".IP \"echo ran > " + dir_.file("ip.out") + "\"\n"
      ".IN " + dir_.file("inc.txt") + "\n"
      ".END\n"
      ".FT RON\n"
      "dated #Y/#M/#D\n" + long_line + "\n" + cut_line + "\n"
      "no END: to the end of the file\n");
  ChildRun run = write({"ok\r"});
  EXPECT_EQ(run.status, 0) << run.screen;
  EXPECT_EQ(script(),
            "TITLE\r\n"
            "board reply 94\r\n"
            ".HM 25 ; a setting inside a section is template text\r\n"
            ".XYZ 1\r\n"
            ".FT OFF\r\n"
            "every kind\r\n"
            "\r\n\r\n"
            "not expanded #Y\r\n"
            "たかしさん, ok\r\n"
            "included #Y\r\n"
            "\r\n\r\n"
            "dated 94/03/05\r\n" +
                std::string(100, 'x') + "94\r\n" + std::string(37, 'x') + "b\r\n"
                "no END: to the end of the file\r\n");
  EXPECT_EQ(dir_.read("ip.out"), "ran\n");
  // The unknown key is reported each time the file is parsed.
  EXPECT_NE(run.screen.find(sjis_to_utf8("無効な指定です.>XYZ")), std::string::npos);
}

// A section that does not apply is skipped up to the next section line;
// inside a section that applies, a section line is text, and a section
// without END runs to the end of the file.
TEST_F(UploadScript, SectionsOpenOnlyOutsideSections) {
  reply(SERVICE_NIF, KIND_NIF_MES, FORM_BOARD);
  strcpy(MessageInfo.board_name, "FGAMEF");
  strcpy(MessageInfo.mes_number, "05");
  settings(".SKL NIF.RES\nreply only\n.SKL NIF.MES\nmessage\n.SKL NIF.RES\nstays text\n");
  write();
  EXPECT_EQ(script(), "Mes: FGAMEF,05\r\nSubject: TITLE\r\nmessage\r\n.SKL NIF.RES\r\nstays text\r\n");
}

// A script that could not be written whole is never reported as made.
TEST_F(UploadScript, WriteFailureEndsTheRun) {
  reply(SERVICE_VAN, KIND_VAN_RES, FORM_BOARD);
  settings("\n.FT RON\n" + std::string(50, 'f') + "\n.END\n");
  ChildRun run = run_on_console("", [](std::string&) {
    os_fault_set("write", 1, ENOSPC);
    write_upload_script("TITLE");
  });
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.screen.find(sjis_to_utf8(" (UpLoad File) に書込めません.")), std::string::npos)
      << run.screen;
}

// A script of that name that is there after all (the number search could
// not see it, another program made it) is never written over: the new one
// takes the next free number, and the user is told.
TEST_F(UploadScript, ExistingScriptIsNeverWrittenOver) {
  reply(SERVICE_VAN, KIND_VAN_RES, FORM_BOARD);
  dir_.write("B1.up", "an earlier reply\r\n");
  ChildRun run = run_on_console("", [](std::string&) { write_upload_script("TITLE"); });
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.screen.find(dir_.file("B2.up") + sjis_to_utf8(" が作成されます.")), std::string::npos)
      << run.screen;
  EXPECT_EQ(script(), "an earlier reply\r\n");
  EXPECT_EQ(dir_.read("B2.up"), "TITLE\r\n");
}

// The number is the first whose script is not there and that no live run
// holds; a hold left by a run that ended is cleared and its number taken,
// unless the hold cannot be removed.
TEST_F(UploadScript, TheNumberPassesOverHeldOnes) {
  reply(SERVICE_VAN, KIND_VAN_RES, FORM_BOARD);
  dir_.write(".B1.up.lck", "");
  DosFile* live = dos_open(dir_.file(".B1.up.lck").c_str(), "r");
  ASSERT_EQ(dos_lock(live), 0);
  dir_.write(".B2.up.lck", "");  // its run has ended
  dir_.write(".B2.up.new", "half");
  ChildRun run = run_on_console("", [](std::string&) { write_upload_script("TITLE"); });
  dos_close(live);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(dir_.read("B2.up"), "TITLE\r\n");
  EXPECT_FALSE(e2e::file_exists(dir_.file(".B2.up.new")));
  EXPECT_FALSE(e2e::file_exists(dir_.file("B1.up")));

  // A hold that cannot be removed (read-only), or a folder in its place,
  // keeps its number.
  for (const char* name : {"B2.up", ".B2.up.lck"}) unlink(dir_.file(name).c_str());
  chmod(dir_.write(".B1.up.lck", "").c_str(), 0444);
  dir_.mkdir(".B2.up.lck");
  ChildRun kept = run_on_console("", [](std::string&) { write_upload_script("TITLE"); });
  EXPECT_EQ(kept.status, 0);
  EXPECT_EQ(dir_.read("B3.up"), "TITLE\r\n");
  EXPECT_TRUE(e2e::file_exists(dir_.file(".B1.up.lck")));
}

// A missing IN file ends the run with the help text; no half-written script
// takes the script's name (what was written stays beside it until the next
// run on that number).
TEST_F(UploadScript, MissingIncludedFileLeavesNoHalfScript) {
  reply(SERVICE_VAN, KIND_VAN_RES, FORM_BOARD);
  const std::string missing = dir_.file("missing.txt");
  settings(".FT RON\nbefore\n.IN " + missing + "\n.END\n");
  ChildRun run = write();
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.screen.find(missing + sjis_to_utf8(" (.IN file) が読込めません.\r\n")), std::string::npos);
  EXPECT_FALSE(e2e::file_exists(dir_.file("B1.up")));
  EXPECT_EQ(dir_.read(".B1.up.new"), "TITLE\r\n\r\n\r\nbefore\r\n");
}

}  // namespace
