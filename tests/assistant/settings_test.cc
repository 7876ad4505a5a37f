// The settings file: the defaults, every key's line, reading on top, and
// the expansion of environment references.
#include "assistant/settings.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "assistant/console/screen.h"
#include "tests/support/console_child.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

// The field limits in these tests count bytes. "あ" takes two of them, so 45 repeats make 90 bytes.
std::string repeat(const std::string& piece, int times) {
  std::string text;
  for (int i = 0; i < times; i++) text += piece;
  return text;
}

// What a settings read left behind in a fresh program.
struct ReadResult {
  // Stays -1 until a run has ended and its exit status is copied in.
  int status = -1;
  std::string screen;
  // Zeroed, so after a child that ended early the checks compare with zeros and not with leftover
  // data.
  SettingsRecord settings{};
  // The raw image of the same record. Comparing it whole also catches a change in a field that no
  // check names.
  std::string settings_bytes;
};

// Each read happens in a child program: the texts go into scratch files, the child resets and
// reads them, and its Settings record comes back as raw bytes through the report. The test's own
// Settings are not what these tests look at.
class SettingsFile : public ::testing::Test {
 protected:

  // Written in binary, so "\r\n", a lone "\n" and a missing last line end reach the reader exactly
  // as the test gives them. Writing a name again replaces the earlier file.
  std::string write(const std::string& name, const std::string& text) {
    std::string path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  // Reads the files in order, from the defaults, in a program of its own.
  ReadResult read(const std::vector<std::string>& texts, const std::vector<std::string>& env = {}) {
    std::vector<std::string> paths;
    for (size_t i = 0; i < texts.size(); i++) {
      // The index keeps the files of one call apart: s0.cfg, s1.cfg and so on. A later call in the
      // same test uses the same names again.
      paths.push_back(write("s" + std::to_string(i) + ".cfg", texts[i]));
    }
    ChildRun run = run_on_console(
        "",
        [&](std::string& report) {
          // The reset comes once, ahead of the loop. Inside it, each file would wipe out what the
          // one before had set, and reading on top could not be tested.
          reset_settings();
          for (const std::string& path : paths) read_settings(path.c_str());
          report.assign(reinterpret_cast<const char*>(&Settings), sizeof Settings);
        },
        env);
    ReadResult result;
    result.status = run.status;
    result.screen = run.screen;
    result.settings_bytes = run.report;
    // A child that ends inside read_settings, as on a file it can't open, leaves no full record.
    // Without this test the memcpy would read past the end of the report.
    if (run.report.size() == sizeof(SettingsRecord)) {
      memcpy(&result.settings, run.report.data(), sizeof(SettingsRecord));
    } else {
      // This does not stop the test; the caller's own checks still run, on the zeroed record.
      ADD_FAILURE() << "the settings read did not finish; screen: " << run.screen;
    }
    return result;
  }
  ReadResult read(const std::string& text, const std::vector<std::string>& env = {}) {
    // The vector type is spelled out because a bare {text} could also match this std::string
    // overload.
    return read(std::vector<std::string>{text}, env);
  }

  // Must stay ahead of dir_: members are built in the order of declaration, and dir_ takes its
  // path from this one.
  e2e::ScratchDir scratch_;
  fs::path dir_{scratch_.path()};
};

TEST(SettingsDefaults, ResetGivesTheValuesOfProgramStart) {
  // Two fields are spoiled first, so the checks below show that the reset writes them and does not
  // merely find them as the program started.
  strcpy(Settings.upload_ext, ".zz");
  Settings.mail_title_width = 1;
  reset_settings();
  const SettingsRecord& s = Settings;
  EXPECT_EQ(s.mail_title_width, 30);
  EXPECT_EQ(s.board_title_width, 40);
  EXPECT_STREQ(s.title_suffix, "");
  EXPECT_STREQ(s.own_id, "********");
  EXPECT_STREQ(s.own_id2, "********");
  EXPECT_STREQ(s.upload_dir, "");
  EXPECT_STREQ(s.upload_ext, ".up");
  EXPECT_STREQ(s.hp_registry_file, "hglog.env");
  EXPECT_STREQ(s.handle_registry_file, "handle.dat");
  EXPECT_EQ(s.handle_name_first, 0);
  EXPECT_STREQ(s.editor_batch, "zorvik_e");
  EXPECT_STREQ(s.fkey_text[0], "Re#N>");
  EXPECT_STREQ(s.fkey_text[1], "#T1");
  EXPECT_STREQ(s.fkey_text[2], "#T2");
  EXPECT_STREQ(s.fkey_text[3], "#T3さん");
  // Slot k belongs to function key k + 1, so the loop covers F5 up to the last key.
  for (int k = 4; k < SETTINGS_FKEY_COUNT; k++) EXPECT_STREQ(s.fkey_text[k], "") << k;
  EXPECT_EQ(s.template_expand, 0);
  EXPECT_EQ(s.template_kind, 0);
  EXPECT_EQ(s.machine_kind, MACHINE_OTHER);
  EXPECT_STREQ(s.alt_settings_ext, ".qzx");
  EXPECT_STREQ(s.nifty_upload_ext, ".nif");
  EXPECT_EQ(s.alt_name_length, 8);
  EXPECT_EQ(s.bmail_enabled, 0);
  EXPECT_STREQ(s.bmail_mask, "*.*");
  EXPECT_STREQ(s.nifty_id, "");
  EXPECT_EQ(s.mode_menu_first, 0);
  EXPECT_EQ(s.offer_msg, 0);
  EXPECT_STREQ(s.gateway_id, "MHSX400");
}

// One file per row; `check` looks at the settings it left.
TEST_F(SettingsFile, LinesTable) {
  using Check = std::function<void(const SettingsRecord&)>;
  const Check unchanged = nullptr;  // compared with a read of an empty file
  // env stands last and has a default, so a row without environment references can leave it out.
  struct Row {
    std::string text;
    Check check;
    const char8_t* message;  // what the screen shows, "" for nothing
    std::vector<std::string> env = {};
  };
  const std::vector<Row> rows = {
      {".hm 25\n", [](auto& s) { EXPECT_EQ(s.mail_title_width, 25); }, u8""},
      {".Hw 98\n", [](auto& s) { EXPECT_EQ(s.machine_kind, MACHINE_PC98); }, u8""},
      {".HW DV\n", [](auto& s) { EXPECT_EQ(s.machine_kind, MACHINE_DOS_V); }, u8""},
      {".HW 98\n.HW dv\n", [](auto& s) { EXPECT_EQ(s.machine_kind, MACHINE_OTHER); }, u8""},
      {".FT ron\n", [](auto& s) { EXPECT_EQ(s.template_expand, 1); }, u8""},
      {".FT ron\n.FT OFF\n", [](auto& s) { EXPECT_EQ(s.template_expand, 0); }, u8""},
      {".ID ABCDEFGHIJ\n", [](auto& s) { EXPECT_STREQ(s.own_id, "ABCDEFGH"); }, u8""},
      // Eight bytes would end inside the two-byte character.
      {".ID2 ABCDEFGあ\n", [](auto& s) { EXPECT_STREQ(s.own_id2, "ABCDEFG"); }, u8""},
      {".NID AB\n",
       [](auto& s) {
         // EXPECT_STREQ stops at the first NUL. The loop goes on from byte 2, just after "AB", to
         // the end of the field, so leftover bytes there fail the row too.
         EXPECT_STREQ(s.nifty_id, "AB");
         for (int i = 2; i < SETTINGS_ID_SIZE; i++) EXPECT_EQ(s.nifty_id[i], 0) << i;
       },
       u8""},
      {".HL\n", [](auto& s) { EXPECT_EQ(s.handle_name_first, 1); }, u8""},
      {".HL 0\n.CC 0\n.NF\n",
       [](auto& s) {
         // Naming the key is what turns these switches on: a value of 0 does not turn them off,
         // and .NF has no value at all.
         EXPECT_EQ(s.handle_name_first, 1);
         EXPECT_EQ(s.pass_cr_line, 1);
         EXPECT_EQ(s.no_fkey_guide, 1);
       },
       u8""},
      {".HT hello\n",
       [](auto& s) {
         // .HT also fills the mail suffix as long as no .HMT line has set it.
         EXPECT_STREQ(s.title_suffix, "hello");
         EXPECT_STREQ(s.mail_title_suffix, "hello");
       },
       u8""},
      {".HMT a\n.HT b\n",
       [](auto& s) {
         // The .HMT line came first here, and the later .HT leaves its mail suffix alone. With the
         // next row this shows that the order of the two lines does not matter.
         EXPECT_STREQ(s.mail_title_suffix, "a");
         EXPECT_STREQ(s.title_suffix, "b");
       },
       u8""},
      {".HT b\n.HMT a\n", [](auto& s) { EXPECT_STREQ(s.mail_title_suffix, "a"); }, u8""},
      {".UD \"C:\\MY UP\\\" ; comment\n", [](auto& s) { EXPECT_STREQ(s.upload_dir, "C:\\MY UP\\"); }, u8""},
      {".UD C:\\UP ; comment\n", [](auto& s) { EXPECT_STREQ(s.upload_dir, "C:\\UP"); }, u8""},
      // Text after the closing quote is dropped; an open quote runs to the line end.
      {".TI \"a b;c\"rest more\n", [](auto& s) { EXPECT_STREQ(s.default_title, "a b;c"); }, u8""},
      {".TI before\"x y\n", [](auto& s) { EXPECT_STREQ(s.default_title, "x y"); }, u8""},
      {".UE .txt;comment\n", [](auto& s) { EXPECT_STREQ(s.upload_ext, ".txt"); }, u8""},
      {".ud c:\\up\n", [](auto& s) { EXPECT_STREQ(s.upload_dir, "c:\\up"); }, u8""},
      {".XYZ 1\n", unchanged, u8"無効な指定です.>XYZ\r\n"},
      {".\n", unchanged, u8"無効な指定です.>\r\n"},
      {".xyz\n.hmx 3\n", unchanged, u8"無効な指定です.>XYZ\r\n無効な指定です.>HMX\r\n"},
      {".** anything\n.IP cmd\n.IN file\n.END\n", unchanged, u8""},
      {".UD %TEMP%\\UP\\\n", [](auto& s) { EXPECT_STREQ(s.upload_dir, "A:\\TMP\\UP\\"); }, u8"",
       {"TEMP=A:\\TMP"}},
      {".TI 100%%\n", [](auto& s) { EXPECT_STREQ(s.default_title, "100%"); }, u8""},
      {".TI %NOSUCH%x\n", [](auto& s) { EXPECT_STREQ(s.default_title, "x"); }, u8"", {"NOSUCH"}},
      {" .HM 5\n\t.HM 6\nfree text .HM 7\n", unchanged, u8""},
      {".SKL nif.res\n",
       [](auto& s) {
         EXPECT_EQ(s.template_kind, 13);
         EXPECT_EQ(s.template_expand, 1);
         EXPECT_EQ(s.offer_msg, 0);
       },
       u8""},
      {".SKL other\n",
       [](auto& s) {
         // A name that is not known ends with kind 0 and yet turns the expansion on.
         EXPECT_EQ(s.template_kind, 0);
         EXPECT_EQ(s.template_expand, 1);
       },
       u8""},
      {".SKL van.mes\n",
       [](auto& s) {
         EXPECT_EQ(s.template_kind, 5);
         EXPECT_EQ(s.offer_msg, 1);
       },
       u8""},
      {".SKL NIF.MAIL\n.SKL VAN.MAIL\n", [](auto& s) { EXPECT_EQ(s.template_kind, 1); }, u8""},
      // Numbers keep the low 8 bits of the decimal value.
      {".HM -1\n", [](auto& s) { EXPECT_EQ(s.mail_title_width, 255); }, u8""},
      {".HB 300\n", [](auto& s) { EXPECT_EQ(s.board_title_width, 44); }, u8""},
      {".CGL 12abc\n", [](auto& s) { EXPECT_EQ(s.alt_name_length, 12); }, u8""},
      {".TIT x\n.HM \" +7\"\n",
       [](auto& s) {
         // The quotes carry the leading blank into the value. The blank and the plus sign are
         // accepted before the digits, so " +7" gives 7.
         EXPECT_EQ(s.mode_menu_first, 0);
         EXPECT_EQ(s.mail_title_width, 7);
       },
       u8""},
      {".HM 10\n.HM 20\n", [](auto& s) { EXPECT_EQ(s.mail_title_width, 20); }, u8""},
      {".HM 10", [](auto& s) { EXPECT_EQ(s.mail_title_width, 10); }, u8""},
      {".BM *.txt\n",
       [](auto& s) {
         // One line does two things: it sets the mask and switches the feature on.
         EXPECT_EQ(s.bmail_enabled, 1);
         EXPECT_STREQ(s.bmail_mask, "*.txt");
       },
       u8""},
      {".F12 abc\n.f5 あ\n",
       [](auto& s) {
         // Key numbers start at 1 and slots at 0: .F12 fills slot 11 and .f5 slot 4, while slot 0
         // keeps its default.
         EXPECT_STREQ(s.fkey_text[11], "abc");
         EXPECT_STREQ(s.fkey_text[4], "あ");
         EXPECT_STREQ(s.fkey_text[0], "Re#N>");
       },
       u8""},
      {".VE ed\n.VD -r\n.HE h.env\n.HD h.dat\n.CN label\n.CD C:\\A\\\n.CE .alt\n.NC n.cfg\n"
       ".NUD C:\\N\\\n.NUE .nf\n.I init\n",
       [](auto& s) {
         // Each key gets a value of its own, so a key that wrote into another key's field would
         // fail here.
         EXPECT_STREQ(s.editor_batch, "ed");
         EXPECT_STREQ(s.editor_extra_args, "-r");
         EXPECT_STREQ(s.hp_registry_file, "h.env");
         EXPECT_STREQ(s.handle_registry_file, "h.dat");
         EXPECT_STREQ(s.settings_label, "label");
         EXPECT_STREQ(s.alt_settings_dir, "C:\\A\\");
         EXPECT_STREQ(s.alt_settings_ext, ".alt");
         EXPECT_STREQ(s.nifty_settings_file, "n.cfg");
         EXPECT_STREQ(s.nifty_upload_dir, "C:\\N\\");
         EXPECT_STREQ(s.nifty_upload_ext, ".nf");
         EXPECT_STREQ(s.input_default, "init");
       },
       u8""},
      // A line beyond 127 bytes is read in pieces; the piece that starts
      // with "." is a setting of its own.
      {".HM 7 ;" + std::string(120, 'c') + ".HB 9\n",
       [](auto& s) {
         // ".HM 7 ;" is 7 bytes and the 120 letters bring it to 127, so the second piece begins
         // exactly at ".HB 9". A letter more or less would move the cut and the row would no
         // longer test this.
         EXPECT_EQ(s.mail_title_width, 7);
         EXPECT_EQ(s.board_title_width, 9);
       },
       u8""},
  };

  // Taken through the same child and the same read as the rows, so whatever read_settings itself
  // writes is in both images.
  const std::string defaults = read("").settings_bytes;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    ReadResult result = read(row.text, row.env);
    // The whole screen is compared, so a row with an empty message also fails when a warning
    // appears.
    EXPECT_EQ(result.screen, utf8(row.message));
    // An empty std::function counts as false, which sends the `unchanged` rows to the comparison
    // of bytes.
    if (row.check) {
      row.check(result.settings);
    } else {
      // EXPECT_TRUE on the comparison keeps a failure from printing two binary records, as
      // EXPECT_EQ would.
      EXPECT_TRUE(result.settings_bytes == defaults) << "the settings changed";
    }
  }
}

