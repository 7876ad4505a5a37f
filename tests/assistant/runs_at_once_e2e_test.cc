// Several runs of the real program at once in one settings folder, as from
// two or three windows: every handle line, every board and every reply
// survives, and a run never waits for another run's editor.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/support/terminal_session.h"

namespace {

using e2e::dos_text_lines;
using e2e::now_ms;
using e2e::ScratchDir;
using e2e::utf8_to_sjis;

const char kSettings[] =
    ".HW DV\n"
    ".ID PCV00000\n"
    ".VE ./ed\n"
    ".SKL VAN.RES\n"
    ".I \"\"\n"
    ".END\n";
// The editor batch: it writes its arguments one a line to $ARGS_FILE, adds
// $BODY to the newest script ($3); with $EDITOR_GATE set it first says it is
// open and waits for the gate (ten seconds at most, so that a failed test
// leaves nothing behind).
const char kEditor[] =
    "#!/bin/sh\n"
    "[ -n \"$ARGS_FILE\" ] && printf '%s\\n' \"$@\" > \"$ARGS_FILE\"\n"
    "if [ -n \"$EDITOR_GATE\" ]; then\n"
    "  : > \"$EDITOR_GATE.open\"\n"
    "  n=0\n"
    "  while [ ! -e \"$EDITOR_GATE\" ] && [ $n -lt 500 ]; do sleep 0.02; n=$((n + 1)); done\n"
    "fi\n"
    "[ -n \"$BODY\" ] && printf '%s\\r\\n' \"$BODY\" >> \"$3\"\n"
    "exit 0\n";
constexpr int kOldHandles = 50;
constexpr int kRunTimeoutMs = 20000;

std::string old_handle(int i) { return "OLD" + std::to_string(i) + " someone"; }

class RunsAtOnce : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.write_dos("Zorvik.CFG", kSettings);
    chmod(dir_.write("ed", kEditor).c_str(), 0755);
    dir_.write_dos("hglog.env", "GAME\t\"SIG.GAME\"\n");
    std::string handles;
    for (int i = 0; i < kOldHandles; i++) handles += old_handle(i) + "\n";
    dir_.write_dos("handle.dat", handles);
  }

  // A log whose message at line 3 is from `id` (handle the same) on `board`.
  std::string write_log(const std::string& id, const std::string& board) {
    std::string name = id + ".log";
    dir_.write_dos(name, "PC-VAN ログ  94/03/05\n\n#0120/0000  " + board +
                             "    94/03/05 09:00\n送信者ＩＤ：" + id + "  " + id +
                             "\nゲームの話  " + id + "\n本文です.\n");
    return name;
  }

  // Starts zorvik on the log with the keys as its input; returns its pid.
  pid_t start(const std::string& log, const std::string& keys, const std::vector<std::string>& env = {}) {
    int input[2];
    if (pipe(input) != 0) return -1;
    std::string program = e2e::zorvik_path();
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
      if (chdir(dir_.path().c_str()) != 0) _exit(120);
      dup2(input[0], 0);
      int quiet = open("/dev/null", O_WRONLY);
      dup2(quiet, 1);
      dup2(quiet, 2);
      close(input[0]);
      close(input[1]);
      setenv("LANG", "C.UTF-8", 1);
      unsetenv("LC_ALL");
      unsetenv("COMSPEC");
      for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
      execl(program.c_str(), "zorvik", log.c_str(), "3", "Zorvik.CFG", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(input[0]);
    if (!keys.empty() && write(input[1], keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
      ADD_FAILURE() << "the keys did not go in";
    }
    close(input[1]);
    return pid;
  }

  // Its exit status, or -1 when it had to be killed.
  static int finish(pid_t pid) {
    long long deadline = now_ms() + kRunTimeoutMs;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
      if (now_ms() > deadline) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return -1;
      }
      usleep(1000);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  static bool wait_for_file(const std::string& path) {
    for (long long deadline = now_ms() + kRunTimeoutMs; now_ms() < deadline; usleep(2000))
      if (e2e::file_exists(path)) return true;
    return false;
  }

  // The scripts GAME1.up, GAME2.up, ... up to the first that is missing.
  std::vector<std::string> game_scripts() {
    std::vector<std::string> texts;
    for (int n = 1; e2e::file_exists(dir_.file("GAME" + std::to_string(n) + ".up")); n++)
      texts.push_back(dir_.read("GAME" + std::to_string(n) + ".up"));
    return texts;
  }

  void lose_nothing(int runs, int rounds);

  ScratchDir dir_;
};

// Rounds of `runs` runs at once, each with a new correspondent: one
// registers a board of its own, the others answer on one board. Afterwards
// every old and new handle line is in handle.dat once, every board in
// hglog.env once, and every run's script is there once with its own title.
void RunsAtOnce::lose_nothing(int runs, int rounds) {
  std::vector<std::string> senders, boards, titles;
  for (int round = 0; round < rounds; round++) {
    std::vector<pid_t> pids;
    for (int i = 0; i < runs; i++) {
      char tag[16];
      snprintf(tag, sizeof tag, "%03d%d", round, i);
      std::string id = std::string("PCV") + tag;
      std::string title = std::string("T") + tag;
      std::string keys = title + "\r\r";
      std::string board = "SIG.GAME";
      if (i == 0) {
        // A board of its own: registered as R<tag>, the registry not checked.
        board = std::string("SIG.R") + tag;
        keys += std::string("\rR") + tag + "\rn\r";
        boards.push_back(tag);
      } else {
        titles.push_back(title);
      }
      keys += "x\r";
      senders.push_back(id + " " + id);
      pids.push_back(start(write_log(id, board), keys));
    }
    for (pid_t pid : pids) ASSERT_EQ(finish(pid), 0) << "round " << round;
  }

  std::map<std::string, int> handles;
  for (const std::string& l : dos_text_lines(dir_.read("handle.dat"))) handles[l]++;
  for (int i = 0; i < kOldHandles; i++) EXPECT_EQ(handles[old_handle(i)], 1) << old_handle(i);
  for (const std::string& s : senders) EXPECT_EQ(handles[s], 1) << s;
  EXPECT_EQ(handles.size(), senders.size() + kOldHandles);
  EXPECT_FALSE(e2e::file_exists(dir_.file("handle.tmp")));

  std::map<std::string, int> registered;
  for (const std::string& l : dos_text_lines(dir_.read("hglog.env"))) registered[l]++;
  EXPECT_EQ(registered.size(), boards.size() + 1);
  for (const std::string& tag : boards) {
    EXPECT_EQ(registered["R" + tag + "\t\"SIG.R" + tag + "\""], 1) << tag;
    EXPECT_EQ(dos_text_lines(dir_.read("R" + tag + "1.up")).front(), "T" + tag);
  }

  std::map<std::string, int> titled;
  std::vector<std::string> scripts = game_scripts();
  for (const std::string& s : scripts) titled[dos_text_lines(s).front()]++;
  EXPECT_EQ(scripts.size(), titles.size());
  for (const std::string& t : titles) EXPECT_EQ(titled[t], 1) << t;
}

TEST_F(RunsAtOnce, TwoAtOnceLoseNothing) { lose_nothing(2, 150); }
TEST_F(RunsAtOnce, ThreeAtOnceLoseNothing) { lose_nothing(3, 100); }

// A run's editor stays open while another run ends and tidies, with a gap
// to close: the other run neither waits for the editor, nor gives its own
// editor the open script, nor moves it, and at the end both replies are
// whole under their own titles, in the order the runs began.
TEST_F(RunsAtOnce, AnOpenEditorKeepsItsScriptAcrossAnotherRunsTidy) {
  dir_.write_dos("GAME1.up", "one\n");
  dir_.write("GAME2.up", "");  // emptied by its user: the tidy deletes it
  dir_.write_dos("GAME3.up", "three\n");
  const std::string gate = dir_.file("gate");
  pid_t first = start(write_log("PCV00001", "SIG.GAME"), "First\r\rx\r",
                      {"EDITOR_GATE=" + gate, "BODY=first body", "ARGS_FILE=" + dir_.file("first.args")});
  ASSERT_TRUE(wait_for_file(gate + ".open")) << "the first run's editor did not open";
  EXPECT_TRUE(e2e::file_exists(dir_.file("GAME4.up")));
  EXPECT_EQ(dos_text_lines(dir_.read("first.args")),
            (std::vector<std::string>{"PCV00001.log", "3", "GAME4.up", "GAME3.up", "GAME2.up", "GAME1.up"}));

  pid_t second = start(write_log("PCV00002", "SIG.GAME"), "Second\r\rx\r",
                       {"BODY=second body", "ARGS_FILE=" + dir_.file("second.args")});
  EXPECT_EQ(finish(second), 0) << "the second run waited for the first one's editor";
  EXPECT_FALSE(e2e::file_exists(gate)) << "the gate opened early";
  // Everything but the script the first run's editor has open.
  EXPECT_EQ(dos_text_lines(dir_.read("second.args")),
            (std::vector<std::string>{"PCV00002.log", "3", "GAME5.up", "GAME3.up", "GAME2.up", "GAME1.up"}));
  // The open script stays where its editor has it; no script moved past it.
  EXPECT_EQ(dos_text_lines(dir_.read("GAME4.up")).front(), "First");
  EXPECT_EQ(dos_text_lines(dir_.read("GAME5.up")).front(), "Second");

  dir_.write(std::string("gate"), "");
  EXPECT_EQ(finish(first), 0);
  std::vector<std::vector<std::string>> texts;
  for (const std::string& s : game_scripts()) texts.push_back(dos_text_lines(s));
  ASSERT_EQ(texts.size(), 4u);
  EXPECT_EQ(texts[0], (std::vector<std::string>{"one"}));
  EXPECT_EQ(texts[1], (std::vector<std::string>{"three"}));
  EXPECT_EQ(texts[2], (std::vector<std::string>{"First", "x", "first body"}));
  EXPECT_EQ(texts[3], (std::vector<std::string>{"Second", "x", "second body"}));
}

// A run that finds the folder's lock held waits, says so after a moment,
// and goes on when it is given back; a Ctrl-C while it waits ends the run.
TEST_F(RunsAtOnce, AWaitForTheLockIsSaidAndCtrlCEndsIt) {
  for (bool ctrl_c : {false, true}) {
    SCOPED_TRACE(ctrl_c ? "Ctrl-C" : "the lock given back");
    // Not inherited by the run, which would then hold the lock itself.
    int lock = open(dir_.file("zorvik.lck").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(flock(lock, LOCK_EX), 0);
    e2e::ProgramOptions options;
    options.cwd = dir_.path();
    options.env = {"BODY=waited"};
    e2e::TerminalSession s({e2e::zorvik_path(), write_log("PCV00001", "SIG.GAME"), "3", "Zorvik.CFG"},
                           options);
    ASSERT_TRUE(s.wait_for("zorvik.lck を他の zorvik が使っています. 終わるのを待ちます.")) << s.dump();
    EXPECT_FALSE(s.contains("タイトル入力>"));
    if (ctrl_c) {
      s.send(e2e::kCtrlC);
      EXPECT_EQ(s.wait_exit(), 1) << s.dump();
      close(lock);
      continue;
    }
    close(lock);
    ASSERT_TRUE(s.wait_for("タイトル入力>")) << s.dump();
    s.send("Waited\r\rx\r");
    EXPECT_EQ(s.wait_exit(), 0) << s.dump();
    EXPECT_EQ(dos_text_lines(dir_.read("GAME1.up")).back(), "waited");
  }
}

}  // namespace
