// Log analysis: every header form, the cursor line, the header window and
// the message record it fills.
#include "assistant/log/analyse.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "assistant/run.h"
#include "tests/assistant/log/log_test_support.h"

namespace {

using log_test::text;

// ---- Fixture logs: Shift-JIS with CR LF, one per header form ---------------

// PC-VAN board message; the header on line 3.
//   #0120/0000  SIG.GAME    94/03/05 09:00
//   0    5    10  12: the board name, two bytes after the second number
//   発言者    : PCV01234  はなこ        cursor + 1: the sender's ID from byte 12
//   Re#0119>ゲームの話　続き  はなこ    cursor + 2: the title, its last word the handle
const char kVanBoard[] =
    "PC-VAN ログ  94/03/05\r\n"
    "\r\n"
    "#0120/0000  SIG.GAME    94/03/05 09:00\r\n"
    "発言者    : PCV01234  はなこ\r\n"
    "Re#0119>ゲームの話　続き  はなこ\r\n"
    "本文です.\r\n";

// PC-VAN mail; the parties from cursor + 2 on, each at byte 8.
//   #0042 受信メール   94/03/05        "#" and a number without "/"
//   94/03/05 09:07 受信
//   送信者  PCV01234 はなこ            the first party
//           MYID0001 わたし            own ID (ID): left out, the list goes on
//           PCV05678 たろう
//           PCV01234 はなこ再び        the same ID again: left out
//           MYID0002 二                own ID (ID2)
//           PCV13579X                  19 bytes: the ID cut at 8, the name against it
//           PCV02468                   18 bytes: ends the list
//           PCV09999 後                no party any more
//
//   文書名  会合の日程について          the title from byte 8
const char kVanMail[] =
    "#0042 受信メール   94/03/05\r\n"
    "94/03/05 09:07 受信\r\n"
    "送信者  PCV01234 はなこ\r\n"
    "        MYID0001 わたし\r\n"
    "        PCV05678 たろう\r\n"
    "        PCV01234 はなこ再び\r\n"
    "        MYID0002 二\r\n"
    "        PCV13579X\r\n"
    "        PCV02468\r\n"
    "        PCV09999 後\r\n"
    "\r\n"
    "文書名  会合の日程について\r\n";

// PC-VAN mail that carries a file.
//   #0043 受信メール   94/03/05発信：C:\DATA\SHIRYO.LZH
//   0    5          16 19      27    33: the sent-file marker, then the file
const char kVanBmail[] =
    "#0043 受信メール   94/03/05発信：C:\\DATA\\SHIRYO.LZH\r\n"
    "94/03/05 10:12 受信\r\n"
    "送信者  PCV05678 たろう\r\n"
    "\r\n"
    "文書名  資料を送ります\r\n";

// PC-VAN mail through the gateway.
//   送信者  MHSX400 GATEWAY            the gateway's ID: from here the header lines name the parties
//   From: <NET00001> Hanako Yamada     after the first blank, the ID without brackets; ">" ends the name
//   To: MYID0001                       own ID
//   TO:PCV07777 大文字                 from byte 3
//           PCV08888 続き              a continuation, from byte 8
//   Cc: NET00001 again                 known already
//   Date: ...                          ends the list
const char kGatewayMail[] =
    "#0044 受信メール   94/03/05\r\n"
    "94/03/05 11:30 受信\r\n"
    "送信者  MHSX400 GATEWAY\r\n"
    "From: <NET00001> Hanako Yamada\r\n"
    "To: MYID0001\r\n"
    "Reply-To: NET00002 Reply Person\r\n"
    "Cc: PCV05678 たろう\r\n"
    "TO:PCV07777 大文字\r\n"
    "        PCV08888 続き\r\n"
    "Cc: NET00001 again\r\n"
    "Date: Sat, 5 Mar 94 11:20:00 JST\r\n"
    "        PCV09999 後\r\n"
    "\r\n"
    "文書名  ネットからのお便り  はなこ\r\n";

// NIFTY-Serve forum message.
//   - FGAMEF  MES( 5):ゲーム会議室
//   0 2     8     14: the board number six bytes after the blank ending the forum name
//   00123/00120 GCA01234  はなこ          Re:ゲームの話    cursor + 2: number, ID, handle, title
const char kNiftyForum[] =
    "- FGAMEF  MES( 5):ゲーム会議室       94/03/05\r\n"
    "\r\n"
    "00123/00120 GCA01234  はなこ          Re:ゲームの話\r\n"
    "\r\n"
    "本文です.\r\n";

// NIFTY-Serve mail.
//   01  山田花子          GCA01234  03/05 09:07
//   0 2 4                 22        32 34     40: "/" at 34, ":" at 40, 45 bytes
//       題名：会合の件  山田           "題名：" at bytes 4-9, the title from 10
const char kNiftyMail[] =
    "01  山田花子          GCA01234  03/05 09:07\r\n"
    "    題名：会合の件  山田\r\n"
    "\r\n"
    "本文です.\r\n";

// NIFTY-Serve numbered header under the forum's name.
//   ゲーム会議室
//   012  [03/05 09:07]    (GCA01234)     Re>ゲームの話  はなこ
//   0  3 5                23      31    37: the ID at 23-30, the title from 37
const char kNiftyNumbered[] =
    "ゲーム会議室\r\n"
    "012  [03/05 09:07]    (GCA01234)     Re>ゲームの話  はなこ\r\n"
    "\r\n"
    "本文です.\r\n";

std::string without_cr(const std::string& log) {
  std::string out;
  for (char c : log) {
    if (c != '\r') out += c;
  }
  return out;
}

std::string repeat_lines(const std::string& line, int times) {
  std::string out;
  for (int i = 0; i < times; i++) out += line;
  return out;
}

struct Party {
  std::string id;
  unsigned char sep;
  std::string name;
};

struct Want {
  short kind, service, form;
  std::string msg_number, board_name, mes_number, attach_name;
  std::vector<Party> parties;
  std::string line, prefix, body, tail;
  long cr_line;
  unsigned char bmail;
};

void expect_record(const Want& w) {
  const MessageRecord& m = MessageInfo;
  EXPECT_EQ(m.kind, w.kind);
  EXPECT_EQ(m.service, w.service);
  EXPECT_EQ(m.header_form, w.form);
  EXPECT_EQ(text(m.msg_number), w.msg_number);
  EXPECT_EQ(text(m.board_name), w.board_name);
  EXPECT_EQ(text(m.mes_number), w.mes_number);
  EXPECT_EQ(text(m.attach_name), w.attach_name);
  ASSERT_EQ(m.counterpart_count, static_cast<short>(w.parties.size()));
  for (size_t k = 0; k < w.parties.size(); k++) {
    EXPECT_EQ(text(m.counterparts[k].id), w.parties[k].id) << "party " << k;
    EXPECT_EQ(m.counterparts[k].name_sep, w.parties[k].sep) << "party " << k;
    EXPECT_EQ(text(m.counterparts[k].name), w.parties[k].name) << "party " << k;
  }
  EXPECT_EQ(text(m.title_line), w.line);
  EXPECT_EQ(text(m.title_prefix), w.prefix);
  EXPECT_EQ(text(m.title_body), w.body);
  EXPECT_EQ(text(m.title_tail), w.tail);
  EXPECT_EQ(cursor_cr_line_number(), w.cr_line);
  EXPECT_EQ(Settings.bmail_enabled, w.bmail);
}

class AnalyseTest : public ::testing::Test {
 protected:
  void SetUp() override { fresh(); }