// A later file changes only what it names; offer_msg starts again at 0.
TEST_F(SettingsFile, LaterReadGoesOnTop) {
  // The vector type is needed: two bare literals in braces could be taken as the iterator pair of
  // a single std::string.
  ReadResult result = read(std::vector<std::string>{".SKL VAN.RES\n.HM 10\n.HW 98\n", ".HB 20\n"});
  EXPECT_EQ(result.settings.mail_title_width, 10);
  EXPECT_EQ(result.settings.board_title_width, 20);
  EXPECT_EQ(result.settings.machine_kind, MACHINE_PC98);
  EXPECT_EQ(result.settings.template_kind, 4);
  EXPECT_EQ(result.settings.offer_msg, 0);
}

TEST_F(SettingsFile, CarriageReturnsAreDropped) {
  // The first value is unquoted, so a "\r" kept there would become part of the directory name.
  ReadResult result = read(".UD C:\\UP\\\r\n.HT \"a b\"\r\n");
  EXPECT_STREQ(result.settings.upload_dir, "C:\\UP\\");
  EXPECT_STREQ(result.settings.title_suffix, "a b");
}

// A cut file name would silently name another file, so it is refused and the
// field keeps what it had.
TEST_F(SettingsFile, TooLongFileNamesAreRefused) {
  // 3 + 70 + 1 = 74 bytes: short enough for the 80-byte expansion, so the refusal comes from the
  // width of the name field.
  const std::string long_name = "C:\\" + std::string(70, 'd') + "\\";
  // The first .UD is accepted so that there is an old value to keep. The .NC line is short as
  // written and becomes too long through %LONGDIR%, which shows that the expanded text is what
  // gets measured.
  ReadResult result = read(".UD C:\\OLD\\\n.UD " + long_name + "\n.UE .upload\n.BM " + long_name +
                               "\n.NC %LONGDIR%\n",
                           {"LONGDIR=" + long_name});
  EXPECT_STREQ(result.settings.upload_dir, "C:\\OLD\\");
  EXPECT_STREQ(result.settings.upload_ext, ".up");
  // A refused .BM has no half effect: the mask stays and the switch stays off as well.
  EXPECT_EQ(result.settings.bmail_enabled, 0);
  EXPECT_STREQ(result.settings.bmail_mask, "*.*");
  EXPECT_STREQ(result.settings.nifty_settings_file, "");
  // One message for each refused line, in file order, naming the key and not the value.
  EXPECT_EQ(result.screen, utf8(u8"設定値が長すぎます.>UD\r\n"
                                u8"設定値が長すぎます.>UE\r\n"
                                u8"設定値が長すぎます.>BM\r\n"
                                u8"設定値が長すぎます.>NC\r\n"));
}

TEST_F(SettingsFile, NameThatJustFitsIsTaken) {
  // One byte less than the field, which leaves room for the closing NUL.
  const std::string name(SETTINGS_NAME_SIZE - 1, 'n');
  ReadResult result = read(".HE " + name + "\n.CE .abcd\n");
  EXPECT_EQ(std::string(result.settings.hp_registry_file), name);
  EXPECT_STREQ(result.settings.alt_settings_ext, ".abcd");
  EXPECT_EQ(result.screen, "");
}

// Other texts are cut at the last whole character that fits.
TEST_F(SettingsFile, TooLongTextsAreCutAtAWholeCharacter) {
  // The .HT value is 40 bytes and is cut to 15 characters, 30 bytes. The .TI line is 96 bytes with
  // its line end, below the 127 at which a line would be read in pieces.
  ReadResult result = read(".HT " + repeat("あ", 20) + "\n.TI x" + repeat("あ", 45) + "\n");
  EXPECT_EQ(std::string(result.settings.title_suffix), repeat("あ", 15));
  EXPECT_EQ(std::string(result.settings.mail_title_suffix), repeat("あ", 15));
  // The expansion holds 80 bytes: "x" and 39 characters, not half of the 40th.
  EXPECT_EQ(std::string(result.settings.default_title), "x" + repeat("あ", 39));
  // Cutting a text is silent, unlike refusing a file name.
  EXPECT_EQ(result.screen, "");
}

