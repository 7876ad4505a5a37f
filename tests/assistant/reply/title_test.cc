// Title entry and the reply-mode menu, on a scripted console.
#include "assistant/reply/title.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "assistant/log/message_info.h"
#include "assistant/run.h"
#include "assistant/settings.h"
#include "assistant/console/screen.h"
#include "tests/support/console_child.h"
#include "tests/support/scripted_console.h"
#include "tests/support/terminal_session.h"

namespace {

using e2e::sjis_to_utf8;

const std::string kMenuEnd = sjis_to_utf8(" 9:Cancel を選んでください.>");

size_t count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
  return n;
}

class ReplyMode : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_settings();
    memset(&MessageInfo, 0, sizeof MessageInfo);
    board(SERVICE_VAN, KIND_VAN_RES);
  }
  // An analysed board message (or a mail, with FORM_MAIL) of the service.
  void board(short service, short kind, short form = FORM_BOARD) {
    MessageInfo.service = service;
    MessageInfo.kind = kind;
    MessageInfo.header_form = form;
    strcpy(MessageInfo.board_name, "SIG.GAME");
    strcpy(MessageInfo.mes_number, service == SERVICE_NIF ? "03" : "");
  }
};

// Each case: the situation, and the menu exactly as printed.
TEST_F(ReplyMode, MenuTexts) {
  struct Case {
    int typed;
    short service, form, kind;
    bool bmail, attach, offer_msg;
    const char* menu;
  } cases[] = {
      {0, SERVICE_VAN, FORM_BOARD, KIND_VAN_RES, false, false, false, "[0:Edit] 1:Mail  3:Res "},
      {0, SERVICE_VAN, FORM_BOARD, KIND_VAN_RES, true, false, true,
       "[0:Edit] 1:Mail  2:B-Mail  3:Res  4:Msg "},
      {0, SERVICE_VAN, FORM_MAIL, KIND_VAN_MAIL, true, false, false, "[0:Edit] 1:Mail  2:B-Mail "},
      {0, SERVICE_NIF, FORM_BOARD, KIND_NIF_RES, true, false, false, "[0:Edit] 1:Mail  3:Res  4:Msg "},
      {5, SERVICE_VAN, FORM_MAIL, KIND_VAN_MAIL, true, false, false, " 0:Edit [1:Mail] 2:B-Mail "},
      {5, SERVICE_VAN, FORM_MAIL, KIND_VAN_MAIL, true, true, false, " 0:Edit [2:B-Mail]"},
      {5, SERVICE_VAN, FORM_MAIL, KIND_VAN_MAIL, false, false, false, " 0:Edit [1:Mail]"},
      {5, SERVICE_VAN, FORM_BOARD, KIND_VAN_RES, true, false, true,
       " 0:Edit  1:Mail  2:B-Mail [3:Res] 4:Msg "},
      {1, SERVICE_NIF, FORM_NUMBERED, KIND_NIF_RES, false, false, false, " 0:Edit  1:Mail [3:Res] 4:Msg "},
  };
  for (const Case& c : cases) {
    board(c.service, c.kind, c.form);
    Settings.bmail_enabled = c.bmail;
    Settings.offer_msg = c.offer_msg;
    strcpy(MessageInfo.attach_name, c.attach ? "A.LZH\n" : "");
    ChildRun run = run_on_console("9\r", [&](std::string&) {
      unsigned char width = 40;
      choose_reply_mode(c.typed, &width);
    });
    const std::string menu = "\x1b[K" + sjis_to_utf8(c.menu) + kMenuEnd;
    EXPECT_NE(run.screen.find(menu), std::string::npos) << c.menu << "\n" << run.screen;
  }
}

struct Choice {
  std::string report;  // kind, width, board name, board number
  size_t menus = 0;    // how often the menu was printed
};

Choice choose(const std::string& keys, int typed) {
  ChildRun run = run_on_console(keys, [&](std::string& report) {
    unsigned char width = 40;
    choose_reply_mode(typed, &width);
    report = std::to_string(MessageInfo.kind) + " " + std::to_string(width) + " " +
             MessageInfo.board_name + " " + MessageInfo.mes_number;
  });
  return {run.report, count(run.screen, kMenuEnd)};
}

// Each case: the answers typed, the mode and fields that result, and how
// often the menu was shown (refused answers show it again).
TEST_F(ReplyMode, Choices) {
  Settings.mail_title_width = 25;
  Settings.bmail_enabled = 1;
  struct Case {
    const char* what;
    short service, kind, form;
    int typed;
    std::string keys;
    std::string report;
    size_t menus;
  } cases[] = {
      {"Enter after a title: board reply", SERVICE_VAN, KIND_VAN_RES, FORM_BOARD, 5, "\r",
       "4 40 SIG.GAME ", 1},
      {"Enter without a title: edit", SERVICE_VAN, KIND_VAN_RES, FORM_BOARD, 0, "\r",
       "80 40 SIG.GAME ", 1},
      {"mail on PC-VAN", SERVICE_VAN, KIND_VAN_RES, FORM_BOARD, 5, "1\r",
       "1 25 ***電子メール*** ", 1},
      {"full-width one", SERVICE_VAN, KIND_VAN_RES, FORM_BOARD, 5, utf8(u8"１") + "\r",
       "1 25 ***電子メール*** ", 1},
      {"only the first byte counts", SERVICE_VAN, KIND_VAN_RES, FORM_BOARD, 5, "12\r",
       "1 25 ***電子メール*** ", 1},
      {"B-Mail", SERVICE_VAN, KIND_VAN_MAIL, FORM_MAIL, 5, "2\r", "2 25 ***電子メール*** ", 1},
      {"message", SERVICE_VAN, KIND_VAN_RES, FORM_BOARD, 5, "4\r", "5 40 SIG.GAME ", 1},
      {"cancel", SERVICE_VAN, KIND_VAN_RES, FORM_BOARD, 5, "9\r", "98 40 SIG.GAME ", 1},
      {"edit", SERVICE_VAN, KIND_VAN_RES, FORM_BOARD, 5, "0\r", "80 40 SIG.GAME ", 1},
      {"mail on NIFTY-Serve", SERVICE_NIF, KIND_NIF_RES, FORM_BOARD, 5, "1\r",
       "11 40 ***Nifty Mail*** ", 1},
      {"forum reply", SERVICE_NIF, KIND_NIF_RES, FORM_BOARD, 5, "3\r", "13 40 SIG.GAME 03", 1},
      {"forum message", SERVICE_NIF, KIND_NIF_RES, FORM_BOARD, 5, "4\r", "14 40 SIG.GAME 03", 1},
      {"no B-Mail on NIFTY-Serve", SERVICE_NIF, KIND_NIF_RES, FORM_BOARD, 5, "2\r1\r",
       "11 40 ***Nifty Mail*** ", 2},
      {"no board reply to a mail", SERVICE_VAN, KIND_VAN_MAIL, FORM_MAIL, 5, "3\r4\rx\r1\r",
       "1 25 ***電子メール*** ", 4},
  };
  for (const Case& c : cases) {
    board(c.service, c.kind, c.form);
    Choice got = choose(c.keys, c.typed);
    EXPECT_EQ(got.report, c.report) << c.what;
    EXPECT_EQ(got.menus, c.menus) << c.what;
  }
  Settings.bmail_enabled = 0;
  Choice refused = choose("2\r9\r", 5);
  EXPECT_EQ(refused.report, "98 40 SIG.GAME ");
  EXPECT_EQ(refused.menus, 2u);
}

const std::string kTitlePrompt = sjis_to_utf8("タイトル入力>");
// The line editor of DOS/V and PC-98 asks for the cursor after the prompt;
// it waits for keys once it shows its mode.
const std::string kEditorReady = sjis_to_utf8("<挿入>");

