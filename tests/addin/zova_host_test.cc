// The add-in end to end: the real zova under the stand-in host editor,
// which plays the keys of a script and writes out the text, the cursor, the
// labels and what the add-in showed.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/editors/paste_cases.h"
#include "tests/support/terminal_session.h"
#include "zorvik_version.h"

namespace {

const char WRONG_LINE[] = "message .CFG ファイルに不正な指定があります。Hit Any Key!";
const char ADDIN_MENU[] = "menu 14 4 1 ZOVA Menu|Q:ZOVA を終了|A:|B:|C:";
// The message of the add-in started without a host, on a line of its own.
const std::string NO_HOST = e2e::u8str(u8"Elis AddIn です. ZOVA.ELX\r\n");

struct HostSetup {
  std::optional<std::string> settings{};  // the settings file beside the add-in (LF lines)
  mode_t settings_mode = 0644;
  std::string text{};                   // the text and the paste buffer (LF lines)
  std::string paste{};
  std::string keys{};
  std::vector<std::string> options{};   // further options for the host
  std::string program = "zova";         // the add-in's file name
  std::string folder{};                 // a subfolder for the add-in, "" for none
  std::vector<std::string> env{};       // environment entries; "~" is the scratch folder
  std::vector<std::string> files{};     // further files: "NAME=TEXT", NAME below the scratch folder
};

struct HostRun {
  int status = e2e::kNoExit;
  std::string console;  // the terminal's share: the host's standard output
  std::vector<std::string> text;
  std::string cursor;   // "LINE COLUMN ROW"
  std::string mi;
  std::map<std::string, std::string> labels;  // "F10 0" -> label
  std::string edits;    // "BEGINS ENDS"
  std::vector<std::string> events;
  std::string end;
};

// The rest of `line` behind `word` and a blank, when it starts so.
bool take(const std::string& line, const std::string& word, std::string* rest) {
  if (line.compare(0, word.size() + 1, word + " ") != 0) return false;
  *rest = line.substr(word.size() + 1);
  return true;
}

HostRun parse_result(const std::string& bytes) {
  HostRun run;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t lf = bytes.find('\n', start);
    if (lf == std::string::npos) lf = bytes.size();
    std::string line = bytes.substr(start, lf - start);
    start = lf + 1;
    std::string rest;
    if (take(line, "line", &rest)) run.text.push_back(rest);
    else if (take(line, "cursor", &rest)) run.cursor = rest;
    else if (take(line, "mi", &rest)) run.mi = rest;
    else if (take(line, "edit", &rest)) run.edits = rest;
    else if (take(line, "end", &rest)) run.end = rest;
    else if (take(line, "label", &rest)) {
      size_t second_blank = rest.find(' ', rest.find(' ') + 1);
      run.labels[rest.substr(0, second_blank)] = rest.substr(second_blank + 1);
    } else run.events.push_back(line);
  }
  return run;
}

// Runs the add-in, copied into a scratch folder of its own, under the host.
HostRun run_host(const HostSetup& setup) {
  e2e::ScratchDir dir;
  std::string folder = setup.folder.empty() ? dir.path() : dir.mkdir(setup.folder);
  std::string addin = folder + "/" + setup.program;
  e2e::write_file_bytes(addin, e2e::read_file_bytes(e2e::zova_path()));
  chmod(addin.c_str(), 0755);
  if (setup.settings) {
    std::string stem = setup.program.substr(0, setup.program.find('.'));
    std::string path = folder + "/" + stem + ".CFG";
    e2e::write_dos_file(path, *setup.settings);
    chmod(path.c_str(), setup.settings_mode);
  }
  for (const std::string& entry : setup.files) {
    std::string name = entry.substr(0, entry.find('='));
    if (size_t slash = name.rfind('/'); slash != std::string::npos) dir.mkdir(name.substr(0, slash));
    e2e::write_dos_file(dir.file(name), entry.substr(entry.find('=') + 1));
  }
  // The user's settings folder is the scratch folder's, unless a case says otherwise.
  e2e::ProgramOptions options{.env = {"HOME=" + dir.path(), "XDG_CONFIG_HOME", "ZOVA_CONFIG"}};
  for (std::string entry : setup.env) {
    if (size_t tilde = entry.find('~'); tilde != std::string::npos) entry.replace(tilde, 1, dir.path());
    options.env.push_back(entry);
  }
  std::vector<std::string> argv = {ZOVA_HOST_BIN,
                                   "--text", dir.write("text.txt", setup.text),
                                   "--paste", dir.write("paste.txt", setup.paste),
                                   "--keys", setup.keys,
                                   "--out", dir.file("result.txt")};
  argv.insert(argv.end(), setup.options.begin(), setup.options.end());
  argv.push_back(addin);
  e2e::PipeResult pipes = e2e::run_with_pipes(argv, "", options);
  HostRun run = parse_result(e2e::file_exists(dir.file("result.txt")) ? dir.read("result.txt") : "");
  run.status = pipes.status;
  run.console = pipes.out;
  EXPECT_EQ(pipes.status, 0) << pipes.err;
  return run;
}