TEST_F(SettingsFile, MissingFileEndsWithTheHelpText) {
  const std::string path = (dir_ / "none.cfg").string();
  // The "k" answers the key wait of the abort that follows the help text.
  ChildRun run = run_on_console("k", [&](std::string&) { read_settings(path.c_str()); });
  EXPECT_EQ(run.status, 1);
  // Position 0 means the message comes before everything else on the screen. The label in brackets
  // is Zorvik.CFG although the file is none.cfg.
  EXPECT_EQ(run.screen.find(path + utf8(u8" (Zorvik.CFG) が読込めません.\r\n")), 0u) << run.screen;
  EXPECT_NE(run.screen.find("Usage: Zorvik"), std::string::npos);
}

// parse_settings_line cuts the key and the value with NUL bytes in place.
TEST(ParseSettingsLine, CutsKeyAndValueInPlace) {
  // An array and not a pointer to a literal, because the call writes into it.
  char line[] = ".hm 25 ; width\n";
  EXPECT_EQ(parse_settings_line(line), KEY_HM);
  // The key starts behind the dot and is folded to upper case in place. The blank at index 3
  // becomes its NUL, the value starts at index 4, and the blank at index 6 ends it.
  EXPECT_STREQ(line + 1, "HM");
  EXPECT_STREQ(line + 4, "25");
  EXPECT_STREQ(settings_value, "25");

  char text[] = "free text\n";
  EXPECT_EQ(parse_settings_line(text), KEY_NONE);
  // A line that does not start with a dot is left as it was, with its line end.
  EXPECT_STREQ(text, "free text\n");

  char template_line[] = ".IP \"copy a b\"\n";
  EXPECT_EQ(parse_settings_line(template_line), KEY_IP);
  // .IP changes no setting, but its value, without the quotes, is still handed over in
  // settings_value.
  EXPECT_STREQ(settings_value, "copy a b");
}

