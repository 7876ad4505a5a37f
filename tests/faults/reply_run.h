// The reply that the fault tests run again and again on a failing system,
// and the checks after each run. The reply is a board reply to a new
// correspondent on a board that is registered on the way, with a template of
// .I and .IN lines, the editor batch and the tidy that deletes an emptied
// script and renumbers the rest.
//
// Each run is a child process in a scratch folder; its keyboard is a
// pseudo-terminal (so that the terminal mode it leaves can be read), its
// screen a pipe (so that the console answers its own position queries).
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "assistant/main_flow.h"
#include "platform/dos/dos_console.h"
#include "platform/os/syscall_fault.h"
#include "tests/support/console_child.h"
#include "tests/support/sample_logs.h"
#include "tests/support/terminal_session.h"

using e2e::ScratchDir;
using e2e::dos_text_lines;
using e2e::now_ms;

namespace faults {

// The log: the second message (line 8) is from PCV05678, who is not in the
// handle registry yet; the board SIG.GAME is not in the HP registry.
const char* const kLog = e2e::kVanBoardLog;

const char* const kSettings =
    ".HW DV\n"
    ".ID PCV00000\n"
    ".VE ./zorvik_e\n"
    ".SKL VAN.RES\n"
    "#T3さん, こんにちは.\n"
    ".I 一行:\n"
    ".IN sig.txt\n"
    ".END\n";

const char* const kHandles = "PCV01234 たなか\nGCA00001 やまだ\nPCV02468\n";
const char* const kBoards = "MAIL.UP\t\"***電子メール***\"\nFGAME\t\"FGAMEF\"\n";
// Scripts of earlier runs: the first emptied by its user, the others whole.
const char* const kEarlierScripts[] = {"GAME2.up", "GAME3.up"};
const char* const kEarlierTexts[] = {"first\r\n", "second\r\n"};

// The editor batch does nothing; the user has already emptied GAME1.up.
const char* const kEditorBatch = "#!/bin/sh\nexit 0\n";

// The user's answers, each typed once its prompt is on the screen: the
// title, the default reply mode, registration of the board as GAME without
// a look at the registry, the template's input line (the line editor shows
// its initial text). A question that is not asked (the board is registered
// already) is skipped; one that comes again (a registration that could not
// be written) is not answered again: the user goes away, and the keyboard
// ends.
struct Answer {
  const char* prompt;  // Shift-JIS
  const char* keys;
};
const Answer kAnswers[] = {
    {"タイトル入力>", "t\r"},           {"を選んでください.>", "\r"},
    {"登録しますか？ ([y]/n)>", "\r"}, {"ファイル名>", "GAME\r"},
    {"を確認しますか？ ([y]/n)>", "n\r"}, {"一行:", "x\r"},
};
// After an abort the program waits for a key; the user presses Enter.
const char* const kAbortPrompt = "なにかキーを押してください.";
// How long the program may show nothing new while it waits for a key that
// no answer gives, before the keyboard ends.
constexpr int kQuietMs = 1000;

constexpr int kRunTimeoutMs = 10000;

inline void set_up_scene(const ScratchDir& dir) {
  dir.write_dos("reply.log", kLog);
  dir.write_dos("Zorvik.CFG", kSettings);
  dir.write_dos("handle.dat", kHandles);
  dir.write_dos("hglog.env", kBoards);
  dir.write_dos("sig.txt", "-- sig\n");
  dir.write("GAME1.up", "");
  for (int i = 0; i < 2; i++) dir.write(kEarlierScripts[i], kEarlierTexts[i]);
  std::string batch = dir.write("zorvik_e", kEditorBatch);
  chmod(batch.c_str(), 0755);
}

// True when every line of `old_text` is a line of the file's text.
inline bool holds_every_line(const std::string& file_bytes, const std::string& old_text) {
  std::map<std::string, int> have;
  for (const std::string& l : dos_text_lines(file_bytes)) have[l]++;
  for (const std::string& l : dos_text_lines(old_text))
    if (have[l]-- <= 0) return false;
  return true;
}

inline bool read_file(const std::string& path, std::string* bytes) {
  int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  bytes->clear();
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) bytes->append(buf, static_cast<size_t>(n));
  close(fd);
  return true;
}

// The contents of the board's scripts GAME1.up to GAME9.up.
inline std::vector<std::string> scripts(const ScratchDir& dir) {
  std::vector<std::string> texts;
  for (int n = 1; n <= 9; n++) {
    std::string bytes;
    if (read_file(dir.file("GAME" + std::to_string(n) + ".up"), &bytes)) texts.push_back(bytes);
  }
  return texts;
}