  void fresh() {
    log_test::reset_records();
    set_id(Settings.own_id, "MYID0001");
    set_id(Settings.own_id2, "MYID0002");
  }

  static void set_id(char* field, const char* id) {
    snprintf(field, SETTINGS_ID_SIZE, "%s", id);
  }

  // Writes the log and analyses it with the cursor word.
  void run(const std::string& log, const std::string& cursor) {
    log_test::analyse(dir_.write("message.log", log), cursor);
  }

  e2e::ScratchDir dir_;
};

const std::string kMailMark = "***電子メール***";

TEST_F(AnalyseTest, EveryHeaderForm) {
  struct Case {
    const char* what;
    std::string log;
    const char* cursor;
    Want want;
  } cases[] = {
      {"PC-VAN board", kVanBoard, "3",
       {KIND_VAN_RES, SERVICE_VAN, FORM_BOARD, "#0120", "SIG.GAME", "", "",
        {{"PCV01234", 0x20, "はなこ"}},
        "Re#0119>ゲームの話　続き  はなこ", "Re#0119>", "ゲームの話　続き", "はなこ", 3, 0}},
      {"PC-VAN board, LF only", without_cr(kVanBoard), "3",
       {KIND_VAN_RES, SERVICE_VAN, FORM_BOARD, "#0120", "SIG.GAME", "", "",
        {{"PCV01234", 0x20, "はなこ"}},
        "Re#0119>ゲームの話　続き  はなこ", "Re#0119>", "ゲームの話　続き", "はなこ", 1, 0}},
      {"PC-VAN mail", kVanMail, "1",
       {KIND_VAN_MAIL, SERVICE_VAN, FORM_MAIL, "#0042", kMailMark, "", "",
        {{"PCV01234", 0x20, "はなこ"}, {"PCV05678", 0x20, "たろう"}, {"PCV13579", 0, "X"}},
        "会合の日程について", "", "会合の日程について", "", 1, 0}},
      {"PC-VAN mail with a file", kVanBmail, "1",
       {KIND_VAN_MAIL, SERVICE_VAN, FORM_MAIL, "#0043", kMailMark, "", "C:\\DATA\\SHIRYO.LZH\r\n",
        {{"PCV05678", 0x20, "たろう"}},
        "資料を送ります", "", "資料を送ります", "", 1, 1}},
      {"PC-VAN mail through the gateway", kGatewayMail, "1",
       {KIND_GATEWAY_MAIL, SERVICE_VAN, FORM_MAIL, "#0044", kMailMark, "", "",
        {{"NET00001", 0, ""},
         {"NET00002", 0x20, "Reply Person"},
         {"PCV05678", 0x20, "たろう"},
         {"PCV07777", 0x20, "大文字"},
         {"PCV08888", 0x20, "続き"}},
        "ネットからのお便り  はなこ", "", "ネットからのお便り", "はなこ", 1, 0}},
      {"NIFTY-Serve forum", kNiftyForum, "1",
       {KIND_NIF_RES, SERVICE_NIF, FORM_BOARD, "00123", "FGAMEF", "05", "",
        {{"GCA01234", 0x20, "はなこ"}},
        "Re:ゲームの話", "Re:", "ゲームの話", "はなこ", 1, 0}},
      {"NIFTY-Serve mail", kNiftyMail, "1",
       {KIND_NIF_MAIL, SERVICE_NIF, FORM_MAIL, "", "***Nifty Mail***", "", "",
        {{"GCA01234", 0x20, "山田花子"}},
        "会合の件  山田", "", "会合の件", "山田花子", 1, 0}},
      {"NIFTY-Serve numbered, cursor above", kNiftyNumbered, "1",
       {KIND_NIF_RES, SERVICE_NIF, FORM_NUMBERED, "012", "ゲーム会議室", "", "",
        {{"GCA01234", 0x20, "はなこ"}},
        "Re>ゲームの話  はなこ", "Re>", "ゲームの話", "はなこ", 1, 0}},
      {"NIFTY-Serve numbered, cursor on it", kNiftyNumbered, "2",
       {KIND_NIF_RES, SERVICE_NIF, FORM_NUMBERED, "012", "", "", "",
        {{"GCA01234", 0x20, "はなこ"}},
        "Re>ゲームの話  はなこ", "Re>", "ゲームの話", "はなこ", 2, 0}},
  };
  // The CR bytes are counted in the skip with CC, and afterwards without.
  for (const Case& c : cases) {
    for (unsigned char cc : {0, 1}) {
      SCOPED_TRACE(std::string(c.what) + (cc ? ", CC" : ""));
      fresh();
      Settings.pass_cr_line = cc;
      run(c.log, c.cursor);
      expect_record(c.want);
    }
  }
}

// The CR bytes before a cursor line far into the log, lone ones among them,
// counted over many blocks: the same in the skip (CC set before the
// analysis) as afterwards (CC set by a settings file read later).
TEST_F(AnalyseTest, CrLineAcrossBlocks) {
  std::string log;
  long cr = 0;
  for (int i = 0; log.size() < 3 * 128 * 1024 + 77; ++i) {
    log += i % 7 == 0 ? "a\rb\r\n" : "line " + std::to_string(i) + "\r\n";
    cr += i % 7 == 0 ? 2 : 1;
  }
  long lines = static_cast<long>(std::count(log.begin(), log.end(), '\n'));
  log += std::string(kVanBoard).substr(std::string(kVanBoard).find('#'));
  for (unsigned char cc : {0, 1}) {
    SCOPED_TRACE(cc ? "CC" : "no CC");
    fresh();
    Settings.pass_cr_line = cc;
    run(log, std::to_string(lines + 1));
    EXPECT_EQ(MessageInfo.kind, KIND_VAN_RES);
    EXPECT_EQ(cursor_cr_line_number(), cr + 1);
  }
}

// identify_line on single chunks: the header forms' edges.
TEST_F(AnalyseTest, IdentifyLine) {
  // The second mail layout: "/" at 45, ":" at 51, 56 bytes.
  const std::string kWideMail = "01  NAME" + std::string(35, ' ') + "03/05 09:07\r\n";
  // The first layout one byte short: "/" at 34, ":" at 40, 43 bytes.
  const std::string kShortMail = "01  NAME" + std::string(14, ' ') + "GCA01234  03/05 09:07";
  struct Case {
    std::string chunk;
    short kind;
    const char* msg_number;
    const char* board_name;
    const char* mes_number;
    unsigned char no_fkey_guide;
  } cases[] = {
      {"#12/345  BOARD1\r\n", KIND_VAN_RES, "#12", "BOARD1", "", 0},
      {"#12 \r\n", KIND_VAN_MAIL, "#12", "***電子メール***", "", 0},
      {"# \r\n", KIND_VAN_MAIL, "#", "***電子メール***", "", 1},
      {"#1234567890123 x\r\n", KIND_VAN_MAIL, "#12345678", "***電子メール***", "", 0},
      {"#1/2", KIND_VAN_RES, "#1", "", "", 0},  // nothing after the number
      {"- FORUM  abcd 5\r\n", KIND_NIF_RES, "", "FORUM", "05", 0},
      {"- FORUM  abcd12\r\n", KIND_NIF_RES, "", "FORUM", "12", 0},
      {"- FORUM\r\n", KIND_NIF_RES, "", "FORUM", "", 0},  // the number lies past the chunk
      {"-  FORUM\r\n", KIND_NONE, "", "-  FORUM", "", 0},
      // The second mail layout: "/" at 45, ":" at 51, over 54 bytes.
      {kWideMail, KIND_NIF_MAIL, "", "***Nifty Mail***", "", 0},
      {kShortMail, KIND_NONE, "", kShortMail.c_str(), "", 0},  // 43 bytes: too short
      {"012  [short]\r\n", KIND_NONE, "", "012  [short]", "", 0},
      {"abc\n", KIND_NONE, "", "abc", "", 0},
      {"ab\n", KIND_NONE, "", "", "", 0},  // 3 bytes or fewer change nothing
      {"name\x01more\r\n", KIND_NONE, "", "name", "", 0},
  };
  for (const Case& c : cases) {
    fresh();
    EXPECT_EQ(identify_line(c.chunk.c_str(), static_cast<int>(c.chunk.size())), c.kind) << c.chunk;
    EXPECT_EQ(text(MessageInfo.msg_number), c.msg_number) << c.chunk;
    EXPECT_EQ(text(MessageInfo.board_name), c.board_name) << c.chunk;
    EXPECT_EQ(text(MessageInfo.mes_number), c.mes_number) << c.chunk;
    EXPECT_EQ(Settings.no_fkey_guide, c.no_fkey_guide) << c.chunk;
  }
}

// A cursor line of 0, 1 or no number starts at the first line, and the lines
// under the header are still counted from it.
TEST_F(AnalyseTest, CursorLineWord) {
  std::string log = std::string(kVanBoard).substr(std::string(kVanBoard).find('#'));
  for (const char* cursor : {"0", "1", "x", "-4", ""}) {
    SCOPED_TRACE(cursor);
    fresh();
    run(log, cursor);
    EXPECT_EQ(MessageInfo.kind, KIND_VAN_RES);
    ASSERT_EQ(MessageInfo.counterpart_count, 1);
    EXPECT_EQ(text(MessageInfo.counterparts[0].id), "PCV01234");
    EXPECT_EQ(text(MessageInfo.title_tail), "はなこ");
    EXPECT_EQ(cursor_cr_line_number(), 1);
  }
}

// The header must lie in the cursor line or the four chunks under it; a line
// longer than 80 bytes is two chunks.
TEST_F(AnalyseTest, HeaderWindow) {
  struct Case {
    int cursor_line_bytes;  // the cursor line, line end included
    int fillers;            // lines between it and the header
    bool found;
  } cases[] = {
      {20, 3, true},    // the header is the fifth chunk
      {20, 4, false},   // the sixth
      {80, 3, true},    // 78 bytes and CR LF: one chunk
      {100, 3, false},  // 98 bytes and CR LF: two chunks
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.cursor_line_bytes << " bytes, " << c.fillers);
    fresh();
    std::string log = "above\r\n" + std::string(c.cursor_line_bytes - 2, 'a') + "\r\n" +
                      repeat_lines("filler\r\n", c.fillers) + "#0042 受信メール\r\n";
    run(log, "2");
    EXPECT_EQ(MessageInfo.kind, c.found ? KIND_VAN_MAIL : KIND_NONE);
  }
}

