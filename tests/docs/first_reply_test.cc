// The first reply of the README: the demo script run with its keys on
// standard input and a stand-in editor, and every sample log at the line
// that the README names, with the sample settings.
#include <time.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/docs/docs_support.h"
#include "tests/support/terminal_session.h"

using namespace e2e;

namespace {

// Keys as the terminal sends them: F1 and F3 make the title
// "Re#0120>ゲームの話", Enter ends it, Enter takes the menu's default
// [3:Res], then the template's one typed line.
constexpr const char* kDemoKeys = "\x1bOP\x1bOR\r\rhello\r";

// Messages of a settings file that does not read as written.
const char* const kSettingsTrouble[] = {"無効な指定です.>", "設定値が長すぎます.>"};

// True when the output (in the terminal's encoding, UTF-8) shows none of them.
::testing::AssertionResult settings_read_cleanly(const std::string& out) {
  for (const char* trouble : kSettingsTrouble) {
    if (out.find(sjis_to_utf8(trouble)) != std::string::npos) {
      return ::testing::AssertionFailure() << "the settings show " << sjis_to_utf8(trouble) << "\n"
                                           << out;
    }
  }
  return ::testing::AssertionSuccess();
}

std::string folder_named_in(const std::string& out) {
  const std::string label = "files of the run (logs, upload scripts *.up, handle.dat, hglog.env) are in:\n  ";
  size_t at = out.rfind(label);
  if (at == std::string::npos) return "";
  size_t start = at + label.size();
  return out.substr(start, out.find('\n', start) - start);
}

TEST(FirstReply, DemoScriptLeavesTheUploadScriptOfTheWalkThrough) {
  ScratchDir tmp;
  time_t before = time(nullptr);
  PipeResult run = run_with_pipes(
      {"bash", docs::source_path("scripts/demo.sh")}, kDemoKeys,
      {.env = {"ZORVIK=" + zorvik_path(), "TMPDIR=" + tmp.path(), "EDITOR=true", "VISUAL"}},
      30000);
  time_t after = time(nullptr);
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("zorvik ended with status 0."), std::string::npos) << run.out;
  EXPECT_TRUE(settings_read_cleanly(run.out));

  std::string folder = folder_named_in(run.out);
  ASSERT_FALSE(folder.empty()) << "the demo does not say where its files are:\n" << run.out;
  EXPECT_EQ(folder.rfind(tmp.path() + "/zorvik-demo.", 0), 0u) << folder;

  std::string script = read_file_bytes(folder + "/GAME1.up");
  EXPECT_TRUE(docs::is_script(
      script, dos_lines("Re#0120>ゲームの話\nたなかさん, こんにちは.\nたなかさん, hello\n"), before,
      after));
  EXPECT_EQ(read_file_bytes(folder + "/handle.dat"), dos_lines("PCV01234 たなか\n"));
  EXPECT_FALSE(file_exists(folder + "/GAME2.up"));
  // The demo shows the script it made, in the terminal's encoding.
  EXPECT_NE(run.out.find(sjis_to_utf8("  | たなかさん, hello\n")), std::string::npos) << run.out;
}

struct SampleReply {
  const char* log;
  const char* line;
  const char* script;     // the upload script's name
  const char* head;       // its lines before the sample ending (LF here, CR LF on disk)
  const char* handles;    // handle.dat afterwards, "" when it is not made
};

// The README's table of the samples. The keys are the same for all: the
// title "T", Enter for the menu's default, a line "x" where a template asks.
const SampleReply kSamples[] = {
    {"pcvan_board.log", "3", "GAME1.up",
     "T\nたなかさん, こんにちは.\nたなかさん, x\n", "PCV01234 たなか\n"},
    {"pcvan_board.log", "9", "GAME1.up",
     "T\nすずきさん, こんにちは.\nすずきさん, x\n", "PCV05678 すずき\n"},
    {"pcvan_board.log", "15", "GAME1.up",
     "T\nさとうさん, こんにちは.\nさとうさん, x\n", "PCV09999 さとう\n"},
    {"pcvan_mail.log", "1", "MAIL1.up",
     "PCV01234 たなか\nPCV05678 すずき\nPCV02468 やまだ\n\nT\nメールありがとうございます.\n",
     "PCV01234 たなか\n"},
    {"pcvan_gateway.log", "1", "MAIL1.up",
     "NET00001\nPCV01234\nPCV05678 すずき\n\nT\nメールありがとうございます.\n", ""},
    {"nifty_forum.log", "1", "FGAME0501.nif",
     "Mes: FGAMEF,05,RE 00123\nSubject: T\nたなかさん, こんにちは.\n", "GCA01234 たなか\n"},
    {"nifty_mail.log", "1", "NMAIL01.nif",
     "To: GCA01234\nSubject: T\nたなか太郎さん, メールありがとうございます.\n",
     "GCA01234 たなか太郎\n"},
    {"nifty_numbered.log", "1", "KAIGI01.nif",
     "HP: HP_ID,PASSWORD\nSubject: T\nたなかさん, こんにちは.\n", "GCA01234 たなか\n"},
};