// The events that begin with `word`.
std::vector<std::string> events_of(const HostRun& run, const std::string& word) {
  std::vector<std::string> found;
  for (const std::string& ev : run.events)
    if (ev.compare(0, word.size(), word) == 0) found.push_back(ev);
  return found;
}

using Lines = std::vector<std::string>;

TEST(ZovaHost, DefaultsWithoutSettingsFile) {
  // Loop mode 0 on "#F0\F0": Shift-F10 opens the menu, F10 pastes, F9 is the editor's.
  HostRun run = run_host({.paste = "q\n", .keys = "F10 S-F10 menu:0 F9"});
  EXPECT_EQ(run.events, (Lines{"macro ", "wait #F0\\F0", "paste mi 1 edit 1", "wait #F0\\F0",
                               ADDIN_MENU, "wait #F0\\F0", "key 43FF"}));
  EXPECT_EQ(run.labels["F10 0"], "Qﾍﾟｰｽﾄ");
  EXPECT_EQ(run.labels["F10 1"], "ZOVA");
  EXPECT_EQ(run.labels["F9 0"], "F9");
  EXPECT_EQ(run.text, (Lines{"》q", ""}));
  EXPECT_EQ(run.end, "exit 0");

  // Reading every key, the add-in knows its own by the codes 44FFh and 4440h
  // and hands on the rest, the menu key too when the menu was left.
  run = run_host({.settings = ".MODE 1\n", .paste = "q\n", .keys = "F10 S-F10 menu:0 F9"});
  EXPECT_EQ(run.events, (Lines{"macro ", "paste mi 1 edit 1", ADDIN_MENU, "key 4440", "key 43FF"}));
  EXPECT_EQ(run.end, "exit 0");
}

TEST(ZovaHost, FunctionKeys11And12) {
  struct {
    int n;
    const char* key_list;
    const char* menu_key_passed;
  } cases[] = {{11, "wait #F-\\F-", "key 8F40"}, {12, "wait #F+\\F+", "key 9040"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n);
    std::string f = "F" + std::to_string(c.n);
    std::string keys = f + " S-" + f + " menu:0";
    std::string qpf = ".QPF " + std::to_string(c.n) + " 'L" + std::to_string(c.n) + "'\n";

    HostRun run = run_host({.settings = qpf, .paste = "q\n", .keys = keys});
    EXPECT_EQ(run.events, (Lines{"macro ", c.key_list, "paste mi 1 edit 1", c.key_list, ADDIN_MENU,
                                 c.key_list}));
    EXPECT_EQ(run.labels[f + " 0"], "L" + std::to_string(c.n));
    EXPECT_EQ(run.labels[f + " 1"], "ZOVA");
    EXPECT_EQ(run.labels["F10 0"], "F10");

    run = run_host({.settings = qpf + ".MODE 1\n", .paste = "q\n", .keys = keys});
    EXPECT_EQ(run.events, (Lines{"macro ", "paste mi 1 edit 1", ADDIN_MENU, c.menu_key_passed}));
  }
}

