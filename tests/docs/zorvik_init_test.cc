// zorvik-init, the README's way to a settings folder of one's own: the
// folder it makes works from any other folder through the hook lines it
// prints, and it never overwrites.
#include <time.h>

#include <string>

#include "tests/docs/docs_support.h"
#include "tests/support/terminal_session.h"

using namespace e2e;

namespace {

PipeResult init(const std::string& dir, const std::string& cwd) {
  return run_with_pipes({"sh", docs::source_path("scripts/zorvik-init"), dir}, "",
                        {.cwd = cwd, .env = {"ZORVIK_EXAMPLES"}}, 20000);
}

// The text of the printed line that begins with `start` (after its
// indentation), without `start`; "" when there is none.
std::string printed(const std::string& out, const std::string& start) {
  size_t at = out.find("  " + start);
  if (at == std::string::npos) return "";
  at += 2 + start.size();
  return out.substr(at, out.find('\n', at) - at);
}

TEST(ZorvikInit, TheFolderWorksFromAnotherFolderThroughTheLessHook) {
  ScratchDir home;
  std::string set = home.path() + "/zorvik";
  PipeResult made = init("zorvik", home.path());
  ASSERT_EQ(made.status, 0) << made.out << made.err;
  for (const char* name : {"Zorvik.CFG", "hglog.env", "signature.txt", "zorvik_e", "QSEL"}) {
    EXPECT_TRUE(file_exists(set + "/" + name)) << name;
  }

  // The lines to add, as printed.
  std::string path_line = printed(made.out, "export PATH=\"");
  ASSERT_EQ(path_line, set + ":$PATH\"") << made.out;
  std::string less_edit = printed(made.out, "export LESSEDIT='");
  std::string settings = set + "/Zorvik\\.CFG'";
  ASSERT_EQ(less_edit, "zorvik %g %lt " + settings) << made.out;
  EXPECT_EQ(printed(made.out, "nnoremap <F5> "),
            ":execute '!zorvik' shellescape(expand('%'), 1) line('.') '" + set + "/Zorvik.CFG'<CR>");

  // less runs its LESSEDIT with %g the log's name, %lt the top line, and
  // "\." read as ".", from the folder of the logs.
  std::string logs = home.mkdir("logs");
  copy_file(docs::source_path("examples/pcvan_board.log"), logs + "/pcvan_board.log");
  time_t before = time(nullptr);
  PipeResult reply = run_with_pipes(
      {zorvik_path(), "pcvan_board.log", "3", set + "/Zorvik.CFG"}, "\x1bOP\x1bOR\r\rhello\r",
      {.cwd = logs, .env = {"PATH=" + set + ":" + getenv("PATH"), "EDITOR=true", "VISUAL"}});
  time_t after = time(nullptr);
  ASSERT_EQ(reply.status, 0) << reply.out << reply.err;

  // The registries and the script are in the settings folder, nothing new
  // beside the log, and the settings read cleanly.
  EXPECT_TRUE(docs::is_script(
      read_file_bytes(set + "/GAME1.up"),
      dos_lines("Re#0120>ゲームの話\nたなかさん, こんにちは.\nたなかさん, hello\n"), before, after));
  EXPECT_EQ(read_file_bytes(set + "/handle.dat"), dos_lines("PCV01234 たなか\n"));
  EXPECT_EQ(read_file_bytes(set + "/hglog.env"), read_file_bytes(docs::source_path("examples/hglog.env")));
  for (const char* name : {"GAME1.up", "handle.dat", "hglog.env", "signature.txt"}) {
    EXPECT_FALSE(file_exists(logs + "/" + name)) << name;
  }
  EXPECT_EQ(reply.out.find(sjis_to_utf8("無効な指定です")), std::string::npos) << reply.out;
  EXPECT_EQ(reply.out.find(sjis_to_utf8("設定値が長すぎます")), std::string::npos) << reply.out;
}

TEST(ZorvikInit, RefusesToOverwriteAndNamesItCannotUse) {
  ScratchDir home;
  ASSERT_EQ(init("mine", home.path()).status, 0);
  home.write("mine/signature.txt", "my own\n");
  home.write("mine/Zorvik.CFG", "mine\n");
  PipeResult again = init("mine", home.path());
  EXPECT_EQ(again.status, 1);
  EXPECT_NE(again.err.find("already holds Zorvik.CFG hglog.env signature.txt"), std::string::npos)
      << again.err;
  // A relative name is the folder here, also when CDPATH names a folder
  // that holds one of that name.
  home.mkdir("elsewhere");
  home.mkdir("elsewhere/ours");
  home.mkdir("ours");
  PipeResult here = run_with_pipes({"sh", docs::source_path("scripts/zorvik-init"), "ours"}, "",
                                   {.cwd = home.path(), .env = {"ZORVIK_EXAMPLES", "CDPATH=" + home.path() + "/elsewhere"}},
                                   20000);
  EXPECT_EQ(here.status, 0) << here.err;
  EXPECT_TRUE(file_exists(home.path() + "/ours/Zorvik.CFG"));
  EXPECT_FALSE(file_exists(home.path() + "/elsewhere/ours/Zorvik.CFG"));

  EXPECT_EQ(home.read("mine/signature.txt"), "my own\n");
  EXPECT_EQ(home.read("mine/Zorvik.CFG"), "mine\n");

  // A name that the settings or the hooks would read as their own is not
  // quoted but refused, before anything is made.
  const std::string names[] = {"my folder", "100%", "semi;colon", "it's", std::string(60, 'x')};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    PipeResult refused = init(name, home.path());
    EXPECT_EQ(refused.status, 1) << refused.out;
    EXPECT_FALSE(file_exists(home.path() + "/" + name));
  }

  // Examples whose settings name a file otherwise than the sample's lines
  // would leave a relative name: refused, no settings file is left.
  std::string examples = home.mkdir("examples");
  for (const char* name : {"Zorvik.CFG", "hglog.env", "signature.txt", "zorvik_e", "QSEL"}) {
    copy_file(docs::source_path(std::string("examples/") + name), examples + "/" + name);
  }
  std::string settings = read_file_bytes(examples + "/Zorvik.CFG");
  size_t at = settings.find(".HD handle.dat ");
  ASSERT_NE(at, std::string::npos);
  write_file_bytes(examples + "/Zorvik.CFG", settings.replace(at, 4, ".HD  "));
  PipeResult odd = run_with_pipes({"sh", docs::source_path("scripts/zorvik-init"), "odd"}, "",
                                  {.cwd = home.path(), .env = {"ZORVIK_EXAMPLES=" + examples}}, 20000);
  EXPECT_EQ(odd.status, 1);
  EXPECT_NE(odd.err.find("no .HD line"), std::string::npos) << odd.err;
  EXPECT_FALSE(file_exists(home.path() + "/odd/Zorvik.CFG"));
}

}  // namespace