void PrintTo(const SampleReply& sample, std::ostream* out) {
  *out << sample.log << " line " << sample.line;
}

class SampleLog : public ::testing::TestWithParam<SampleReply> {};

TEST_P(SampleLog, RepliesAsTheReadmeSays) {
  const SampleReply& sample = GetParam();
  ScratchDir dir;
  docs::copy_examples(dir);
  std::string hp_registry = dir.read("hglog.env");
  time_t before = time(nullptr);
  PipeResult run = run_with_pipes(
      {zorvik_path(), sample.log, sample.line, "Zorvik.CFG"}, "T\r\rx\r",
      {.cwd = dir.path(), .env = {"EDITOR=true", "VISUAL", "PATH=" + dir.path() + ":/usr/bin:/bin"}});
  time_t after = time(nullptr);
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_TRUE(settings_read_cleanly(run.out));
  ASSERT_TRUE(file_exists(dir.file(sample.script))) << run.out;
  EXPECT_TRUE(docs::is_script(dir.read(sample.script), dos_lines(sample.head), before, after));
  if (sample.handles[0] != '\0') {
    EXPECT_EQ(dir.read("handle.dat"), dos_lines(sample.handles));
  } else {
    EXPECT_FALSE(file_exists(dir.file("handle.dat")));
  }
  // Every sample board is registered already.
  EXPECT_EQ(dir.read("hglog.env"), hp_registry);
}

INSTANTIATE_TEST_SUITE_P(Samples, SampleLog, ::testing::ValuesIn(kSamples),
                         [](const ::testing::TestParamInfo<SampleReply>& info) {
                           std::string name = info.param.log;
                           name = name.substr(0, name.find('.')) + "_line" + info.param.line;
                           return name;
                         });

// The mail that carries a file: B-Mail is the default, the title starts as
// the file's name, and the script names the file to send.
TEST(SampleLog, MailWithAFileRepliesAsBMail) {
  ScratchDir dir;
  docs::copy_examples(dir);
  PipeResult run = run_with_pipes(
      {zorvik_path(), "pcvan_mail.log", "256", "Zorvik.CFG"}, "\r\r",
      {.cwd = dir.path(), .env = {"EDITOR=true", "VISUAL", "PATH=" + dir.path() + ":/usr/bin:/bin"}});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("[2:B-Mail]"), std::string::npos) << run.out;
  std::string script = dir.read("MAIL1.up");
  std::string head = dos_lines("PCV05678 すずき\nUP\nSHIRYO.LZH\nC:\\DATA\\SHIRYO.LZH");
  EXPECT_EQ(script.substr(0, head.size()), head) << sjis_to_utf8(script);
  EXPECT_EQ(script.find("\n", head.size()), script.size() - 1) << "more than the file's line";
}

// The read window of a header (its line and 200 lines more than the screen
// shows) holds only its own mail: F3 offers the mail's own title, at any
// screen height.
TEST(SampleLog, AMailsTitleIsItsOwn) {
  for (const char* lines : {"25", "50"}) {
    SCOPED_TRACE(lines);
    ScratchDir dir;
    docs::copy_examples(dir);
    PipeResult run = run_with_pipes(
        {zorvik_path(), "pcvan_mail.log", "1", "Zorvik.CFG"}, "\x1bOR\r\r",
        {.cwd = dir.path(),
         .env = {"EDITOR=true", "VISUAL", "LINES=" + std::string(lines), "PATH=" + dir.path() + ":/usr/bin:/bin"}});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    std::string script = dir.read("MAIL1.up");
    std::string head = dos_lines("PCV01234 たなか\nPCV05678 すずき\nPCV02468 やまだ\n\n会合の日程について\n");
    EXPECT_EQ(script.substr(0, head.size()), head) << sjis_to_utf8(script);
  }
}

}  // namespace