TEST(ZovaHost, SettingsLines) {
  struct {
    std::optional<std::string> settings;
    mode_t mode;
    int fkey;
    const char* label;
    const char* mark;
    const char* wait;  // the key-list event in loop mode 0, "" in loop mode 1
    int wrong_lines;
  } cases[] = {
      {std::nullopt, 0644, 10, "Qﾍﾟｰｽﾄ", "》", "wait #F0\\F0", 0},
      {"", 0644, 10, "Qﾍﾟｰｽﾄ", "》", "wait #F0\\F0", 0},
      {".QPF 12 'ABC'\n", 0644, 12, "ABC", "》", "wait #F+\\F+", 0},
      {".QPF 7\n", 0644, 7, "", "》", "wait #F7\\F7", 0},
      {".QPC '> '\n", 0644, 10, "Qﾍﾟｰｽﾄ", "> ", "wait #F0\\F0", 0},
      {".mode 1\n", 0644, 10, "Qﾍﾟｰｽﾄ", "》", "", 0},
      {"  .QPF 5\n", 0644, 10, "Qﾍﾟｰｽﾄ", "》", "wait #F0\\F0", 0},
      {".QPC ≫; mark\n", 0644, 10, "Qﾍﾟｰｽﾄ", "≫", "wait #F0\\F0", 0},
      {".QPF 5 'Qﾍﾟｰｽﾄ' ; F5\n", 0644, 5, "Qﾍﾟｰｽﾄ", "》", "wait #F5\\F5", 0},
      // The key waited for is the key numbered, not the value's first character.
      {".QPF 05\n", 0644, 5, "", "》", "wait #F5\\F5", 0},
      {".QPF +4\n", 0644, 4, "", "》", "wait #F4\\F4", 0},
      {".QPC 'abcdefgh'\n", 0644, 10, "Qﾍﾟｰｽﾄ", "abcdefg", "wait #F0\\F0", 0},
      {"; comment\n.QPX 1\n.\n.QPC a\n", 0644, 10, "Qﾍﾟｰｽﾄ", "a", "wait #F0\\F0", 2},
      // Read-only: as if there were no file, even for root.
      {".QPF 5\n.QPX 1\n", 0444, 10, "Qﾍﾟｰｽﾄ", "》", "wait #F0\\F0", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(e2e::sjis_to_utf8(c.settings.value_or("(no file)")));
    std::string f = "F" + std::to_string(c.fkey);
    HostRun run = run_host({.settings = c.settings, .settings_mode = c.mode, .paste = "x\n", .keys = f});
    EXPECT_EQ(run.labels[f + " 0"], c.label);
    EXPECT_EQ(run.labels[f + " 1"], "ZOVA");
    EXPECT_EQ(run.text, (Lines{std::string(c.mark) + "x", ""}));
    EXPECT_EQ(events_of(run, "wait"), (*c.wait ? Lines{c.wait, c.wait} : Lines{}));
    EXPECT_EQ(events_of(run, "message"), Lines(c.wrong_lines, WRONG_LINE));
  }
}

TEST(ZovaHost, MacroGoesToEditorsAboveItem2) {
  struct {
    std::optional<std::string> settings;
    const char* query;
    Lines macros;
  } cases[] = {
      {std::nullopt, "3", {"macro "}},  // also when empty
      {".MAC 'ab cd' ; x\n", "3", {"macro ab cd"}},
      {".MAC ab\n", "2", {}},
      {".MAC ab\n", "-1", {}},          // compared signed
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    HostRun run = run_host({.settings = c.settings, .options = {"--query", c.query}});
    EXPECT_EQ(events_of(run, "macro"), c.macros);
  }
}

// The cases are shared with the Neovim host's test: both hosts must agree.
TEST(ZovaHost, QuotePaste) {
  for (const paste_cases::PasteCase& c : paste_cases::cases()) {
    SCOPED_TRACE(c.name);
    std::string cursor = std::to_string(c.line) + "," + std::to_string(c.column);
    if (c.row > 0) cursor += "," + std::to_string(c.row);
    HostRun run = run_host({.settings = c.settings, .text = c.text, .paste = c.paste, .keys = "F10",
                            .options = {"--cursor", cursor, "--window", std::to_string(c.window),
                                        "--mi", "7"}});
    EXPECT_EQ(run.text, c.after);
    EXPECT_EQ(run.cursor, c.cursor_after);
    // "MI" is 1 during the paste, inside the edit bracket, and given back after.
    EXPECT_EQ(events_of(run, "paste"), Lines{"paste mi 1 edit 1"});
    EXPECT_EQ(run.edits, "1 1");
    EXPECT_EQ(run.mi, "7");
  }
}

// The add-in counts lines in 16 bits: a paste that would take the cursor
// past line 32,767 is refused with a message before anything changes; one
// that stays within it is quoted whole.
TEST(ZovaHost, APasteLongerThanTheAddinCountsIsRefusedWhole) {
  struct {
    int lines;
    bool quoted;
  } cases[] = {{32766, true}, {32767, false}, {40000, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines);
    std::string paste;
    for (int i = 1; i <= c.lines; ++i) paste += "p" + std::to_string(i) + "\n";
    HostRun run = run_host({.text = "end\n", .paste = paste, .keys = "F10", .options = {"--timeout", "60"}});
    Lines messages = events_of(run, "message");
    if (c.quoted) {
      ASSERT_EQ(run.text.size(), static_cast<size_t>(c.lines + 1));
      size_t unmarked = 0;
      for (int i = 0; i < c.lines; ++i)
        if (run.text[i] != "》p" + std::to_string(i + 1)) ++unmarked;
      EXPECT_EQ(unmarked, 0u);
      EXPECT_EQ(run.text.back(), "end");
      EXPECT_EQ(run.cursor, std::to_string(c.lines + 1) + " 1 20");
      EXPECT_EQ(messages, Lines{});
    } else {
      EXPECT_EQ(run.text, Lines{"end"});
      EXPECT_EQ(run.cursor, "1 1 1");
      EXPECT_EQ(messages, Lines{"message the paste of " + std::to_string(c.lines) +
                                " lines is refused: the add-in counts lines to 32767"});
    }
    EXPECT_EQ(run.edits, "1 1");
    EXPECT_EQ(run.end, "exit 0");
  }
}

TEST(ZovaHost, MenuItem1RestoresTheLabels) {
  for (const char* mode : {"0", "1"}) {
    SCOPED_TRACE(mode);
    // The menu opens with item 1 selected each time; the first visit is left with item 3.
    HostRun run = run_host({.settings = std::string(".MODE ") + mode + "\n",
                            .paste = "q\n",
                            .keys = "S-F10 menu:3 S-F10 menu:1 F10",
                            .options = {"--label", e2e::sjis_to_utf8("10,0,検索"), "--label",
                                        e2e::sjis_to_utf8("10,1,置換")}});
    EXPECT_EQ(events_of(run, "menu"), (Lines{ADDIN_MENU, ADDIN_MENU}));
    EXPECT_EQ(run.labels["F10 0"], "検索");
    EXPECT_EQ(run.labels["F10 1"], "置換");
    EXPECT_EQ(events_of(run, "paste"), Lines{});  // the F10 behind came too late
    EXPECT_EQ(run.end, "exit 0");
  }
}

TEST(ZovaHost, OtherMenuChoicesKeepTheAddinRunning) {
  for (const char* mode : {"0", "1"}) {
    for (const char* choice : {"0", "2", "3", "4"}) {
      SCOPED_TRACE(std::string("mode ") + mode + " choice " + choice);
      HostRun run = run_host({.settings = std::string(".MODE ") + mode + "\n",
                              .paste = "q\n",
                              .keys = std::string("S-F10 menu:") + choice + " F10"});
      Lines expected = {ADDIN_MENU};
      if (*mode == '1') expected.push_back("key 4440");  // handed on to the editor
      expected.push_back("paste mi 1 edit 1");
      Lines seen;
      for (const std::string& ev : run.events)
        if (ev.rfind("wait", 0) != 0 && ev.rfind("macro", 0) != 0) seen.push_back(ev);
      EXPECT_EQ(seen, expected);
      EXPECT_EQ(run.labels["F10 0"], "Qﾍﾟｰｽﾄ");
      EXPECT_EQ(run.labels["F10 1"], "ZOVA");
    }
  }
}

TEST(ZovaHost, EditorEndingTheAddinLeavesItsLabels) {
  struct {
    const char* settings;
    const char* keys;
  } cases[] = {
      {"", ""},                   // host_wait_keys gives 0
      {"", "quit:-1"},            // ... or less
      {"", "F10 quit F10"},
      {".MODE 1\n", ""},          // host_pass_key gives -1
      {".MODE 1\n", "F10 quit F10"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.settings) + c.keys);
    HostRun run = run_host({.settings = c.settings, .paste = "q\n", .keys = c.keys});
    EXPECT_EQ(run.labels["F10 0"], "Qﾍﾟｰｽﾄ");
    EXPECT_EQ(run.labels["F10 1"], "ZOVA");
    EXPECT_LE(events_of(run, "paste").size(), 1u);
    EXPECT_EQ(run.end, "exit 0");
  }
}