inline bool has(const std::vector<std::string>& texts, const std::string& text) {
  for (const std::string& t : texts)
    if (t == text) return true;
  return false;
}

// The names whose calls a run counts and fails, and what it reports of them.
const char* const kFaultNames[] = {"open", "write", "fsync", "renameat2", "rename",
                                   "link", "unlink", "opendir", "readdir", "flock"};

// What the child does between fork and its end: a fault or a kill, if any.
struct RunPlan {
  const char* fault_name = nullptr;  // fail call `fault_nth` of this name
  long fault_nth = 0;
  long kill_at = 0;  // the rewrite's system call at which to die (kill test)
  const char* kill_at_prompt = nullptr;  // one of kAnswers' prompts: killed there instead
};

struct RunResult {
  int status = -1;   // exit status, 128 + signal, or -1 when it had to be killed
  bool hung = false;
  std::map<std::string, long> counts;  // calls per name, from a run that returned
  long rewrite_calls = 0;
  bool mode_judged = false;    // the terminal was still open at the end, so its mode could be read
  bool mode_restored = false;  // and it was the user's again
  std::string screen;
};

// The kill test's hooks, set by it when it is linked in: the child arms the
// kill before the reply and reports the calls the rewrite made.
inline void (*arm_kill)(long kill_at) = nullptr;
inline long (*rewrite_call_count)() = nullptr;

// Runs the reply in a child in `dir` as the plan says.
inline RunResult run_reply(const ScratchDir& dir, const RunPlan& plan) {
  RunResult result;
  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return result;
  termios user_mode;
  if (tcgetattr(slave, &user_mode) != 0) {
    close(master);
    close(slave);
    return result;
  }
  int screen[2], report[2];
  if (pipe(screen) != 0 || pipe(report) != 0) return result;
  fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    close(master);
    close(screen[0]);
    close(report[0]);
    if (chdir(dir.path().c_str()) != 0) _exit(120);
    setenv("LANG", "C.UTF-8", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    unsetenv("COMSPEC");
    dos_console_use_fds(slave, screen[1]);
    dos_console_open();
    os_fault_clear();
    if (arm_kill != nullptr) arm_kill(plan.kill_at);
    if (plan.fault_name != nullptr) os_fault_set(plan.fault_name, plan.fault_nth, EIO);
    char program[] = "zorvik", log[] = "reply.log", line[] = "8", cfg[] = "Zorvik.CFG";
    char* argv[] = {program, log, line, cfg, nullptr};
    int status = zorvik_main(4, argv);
    std::string counts;
    for (const char* name : kFaultNames) counts += std::string(name) + " " + std::to_string(os_syscall_count(name)) + "\n";
    counts += "rewrite " + std::to_string(rewrite_call_count != nullptr ? rewrite_call_count() : 0) + "\n";
    if (write(report[1], counts.data(), counts.size()) < 0) _exit(121);
    close(report[1]);
    os_fault_clear();
    dos_exit(status);
  }
  close(screen[1]);
  close(report[1]);
  fcntl(screen[0], F_SETFL, O_NONBLOCK);

  // An answer is typed once its prompt is on the screen; the program has
  // taken the terminal (raw mode) by then, so the line discipline does not
  // turn a CR into LF.
  long long deadline = now_ms() + kRunTimeoutMs;
  constexpr size_t kAnswerCount = sizeof kAnswers / sizeof kAnswers[0];
  bool answered[kAnswerCount] = {};
  size_t from = 0;        // where the next prompt is looked for
  size_t abort_from = 0;  // where the abort's key wait is looked for
  bool master_open = true;
  long long last_change = now_ms();
  size_t seen = 0;
  int wstatus = 0;
  bool ended = false;
  const std::string abort_prompt = e2e::sjis_to_utf8(kAbortPrompt);
  while (!ended) {
    char buf[4096];
    ssize_t n;
    while ((n = read(screen[0], buf, sizeof buf)) > 0) result.screen.append(buf, static_cast<size_t>(n));
    pid_t r = waitpid(pid, &wstatus, WNOHANG);
    if (r == pid) {
      ended = true;
      break;
    }
    if (result.screen.size() != seen) {
      seen = result.screen.size();
      last_change = now_ms();
    }
    if (master_open) {
      // The question on the screen that comes first after the last answer.
      size_t first = std::string::npos;
      size_t which = 0;
      for (size_t k = 0; k < kAnswerCount; k++) {
        if (answered[k]) continue;
        size_t found = result.screen.find(e2e::sjis_to_utf8(kAnswers[k].prompt), from);
        if (found < first) {
          first = found;
          which = k;
        }
      }
      size_t at;
      if (first != std::string::npos && plan.kill_at_prompt != nullptr &&
          strcmp(kAnswers[which].prompt, plan.kill_at_prompt) == 0) {
        // As the user's window or the machine goes while the question waits.
        kill(pid, SIGKILL);
        answered[which] = true;
      } else if (first != std::string::npos) {
        from = first + 1;
        console_child::write_all(master, kAnswers[which].keys);
        answered[which] = true;
        last_change = now_ms();
      } else if ((at = result.screen.find(abort_prompt, abort_from)) != std::string::npos) {
        abort_from = at + 1;
        console_child::write_all(master, "\r");
        last_change = now_ms();
      } else {
        int waiting = 0;
        ioctl(slave, FIONREAD, &waiting);
        if (waiting == 0 && now_ms() - last_change > kQuietMs) {
          close(master);
          master_open = false;
        }
      }
    }
    if (now_ms() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &wstatus, 0);
      result.hung = true;
      ended = true;
      break;
    }
    usleep(2000);
  }
  char buf[4096];
  ssize_t n;
  while ((n = read(screen[0], buf, sizeof buf)) > 0) result.screen.append(buf, static_cast<size_t>(n));
  if (!result.hung) {
    result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  }
  std::string counts = console_child::read_all(report[0]);
  size_t at = 0;
  while (at < counts.size()) {
    size_t end = counts.find('\n', at);
    std::string row = counts.substr(at, end - at);
    size_t blank = row.find(' ');
    if (blank != std::string::npos) {
      long value = std::stol(row.substr(blank + 1));
      if (row.compare(0, blank, "rewrite") == 0) {
        result.rewrite_calls = value;
      } else {
        result.counts[row.substr(0, blank)] = value;
      }
    }
    at = end == std::string::npos ? counts.size() : end + 1;
  }
  // The mode is judged only on a terminal still open: once the scripted user
  // has given up and closed it, the program's end found it hung up, and its
  // mode can no longer be read.
  if (master_open) {
    termios after;
    result.mode_judged = true;
    result.mode_restored = tcgetattr(slave, &after) == 0 && after.c_lflag == user_mode.c_lflag &&
                           after.c_iflag == user_mode.c_iflag && after.c_oflag == user_mode.c_oflag;
  }
  close(screen[0]);
  close(report[0]);
  if (master_open) close(master);
  close(slave);
  return result;
}

