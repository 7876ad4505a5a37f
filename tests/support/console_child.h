// Runs a piece of the assistant in a child process on a console of its own:
// keys from one pipe, the screen captured from another. The console and the
// global records belong to the child, so every run starts as the program
// does, and a run that ends the program (abort_run, show_help) can be
// watched from outside.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/dos/dos_console.h"

struct ChildRun {
  int status = -1;     // exit status, or 128 + the signal that ended the child
  std::string screen;  // every byte the console wrote, as it wrote it
  std::string report;  // what the body left in its report
};

namespace console_child {

inline std::string read_all(int fd) {
  std::string bytes;
  char buf[4096];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) {
      bytes.append(buf, static_cast<size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      return bytes;
    }
  }
}

inline void write_all(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

}  // namespace console_child

// The three pipes of a child on its console, from the parent's side.
struct ConsoleChild {
  pid_t pid = -1;
  int keys = -1;    // write end of the keyboard input
  int screen = -1;  // read end of the console output
  int report = -1;  // read end of the body's report
};

namespace console_child {

// Forks a child whose console reads `keys` and writes `screen`, runs `body`
// there and sends its report. `typed_ahead` waits in the keyboard input
// before the child starts. `env` entries "NAME=value" are set, "NAME"
// alone removed, in the child before the console opens; the terminal
// encoding is UTF-8.
inline ConsoleChild spawn(const std::function<void(std::string& report)>& body,
                          const std::vector<std::string>& env,
                          const std::string& typed_ahead = "") {
  int key_pipe[2];
  int screen_pipe[2];
  int report_pipe[2];
  ConsoleChild child;
  if (pipe(key_pipe) != 0 || pipe(screen_pipe) != 0 || pipe(report_pipe) != 0) return child;
  write_all(key_pipe[1], typed_ahead);
  fflush(nullptr);  // so that the child never writes the parent's pending output again
  child.pid = fork();
  if (child.pid == 0) {
    close(key_pipe[1]);
    close(screen_pipe[0]);
    close(report_pipe[0]);
    setenv("LANG", "C.UTF-8", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    for (const std::string& entry : env) {
      size_t equals = entry.find('=');
      if (equals == std::string::npos) {
        unsetenv(entry.c_str());
      } else {
        setenv(entry.substr(0, equals).c_str(), entry.c_str() + equals + 1, 1);
      }
    }
    dos_console_use_fds(key_pipe[0], screen_pipe[1]);
    dos_console_open();
    std::string report;
    body(report);
    dos_console_flush();
    write_all(report_pipe[1], report);
    _exit(0);
  }
  close(key_pipe[0]);
  close(screen_pipe[1]);
  close(report_pipe[1]);
  child.keys = key_pipe[1];
  child.screen = screen_pipe[0];
  child.report = report_pipe[0];
  return child;
}

// Collects the report, closes the pipes and waits for the child; the exit
// status, or 128 + the signal that ended it.
inline int finish(ConsoleChild& child, std::string* report) {
  if (child.keys >= 0) close(child.keys);
  *report = read_all(child.report);
  close(child.screen);
  close(child.report);
  int status = 0;
  if (child.pid > 0 && waitpid(child.pid, &status, 0) == child.pid) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  return -1;
}

}  // namespace console_child

// `keys` wait in the keyboard input from the start and the input ends after
// them (a further read ends the run as a break would). The body's report and
// the keys must stay below a pipe's capacity (64 KiB).
inline ChildRun run_on_console(const std::string& keys,
                               const std::function<void(std::string& report)>& body,
                               const std::vector<std::string>& env = {}) {
  ChildRun run;
  ConsoleChild child = console_child::spawn(body, env, keys);
  if (child.pid < 0) return run;
  close(child.keys);
  child.keys = -1;
  run.screen = console_child::read_all(child.screen);
  run.status = console_child::finish(child, &run.report);
  return run;
}

// A u8 literal as the bytes that the UTF-8 terminal receives.
inline std::string utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }
