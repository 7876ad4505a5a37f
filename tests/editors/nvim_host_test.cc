// The add-in in Neovim: the real zova started by the plugin in
// editors/nvim/ inside `nvim --headless -u NONE`, played by
// nvim_driver.lua. The quote paste's cases are the ones the stand-in host
// is tested against, compared byte for byte in Shift-JIS.
#include <errno.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/editors/host_run.h"
#include "tests/editors/paste_cases.h"
#include "tests/support/terminal_session.h"

namespace {

using namespace host_run;
using NvimRun = HostRun;

struct NvimSetup {
  std::optional<std::string> settings{};  // beside the add-in (Shift-JIS, LF lines)
  Lines text{""};                         // the buffer (UTF-8)
  std::optional<std::string> paste{};     // the unnamed register (UTF-8; LF at the end: linewise)
  int line = 1, column = 0;               // the cursor; the column a 0-based UTF-8 byte column
  int row = 0;                            // its row in the window, 0: as the driver places it
  int window = 20;                        // rows of the window
  Lines steps{};                          // F10, S-F10, :ZovaPaste, menu:N, ...
  Lines commands{};                       // Ex commands before setup
  bool undo = false;                      // undo once at the end
  int settle_ms = 0;                      // wait this long at most for the add-in to end
  std::string program{};                  // a script to start instead of zova (its text)
  bool missing = false;                   // name a program that is not there
};

// A Lua string literal of any bytes.
std::string lua_string(const std::string& bytes) {
  std::string out = "\"";
  for (unsigned char c : bytes) out += "\\" + std::to_string(c);
  return out + "\"";
}

std::string lua_list(const Lines& lines) {
  std::string out = "{";
  for (const std::string& l : lines) out += lua_string(l) + ",";
  return out + "}";
}

// Runs Neovim with the plugin on the case; zova is copied into a scratch
// folder of its own, where its settings file goes.
NvimRun run_nvim(const NvimSetup& setup) {
  e2e::ScratchDir dir;
  std::string program = addin_program(dir, setup);
  std::string c = "return {\n";
  c += "program = " + lua_string(program) + ",\n";
  c += "out = " + lua_string(dir.file("result.txt")) + ",\n";
  c += "virtualedit = 'onemore',\n";  // so that a cursor behind a line's end shows as such
  c += "text = " + lua_list(setup.text) + ",\n";
  if (setup.paste) {
    Register reg = register_of(*setup.paste);
    c += "paste = { lines = " + lua_list(reg.lines) + ", type = '" + reg.type + "' },\n";
  }
  c += "cursor = {" + std::to_string(setup.line) + "," + std::to_string(setup.column) + "},\n";
  c += "row = " + std::to_string(window_row(setup)) + ", window = " + std::to_string(setup.window) + ",\n";
  c += "steps = " + lua_list(setup.steps) + ",\n";
  c += "commands = " + lua_list(setup.commands) + ",\n";
  c += std::string("undo = ") + (setup.undo ? "true" : "false") + ",\n";
  c += "settle_ms = " + std::to_string(setup.settle_ms) + ",\n";
  c += "}\n";
  std::string case_file = dir.write("case.lua", c);

  // The scripts quit Neovim themselves; one that fails to load would leave it
  // running, and the cquit behind it ends it with a failure instead.
  e2e::PipeResult pipes = e2e::run_with_pipes(
      {NVIM_BIN, "--headless", "-u", "NONE", "-i", "NONE", "-n", "--cmd",
       "set runtimepath^=" NVIM_PLUGIN_DIR, "-S", NVIM_DRIVER, "-c", "cquit"},
      "",
      {.cwd = dir.path(),
       .env = {"ZOVA_TEST_CASE=" + case_file, "HOME=" + dir.path(), "XDG_CONFIG_HOME=" + dir.path(),
               "XDG_DATA_HOME=" + dir.path(), "XDG_CACHE_HOME=" + dir.path(),
               "XDG_STATE_HOME=" + dir.path(), "NVIM_LOG_FILE=" + dir.file("nvim.log")}},
      30000);
  EXPECT_EQ(pipes.status, 0) << pipes.out << pipes.err;
  return read_result(dir, "Neovim", pipes.err);
}

// The add-in's key, mapped with its labels (in UTF-8) as the descriptions.
const Lines DEFAULT_KEYS = to_utf8({"i <F10> ZOVA: Qﾍﾟｰｽﾄ", "i <S-F10> ZOVA: ZOVA", "n <F10> ZOVA: Qﾍﾟｰｽﾄ",
                                    "n <S-F10> ZOVA: ZOVA"});

TEST(NvimHost, PastesAsTheStandInHostDoes) {
  expect_pastes_as_the_stand_in_host<NvimSetup>(run_nvim, DEFAULT_KEYS);
}

TEST(NvimHost, ZovaPasteIsTheKeyWithoutTheKey) {
  // Twice: the add-in waits again after the first.
  NvimRun run = run_nvim({.text = {"end"}, .paste = "q\n", .steps = {":ZovaPaste", ":ZovaPaste"}});
  EXPECT_EQ(to_sjis(run.text), (Lines{"》q", "》q", "end"}));
  EXPECT_EQ(cursor_of(run), "3 1 3");
}

TEST(NvimHost, TheKeyWorksInInsertMode) {
  // The paste goes where Insert mode has the cursor, before the "c".
  NvimRun run = run_nvim({.text = {"abc"}, .paste = "q", .column = 2, .steps = {"insert:F10"}});
  EXPECT_EQ(to_sjis(run.text), (Lines{"abqc"}));
}

TEST(NvimHost, MenuItem1EndsTheAddinAndTakesItsMappings) {
  for (const char* mode : {"0", "1"}) {
    SCOPED_TRACE(std::string("loop mode ") + mode);
    // Item 3 keeps it running; the F10 behind item 1 comes too late. The
    // user's own mapping of F10 comes back.
    NvimRun run = run_nvim({.settings = std::string(".MODE ") + mode + "\n",
                            .text = {"end"},
                            .paste = "q\n",
                            .steps = {"menu:3", "S-F10", "F10", "menu:1", ":ZovaMenu", "F10"},
                            .commands = {"nnoremap <F10> :echo 'mine'<CR>"},
                            .settle_ms = 5000});
    EXPECT_EQ(run.menus, (Lines(2, e2e::sjis_to_utf8("ZOVA Menu|Q:ZOVA を終了|A:|B:|C:"))));
    EXPECT_EQ(to_sjis(run.text), (Lines{"》q", "end"}));
    EXPECT_FALSE(run.running);
    EXPECT_EQ(run.mapped, Lines{"n <F10> :echo 'mine'<CR>"});
    EXPECT_EQ(run.messages, Lines{"ZOVA: the add-in has ended"});
  }
}

// A mapping of the user's own that is a Lua function comes back too.
TEST(NvimHost, TheUsersLuaMappingComesBackAtTheEnd) {
  NvimRun run = run_nvim({.settings = ".MODE 0\n",
                          .text = {"end"},
                          .paste = "q\n",
                          .steps = {"menu:1", ":ZovaMenu"},
                          .commands = {"lua vim.keymap.set('n', '<F10>', function() end, {desc = 'mine'})"},
                          .settle_ms = 5000});
  EXPECT_FALSE(run.running);
  EXPECT_EQ(run.mapped, Lines{"n <F10> mine"});
}

TEST(NvimHost, ABufferThatMayNotChangeIsNamedAndTheAddinGoesOn) {
  NvimRun run = run_nvim({.text = {"end"}, .paste = "q\n", .steps = {"F10"},
                          .commands = {"setlocal nomodifiable"}});
  EXPECT_EQ(run.text, Lines{"end"});
  EXPECT_TRUE(run.running);
  EXPECT_EQ(run.messages, Lines{"ZOVA: cannot change the buffer: Buffer is not 'modifiable'"});
}

TEST(NvimHost, TheSettingsFileBesideTheAddinChoosesTheKey) {
  NvimRun run = run_nvim({.settings = ".QPF 12 'ABC'\n", .paste = "q\n", .steps = {"F12"}});
  EXPECT_EQ(to_sjis(run.text), (Lines{"》q", ""}));
  EXPECT_EQ(sorted(run.mapped),
            (Lines{"i <F12> ZOVA: ABC", "i <S-F12> ZOVA: ZOVA", "n <F12> ZOVA: ABC", "n <S-F12> ZOVA: ZOVA"}));
  EXPECT_EQ(run.messages, Lines{});
  // A wrong line is reported through the editor's message.
  run = run_nvim({.settings = ".QPX 1\n"});
  EXPECT_EQ(run.messages, Lines{e2e::sjis_to_utf8("ZOVA: .CFG ファイルに不正な指定があります。Hit Any Key!")});
}

TEST(NvimHost, CharactersShiftJisLacksStayInTheBuffer) {
  // To the add-in each of them is "〓", two bytes wide, so its columns come
  // out right; the buffer keeps them.
  // (Outside the checks: their macros spell their arguments out in Shift-JIS.)
  const Lines before = {e2e::u8str(u8"a😀b")};
  const Lines after = {e2e::u8str(u8"》a😀😀X"), e2e::u8str(u8"Y😀b")};
  NvimRun run = run_nvim({.text = before,
                          .paste = e2e::u8str(u8"😀X\nY😀"),
                          .line = 1,
                          .column = 5,
                          .steps = {"F10"},
                          .undo = true});
  EXPECT_EQ(run.text, after);
  EXPECT_EQ(run.line, 2);
  EXPECT_EQ(run.column, 5);
  EXPECT_EQ(run.undone, before);
}

TEST(NvimHost, ConversionsAndKeyCodes) {
  e2e::ScratchDir dir;
  e2e::PipeResult pipes = e2e::run_with_pipes(
      {NVIM_BIN, "--headless", "-u", "NONE", "-i", "NONE", "-n", "--cmd",
       "set runtimepath^=" NVIM_PLUGIN_DIR, "-S", NVIM_TABLES_CHECK, "-c", "cquit"},
      "", {.cwd = dir.path(), .env = {"ZOVA_TEST_OUT=" + dir.file("out.txt"), "HOME=" + dir.path(),
                                      "XDG_STATE_HOME=" + dir.path(), "NVIM_LOG_FILE=" + dir.file("log")}},
      30000);
  EXPECT_EQ(pipes.status, 0) << pipes.err;
  EXPECT_EQ(e2e::file_exists(dir.file("out.txt")) ? dir.read("out.txt") : "", "done\n");
}

TEST(NvimHost, TheAddinsConsoleOutputIsShown) {
  // Without the channel the add-in writes its start-up line and ends.
  NvimRun run = run_nvim({.settle_ms = 5000, .program = "unset ADDIN_HOST_FD\nexec ./zova\n"});
  EXPECT_FALSE(run.running);
  EXPECT_EQ(run.mapped, Lines{});
  EXPECT_EQ(run.messages, (Lines{e2e::u8str(u8"ZOVA: Elis AddIn です. ZOVA.ELX"), "ZOVA: the add-in has ended"}));
}

TEST(NvimHost, AProgramThatCannotStartIsNamed) {
  NvimRun run = run_nvim({.steps = {":ZovaPaste"}, .missing = true});
  EXPECT_FALSE(run.running);
  EXPECT_EQ(run.mapped, Lines{});
  ASSERT_EQ(run.messages.size(), 2u);
  EXPECT_EQ(run.messages[0].rfind("ZOVA: cannot start ", 0), 0u) << run.messages[0];
  EXPECT_NE(run.messages[0].find("no-such-zova: ENOENT"), std::string::npos) << run.messages[0];
  EXPECT_EQ(run.messages[1], "ZOVA: the add-in is not running");
}

TEST(NvimHost, ABrokenFrameEndsTheAddin) {
  for (const BrokenFrame& c : broken_frames(" >&3")) {
    SCOPED_TRACE(c.name);
    NvimRun run = run_nvim({.settle_ms = 8000, .program = c.script});
    EXPECT_FALSE(run.running);
    EXPECT_EQ(run.mapped, Lines{});
    EXPECT_EQ(run.messages, Lines{c.message});
  }
}

// A paste longer than the add-in's 16-bit lines count is refused whole:
// nothing changes, the user is told why, the add-in goes on.
TEST(NvimHost, APasteLongerThanTheAddinCountsIsRefused) {
  std::string paste;
  for (int i = 1; i <= 40000; ++i) paste += "p" + std::to_string(i) + "\n";
  NvimRun run = run_nvim({.text = {"end"}, .paste = paste, .steps = {"F10"}, .undo = true});
  EXPECT_EQ(run.text, Lines{"end"});
  EXPECT_EQ(run.undone, Lines{"end"});
  EXPECT_TRUE(run.running);
  EXPECT_EQ(run.messages,
            Lines{"ZOVA: the paste of 40000 lines is refused: the add-in counts lines to 32767"});
}

// The add-in's console output: a line without an end is shown in pieces
// of 4,096 bytes as it comes (it once made Neovim search all that was held
// on every block read: 80 KB took 40 s), and control bytes show as "?".
TEST(NvimHost, ALongConsoleLineIsShownInPieces) {
  NvimRun run = run_nvim({.settle_ms = 15000,
                          .program = "head -c 1048576 /dev/zero | tr '\\0' a\n"
                                     "printf '\\n\\343\\203\\206\\343\\202\\271\\343\\203\\210 x\\033[31my\\tz\\n'\n"});
  EXPECT_FALSE(run.running);
  ASSERT_EQ(run.messages.size(), 256u + 2u);
  const std::string piece = "ZOVA: " + std::string(4096, 'a');
  size_t whole = 0;
  for (size_t i = 0; i < 256; ++i) whole += run.messages[i] == piece;
  EXPECT_EQ(whole, 256u);
  EXPECT_EQ(run.messages[256], e2e::u8str(u8"ZOVA: テスト x?[31my?z"));
  EXPECT_EQ(run.messages[257], "ZOVA: the add-in has ended");
}

// A shell script's frames: presence tests (each 14 bytes), a message.
const char FRAMES[] =
    "presence() { printf 'I!\\312 \\0\\0LE\\0\\0\\0\\0\\0\\0'; }\n"
    "message() { printf 'I!\\312 \\004\\020\\0\\0\\0\\0\\0\\0'; printf \"\\\\$(printf %o $((${#1} + 1)))\\0$1\\0\"; }\n"
    "many() { presence > f; for i in $(seq $1); do cat f f > g; mv g f; done; cat f; }\n"
    "cat <&3 > /dev/null &\n";

// 262,144 frames sent ahead at once are all served within the driver's
// time bound (they once took 13 s, with Neovim's loop held up to 2.8 s at a
// time), and a frame that breaks the rules behind a run of good ones still
// ends the add-in.
TEST(NvimHost, AFloodOfFramesIsServedInSlices) {
  NvimRun run = run_nvim(
      {.commands = {"lua local shown = vim.notify; vim.notify = function(m, ...) "
                    "if m == 'ZOVA: done' then vim.schedule(require('zova').stop) end return shown(m, ...) end"},
       .settle_ms = 15000,
       .program = std::string(FRAMES) + "{ message start; many 18; message done; } >&3\nexec sleep 30\n"});
  EXPECT_EQ(run.messages, (Lines{"ZOVA: start", "ZOVA: done"}));
  EXPECT_FALSE(run.running);

  run = run_nvim({.settle_ms = 8000,
                  .program = std::string(FRAMES) + "{ many 10; printf 'X0123456789abc'; } >&3\nexec sleep 30\n"});
  EXPECT_FALSE(run.running);
  EXPECT_EQ(run.messages, Lines{"ZOVA: a frame of unknown kind 58h came from the add-in; it is ended"});
}

// Runs Neovim on `commands` (Ex commands, in order), with the plugin loaded
// as a Neovim that loads plugins has it and the built zova copied into the
// scratch folder as "zova"; vim.notify's messages are kept in _G.messages.
// The last command writes what the test reads into the file OUT (its name
// replaces "OUT" in the commands).
std::string run_commands(const Lines& commands) {
  e2e::ScratchDir dir;
  std::string addin = dir.file("zova");
  e2e::write_file_bytes(addin, e2e::read_file_bytes(e2e::zova_path()));
  chmod(addin.c_str(), 0755);
  std::vector<std::string> argv = {NVIM_BIN, "--headless", "-u", "NONE", "-i", "NONE", "-n", "--cmd",
                                   "set runtimepath^=" NVIM_PLUGIN_DIR, "-c", "runtime plugin/zova.lua", "-c",
                                   "lua _G.messages = {}; vim.notify = function(m) table.insert(_G.messages, m) end"};
  for (std::string c : commands) {
    for (size_t at; (at = c.find("OUT")) != std::string::npos;) c.replace(at, 3, dir.file("out.txt"));
    for (size_t at; (at = c.find("ZOVA")) != std::string::npos;) c.replace(at, 4, addin);
    argv.push_back("-c");
    argv.push_back(c);
  }
  argv.insert(argv.end(), {"-c", "qall!"});
  e2e::PipeResult pipes = e2e::run_with_pipes(argv, "", {.cwd = dir.path(), .env = {"HOME=" + dir.path(),
      "XDG_STATE_HOME=" + dir.path(), "XDG_DATA_HOME=" + dir.path(), "NVIM_LOG_FILE=" + dir.file("log"),
      "XDG_CONFIG_HOME", "ZOVA_CONFIG"}}, 30000);
  EXPECT_EQ(pipes.status, 0) << pipes.out << pipes.err;
  return e2e::file_exists(dir.file("out.txt")) ? dir.read("out.txt") : "";
}

// What setup is given is checked; a wrong option is named and nothing starts.
TEST(NvimHost, SetupChecksItsOptions) {
  struct {
    const char* options;
    const char* message;
  } cases[] = {
      {"{ program = 5 }", "ZOVA: setup: program: expected string, got number"},
      {"{ autostart = 'no' }", "ZOVA: setup: autostart: expected boolean, got string"},
      {"{ args = 'x' }", "ZOVA: setup: args: expected table, got string"},
      {"{ args = { 1 } }", "ZOVA: setup: args[1]: expected string, got number"},
      {"{ colour = 1 }", "ZOVA: setup: colour: not an option of zova (program, args, autostart)"},
      {"'zova'", "ZOVA: setup: opts: expected table, got string"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    std::string out = run_commands(
        {std::string("lua require('zova').setup(") + c.options + ")",
         "lua vim.fn.writefile(vim.list_extend({tostring(require('zova').status().running)}, _G.messages), 'OUT')"});
    EXPECT_EQ(out, std::string("false\n") + c.message + "\n");
  }
}

// With autostart = false setup only takes the options; :ZovaStart starts
// the add-in, :ZovaStop ends it.
TEST(NvimHost, ZovaStartAndZovaStop) {
  std::string out = run_commands(
      {"lua require('zova').setup({ program = 'ZOVA', autostart = false })",
       "lua _G.seen = { tostring(require('zova').status().running) }", "ZovaStart",
       "lua table.insert(_G.seen, tostring(require('zova').status().running)); _G.pid = require('zova').status().pid",
       "ZovaStop",
       "lua table.insert(_G.seen, tostring(require('zova').status().running)); "
       "table.insert(_G.seen, tostring(vim.loop.kill(_G.pid, 0) ~= 0)); vim.fn.writefile(_G.seen, 'OUT')"});
  // Not running, running, not running and its process gone.
  EXPECT_EQ(out, "false\ntrue\nfalse\ntrue\n");
}

// :checkhealth zova finds the built add-in and sees it speak on its
// channel; a program that is not there is named in an error.
TEST(NvimHost, CheckhealthReportsTheAddin) {
  const std::string write = "call writefile(getline(1, '$'), 'OUT')";
  Lines report = split_lines(run_commands(
      {"lua require('zova').setup({ program = 'ZOVA', autostart = false })", "checkhealth zova", write}));
  auto has = [&](const std::string& start, const std::string& part) {
    for (const std::string& l : report)
      if (l.find(start) != std::string::npos && l.find(part) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(has("OK", "the add-in: ")) << testing::PrintToString(report);
  EXPECT_TRUE(has("OK", "the add-in speaks on its channel")) << testing::PrintToString(report);
  EXPECT_TRUE(has("no settings file", "zova.CFG")) << testing::PrintToString(report);
  EXPECT_FALSE(has("ERROR", "")) << testing::PrintToString(report);

  // The file the add-in reads: the user's own first, $ZOVA_CONFIG before it.
  const std::string user = "call mkdir($HOME . '/.config/zorvik', 'p') | "
                           "call writefile(['.QPF 3'], $HOME . '/.config/zorvik/zova.cfg')";
  report = split_lines(run_commands(
      {user, "lua require('zova').setup({ program = 'ZOVA', autostart = false })", "checkhealth zova", write}));
  EXPECT_TRUE(has("OK", "its settings file: ")) << testing::PrintToString(report);
  EXPECT_TRUE(has("OK", "/.config/zorvik/zova.cfg")) << testing::PrintToString(report);
  // (Spelt in two, since run_commands puts the add-in's path for "ZOVA".)
  report = split_lines(run_commands({user, "call setenv('ZO' . 'VA_CONFIG', $HOME . '/mine.cfg')",
                                     "lua require('zova').setup({ program = 'ZOVA', autostart = false })",
                                     "checkhealth zova", write}));
  EXPECT_TRUE(has("no settings file", "/mine.cfg")) << testing::PrintToString(report);

  report = split_lines(run_commands(
      {"lua require('zova').setup({ program = 'no-such-zova', autostart = false })", "checkhealth zova", write}));
  EXPECT_TRUE(has("ERROR", "no-such-zova was not found")) << testing::PrintToString(report);
}

// :help zova and :help :Zorvik open the plugins' help, and the tags shipped
// with them are the ones :helptags makes of them now.
TEST(NvimHost, HelpOpensAndItsTagsAreCurrent) {
  e2e::ScratchDir dir;
  const std::string doc = std::string(NVIM_PLUGIN_DIR) + "/doc/";
  for (const char* file : {"zova.txt", "zorvik.txt"})
    e2e::write_file_bytes(dir.file(file), e2e::read_file_bytes(doc + file));
  struct {
    const char* subject;
    const char* file;
    const char* tag;
  } cases[] = {{"zova", "zova.txt", "*zova*"}, {":Zorvik", "zorvik.txt", "*:Zorvik*"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.subject);
    Lines shown = split_lines(run_commands({"helptags " + dir.path(), std::string("help ") + c.subject,
                                            "call writefile([expand('%:t'), getline('.')], 'OUT')"}));
    ASSERT_GE(shown.size(), 2u);
    EXPECT_EQ(shown[0], c.file);
    EXPECT_NE(shown[1].find(c.tag), std::string::npos) << shown[1];
  }
  EXPECT_EQ(e2e::read_file_bytes(dir.file("tags")), e2e::read_file_bytes(doc + "tags"))
      << "editors/nvim/doc/tags is stale: run :helptags editors/nvim/doc";
}

}  // namespace