// Runs enter_title, typing the title (UTF-8) at its prompt and the answer at
// the menu, in the order that TIT gives; the report is the kind, then the title.
std::string enter(const std::string& title, const std::string& menu,
                  const std::vector<std::string>& env = {}) {
  std::vector<ScriptStep> steps;
  ScriptStep title_step = {Settings.machine_kind == MACHINE_OTHER ? kTitlePrompt : kEditorReady, title};
  ScriptStep menu_step = {kMenuEnd, menu};
  switch (Settings.mode_menu_first) {
    case 0: steps = {title_step, menu_step}; break;
    case 1: steps = {menu_step, title_step}; break;
    default: steps = {title_step}; break;
  }
  ScriptedRun run = run_scripted(
      steps,
      [](std::string& report) {
        char title[TITLE_BUFFER_SIZE];
        memset(title, '?', sizeof title);
        enter_title(title);
        report = std::to_string(MessageInfo.kind) + "|" + title;
      },
      env);
  if (run.missed.empty() && run.run.status == 0) return run.run.report;
  return "exit " + std::to_string(run.run.status) + " missed " + run.missed + "\n" + run.run.screen;
}

// Each case: the settings, what is typed, and the mode and title that result.
TEST_F(ReplyMode, TitleWidthAndTrailer) {
  const std::string a35(35, 'A');
  struct Case {
    const char* what;
    short service, kind;
    int menu_first;
    const char* trailer;
    const char* mail_trailer;
    std::string title;  // Shift-JIS
    std::string menu;
    std::string result;
  } cases[] = {
      {"board reply padded to HB and the trailer", SERVICE_VAN, KIND_VAN_RES, 0, "(HT)", "",
       "0123456789", "\r", "4|0123456789" + std::string(30, ' ') + "(HT)"},
      {"mail cuts to HM and takes HMT", SERVICE_VAN, KIND_VAN_RES, 0, "(HT)", "<M>", a35, "1\r",
       "1|" + std::string(30, 'A') + "<M>"},
      {"a character at the last byte is taken whole", SERVICE_VAN, KIND_VAN_RES, 0, "", "",
       std::string(29, 'A') + "\x95\x5c" "AAAA", "1\r", "1|" + std::string(29, 'A') + "\x95\x5c"},
      {"no padding or trailer on NIFTY-Serve", SERVICE_NIF, KIND_NIF_RES, 0, "(HT)", "<M>", "abc", "\r",
       "13|abc"},
      {"TIT 2: no menu, the analysed kind stays", SERVICE_VAN, KIND_GATEWAY_MAIL, 2, "", "", "abc", "",
       "3|abc"},
      {"TIT 1: the menu first, the entry already HM wide", SERVICE_VAN, KIND_VAN_RES, 1, "", "", a35,
       "1\r", "1|" + std::string(30, 'A')},
      {"no title: edit", SERVICE_VAN, KIND_VAN_RES, 0, "", "", "", "\r", "80|"},
  };
  for (const Case& c : cases) {
    board(c.service, c.kind);
    Settings.mode_menu_first = static_cast<unsigned char>(c.menu_first);
    strcpy(Settings.title_suffix, c.trailer);
    strcpy(Settings.mail_title_suffix, c.mail_trailer);
    EXPECT_EQ(enter(sjis_to_utf8(c.title) + "\r", c.menu), c.result) << c.what;
  }
}

// The function-key texts are expanded once, before the entry, and stay so.
TEST_F(ReplyMode, FunctionKeyTextsAreExpanded) {
  strcpy(MessageInfo.msg_number, "#123");
  strcpy(MessageInfo.title_tail, "HANDLE");
  ScriptedRun run = run_scripted({{kTitlePrompt, "abc\r"}, {kMenuEnd, "\r"}}, [](std::string& report) {
    char title[TITLE_BUFFER_SIZE];
    enter_title(title);
    report = std::string(Settings.fkey_text[0]) + "|" + Settings.fkey_text[3];
  });
  EXPECT_EQ(run.run.report, "Re#123>|HANDLEさん");
}