// These tests change the environment of the test program itself, so TearDown takes the variables
// out again for the tests that follow.
class ExpandEnv : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("ZV_A", "alpha", 1);
    setenv("ZV_B", "beta", 1);
    setenv("ZV_EMPTY", "", 1);
    // The lower-case name is set and the upper-case one is not, so an empty result for %zv_lower%
    // proves that the name was folded before the lookup.
    setenv("zv_lower", "low", 1);
    unsetenv("ZV_LOWER");
    unsetenv("ZV_NOSUCH");
    // 79 bytes leave room for one more single byte below the limit of 80, but not for a two-byte
    // character.
    setenv("ZV_LONG", std::string(79, 'y').c_str(), 1);
  }
  void TearDown() override {
    for (const char* name : {"ZV_A", "ZV_B", "ZV_EMPTY", "zv_lower", "ZV_LONG"}) unsetenv(name);
  }
};

TEST_F(ExpandEnv, Cases) {
  const std::string y79(79, 'y');
  // Percent signs pair off from left to right. In "%ZV_A%%ZV_B%" the second one closes a name, so
  // the third opens the next and the two are no doubled sign. In "a%%%" the first two give "%" and
  // the last opens an empty name, which adds nothing.
  struct Case {
    std::string source;
    // Counts the closing NUL: 4 keeps "alp", and 10 keeps four two-byte characters, since a fifth
    // would need 11.
    size_t cap;
    std::string want;
  } cases[] = {
      {"plain text", 82, "plain text"},
      {"100%%", 82, "100%"},
      {"%%%%", 82, "%%"},
      {"%%x", 82, "%x"},
      {"%zv_a%", 82, "alpha"},  // the name is folded to upper case
      {"%ZV_A%%ZV_B%", 82, "alphabeta"},
      {"x%ZV_A%y%%z", 82, "xalphay%z"},
      {"%zv_lower%", 82, ""},  // ZV_LOWER is not set; zv_lower is not looked at
      {"%ZV_EMPTY%x", 82, "x"},
      {"%ZV_NOSUCH%x", 82, "x"},
      {"%%x%", 82, "%x"},
      {"a%%%", 82, "a%"},
      {"%ZV_A", 82, "alpha"},  // the end of the source ends the name
      {"%", 82, ""},
      {"あ%%い", 82, "あ%い"},
      {"表示%ZV_A%", 82, "表示alpha"},
      {"%ZV_LONG%ab", 82, y79 + "a"},
      // Once a character does not fit, nothing after it is taken either.
      {"%ZV_LONG%あb", 82, y79},
      {"x" + repeat("あ", 45), 82, "x" + repeat("あ", 39)},
      {"あいうえおか", 10, "あいうえ"},
      {"%ZV_A%", 4, "alp"},
  };
  for (const Case& c : cases) {
    // This buffer has a fixed size whatever the row says, so a row's cap must not be larger than
    // SETTINGS_VALUE_SIZE.
    char dst[SETTINGS_VALUE_SIZE];
    // Filled with a letter and not with zeros, so a result without its closing NUL shows up as
    // extra Zs.
    memset(dst, 'Z', sizeof dst);
    expand_env(dst, c.cap, c.source.c_str());
    EXPECT_EQ(std::string(dst), c.want) << c.source;
  }
}

}  // namespace
