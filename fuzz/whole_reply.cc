// Fuzz target: a whole reply in-process, from the command line to the exit
// status, on a log that somebody else wrote.
//
// Input: a byte choosing the console (bit 0: DOS/V with the line editor,
// else the plain line input) and the cursor line as text; the log's bytes;
// the keys the user types; each after a part separator. The settings, the
// registries, an earlier upload script and the template's files are fixed
// and the user's own; the keys never name a folder (no "/", "\", ":" or
// "."), so that every path that the run writes comes from the settings or
// the log. An input without a separator is a whole log from line 1, answered
// with a title, the default reply mode and a registration as GAME.
// Oracles: nothing is created, written, renamed or deleted outside the run's
// folder; every command line that the run starts holds the user's program as
// written and then only words quoted for the shell; no environment variable
// is read (the settings hold no reference, so only text from the log could
// ask for one); the registries never take a control byte (but the line
// ends and the tab of their own lines). The programs are not
// started (dos_exec is stood in for), so the editor batch and the file
// selector do nothing.
#include <cstring>
#include <string>

#include "assistant/console/screen.h"
#include "assistant/log/message_info.h"
#include "assistant/main_flow.h"
#include "assistant/registry/folder_lock.h"
#include "assistant/registry/hp_registry.h"
#include "assistant/reply/script_hold.h"
#include "assistant/settings.h"
#include "fuzz/fuzz_support.h"
#include "platform/dos/dos_dbcs.h"
#include "platform/dos/dos_file.h"

namespace {

const char kSettings[] =
    ".ID PCV00000\r\n"
    ".BM *.LZH\r\n"
    ".VE zorvik_e\r\n"
    ".F6 \"#T0\"\r\n"
    ".SKL VAN.RES\r\n"
    "#T3さん, こんにちは. #N #T2\r\n"
    ".I #T1\r\n"
    ".IN sig.txt\r\n"
    ".IP \"echo done\"\r\n"
    ".END\r\n"
    ".FT RON\r\n"
    "#T0 / #T3\r\n"
    ".END\r\n";
const char kBoards[] = "GAME.UP\t\"SIG.GAME\"\r\nMAIL.UP\t\"***電子メール***\"\r\nFGAME\t\"FGAMEF\"\r\n";
const char kHandles[] = "PCV01234 たなか\r\nGCA01234 たなか\r\n";

// The user's programs, as the settings name them.
const char* const kPrograms[] = {"zorvik_e", "QSEL"};
// Commands of the settings that run as written.
const char* const kCommands[] = {"echo done"};

// True when `name` stays inside the current folder: no root, no drive and
// no ".." that climbs out of it. "\" and "/" separate, but not as the
// second byte of a two-byte character.
bool stays_inside(const char* name) {
  if (name[0] == '/' || name[0] == '\\' || strchr(name, ':') != nullptr) return false;
  int depth = 0;
  std::string part;
  for (const char* p = name;; p++) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c != '\0' && sjis_is_lead(c) && p[1] != '\0') {
      part += *p++;
      part += *p;
      continue;
    }
    if (c == '\0' || c == '/' || c == '\\') {
      if (part == "..") {
        if (--depth < 0) return false;
      } else if (!part.empty() && part != ".") {
        depth++;
      }
      part.clear();
      if (c == '\0') return true;
      continue;
    }
    part += *p;
  }
}

// True when `rest` is nothing but blanks each followed by one word quoted
// for the shell: '...' pieces, joined by \' for a quote inside.
bool quoted_words(const char* rest) {
  const char* p = rest;
  while (*p != '\0') {
    if (*p++ != ' ') return false;
    if (*p != '\'') return false;
    for (;;) {
      if (*p != '\'') return false;
      const char* close = strchr(p + 1, '\'');
      if (close == nullptr) return false;
      p = close + 1;
      if (p[0] == '\\' && p[1] == '\'') {
        p += 2;
        continue;
      }
      break;
    }
  }
  return true;
}

}  // namespace

