// Shared set-up of the log analysis tests: fresh records, the console on a
// scratch file, and the analysis run in-process on a fixture log.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "assistant/log/analyse.h"
#include "assistant/log/message_info.h"
#include "assistant/settings.h"
#include "assistant/console/screen.h"
#include "platform/dos/dos_console.h"
#include "tests/support/terminal_session.h"

namespace log_test {

// The console writes into one scratch file for the whole test binary, so the
// tests can read what a step showed and nothing reaches the test's output.
inline int console_file() {
  static int fd = -1;
  if (fd < 0) {
    char name[] = "/tmp/zorvik_log_console_XXXXXX";
    fd = mkstemp(name);
    unlink(name);
    int keys = open("/dev/null", O_RDONLY);
    dos_console_use_fds(keys, fd);
  }
  return fd;
}

// Where the console output stands now.
inline off_t console_mark() {
  dos_console_flush();
  return lseek(console_file(), 0, SEEK_END);
}

// The bytes the console wrote since `mark`.
inline std::string console_since(off_t mark) {
  off_t end = console_mark();
  std::string bytes(static_cast<size_t>(end - mark), '\0');
  if (!bytes.empty()) {
    ssize_t got = pread(console_file(), bytes.data(), bytes.size(), mark);
    bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
  }
  return bytes;
}

// True when the console output holds the Shift-JIS text, as it stands or as
// the terminal's UTF-8.
inline bool shows(const std::string& output, const std::string& sjis) {
  return output.find(sjis) != std::string::npos ||
         output.find(e2e::sjis_to_utf8(sjis)) != std::string::npos;
}

// Every record as at program start.
inline void reset_records() {
  console_file();
  MessageInfo = MessageRecord{};
  reset_settings();
  ScreenHeight = 25;
}

// Runs analyse_log on `log_path` with the cursor word `cursor` as main would.
inline void analyse(const std::string& log_path, const std::string& cursor) {
  std::vector<std::string> words = {"zorvik", log_path, cursor, "zorvik.cfg"};
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  analyse_log(static_cast<int>(words.size()), argv.data());
}

inline std::string text(const char* field) { return std::string(field); }

}  // namespace log_test
