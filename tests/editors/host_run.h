// What the editor hosts' tests share: the result a driver writes inside the
// editor, read back, and the conversions between the editor's UTF-8 and the
// add-in's Shift-JIS.
//
// The result, one item a line: "line TEXT", "cursor LINE COL ROW" (COL a
// 0-based UTF-8 byte column), "running 0|1", "pid N", "mapped MODE LHS WHAT",
// "menu PROMPT|ITEM|...", "undo TEXT", "message TEXT", "fail WHAT".
#pragma once

#include <errno.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/editors/paste_cases.h"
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

// What a case gives the plugin to start: the real add-in copied into the
// case's folder with its settings beside it, a stand-in script in its
// place, or a name that is not there.
template <class Setup>
std::string addin_program(const e2e::ScratchDir& dir, const Setup& setup) {
  std::string addin = dir.file("zova");
  e2e::write_file_bytes(addin, e2e::read_file_bytes(e2e::zova_path()));
  chmod(addin.c_str(), 0755);
  if (setup.settings) e2e::write_dos_file(dir.file("zova.CFG"), *setup.settings);
  std::string program = setup.missing ? dir.file("no-such-zova") : addin;
  if (!setup.program.empty()) {
    program = dir.write("addin.sh", "#!/bin/sh\n" + setup.program);
    chmod(program.c_str(), 0755);
  }
  return program;
}

// The unnamed register of a paste text: linewise ("V") when it ends with LF.
struct Register {
  Lines lines;
  const char* type;
};

inline Register register_of(const std::string& paste) {
  bool whole_lines = !paste.empty() && paste.back() == '\n';
  Lines lines = split_lines(paste);
  if (whole_lines) lines.pop_back();
  return {lines, whole_lines ? "V" : "v"};
}

// The cursor's row in the window: the case's, or as the driver places it.
template <class Setup>
int window_row(const Setup& setup) {
  return setup.row > 0 ? setup.row : std::min(setup.line, setup.window);
}

// The driver's result in the case's folder, with no failure in it, and the
// add-in ended and reaped by the editor before it quit; `why` goes with a
// failure.
inline HostRun read_result(const e2e::ScratchDir& dir, const std::string& editor, const std::string& why) {
  HostRun run = parse_result(e2e::file_exists(dir.file("result.txt")) ? dir.read("result.txt") : "");
  EXPECT_EQ(run.fails, Lines{}) << why;
  if (run.pid > 0) {
    EXPECT_TRUE(process_gone(run.pid)) << "the add-in " << run.pid << " outlived " << editor;
  }
  return run;
}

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

// Stand-in add-ins that send a broken frame, and the message the host gives
// as it ends each; `to_channel` sends a script's printf to the host's end.
struct BrokenFrame {
  std::string name, script, message;
};

inline std::vector<BrokenFrame> broken_frames(const std::string& to_channel) {
  return {
      {"unknown kind", "printf 'X0123456789abc'" + to_channel + "\nexec sleep 30\n",
       "ZOVA: a frame of unknown kind 58h came from the add-in; it is ended"},
      {"too long", "printf 'I\\041\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\210\\023'" + to_channel + "\nexec sleep 30\n",
       "ZOVA: a frame of 5000 data bytes came from the add-in; it is ended"},
      {"cut off by the end", "printf 'I\\041\\312'" + to_channel + "\n",
       "ZOVA: a frame from the add-in was cut off; it is ended"},
      // The rest of a frame must come within five seconds of its first byte.
      {"cut off in time", "printf 'I\\041\\312'" + to_channel + "\nexec sleep 30\n",
       "ZOVA: a frame from the add-in was cut off; it is ended"},
  };
}

// Every quote paste case on a host: the text and the cursor as the stand-in
// host leaves them, all of it one undo step, the add-in running with `keys`
// mapped. `run_host` runs a Setup of the host's.
template <class Setup, class RunHost>
void expect_pastes_as_the_stand_in_host(RunHost run_host, const Lines& keys) {
  for (const paste_cases::PasteCase& pc : paste_cases::cases()) {
    SCOPED_TRACE(pc.name);
    Lines text = text_lines(pc.text);
    Setup setup{.settings = pc.settings,
                .text = to_utf8(text),
                .line = pc.line,
                .column = utf8_column(text[pc.line - 1], pc.column),
                .row = pc.row,
                .window = pc.window,
                .steps = {"F10"},
                .undo = true};
    if (!pc.paste.empty()) setup.paste = e2e::sjis_to_utf8(pc.paste);
    HostRun run = run_host(setup);
    EXPECT_EQ(to_sjis(run.text), pc.after);
    EXPECT_EQ(cursor_of(run), pc.cursor_after);
    // All of it is one undo step.
    EXPECT_EQ(run.undone, setup.text);
    EXPECT_TRUE(run.running);
    EXPECT_EQ(sorted(run.mapped), keys);
  }
}

}  // namespace host_run