TEST_F(AnalyseTest, NothingToIdentify) {
  struct Case {
    const char* what;
    std::string log;
    const char* cursor;
  } cases[] = {
      {"empty log", "", "1"},
      {"cursor beyond the end", kVanBoard, "40"},
      {"no header form", "ただの文章です.\r\n\r\nもう一行.\r\n", "1"},
  };
  for (const Case& c : cases) {
    fresh();
    run(c.log, c.cursor);
    EXPECT_EQ(MessageInfo.kind, KIND_NONE) << c.what;
    EXPECT_EQ(MessageInfo.service, 0) << c.what;
  }
}

// Control bytes in the message are shown as "?": an escape sequence written by
// somebody else never reaches the terminal. TAB, CR and LF pass.
TEST_F(AnalyseTest, EscapeSequencesInTheLogAreNotSentToTheTerminal) {
  off_t mark = log_test::console_mark();
  run("#0120/0000  SIG.GAME\r\n"
      "発言者    : PCV01234  はなこ\r\n"
      "Re>題名\x1b[6n\x1b]52;c;eA==\x07\tend\r\n",
      "1");
  std::string shown = log_test::console_since(mark);
  EXPECT_EQ(MessageInfo.kind, KIND_VAN_RES);
  EXPECT_EQ(shown.find("\x1b[6n"), std::string::npos);
  EXPECT_EQ(shown.find("\x1b]52"), std::string::npos);
  EXPECT_EQ(shown.find('\x07'), std::string::npos);
  EXPECT_TRUE(log_test::shows(shown, "Re>題名?[6n?]52;c;eA==?\tend\r\n"));
}

// The fields taken from the log keep a control byte as "?": the board name,
// the sender's ID and the received file's name reach the screen, the
// registries, the title and the script, and none of them may carry an escape
// sequence there. The file name keeps its line end.
TEST_F(AnalyseTest, ControlBytesInFieldsAreKeptAsTheMark) {
  run("#0120/0000  SIG\x1b]0;X\x07.GAME\r\n"
      "送信者ＩＤ：PCV\x1b[6n  はなこ\r\n"
      "Re>題名  はなこ\r\n",
      "1");
  EXPECT_EQ(text(MessageInfo.board_name), "SIG?]0;X?.GAME");
  EXPECT_EQ(text(MessageInfo.counterparts[0].id), "PCV?[6n");

  fresh();
  run("#0043 受信メール   94/03/05発信：A:\x1b[6n\tB%ZV%#D.LZH\r\n"
      "94/03/05 10:12 受信\r\n"
      "送信者  PCV05678 たろう\r\n",
      "1");
  EXPECT_EQ(text(MessageInfo.attach_name), "A:?[6n?B%ZV%#D.LZH\r\n");

  // In the title line a control byte ends the text, as a line end does: the
  // handle after it is none.
  fresh();
  run("#0120/0000  SIG.GAME\r\n"
      "送信者ＩＤ：PCV01234  はなこ\r\n"
      "Re>題名  \x1b[31mはなこ\r\n",
      "1");
  EXPECT_EQ(text(MessageInfo.title_line), "Re>題名");
  EXPECT_EQ(text(MessageInfo.counterparts[0].name), "");
}