// What a reply without faults leaves: the new script's text.
struct Reference {
  RunResult run;
  std::string new_script;
};

inline const Reference& reference() {
  static Reference ref = [] {
    Reference r;
    ScratchDir dir;
    set_up_scene(dir);
    r.run = run_reply(dir, RunPlan{});
    read_file(dir.file("GAME3.up"), &r.new_script);
    return r;
  }();
  return ref;
}

// The checks after a run that may have failed: what was on the disk before
// is all there, and a status of 0 means the reply was written whole.
inline void check_nothing_lost(const ScratchDir& dir, const RunResult& run, const std::string& what) {
  std::string registry, backup;
  bool registry_whole = read_file(dir.file("handle.dat"), &registry) && holds_every_line(registry, kHandles);
  bool backup_whole = read_file(dir.file("handle.bak"), &backup) && holds_every_line(backup, kHandles);
  EXPECT_TRUE(registry_whole || backup_whole) << what << ": neither handle.dat nor handle.bak holds every old line\n"
                                              << "handle.dat: " << registry << "\nhandle.bak: " << backup;
  std::string boards;
  EXPECT_TRUE(read_file(dir.file("hglog.env"), &boards) && holds_every_line(boards, kBoards))
      << what << ": hglog.env lost a line: " << boards;
  std::vector<std::string> now = scripts(dir);
  for (const char* text : kEarlierTexts)
    EXPECT_TRUE(has(now, text)) << what << ": an earlier upload script changed or went: " << text;
  if (run.status == 0) {
    std::string shown;
    for (const std::string& t : now) shown += "[" + t + "]";
    EXPECT_TRUE(has(now, reference().new_script))
        << what << ": status 0 without the whole reply; the scripts: " << shown << "\nthe screen: " << run.screen;
  }
  EXPECT_FALSE(run.hung) << what << ": the run did not end";
  if (run.mode_judged) {
    EXPECT_TRUE(run.mode_restored) << what << ": the terminal mode was not restored";
  }
}

}  // namespace faults
