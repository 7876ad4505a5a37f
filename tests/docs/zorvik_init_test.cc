// zorvik-init, the README's way to a settings folder of one's own: the
// folder it makes works from any other folder through the hook lines it
// prints, and it never overwrites.
#include <sys/stat.h>
#include <unistd.h>
#include <time.h>

#include <string>
#include <vector>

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

TEST(ZorvikInit, TheFolderWorksFromADeepFolderWithItsHooks) {
  ScratchDir home;
  std::string set = home.path() + "/zorvik";
  PipeResult made = init("zorvik", home.path());
  ASSERT_EQ(made.status, 0) << made.out << made.err;
  for (const char* name : {"Zorvik.CFG", "hglog.env", "signature.txt", "zorvik_e", "QSEL",
                           "zorvik_lessopen", "zorvik_lessedit", "ZOVA.CFG"}) {
    EXPECT_TRUE(file_exists(set + "/" + name)) << name;
  }
  EXPECT_EQ(read_file_bytes(set + "/ZOVA.CFG"), read_file_bytes(docs::source_path("examples/ZOVA.CFG")));

  // The lines to add, as printed.
  std::string path_line = printed(made.out, "export PATH=\"");
  ASSERT_EQ(path_line, set + ":$PATH\"") << made.out;
  EXPECT_EQ(printed(made.out, "export LESSOPEN='"), "|" + set + "/zorvik_lessopen %s'");
  EXPECT_EQ(printed(made.out, "export LESSEDIT='"),
            set + "/zorvik_lessedit " + set + "/Zorvik\\.CFG %lt %lm %g'");
  EXPECT_NE(made.out.find("\n`v` in less runs zorvik on the line at the top of the screen"), std::string::npos);
  // zova is told where its settings are, outside the default folder.
  EXPECT_EQ(printed(made.out, "export ZOVA_CONFIG='"), set + "/ZOVA.CFG'");
  EXPECT_EQ(printed(made.out, "nnoremap <F5> "),
            ":execute '!zorvik' shellescape(expand('%'), 1) line('.') '" + set + "/Zorvik.CFG'<CR>");
  EXPECT_EQ(printed(made.out, "require('zorvik').setup{ settings = '"), set + "/Zorvik.CFG' }");

  // A reply from a log at a path of 200 bytes and more: the editor batch
  // gets the new script (and the log), and zorvik reads and writes in the
  // settings folder.
  std::string logs = home.mkdir("logs/" + std::string(80, 'l') + "/" + std::string(80, 'm'));
  std::string log = logs + "/sig-game-board.log";
  ASSERT_GE(log.size(), 200u);
  copy_file(docs::source_path("examples/pcvan_board.log"), log);
  home.write("bin/recorder", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + home.file("args.txt") + "'\n");
  chmod(home.file("bin/recorder").c_str(), 0755);
  time_t before = time(nullptr);
  PipeResult reply = run_with_pipes(
      {zorvik_path(), log, "3", set + "/Zorvik.CFG"}, "\x1bOP\x1bOR\r\rhello\r",
      {.cwd = logs,
       .env = {"PATH=" + set + ":" + getenv("PATH"), "EDITOR=" + home.file("bin/recorder"), "VISUAL",
               "TMPDIR=" + home.path()}});
  time_t after = time(nullptr);
  ASSERT_EQ(reply.status, 0) << reply.out << reply.err;
  std::string args = home.read("args.txt");
  EXPECT_NE(args.find("/1/GAME1.up\n"), std::string::npos) << args;
  EXPECT_NE(args.find("/2/sig-game-board.log\n"), std::string::npos) << args;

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

// Without a folder it makes the one zorvik reads without being told; a
// folder named in Japanese is taken where the Shift-JIS settings can name
// it, and refused, with the reason, where they cannot.
TEST(ZorvikInit, TheDefaultFolderAndFoldersOfAnyLanguage) {
  ScratchDir home;
  struct Case {
    std::vector<std::string> env;
    const char* made;
  } cases[] = {
      {{"XDG_CONFIG_HOME"}, ".config/zorvik"},
      {{"XDG_CONFIG_HOME=" + home.path() + "/xdg"}, "xdg/zorvik"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.made);
    std::vector<std::string> env = c.env;
    env.push_back("HOME=" + home.path());
    env.push_back("ZORVIK_EXAMPLES");
    PipeResult made = run_with_pipes({"sh", docs::source_path("scripts/zorvik-init")}, "",
                                     {.cwd = home.path(), .env = env}, 20000);
    EXPECT_EQ(made.status, 0) << made.err;
    EXPECT_TRUE(file_exists(home.file(std::string(c.made) + "/Zorvik.CFG")));
    // There zova finds its settings by itself.
    EXPECT_TRUE(file_exists(home.file(std::string(c.made) + "/ZOVA.CFG")));
    EXPECT_EQ(printed(made.out, "export ZOVA_CONFIG="), "") << made.out;
  }

  // ソ and 表 end in the byte of "\" in Shift-JIS.
  std::string japanese = u8str(u8"ソ表");
  PipeResult made = init(japanese, home.path());
  ASSERT_EQ(made.status, 0) << made.err;
  std::string settings = home.read(japanese + "/Zorvik.CFG");
  EXPECT_NE(settings.find(".VE " + utf8_to_sjis(home.path() + "/" + japanese) + "/zorvik_e "), std::string::npos);
  EXPECT_EQ(settings.find(japanese), std::string::npos);  // no UTF-8 in the settings

  for (const std::u8string name : {u8"a\u301cb", u8"r\u00e9sum\u00e9", u8"x\U0001F600"}) {
    std::string folder = u8str(name);
    SCOPED_TRACE(folder);
    PipeResult refused = init(folder, home.path());
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("the settings are Shift-JIS"), std::string::npos) << refused.err;
    EXPECT_FALSE(file_exists(home.file(folder)));
  }
}

// less with the printed set-up: every file that is not Shift-JIS as it is
// (a UTF-8 README whole, its Japanese unchanged), a Shift-JIS log converted,
// and v: zorvik on the top line of a Shift-JIS and of a UTF-8 log, the
// editor on any other file.
TEST(ZorvikInit, LessShowsEveryFileAndRunsZorvikOnLogs) {
  ScratchDir home;
  std::string set = home.path() + "/zorvik";
  PipeResult made = init("zorvik", home.path());
  ASSERT_EQ(made.status, 0) << made.out << made.err;
  std::string lessopen = printed(made.out, "export LESSOPEN='");
  std::string lessedit = printed(made.out, "export LESSEDIT='");
  lessopen.pop_back();  // the closing quote
  lessedit.pop_back();

  std::string logs = home.mkdir("logs");
  // Longer than the screen, so that a header can come to its top.
  std::string sjis_log = read_file_bytes(docs::source_path("examples/pcvan_board.log"));
  for (int i = 0; i < 30; ++i) sjis_log += "\r\n";
  write_file_bytes(logs + "/sjis.log", sjis_log);
  write_file_bytes(logs + "/utf8.log", sjis_to_utf8(sjis_log));
  copy_file(docs::source_path("README.md"), logs + "/README.md");
  write_file_bytes(logs + "/binary.dat", std::string("\x89PNG\0\x82\xa0", 8));

  // The filter alone: output only for the Shift-JIS log.
  for (const char* name : {"README.md", "utf8.log", "binary.dat", "sjis.log"}) {
    SCOPED_TRACE(name);
    PipeResult filtered = run_with_pipes({set + "/zorvik_lessopen", name}, "", {.cwd = logs});
    EXPECT_EQ(filtered.status, 0);
    EXPECT_EQ(filtered.out, std::string(name) == "sjis.log" ? sjis_to_utf8(sjis_log) : "");
  }

  home.write("bin/recorder", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + home.file("args.txt") + "'\n");
  chmod(home.file("bin/recorder").c_str(), 0755);
  std::string bin = std::string(ZORVIK_BIN).substr(0, std::string(ZORVIK_BIN).rfind('/'));
  ProgramOptions options = {
      .cwd = logs,
      .env = {"HOME=" + home.path(), "XDG_CONFIG_HOME", "LESSKEYIN", "LESSKEY", "LESS", "LESSHISTFILE=-",
              "LESSOPEN=" + lessopen, "LESSEDIT=" + lessedit, "VISUAL", "EDITOR=" + home.file("bin/recorder"),
              "PATH=" + set + ":" + bin + ":" + getenv("PATH")}};

  {
    TerminalSession less({"less", "README.md"}, options);
    ASSERT_TRUE(less.wait_for("# zorvik and zova"));
    less.send("/");
    less.type("タイトル入力>Re#0120>ゲームの話");
    less.send("\r");
    EXPECT_TRUE(less.wait_until([&] { return less.row_text(0) == sjis_to_utf8("タイトル入力>Re#0120>ゲームの話"); },
                                "the Japanese line at the top"));
    less.send("G");
    EXPECT_TRUE(less.wait_for("`doc/zorvik.1`, `doc/zova.1` (`man -l doc/zorvik.1`)."));
    EXPECT_TRUE(less.wait_for("(END)"));
    less.send("g");
    ASSERT_TRUE(less.wait_for("# zorvik and zova"));
    less.send("v");  // no log: the editor, at the middle line
    EXPECT_TRUE(less.wait_until([&] { return file_exists(home.file("args.txt")); }, "the editor"));
    EXPECT_EQ(home.read("args.txt").substr(0, 1), "+");
    EXPECT_NE(home.read("args.txt").find("\nREADME.md\n"), std::string::npos) << home.read("args.txt");
    less.send("q");
    EXPECT_EQ(less.wait_exit(), 0) << less.dump();
  }

  for (const char* log : {"sjis.log", "utf8.log"}) {
    SCOPED_TRACE(log);
    TerminalSession less({"less", log}, options);
    ASSERT_TRUE(less.wait_for("送信者ＩＤ：PCV01234  たなか"));
    less.send("/^#0121\r");
    ASSERT_TRUE(less.wait_until([&] { return less.row_text(0).find("#0121/0120") == 0; }, "#0121 at the top"));
    less.send("v");
    if (std::string(log) == "sjis.log") {
      ASSERT_TRUE(less.wait_for("This file was viewed via LESSOPEN"));
      less.send("\r");
    }
    ASSERT_TRUE(less.wait_for("タイトル入力>"));
    // F1 gives the number of the message of the top line.
    EXPECT_TRUE(less.contains(" 1Re#0121>2Re#0120>3ゲームの話4すずきさん")) << less.dump();
    less.send("\r");
    ASSERT_TRUE(less.wait_for("9:Cancel"));
    less.send("9\r");
    ASSERT_TRUE(less.wait_until(
        [&] { return !less.contains("9:Cancel") && less.row_text(0).find("#0121/0120") == 0; }, "less again"));
    less.send("q");
    EXPECT_EQ(less.wait_exit(), 0) << less.dump();
  }
  EXPECT_FALSE(file_exists(set + "/GAME1.up"));
}