// A Ctrl-Z cuts its chunk; the chunks after it are read as before.
TEST_F(AnalyseTest, CtrlZCutsTheChunk) {
  run("#0120/0000  SIG.GAME\x1a(junk) 94/03/05\r\n"
      "発言者    : PCV01234  はなこ\r\n"
      "Re>題名\x1a  ごみ\r\n",
      "1");
  EXPECT_EQ(MessageInfo.kind, KIND_VAN_RES);
  EXPECT_EQ(text(MessageInfo.board_name), "SIG.GAME");
  EXPECT_EQ(text(MessageInfo.counterparts[0].id), "PCV01234");
  EXPECT_EQ(text(MessageInfo.title_line), "Re>題名");
  EXPECT_EQ(text(MessageInfo.title_tail), "");
}

// The 80-byte boundary falls inside 漢: the first chunk's half character is
// not copied, the second chunk (its second byte and CR LF) changes nothing.
TEST_F(AnalyseTest, TwoByteCharacterSplitByTheChunkBoundary) {
  std::string log = std::string(79, 'A') + "漢\r\n" +
                    "012  [03/05 09:07]    (GCA01234)     Re>件名  はなこ\r\n";
  run(log, "1");
  EXPECT_EQ(MessageInfo.kind, KIND_NIF_RES);
  EXPECT_EQ(text(MessageInfo.board_name), std::string(79, 'A'));
  EXPECT_EQ(text(MessageInfo.counterparts[0].name), "はなこ");
}