// The initial text: TI, else the last component of the received file's name
// without its line end ("/" counts as a separator; 表's second byte does not).
TEST_F(ReplyMode, InitialTitleText) {
  Settings.machine_kind = MACHINE_DOS_V;
  board(SERVICE_VAN, KIND_VAN_MAIL, FORM_MAIL);
  Settings.bmail_enabled = 1;
  strcpy(MessageInfo.attach_name, "C:\\DATA/\x95\x5c" "X.LZH\n");
  EXPECT_EQ(enter("\r", "\r"), "2|\x95\x5c" "X.LZH");
  strcpy(MessageInfo.attach_name, "A:SUB\\B.TXT other\n");
  EXPECT_EQ(enter("\r", "\r"), "2|B.TXT");
  // Somebody else wrote the name: its macros and environment references go
  // in as written, where the user's TI would be expanded.
  strcpy(MessageInfo.attach_name, "A:\\%ZV_TOKEN%#D#T0.LZH\n");
  EXPECT_EQ(enter("\r", "\r", {"ZV_TOKEN=secret"}), "2|%ZV_TOKEN%#D#T0.LZH");
  strcpy(Settings.default_title, "Hello");
  EXPECT_EQ(enter("\r", "\r"), "2|Hello");
}

// The file selector for a B-Mail without a file: a stand-in QSEL on PATH
// records its words and leaves a result file as told.
class FileSelector : public ReplyMode {
 protected:
  void SetUp() override {
    ReplyMode::SetUp();
    board(SERVICE_VAN, KIND_VAN_MAIL, FORM_MAIL);
    Settings.bmail_enabled = 1;
    std::string bin = dir_.mkdir("bin");
    dir_.write("bin/QSEL",
               "#!/bin/sh\n"
               "printf '%s\\n' \"$@\" > qsel.args\n"
               "if [ -n \"$QSEL_EMPTY\" ]; then : > \"$2\"; fi\n"
               "if [ -n \"$QSEL_PATH\" ]; then printf '%s\\r\\n' \"$QSEL_PATH\" > \"$2\"; fi\n");
    chmod((bin + "/QSEL").c_str(), 0755);
    dir_.write("a.txt", "a file the mask would match");
    path_ = "PATH=" + bin + ":" + getenv("PATH");
  }
  // Chooses B-Mail in the folder; the report is the kind and the file name.
  std::string select(const std::string& qsel_env) {
    ScriptedRun run = run_scripted(
        {{kTitlePrompt, "TITLE\r"}, {kMenuEnd, "2\r"}},
        [&](std::string& report) {
          if (chdir(dir_.path().c_str()) != 0) return;
          char title[TITLE_BUFFER_SIZE];
          enter_title(title);
          report = std::to_string(MessageInfo.kind) + "|" + MessageInfo.attach_name;
        },
        {path_, qsel_env});
    if (run.missed.empty() && run.run.status == 0) return run.run.report;
    return "exit " + std::to_string(run.run.status) + "\n" + run.run.screen;
  }
  e2e::ScratchDir dir_;
  std::string path_;
};

TEST_F(FileSelector, ChosenFileBecomesTheAttachment) {
  EXPECT_EQ(select("QSEL_PATH=C:\\DATA\\SHIRYO.LZH"), "2|C:\\DATA\\SHIRYO.LZH\n");
  // The mask and the result file reach the selector as written.
  EXPECT_EQ(dir_.read("qsel.args"), "*.*\nqsel.$$$\n");
  EXPECT_FALSE(e2e::file_exists(dir_.file("qsel.$$$")));
}

TEST_F(FileSelector, NoResultFileCancels) {
  EXPECT_EQ(select("QSEL_NONE=1"), "98|");
  // A result file left from before is not taken for the user's choice.
  dir_.write("qsel.$$$", "C:\\OLD\\STALE.LZH\r\n");
  EXPECT_EQ(select("QSEL_NONE=1"), "98|");
}

TEST_F(FileSelector, EmptyResultFileLeavesNoAttachment) {
  EXPECT_EQ(select("QSEL_EMPTY=1"), "2|");
  EXPECT_FALSE(e2e::file_exists(dir_.file("qsel.$$$")));
}

// A path longer than the attachment holds is refused rather than cut.
TEST_F(FileSelector, OverlongPathEndsTheRun) {
  std::string result = select("QSEL_PATH=" + std::string(70, 'p'));
  EXPECT_EQ(result.substr(0, 7), "exit 1\n");
  EXPECT_NE(result.find(sjis_to_utf8("選択したファイルの名前が長すぎます.")), std::string::npos) << result;
}

}  // namespace
