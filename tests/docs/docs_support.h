// Helpers of the tests of what a newcomer reads and runs: the sample folder,
// the date stamps that the sample templates write, and the upload scripts
// that the walk-through promises.
#pragma once

#include <dirent.h>
#include <time.h>

#include <string>
#include <vector>

#include "tests/support/terminal_session.h"

namespace docs {

inline std::string source_path(const std::string& relative) {
  return std::string(TEST_SOURCE_DIR) + "/" + relative;
}

// Copies every file of examples/ into the folder, with its permission bits.
inline void copy_examples(const e2e::ScratchDir& dir) {
  std::string from = source_path("examples");
  DIR* d = opendir(from.c_str());
  ASSERT_NE(d, nullptr) << from;
  while (dirent* entry = readdir(d)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    e2e::copy_file(from + "/" + name, dir.file(name));
  }
  closedir(d);
}

// The date line of the sample settings' template for every reply,
// "(YY/MM/DD hh:mm 記)", for each minute from `from` to `to`: the run
// wrote one of them.
inline std::vector<std::string> date_lines(time_t from, time_t to) {
  std::vector<std::string> lines;
  for (time_t t = from; t <= to; t++) {
    struct tm local;
    localtime_r(&t, &local);
    char stamp[32];
    strftime(stamp, sizeof stamp, "%y/%m/%d %H:%M", &local);
    std::string line = std::string("(") + stamp + " 記)\r\n";
    if (lines.empty() || lines.back() != line) lines.push_back(line);
  }
  return lines;
}

// The end of every script that the sample settings make: the signature
// file, the two empty lines that open the template for every reply, and
// its date line.
inline std::string sample_ending(const std::string& date_line) {
  return e2e::dos_lines("\n--\n見本 太郎 (PCV00000)\n\n\n") + date_line;
}

// True when `script` is `head` followed by the sample ending of one of the
// minutes of the run.
inline ::testing::AssertionResult is_script(const std::string& script, const std::string& head,
                                            time_t from, time_t to) {
  std::string shown;
  for (const std::string& date : date_lines(from, to)) {
    std::string expected = head + sample_ending(date);
    if (script == expected) return ::testing::AssertionSuccess();
    shown += e2e::sjis_to_utf8(expected) + "\n---\n";
  }
  return ::testing::AssertionFailure()
         << "the script holds\n" << e2e::sjis_to_utf8(script) << "\n---\nexpected one of\n" << shown;
}

// The rows of the tables of a manual page (tbl, cells parted by "@"): the
// lines between ".TS" and ".TE" with `cells` cells, each cell as written.
inline std::vector<std::vector<std::string>> manual_table_rows(const std::string& page,
                                                               size_t cells) {
  std::string text = e2e::read_file_bytes(source_path(page));
  std::vector<std::vector<std::string>> rows;
  bool in_table = false;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    if (line == ".TS") in_table = true;
    if (line == ".TE") in_table = false;
    if (!in_table) continue;
    std::vector<std::string> row;
    size_t from = 0;
    for (size_t bar; (bar = line.find('@', from)) != std::string::npos; from = bar + 1)
      row.push_back(line.substr(from, bar - from));
    row.push_back(line.substr(from));
    if (row.size() == cells) rows.push_back(row);
  }
  return rows;
}

}  // namespace docs