// Reading stops after ScreenHeight - 6 + 200 chunks from the cursor line, and
// only the first ScreenHeight - 6 are shown.
TEST_F(AnalyseTest, ReadingLimit) {
  struct Case {
    short height;
    int title_at;  // the title's chunk, counted from the cursor line as 0
    bool read;
  } cases[] = {
      {25, 219, true},
      {25, 220, false},
      {40, 234, true},
      {40, 235, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.height << " rows, title at " << c.title_at);
    fresh();
    ScreenHeight = c.height;
    std::string log = "#0042 受信メール\r\n";
    for (int n = 1; n < c.title_at; n++) log += "line " + std::to_string(n) + "\r\n";
    log += "文書名  遠くの題名\r\n";
    off_t mark = log_test::console_mark();
    run(log, "1");
    EXPECT_EQ(text(MessageInfo.title_line), c.read ? "遠くの題名" : "");
    std::string shown = log_test::console_since(mark);
    int last_shown = c.height - 7;
    EXPECT_NE(shown.find("line " + std::to_string(last_shown) + "\r\n"), std::string::npos);
    EXPECT_EQ(shown.find("line " + std::to_string(last_shown + 1) + "\r\n"), std::string::npos);
  }
}

// A NIFTY-Serve log reads the NC settings on top and takes its upload
// directory (when set) and suffix; a PC-VAN log changes nothing.
TEST_F(AnalyseTest, NiftySettings) {
  std::string nc_plain = dir_.write_dos("nifty.cfg", ".NUE .nf2\n");
  std::string nc_dir = dir_.write_dos("nifty_dir.cfg", ".NUD D:\\NIF\\\n");
  struct Case {
    const char* what;
    const char* log;
    std::string nc;
    const char* upload_dir;
    const char* upload_ext;
    std::string settings_file;
  } cases[] = {
      {"no NC", kNiftyForum, "", "C:\\UP\\", ".nif", "start.cfg"},
      {"NC without NUD", kNiftyForum, nc_plain, "C:\\UP\\", ".nf2", nc_plain},
      {"NC with NUD", kNiftyMail, nc_dir, "D:\\NIF\\", ".nif", nc_dir},
      {"PC-VAN", kVanBoard, nc_dir, "C:\\UP\\", ".up", "start.cfg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fresh();
    snprintf(settings_file_name, SETTINGS_FILE_NAME_SIZE, "start.cfg");
    snprintf(Settings.upload_dir, SETTINGS_NAME_SIZE, "C:\\UP\\");
    snprintf(Settings.nifty_settings_file, SETTINGS_NAME_SIZE, "%s", c.nc.c_str());
    run(c.log, "1");
    EXPECT_EQ(text(Settings.upload_dir), c.upload_dir);
    EXPECT_EQ(text(Settings.upload_ext), c.upload_ext);
    EXPECT_EQ(text(settings_file_name), c.settings_file);
  }
}

}  // namespace
