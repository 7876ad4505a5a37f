// What the editor hosts' tests share: the result a driver writes inside the
// editor, read back, and the conversions between the editor's UTF-8 and the
// add-in's Shift-JIS.
//
// The result, one item a line: "line TEXT", "cursor LINE COL ROW" (COL a
// 0-based UTF-8 byte column), "running 0|1", "pid N", "mapped MODE LHS WHAT",
// "menu PROMPT|ITEM|...", "undo TEXT", "message TEXT", "fail WHAT".
#pragma once

#include <errno.h>
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/terminal_session.h"

namespace host_run {

using Lines = std::vector<std::string>;

struct HostRun {
  Lines text, undone, mapped, menus, messages, fails;
  int line = 0, column = -1, row = 0;  // the column a 0-based UTF-8 byte column
  bool running = false;
  int pid = 0;
};

inline Lines split_lines(const std::string& text) {
  Lines lines;
  size_t start = 0;
  for (;;) {
    size_t lf = text.find('\n', start);
    lines.push_back(text.substr(start, lf == std::string::npos ? std::string::npos : lf - start));
    if (lf == std::string::npos) return lines;
    start = lf + 1;
  }
}

// The rest of `line` behind `word` and a blank, when it starts so.
inline bool take(const std::string& line, const std::string& word, std::string* rest) {
  if (line.compare(0, word.size() + 1, word + " ") != 0) return false;
  *rest = line.substr(word.size() + 1);
  return true;
}

inline HostRun parse_result(const std::string& bytes) {
  HostRun run;
  for (const std::string& line : split_lines(bytes)) {
    std::string rest;
    if (take(line, "line", &rest)) run.text.push_back(rest);
    else if (take(line, "undo", &rest)) run.undone.push_back(rest);
    else if (take(line, "mapped", &rest)) run.mapped.push_back(rest);
    else if (take(line, "menu", &rest)) run.menus.push_back(rest);
    else if (take(line, "message", &rest)) run.messages.push_back(rest);
    else if (take(line, "fail", &rest)) run.fails.push_back(rest);
    else if (take(line, "running", &rest)) run.running = rest == "1";
    else if (take(line, "pid", &rest)) run.pid = std::stoi(rest);
    else if (take(line, "cursor", &rest)) sscanf(rest.c_str(), "%d %d %d", &run.line, &run.column, &run.row);
  }
  return run;
}

inline bool process_gone(int pid) { return kill(pid, 0) < 0 && errno == ESRCH; }

// The add-in's column (Shift-JIS bytes, from 1) of a UTF-8 byte column on a line.
inline int sjis_column(const std::string& utf8_line, int column) {
  return static_cast<int>(e2e::utf8_to_sjis(utf8_line.substr(0, column)).size()) + 1;
}

// The UTF-8 byte column of an add-in's column on a Shift-JIS line.
inline int utf8_column(const std::string& sjis_line, int column) {
  return static_cast<int>(e2e::sjis_to_utf8(sjis_line.substr(0, column - 1)).size());
}

// "LINE COLUMN ROW" with the column in the add-in's Shift-JIS bytes.
inline std::string cursor_of(const HostRun& run) {
  if (run.line < 1 || run.line > static_cast<int>(run.text.size())) return "no cursor";
  return std::to_string(run.line) + " " + std::to_string(sjis_column(run.text[run.line - 1], run.column)) +
         " " + std::to_string(run.row);
}

inline Lines to_sjis(const Lines& utf8) {
  Lines out;
  for (const std::string& l : utf8) out.push_back(e2e::utf8_to_sjis(l));
  return out;
}

inline Lines to_utf8(const Lines& sjis) {
  Lines out;
  for (const std::string& l : sjis) out.push_back(e2e::sjis_to_utf8(l));
  return out;
}

// The text as the stand-in host reads it: LF ends a line, a last line without one counts.
inline Lines text_lines(const std::string& sjis) {
  Lines lines = split_lines(sjis);
  if (lines.size() > 1 && lines.back().empty()) lines.pop_back();
  return lines;
}

inline Lines sorted(Lines lines) {
  std::sort(lines.begin(), lines.end());
  return lines;
}

}  // namespace host_run
