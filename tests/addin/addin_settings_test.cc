// The settings line parser and the settings file reader, without a host.
#include "addin/addin_settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "tests/support/terminal_session.h"

namespace {

struct LineCase {
  const char* line;
  const char* macro_text;
  int loop_mode;
  int quote_fkey;
  const char* quote_label;
  const char* quote_mark;
  const char* key_list;
};

TEST(ParseAddinLine, SplitsKeysAndValues) {
  const LineCase cases[] = {
      // Not settings: the defaults stay.
      {"QPF 5 abc", "", 0, 10, "Qﾍﾟｰｽﾄ", "》", "#F0\\F0"},
      {" .QPF 5 abc", "", 0, 10, "Qﾍﾟｰｽﾄ", "》", "#F0\\F0"},
      {"; .QPF 5", "", 0, 10, "Qﾍﾟｰｽﾄ", "》", "#F0\\F0"},
      // Keys in any case, blanks of every kind between the words.
      {".qpf\t5 \v ab\n", "", 0, 5, "ab", "》", "#F5\\F5"},
      {".Mode 1", "", 1, 10, "Qﾍﾟｰｽﾄ", "》", "#F0\\F0"},
      {".MODE 257", "", 1, 10, "Qﾍﾟｰｽﾄ", "》", "#F0\\F0"},
      {".MODE x", "", 0, 10, "Qﾍﾟｰｽﾄ", "》", "#F0\\F0"},
      // Numbers: sign and digits up to the first other character.
      {".QPF 9x lab", "", 0, 9, "lab", "》", "#F9\\F9"},
      // The key character follows the number, whatever its spelling.
      {".QPF +3", "", 0, 3, "", "》", "#F3\\F3"},
      {".QPF 05", "", 0, 5, "", "》", "#F5\\F5"},
      {".QPF 010", "", 0, 10, "", "》", "#F0\\F0"},
      {".QPF 0", "", 0, 0, "", "》", "#F0\\F0"},
      {".QPF 11 L", "", 0, 11, "L", "》", "#F-\\F-"},
      {".QPF 12 'ABC'", "", 0, 12, "ABC", "》", "#F+\\F+"},
      {".QPF 13 X", "", 0, 13, "X", "》", "#F0\\F0"},
      {".QPF 7", "", 0, 7, "", "》", "#F7\\F7"},
      // A ";" outside quotes starts a comment, also right behind a word.
      {".QPC 》; mark", "", 0, 10, "Qﾍﾟｰｽﾄ", "》", "#F0\\F0"},
      {".QPF 5 'Qﾍﾟｰｽﾄ' ; F5", "", 0, 5, "Qﾍﾟｰｽﾄ", "》", "#F5\\F5"},
      {".QPF 6;x y", "", 0, 6, "", "》", "#F6\\F6"},
      {".QPC;x", "", 0, 10, "Qﾍﾟｰｽﾄ", "", "#F0\\F0"},
      // Quotes keep blanks and ";"; the rest of the word around them is dropped.
      {".QPC '> '", "", 0, 10, "Qﾍﾟｰｽﾄ", "> ", "#F0\\F0"},
      {".QPC 'a;b'", "", 0, 10, "Qﾍﾟｰｽﾄ", "a;b", "#F0\\F0"},
      {".QPC ab'cd'ef gh", "", 0, 10, "Qﾍﾟｰｽﾄ", "cd", "#F0\\F0"},
      {".QPC ''", "", 0, 10, "Qﾍﾟｰｽﾄ", "", "#F0\\F0"},
      {".MAC 'one two' three", "one two", 0, 10, "Qﾍﾟｰｽﾄ", "》", "#F0\\F0"},
      // An unclosed quote runs to the end of the line, without the line break.
      {".QPC 'ab \r\n", "", 0, 10, "Qﾍﾟｰｽﾄ", "ab ", "#F0\\F0"},
      // Fields of 8 bytes keep 7, never half a character.
      {".QPC 12345678", "", 0, 10, "Qﾍﾟｰｽﾄ", "1234567", "#F0\\F0"},
      {".QPC 》》》》", "", 0, 10, "Qﾍﾟｰｽﾄ", "》》》", "#F0\\F0"},
      // A two-byte character cannot stand in the key list: it stays.
      {".QPF ５", "", 0, 0, "", "》", "#F0\\F0"},
      // An unknown key is reported (no host here) and changes nothing.
      {".QPX 5 abc", "", 0, 10, "Qﾍﾟｰｽﾄ", "》", "#F0\\F0"},
      {".", "", 0, 10, "Qﾍﾟｰｽﾄ", "》", "#F0\\F0"},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(e2e::sjis_to_utf8(c.line));
    reset_addin_settings();
    char line[ADDIN_LINE_SIZE];
    ASSERT_LT(strlen(c.line), sizeof line);
    strcpy(line, c.line);
    parse_addin_line(line);
    EXPECT_STREQ(addin_settings.macro_text, c.macro_text);
    EXPECT_EQ(addin_settings.loop_mode, c.loop_mode);
    EXPECT_EQ(addin_settings.quote_fkey, c.quote_fkey);
    EXPECT_STREQ(addin_settings.quote_label, c.quote_label);
    EXPECT_STREQ(addin_settings.quote_mark, c.quote_mark);
    EXPECT_STREQ(key_list, c.key_list);
  }
}

TEST(ParseAddinLine, LaterLinesOverrideEarlierOnes) {
  reset_addin_settings();
  char first[] = ".QPF 12 'ABC'";
  char second[] = ".QPF 3 x";
  parse_addin_line(first);
  parse_addin_line(second);
  EXPECT_EQ(addin_settings.quote_fkey, 3);
  EXPECT_STREQ(addin_settings.quote_label, "x");
  EXPECT_STREQ(key_list, "#F3\\F3");
}

// Reads `bytes` as the settings file, with the file's permission bits `mode`.
void read_settings_bytes(const std::string& bytes, mode_t mode = 0644) {
  e2e::ScratchDir dir;
  std::string path = dir.write("ZOVA.CFG", bytes);
  ASSERT_EQ(chmod(path.c_str(), mode), 0);
  reset_addin_settings();
  read_addin_settings(path.c_str());
}

TEST(ReadAddinSettings, ReadsLinesInPartsOf64Bytes) {
  const std::string x63(63, 'x'), x64(64, 'x'), a57(57, 'a'), a58(58, 'a');
  struct {
    std::string bytes;
    std::string mark;
    std::string macro;
  } cases[] = {
      {".QPC a\r\n.QPC b\r\n", "b", ""},
      {".QPC a\n.QPC b", "b", ""},              // LF lines, no break at the end
      {".QPC a\r\n\x1a.QPC b\r\n", "a", ""},    // Ctrl-Z ends the file
      {x64 + ".QPC z\r\n", "z", ""},             // the rest of a long line is a line
      {x63 + ".QPC z\r\n", "》", ""},            // its 64th byte is the "."
      // A part never ends between the two bytes of a character: one whose
      // lead byte would be the 64th goes whole to the next part.
      {".MAC " + a58 + "》\r\n", "》", a58},
      {".MAC " + a57 + "》.QPC z\r\n", "z", a57 + "》"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(e2e::sjis_to_utf8(c.bytes));
    read_settings_bytes(c.bytes);
    EXPECT_EQ(addin_settings.quote_mark, c.mark);
    EXPECT_EQ(addin_settings.macro_text, c.macro);
  }
}

TEST(ReadAddinSettings, ReadOnlyOrMissingFileIsAbsent) {
  read_settings_bytes(".QPC z\r\n", 0444);
  EXPECT_STREQ(addin_settings.quote_mark, "》");
  reset_addin_settings();
  read_addin_settings("/nonexistent/ZOVA.CFG");
  EXPECT_STREQ(addin_settings.quote_mark, "》");
}

}  // namespace