// less's v: zorvik on a log of the services' shapes at the top line, the
// editor on everything else, a text whose headings and lists look like
// headers to zorvik's own looser test among them.
TEST(ZorvikInit, LessKeyTellsLogsFromOtherFiles) {
  ScratchDir dir;
  docs::copy_examples(dir);
  copy_file(docs::source_path("README.md"), dir.file("README.md"));
  dir.write("notes.md", "# Notes\n\n- a list\n- more MES(1)\n#tag\n");
  write_file_bytes(dir.file("utf8_mail.log"), sjis_to_utf8(dir.read("nifty_mail.log")));
  dir.write("bin/record", "#!/bin/sh\nprintf '%s ' \"${0##*/}\" \"$@\" > '" + dir.file("ran.txt") + "'\n");
  chmod(dir.file("bin/record").c_str(), 0755);
  symlink(dir.file("bin/record").c_str(), dir.file("bin/zorvik").c_str());
  symlink(dir.file("bin/record").c_str(), dir.file("bin/editor").c_str());
  const struct {
    const char* file;
    const char* top;
    const char* ran;
  } cases[] = {
      {"pcvan_board.log", "3", "zorvik pcvan_board.log 3 S.CFG "},
      {"pcvan_board.log", "1", "zorvik pcvan_board.log 1 S.CFG "},  // the header within five lines
      {"pcvan_mail.log", "1", "zorvik pcvan_mail.log 1 S.CFG "},
      {"pcvan_mail.log", "100", "editor +7 pcvan_mail.log "},   // the middle of a mail
      {"pcvan_gateway.log", "1", "zorvik pcvan_gateway.log 1 S.CFG "},
      {"nifty_forum.log", "1", "zorvik nifty_forum.log 1 S.CFG "},
      {"nifty_mail.log", "1", "zorvik nifty_mail.log 1 S.CFG "},
      {"utf8_mail.log", "1", "zorvik utf8_mail.log 1 S.CFG "},
      {"nifty_numbered.log", "1", "zorvik nifty_numbered.log 1 S.CFG "},
      {"README.md", "1", "editor +7 README.md "},
      {"notes.md", "1", "editor +7 notes.md "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " at " + c.top);
    PipeResult run = run_with_pipes({"sh", dir.file("zorvik_lessedit"), "S.CFG", c.top, "7", c.file}, "",
                                    {.cwd = dir.path(),
                                     .env = {"PATH=" + dir.file("bin") + ":" + getenv("PATH"), "VISUAL",
                                             "EDITOR=editor", "ZORVIK", "TMPDIR=" + dir.path()}});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(dir.read("ran.txt"), c.ran);
  }
}

}  // namespace