TEST(ZovaHost, SettingsFileBesideTheAddin) {
  // ZOVA.ELX reads ZOVA.CFG; a dot in a folder's name does not count.
  HostRun run = run_host({.settings = ".QPF 4 'four'\n", .keys = "", .program = "ZOVA.ELX",
                          .folder = "v1.2"});
  EXPECT_EQ(run.labels["F4 0"], "four");
  EXPECT_EQ(events_of(run, "wait"), Lines{"wait #F4\\F4"});
}

// The standard options of both programs: the text on standard output,
// status 0, nothing else done. zova-host's --version followed by a value
// stays the version the editor reports.
TEST(ZovaHost, HelpAndVersionOfBothPrograms) {
  const struct {
    std::string program;
    const char* option;
    std::string starts;
  } cases[] = {
      {e2e::zova_path(), "--help", "usage: zova\n"},
      {e2e::zova_path(), "-h", "usage: zova\n"},
      {e2e::zova_path(), "--version", "zova " ZORVIK_VERSION "\n"},
      {e2e::zova_path(), "-V", "zova " ZORVIK_VERSION "\n"},
      {ZOVA_HOST_BIN, "--help", "usage: zova-host [options] ADDIN"},
      {ZOVA_HOST_BIN, "-h", "usage: zova-host [options] ADDIN"},
      {ZOVA_HOST_BIN, "--version", "zova-host " ZORVIK_VERSION "\n"},
      {ZOVA_HOST_BIN, "-V", "zova-host " ZORVIK_VERSION "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program + " " + c.option);
    e2e::PipeResult pipes = e2e::run_with_pipes({c.program, c.option}, "");
    EXPECT_EQ(pipes.status, 0);
    EXPECT_EQ(pipes.out.rfind(c.starts, 0), 0u) << pipes.out;
    EXPECT_EQ(pipes.err, "");
  }
  e2e::PipeResult zova_help = e2e::run_with_pipes({e2e::zova_path(), "--help"}, "");
  for (const char* part : {".CFG", "Exit status", "man zova"})
    EXPECT_NE(zova_help.out.find(part), std::string::npos) << part;
  // The refusal of a paste past the last line is no surprise to its user.
  e2e::PipeResult host_help = e2e::run_with_pipes({ZOVA_HOST_BIN, "--help"}, "");
  EXPECT_NE(host_help.out.find("past line 32,767 is refused"), std::string::npos) << host_help.out;
  // A value after --version is the editor's version, not a request.
  HostRun run = run_host({.settings = ".QPX\n", .keys = "F10", .options = {"--version", "0.0"}});
  EXPECT_EQ(run.console, NO_HOST);
}

// The settings are looked for where a Linux user keeps them: $ZOVA_CONFIG,
// else zorvik/ZOVA.CFG of the configuration folder ($XDG_CONFIG_HOME when
// absolute, else ~/.config) when it is there, else beside the add-in. Each
// file gives the add-in another key, which tells the file read.
TEST(ZovaHost, SettingsLookupOrder) {
  const std::string mine = "mine.cfg=.QPF 2\n";
  const std::string xdg = "xdg/zorvik/ZOVA.CFG=.QPF 3\n";
  const std::string dot_config = ".config/zorvik/ZOVA.CFG=.QPF 4\n";
  const std::string too_long = "ZOVA_CONFIG=~/" + std::string(300, 'n');
  struct {
    std::vector<std::string> env;
    std::vector<std::string> files;  // besides the file beside the add-in, with .QPF 5
    const char* wait;                // the keys waited on: the file read
  } cases[] = {
      {{"ZOVA_CONFIG=~/mine.cfg"}, {mine, xdg, dot_config}, "wait #F2\\F2"},
      {{"ZOVA_CONFIG=", "XDG_CONFIG_HOME=~/xdg"}, {xdg, dot_config}, "wait #F3\\F3"},
      {{"XDG_CONFIG_HOME=~/xdg"}, {dot_config}, "wait #F5\\F5"},
      {{"XDG_CONFIG_HOME=xdg"}, {xdg, dot_config}, "wait #F4\\F4"},
      {{}, {dot_config}, "wait #F4\\F4"},
      {{}, {}, "wait #F5\\F5"},
      {{"HOME"}, {dot_config}, "wait #F5\\F5"},
      // A file named is the one read, also when it is missing; a name too
      // long is refused, not cut; both leave the defaults.
      {{"ZOVA_CONFIG=~/missing.cfg"}, {dot_config}, "wait #F0\\F0"},
      {{too_long}, {dot_config}, "wait #F0\\F0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.wait);
    HostRun run = run_host({.settings = ".QPF 5\n", .folder = "bin", .env = c.env, .files = c.files});
    EXPECT_EQ(events_of(run, "wait"), Lines{c.wait});
  }
}

TEST(ZovaHost, WithoutAHostOnlyTheConsoleMessage) {
  e2e::ScratchDir dir;
  dir.write_dos("zova.CFG", ".QPX\n");
  std::string addin = dir.file("zova");
  e2e::write_file_bytes(addin, e2e::read_file_bytes(e2e::zova_path()));
  chmod(addin.c_str(), 0755);
  // No channel at all, and a channel variable naming no open descriptor.
  for (const char* env : {"ADDIN_HOST_FD", "ADDIN_HOST_FD=99"}) {
    SCOPED_TRACE(env);
    e2e::PipeResult pipes = e2e::run_with_pipes({addin}, "", {.env = {env}});
    EXPECT_EQ(pipes.out, NO_HOST);
    EXPECT_EQ(pipes.status, 0);
  }
  // A descriptor that is open but no socket (a file put there by mistake) is
  // named, then the add-in carries on as one without a host.
  e2e::PipeResult file = e2e::run_with_pipes({"/bin/sh", "-c", "exec \"$0\" 3<\"$0\"", addin}, "",
                                             {.env = {"ADDIN_HOST_FD=3"}});
  EXPECT_EQ(file.out, e2e::u8str(u8"ADDIN_HOST_FD=3 はソケットではありません.\r\n") + NO_HOST);
  EXPECT_EQ(file.status, 0);
  // A host that answers with version 0 counts as none: nothing is read or taken.
  HostRun run = run_host({.settings = ".QPX\n", .keys = "F10", .options = {"--version", "0.0"}});
  EXPECT_EQ(run.console, NO_HOST);
  EXPECT_EQ(run.events, Lines{});
  EXPECT_EQ(run.labels["F10 0"], "F10");
  EXPECT_EQ(run.end, "exit 0");
}

}  // namespace
