// Runs a piece of the assistant in a child process on a console of its own
// and types each answer only once the screen has shown its prompt, as a
// user does. Keys that wait before the program asks would be taken by the
// position query, which reads whatever is waiting.
#pragma once

#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "platform/dos/dos_console.h"
#include "tests/support/console_child.h"

// One answer: the text (UTF-8, as the terminal shows it) to wait for, then
// the keys to type. Each prompt is looked for after the previous one.
struct ScriptStep {
  std::string prompt;
  std::string keys;
};

struct ScriptedRun {
  ChildRun run;
  std::string missed;  // the prompt that never came, if any
};

namespace scripted_console {

inline long long now_ms() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000LL + t.tv_nsec / 1000000;
}

// Reads what the screen pipe holds within the wait; false at its end.
inline bool read_some(int fd, std::string* screen, int wait_ms) {
  pollfd p = {fd, POLLIN, 0};
  int ready = poll(&p, 1, wait_ms);
  if (ready <= 0) return true;
  char buf[4096];
  ssize_t n = read(fd, buf, sizeof buf);
  if (n > 0) screen->append(buf, static_cast<size_t>(n));
  return n > 0 || (n < 0 && errno == EINTR);
}

}  // namespace scripted_console

// Every wait gives up after timeout_ms; the child is then killed.
inline ScriptedRun run_scripted(const std::vector<ScriptStep>& steps,
                                const std::function<void(std::string& report)>& body,
                                const std::vector<std::string>& env = {},
                                int timeout_ms = 10000) {
  using namespace scripted_console;
  ScriptedRun result;
  ConsoleChild child = console_child::spawn(body, env);
  if (child.pid < 0) return result;
  std::string& screen = result.run.screen;
  size_t from = 0;
  bool open = true;
  for (const ScriptStep& step : steps) {
    long long deadline = now_ms() + timeout_ms;
    size_t at;
    while ((at = screen.find(step.prompt, from)) == std::string::npos && open &&
           now_ms() < deadline) {
      open = read_some(child.screen, &screen, 50);
    }
    if (at == std::string::npos) {
      result.missed = step.prompt;
      break;
    }
    from = at + step.prompt.size();
    console_child::write_all(child.keys, step.keys);
  }
  close(child.keys);
  child.keys = -1;
  long long deadline = now_ms() + timeout_ms;
  while (open && now_ms() < deadline) open = read_some(child.screen, &screen, 50);
  if (open) kill(child.pid, SIGKILL);
  result.run.status = console_child::finish(child, &result.run.report);
  return result;
}