// The program's calls of these routines come here (the target is linked with
// --wrap for their C++ symbol names).
extern "C" {
DosFile* __real__Z8dos_openPKcS0_(const char* name, const char* mode);
int __real__Z10dos_renamePKcS0_(const char* from, const char* to);
int __real__Z10dos_removePKc(const char* name);

bool __wrap__Z10dos_getenvPKcPcm(const char* name, char* dst, size_t cap) {
  (void)dst;
  (void)cap;
  fuzz_fail("the environment is read for \"%s\"", fuzz_escaped(name).c_str());
}

int __wrap__Z8dos_execPKc(const char* command_line) {
  for (const char* command : kCommands)
    if (strcmp(command_line, command) == 0) return 0;
  for (const char* program : kPrograms) {
    size_t n = strlen(program);
    if (strncmp(command_line, program, n) == 0 && (command_line[n] == '\0' || command_line[n] == ' ')) {
      if (!quoted_words(command_line + n))
        fuzz_fail("a command line with a word not quoted: \"%s\"", fuzz_escaped(command_line).c_str());
      return 0;
    }
  }
  fuzz_fail("a command line that the user did not write: \"%s\"", fuzz_escaped(command_line).c_str());
}

DosFile* __wrap__Z8dos_openPKcS0_(const char* name, const char* mode) {
  if (strcmp(mode, "r") != 0 && strcmp(mode, "rb") != 0 && !stays_inside(name))
    fuzz_fail("\"%s\" opened with \"%s\" outside the run's folder", fuzz_escaped(name).c_str(), mode);
  return __real__Z8dos_openPKcS0_(name, mode);
}

int __wrap__Z10dos_renamePKcS0_(const char* from, const char* to) {
  if (!stays_inside(from) || !stays_inside(to))
    fuzz_fail("a rename outside the run's folder: \"%s\" to \"%s\"", fuzz_escaped(from).c_str(),
              fuzz_escaped(to).c_str());
  return __real__Z10dos_renamePKcS0_(from, to);
}

int __wrap__Z10dos_removePKc(const char* name) {
  if (!stays_inside(name)) fuzz_fail("\"%s\" deleted outside the run's folder", fuzz_escaped(name).c_str());
  return __real__Z10dos_removePKc(name);
}
}

namespace {

struct Run {
  std::string line;
};

void run_reply(void* arg) {
  Run* run = static_cast<Run*>(arg);
  char program[] = "zorvik";
  char log[] = "reply.log";
  char cfg[] = "Zorvik.CFG";
  char* argv[] = {program, log, run->line.data(), cfg, nullptr};
  zorvik_main(4, argv);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  bool dos_v = (data[0] & 1) != 0;
  std::vector<std::string> parts = fuzz_parts(data + 1, size - 1, 3);
  if (!fuzz_has_parts(data, size)) {
    dos_v = false;
    parts = {"1", std::string(reinterpret_cast<const char*>(data), size), "t\r\r\rGAME\rn\r\r\r"};
  }
  Run run;
  run.line = parts[0].substr(0, 12);
  if (run.line.find('\0') != std::string::npos || run.line.empty()) run.line = "1";
  std::string keys;
  for (char c : parts[2].substr(0, 4096))
    if (c != '/' && c != '\\' && c != ':' && c != '.') keys += c;

  fuzz_enter_scratch();
  std::string settings = kSettings;
  if (dos_v) settings.insert(0, ".HW DV\r\n");
  fuzz_write_file("Zorvik.CFG", settings);
  fuzz_write_file("reply.log", parts[1]);
  fuzz_write_file("hglog.env", kBoards);
  fuzz_write_file("handle.dat", kHandles);
  fuzz_write_file("GAME1.up", "an earlier reply\r\n");
  fuzz_write_file("sig.txt", "-- sig\r\n");
  fuzz_console_open(keys);

  reset_settings();
  memset(&MessageInfo, 0, sizeof MessageInfo);
  memset(&HpEntry, 0, sizeof HpEntry);
  UploadNumber = 0;
  memset(settings_file_name, 0, sizeof settings_file_name);
  memset(title_buffer, 0, sizeof title_buffer);
  // An earlier input's run may have ended holding them; its files are closed.
  forget_settings_folder_lock();
  forget_script_hold();
  fuzz_run_guarded(run_reply, &run);
  for (const char* registry : {"handle.dat", "hglog.env"}) {
    std::string bytes;
    if (!fuzz_read_file(registry, &bytes)) continue;
    for (unsigned char c : bytes)
      if (sjis_is_control(c) && c != '\r' && c != '\n' && c != '\t')
        fuzz_fail("%s holds a control byte: \"%s\"", registry, fuzz_escaped(bytes).c_str());
  }
  fuzz_leave_scratch();
  return 0;
}
