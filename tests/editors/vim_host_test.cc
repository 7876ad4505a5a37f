// The add-in in Vim: the real zova started by the plugin in editors/vim/
// inside `vim -Nu NONE` on a pseudo-terminal, set up by vim_driver.vim;
// the test types the keys on the terminal and reads the menu and the labels
// off the screen. The quote paste's cases are the ones the stand-in host
// and the Neovim host are tested against, compared byte for byte in Shift-JIS.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "tests/editors/host_run.h"
#include "tests/editors/paste_cases.h"
#include "tests/support/terminal_session.h"

namespace {

using namespace host_run;

// Keys as the terminal sends them.
const char* const kShiftF10 = "\x1b[21;2~";
const char* const kF12 = "\x1b[24~";
const char* const kSettle = "\x14";  // Ctrl-T: the driver waits for the add-in
const int kDriverWaitMs = 5000;       // how long the driver's Ctrl-T waits at most
const int kDriverEndSlackMs = 8000;   // END_SLACK_MS in vim_driver.vim

struct VimSetup {
  std::optional<std::string> settings{};  // beside the add-in (Shift-JIS, LF lines)
  Lines text{""};                         // the buffer (UTF-8)
  std::optional<std::string> paste{};     // the unnamed register (UTF-8; LF at the end: linewise)
  int line = 1, column = 0;               // the cursor; the column a 0-based UTF-8 byte column
  int row = 0;                            // its row in the window, 0: as the driver places it
  int window = 20;                        // rows of the window
  // F10, S-F10, F12, :Command, insert:F10, and menu:N (choose item N of the
  // menu, once it is on the screen).
  Lines steps{};
  Lines commands{};     // Ex commands before the add-in starts
  bool undo = false;    // undo once at the end
  int settle_ms = 0;    // wait this long at most for the add-in to end
  std::string program{};  // a script to start instead of zova (its text)
  bool missing = false;   // name a program that is not there
  bool started = true;    // the add-in takes its key (its labels are on the screen)
  bool by_command = false;  // started by :ZovaStart with g:zova_program, not zova#start()
};

// A Vim string literal of any bytes.
std::string vim_string(const std::string& bytes) {
  std::string out = "\"";
  char hex[8];
  for (unsigned char c : bytes) {
    snprintf(hex, sizeof hex, "\\x%02x", c);
    out += hex;
  }
  return out + "\"";
}

std::string vim_list(const Lines& lines) {
  std::string out = "[";
  for (const std::string& l : lines) out += vim_string(l) + ",";
  return out + "]";
}

// Types a step on the terminal. Keys for the add-in are followed by the
// driver's wait, unless a menu is to come up.
void type_step(e2e::TerminalSession& vim, const std::string& step, bool menu_next) {
  std::string menu = step.rfind("menu:", 0) == 0 ? step.substr(5) : "";
  if (!menu.empty()) {
    // The menu as the user sees it, with its title and items; the terminal
    // may have drawn only part of it when the title shows.
    ASSERT_TRUE(vim.wait_for("ZOVA Menu"));
    EXPECT_TRUE(vim.wait_for("Q:ZOVA を終了"));
    EXPECT_TRUE(vim.wait_for("A:"));
    vim.send(menu);
  } else if (step[0] == ':') {
    vim.send(step + "\r");
  } else if (step == "insert:F10") {
    vim.send(std::string("i") + e2e::kF10 + kSettle + e2e::kEsc);
  } else {
    vim.send(step == "F10" ? e2e::kF10 : step == "S-F10" ? kShiftF10 : kF12);
  }
  if (!menu_next) vim.send(kSettle);
}

HostRun run_vim(const VimSetup& setup) {
  e2e::ScratchDir dir;
  std::string program = addin_program(dir, setup);
  std::string c = "let g:case = {\n";
  c += "\\ 'program': " + vim_string(program) + ",\n";
  c += "\\ 'out': " + vim_string(dir.file("result.txt")) + ",\n";
  c += "\\ 'virtualedit': 'onemore',\n";  // so that a cursor behind a line's end shows as such
  c += "\\ 'text': " + vim_list(setup.text) + ",\n";
  if (setup.paste) {
    Register reg = register_of(*setup.paste);
    c += "\\ 'paste': {'lines': " + vim_list(reg.lines) + ", 'type': '" + reg.type + "'},\n";
  }
  c += "\\ 'cursor': [" + std::to_string(setup.line) + ", " + std::to_string(setup.column) + "],\n";
  c += "\\ 'row': " + std::to_string(window_row(setup)) + ", 'window': " + std::to_string(setup.window) + ",\n";
  c += "\\ 'commands': " + vim_list(setup.commands) + ",\n";
  c += std::string("\\ 'undo': ") + (setup.undo ? "1" : "0") + ",\n";
  c += "\\ 'settle_ms': " + std::to_string(setup.settle_ms) + ",\n";
  c += std::string("\\ 'by_command': ") + (setup.by_command ? "1" : "0") + ",\n";
  c += "\\ }\n";
  std::string case_file = dir.write("case.vim", c);

  {
    e2e::TerminalSession vim(
        {VIM_BIN, "-Nu", "NONE", "-i", "NONE", "-n", "--noplugin", "--cmd",
         "set runtimepath^=" VIM_PLUGIN_DIR, "--cmd", "runtime plugin/zova.vim", "-S", VIM_DRIVER},
        {.cwd = dir.path(),
         .env = {"ZOVA_TEST_CASE=" + case_file, "HOME=" + dir.path(), "VIMINIT", "EXINIT"}});
    EXPECT_TRUE(vim.started());
    // The add-in has taken its key when its labels are in the message area.
    if (setup.started) {
      EXPECT_TRUE(vim.wait_for(u8"ZOVA: <S-F"));
    }
    for (size_t i = 0; i < setup.steps.size(); ++i) {
      bool menu_next = i + 1 < setup.steps.size() && setup.steps[i + 1].rfind("menu:", 0) == 0;
      type_step(vim, setup.steps[i], menu_next);
    }
    vim.send(std::string(e2e::kEsc) + ":call ZovaTestEnd()\r");
    // Longer than the driver's own watchdog from here, so that a hang ends
    // with the driver's reason in the result.
    EXPECT_EQ(vim.wait_exit(std::max(setup.settle_ms, kDriverWaitMs) + kDriverEndSlackMs + 6000), 0) << vim.dump();
  }
  return read_result(dir, "Vim", "");
}

// The add-in's keys, mapped in Normal and Insert mode.
const Lines DEFAULT_KEYS = {"i <F10> <Cmd>call zova#host#Pressed(17663)<CR>",
                            "i <S-F10> <Cmd>call zova#host#Pressed(17472)<CR>",
                            "n <F10> <Cmd>call zova#host#Pressed(17663)<CR>",
                            "n <S-F10> <Cmd>call zova#host#Pressed(17472)<CR>"};

TEST(VimHost, PastesAsTheStandInHostDoes) {
  expect_pastes_as_the_stand_in_host<VimSetup>(run_vim, DEFAULT_KEYS);
}

TEST(VimHost, ZovaPasteAndTheKeyInInsertMode) {
  // Twice: the add-in waits again after the first.
  HostRun run = run_vim({.text = {"end"}, .paste = "q\n", .steps = {":ZovaPaste", ":ZovaPaste"}});
  EXPECT_EQ(to_sjis(run.text), (Lines{"》q", "》q", "end"}));
  EXPECT_EQ(cursor_of(run), "3 1 3");
  // The paste goes where Insert mode has the cursor, before the "c".
  run = run_vim({.text = {"abc"}, .paste = "q", .column = 2, .steps = {"insert:F10"}});
  EXPECT_EQ(to_sjis(run.text), (Lines{"abqc"}));
}

// :ZovaStart takes g:zova_program; :ZovaStop ends the add-in and gives its
// key back, and :ZovaStart starts it again.
TEST(VimHost, ZovaStartAndZovaStop) {
  HostRun run = run_vim({.text = {"end"},
                         .paste = "q\n",
                         .steps = {":ZovaStop", ":ZovaPaste", ":ZovaStart", "F10"},
                         .by_command = true});
  EXPECT_EQ(to_sjis(run.text), (Lines{"》q", "end"}));
  EXPECT_TRUE(run.running);
  EXPECT_EQ(run.messages, Lines{"ZOVA: the add-in is not running"});
}

TEST(VimHost, MenuItem1EndsTheAddinAndTheUsersMappingComesBack) {
  for (const char* mode : {"0", "1"}) {
    SCOPED_TRACE(std::string("loop mode ") + mode);
    // Item 3 keeps it running; the F10 behind item 1 is the user's again.
    HostRun run = run_vim({.settings = std::string(".MODE ") + mode + "\n",
                           .text = {"end"},
                           .paste = "q\n",
                           .steps = {"S-F10", "menu:3", "F10", ":ZovaMenu", "menu:1", "F10"},
                           .commands = {"nnoremap <F10> :echo 'mine'<CR>"},
                           .settle_ms = 5000});
    EXPECT_EQ(to_sjis(run.text), (Lines{"》q", "end"}));
    EXPECT_FALSE(run.running);
    EXPECT_EQ(run.mapped, Lines{"n <F10> :echo 'mine'<CR>"});
    EXPECT_EQ(run.messages, Lines{"ZOVA: the add-in has ended"});
  }
}

TEST(VimHost, ABufferThatMayNotChangeIsNamedAndTheAddinGoesOn) {
  HostRun run = run_vim({.text = {"end"}, .paste = "q\n", .steps = {"F10"}, .commands = {"setlocal nomodifiable"}});
  EXPECT_EQ(run.text, Lines{"end"});
  EXPECT_TRUE(run.running);
  EXPECT_EQ(run.messages, Lines{"ZOVA: cannot change the buffer: Cannot make changes, 'modifiable' is off"});
}

// A paste longer than the add-in's 16-bit lines count is refused whole.
TEST(VimHost, APasteLongerThanTheAddinCountsIsRefused) {
  std::string paste;
  for (int i = 1; i <= 40000; ++i) paste += "p" + std::to_string(i) + "\n";
  HostRun run = run_vim({.text = {"end"}, .paste = paste, .steps = {"F10"}});
  EXPECT_EQ(run.text, Lines{"end"});
  EXPECT_TRUE(run.running);
  EXPECT_EQ(run.messages, Lines{"ZOVA: the paste of 40000 lines is refused: the add-in counts lines to 32767"});
}

TEST(VimHost, TheSettingsFileBesideTheAddinChoosesTheKey) {
  HostRun run = run_vim({.settings = ".QPF 12 'ABC'\n", .paste = "q\n", .steps = {"F12"}});
  EXPECT_EQ(to_sjis(run.text), (Lines{"》q", ""}));
  EXPECT_EQ(run.mapped.size(), 4u);
  EXPECT_EQ(run.messages, Lines{});
  // A wrong line is reported through the editor's message.
  run = run_vim({.settings = ".QPX 1\n"});
  EXPECT_EQ(run.messages, Lines{e2e::sjis_to_utf8("ZOVA: .CFG ファイルに不正な指定があります。Hit Any Key!")});
}

TEST(VimHost, CharactersShiftJisLacksStayInTheBuffer) {
  const Lines before = {e2e::u8str(u8"a😀b")};
  const Lines after = {e2e::u8str(u8"》a😀😀X"), e2e::u8str(u8"Y😀b")};
  HostRun run = run_vim(
      {.text = before, .paste = e2e::u8str(u8"😀X\nY😀"), .line = 1, .column = 5, .steps = {"F10"}, .undo = true});
  EXPECT_EQ(run.text, after);
  EXPECT_EQ(run.line, 2);
  EXPECT_EQ(run.column, 5);
  EXPECT_EQ(run.undone, before);
}

TEST(VimHost, AProgramThatCannotStartIsNamed) {
  HostRun run = run_vim({.steps = {":ZovaPaste"}, .missing = true, .started = false});
  EXPECT_FALSE(run.running);
  EXPECT_EQ(run.mapped, Lines{});
  ASSERT_EQ(run.messages.size(), 2u);
  EXPECT_EQ(run.messages[0].rfind("ZOVA: cannot start ", 0), 0u) << run.messages[0];
  EXPECT_NE(run.messages[0].find("no-such-zova"), std::string::npos) << run.messages[0];
  EXPECT_EQ(run.messages[1], "ZOVA: the add-in is not running");
}

TEST(VimHost, ABrokenFrameEndsTheAddin) {
  // The stand-in writes its frames to standard output, the channel in Vim.
  for (const BrokenFrame& c : broken_frames("")) {
    SCOPED_TRACE(c.name);
    HostRun run = run_vim({.settle_ms = 8000, .program = c.script, .started = false});
    EXPECT_FALSE(run.running);
    EXPECT_EQ(run.mapped, Lines{});
    EXPECT_EQ(run.messages, Lines{c.message});
  }
}

// :help zova opens the plugin's help, and the tags shipped with it are the
// ones :helptags makes of it now.
TEST(VimHost, HelpOpensAndItsTagsAreCurrent) {
  e2e::ScratchDir dir;
  const std::string doc = std::string(VIM_PLUGIN_DIR) + "/doc/";
  e2e::write_file_bytes(dir.file("zova.txt"), e2e::read_file_bytes(doc + "zova.txt"));
  e2e::PipeResult pipes = e2e::run_with_pipes(
      {VIM_BIN, "-Nu", "NONE", "-i", "NONE", "-n", "-es", "--cmd", "set runtimepath^=" VIM_PLUGIN_DIR, "-c",
       "helptags " + dir.path(), "-c", "help zova", "-c",
       "call writefile([expand('%:t'), getline('.')], '" + dir.file("out.txt") + "')", "-c", "qall!"},
      "", {.cwd = dir.path(), .env = {"HOME=" + dir.path()}}, 30000);
  EXPECT_EQ(pipes.status, 0) << pipes.out << pipes.err;
  Lines shown = split_lines(e2e::file_exists(dir.file("out.txt")) ? dir.read("out.txt") : "");
  ASSERT_GE(shown.size(), 2u);
  EXPECT_EQ(shown[0], "zova.txt");
  EXPECT_NE(shown[1].find("*zova*"), std::string::npos) << shown[1];
  EXPECT_EQ(e2e::read_file_bytes(dir.file("tags")), e2e::read_file_bytes(doc + "tags"))
      << "editors/vim/doc/tags is stale: run :helptags editors/vim/doc";
}

TEST(VimHost, ConversionsFramesAndKeyCodes) {
  e2e::ScratchDir dir;
  e2e::PipeResult pipes = e2e::run_with_pipes(
      {VIM_BIN, "-Nu", "NONE", "-i", "NONE", "-n", "-es", "--cmd", "set runtimepath^=" VIM_PLUGIN_DIR, "-S",
       VIM_TABLES_CHECK, "-c", "cquit"},
      "", {.cwd = dir.path(), .env = {"ZOVA_TEST_OUT=" + dir.file("out.txt"), "HOME=" + dir.path()}}, 30000);
  EXPECT_EQ(pipes.status, 0) << pipes.out << pipes.err;
  EXPECT_EQ(e2e::file_exists(dir.file("out.txt")) ? dir.read("out.txt") : "", "done\n");
}

}  // namespace
