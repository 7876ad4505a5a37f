// A log saved in UTF-8 is read as the same log in Shift-JIS: the screen,
// the registries and the upload script come out byte for byte the same,
// and the script stays Shift-JIS. The setting LE names the encoding instead.
#include <string>

#include "tests/docs/docs_support.h"
#include "tests/support/terminal_session.h"

using namespace e2e;

namespace {

struct Reply {
  PipeResult result;
  std::string shown;  // the output up to the title prompt: the log on the screen
  std::string script;
  std::string handles;
  std::string hp_registry;
};

// The sample settings in a fresh folder, the log as given, one reply: the
// title "T", the menu's default, "x" where a template asks.
Reply reply(const std::string& log_bytes, const char* line, const char* script,
          const std::string& more_settings = "") {
  ScratchDir dir;
  docs::copy_examples(dir);
  dir.write("message.log", log_bytes);
  if (!more_settings.empty()) dir.write("Zorvik.CFG", dir.read("Zorvik.CFG") + more_settings);
  Reply run;
  run.result = run_with_pipes({zorvik_path(), "message.log", line, "Zorvik.CFG"}, "T\r\rx\r",
                              {.cwd = dir.path(), .env = {"EDITOR=true", "VISUAL",
                                                          "PATH=" + dir.path() + ":/usr/bin:/bin"}});
  // What the line editor redraws depends on how fast the keys come.
  run.shown = run.result.out.substr(0, run.result.out.find(sjis_to_utf8("タイトル入力>")));
  run.script = dir.read(script);
  // The date line at the end is the minute of the run.
  size_t last = run.script.rfind("\r\n", run.script.size() - 3);
  if (last != std::string::npos) run.script.erase(last);
  run.handles = file_exists(dir.file("handle.dat")) ? dir.read("handle.dat") : "";
  run.hp_registry = dir.read("hglog.env");
  return run;
}

TEST(Utf8Log, RepliesAsTheShiftJisLogDoes) {
  const struct {
    const char* log;
    const char* line;
    const char* script;
  } samples[] = {
      {"pcvan_board.log", "3", "GAME1.up"},
      {"pcvan_board.log", "15", "GAME1.up"},
      {"pcvan_mail.log", "1", "MAIL1.up"},
      {"nifty_forum.log", "1", "FGAME0501.nif"},
      {"nifty_numbered.log", "1", "KAIGI01.nif"},
  };
  for (const auto& sample : samples) {
    std::string sjis = read_file_bytes(docs::source_path(std::string("examples/") + sample.log));
    std::string utf8 = sjis_to_utf8(sjis);
    const struct {
      const char* what;
      std::string bytes;
    } forms[] = {{"UTF-8", utf8}, {"UTF-8 with a byte order mark", "\xEF\xBB\xBF" + utf8}};
    Reply expected = reply(sjis, sample.line, sample.script);
    ASSERT_EQ(expected.result.status, 0) << expected.result.out;
    for (const auto& form : forms) {
      SCOPED_TRACE(std::string(sample.log) + " line " + sample.line + ", " + form.what);
      Reply run = reply(form.bytes, sample.line, sample.script);
      EXPECT_EQ(run.result.status, 0);
      EXPECT_EQ(run.shown, expected.shown);
      EXPECT_EQ(run.script, expected.script) << sjis_to_utf8(run.script);
      EXPECT_EQ(run.handles, expected.handles) << sjis_to_utf8(run.handles);
      EXPECT_EQ(run.hp_registry, expected.hp_registry);
    }
  }
}

// The log is read in blocks of 128 KiB; a character whose bytes are split
// between two blocks is converted whole.
TEST(Utf8Log, ACharacterAcrossTwoBlocksIsConvertedWhole) {
  std::string sjis = read_file_bytes(docs::source_path("examples/pcvan_board.log"));
  Reply expected = reply(sjis, "3", "GAME1.up");
  // Lines of ten three-byte characters before the message, so that the end
  // of the first block falls in the message's fourth line; one to three
  // more bytes in front move it through a character.
  const std::string filler = sjis_to_utf8("ああああああああああ\r\n");
  const int filler_lines = 4092;
  std::string lines;
  for (int i = 0; i < filler_lines; i++) lines += filler;
  for (int shift = 0; shift < 3; shift++) {
    SCOPED_TRACE(shift);
    std::string log = std::string(shift, 'x') + lines + sjis_to_utf8(sjis);
    std::string line = std::to_string(filler_lines + 3);
    Reply run = reply(log, line.c_str(), "GAME1.up");
    EXPECT_EQ(run.result.status, 0);
    EXPECT_EQ(run.shown, expected.shown);
    EXPECT_EQ(run.script, expected.script) << sjis_to_utf8(run.script);
    EXPECT_EQ(run.handles, expected.handles);
  }
}

TEST(Utf8Log, ACharacterShiftJisLacksBecomesGeta) {
  std::string utf8 = sjis_to_utf8(read_file_bytes(docs::source_path("examples/pcvan_board.log")));
  // An emoji after the old title's body, which the title takes with F3.
  size_t at = utf8.find(sjis_to_utf8("ゲームの話  たなか"));
  ASSERT_NE(at, std::string::npos);
  utf8.insert(at + sjis_to_utf8("ゲームの話").size(), "\xF0\x9F\x98\x80");
  Reply run = reply(utf8, "3", "GAME1.up");
  ASSERT_EQ(run.result.status, 0) << run.result.out;
  EXPECT_NE(run.result.out.find(u8str(u8"ゲームの話〓  たなか")), std::string::npos) << run.result.out;
}

TEST(Utf8Log, TheSettingLeNamesTheEncoding) {
  std::string sjis = read_file_bytes(docs::source_path("examples/pcvan_board.log"));
  std::string utf8 = sjis_to_utf8(sjis);
  Reply expected = reply(sjis, "3", "GAME1.up");
  // Taken as UTF-8 or Shift-JIS as the setting says, whatever the bytes.
  Reply as_utf8 = reply(utf8, "3", "GAME1.up", ".le utf-8\r\n");
  EXPECT_EQ(as_utf8.handles, expected.handles);
  Reply as_sjis = reply(utf8, "3", "GAME1.up", ".LE SJIS\r\n");
  EXPECT_NE(as_sjis.handles, expected.handles);
  Reply sjis_as_utf8 = reply(sjis, "3", "GAME1.up", ".LE UTF8\r\n");
  EXPECT_NE(sjis_as_utf8.handles, expected.handles);
}

}  // namespace
