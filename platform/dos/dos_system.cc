// The command line, the environment, the clock and the command interpreter.
#include "platform/dos/dos_system.h"

#include <cstdlib>
#include <cstring>

#include "platform/dos/dos_console.h"
#include "platform/dos/dos_names.h"
#include "platform/os/clock.h"
#include "platform/os/files.h"
#include "platform/os/process.h"
#include "platform/term/charset.h"

namespace {

// Room for one command line word or environment value in Shift-JIS.
constexpr size_t SYSTEM_TEXT_SIZE = 4096;
// Room for a command line in the locale's encoding (Shift-JIS grows by half in UTF-8).
constexpr size_t SYSTEM_COMMAND_SIZE = 8192;
const char* const DEFAULT_INTERPRETER = "/bin/sh";
// The switch that tells the interpreter to run one command line and leave.
const char* const RUN_SWITCH = "-c";

// Converts a text of the system into Shift-JIS, cut at a whole character
// when it does not fit. A byte or character without a Shift-JIS form comes
// out as "?", so that the text stays recognisable and the rest is kept.
size_t from_system_marked(const char* text, char* out, size_t cap) {
  size_t n = strlen(text);
  size_t at = 0;
  size_t length = 0;
  while (at < n && length + 1 < cap) {
    size_t used = 0;
    size_t written = 0;
    CharsetResult r = charset_to_sjis(CHARSET_LOCALE, text + at, n - at, &used, out + length,
                                       cap - 1 - length, &written);
    if (r == CHARSET_NO_ROOM) break;
    if (r == CHARSET_OK) {
      length += written;
    } else {
      out[length++] = '?';
      if (used == 0) used = n - at;  // a character cut short at the end of the text
    }
    at += used;
  }
  out[length] = '\0';
  return length;
}

void read_system_clock(DosDateTime* now) {
  OsLocalTime local;
  os_local_time(&local);
  now->year = local.year;
  now->month = local.month;
  now->day = local.day;
  now->weekday = local.weekday;
  now->hour = local.hour;
  now->minute = local.minute;
  now->second = local.second;
}

}  // namespace

void (*dos_clock)(DosDateTime* now) = read_system_clock;

void dos_command_words(int argc, char** argv, char*** words) {
  // The words live as long as the program: one block holds the table and the
  // texts, and a later call keeps the earlier block reachable through its first slot.
  static void* blocks = nullptr;
  // A program started with no words at all still has word 0, its own path.
  if (argc < 1) argc = 1;
  char self[OS_PATH_SIZE];
  bool self_known = os_own_path(self, sizeof self);
  auto source = [&](int i) -> const char* {
    if (i == 0 && self_known) return self;
    return argv[i] ? argv[i] : "";
  };
  size_t table = sizeof(void*) + (static_cast<size_t>(argc) + 1) * sizeof(char*);
  size_t total = table;
  char word[SYSTEM_TEXT_SIZE];
  for (int i = 0; i < argc; ++i) total += from_system_marked(source(i), word, sizeof word) + 1;
  char* block = static_cast<char*>(malloc(total));
  if (block == nullptr) {
    *words = argv;
    return;
  }
  memcpy(block, &blocks, sizeof blocks);
  blocks = block;
  char** converted = reinterpret_cast<char**>(block + sizeof(void*));
  char* text = block + table;
  for (int i = 0; i < argc; ++i) {
    size_t length = from_system_marked(source(i), text, sizeof word);
    converted[i] = text;
    text += length + 1;
  }
  converted[argc] = nullptr;
  *words = converted;
}

bool dos_getenv(const char* name, char* dst, size_t cap) {
  if (cap > 0) dst[0] = '\0';
  char system_name[SYSTEM_TEXT_SIZE];
  if (!enc_to_system(name, system_name, sizeof system_name)) return false;
  const char* value = getenv(system_name);
  if (value == nullptr) return false;
  if (cap > 0) from_system_marked(value, dst, cap);
  return true;
}

void dos_wait_ms(int ms) { os_sleep_ms(ms); }

void dos_get_date_time(DosDateTime* now) { dos_clock(now); }

int dos_exec(const char* command_line) {
  char command[SYSTEM_COMMAND_SIZE];
  if (!enc_to_system(command_line, command, sizeof command)) return -1;
  const char* interpreter = getenv("COMSPEC");
  if (interpreter == nullptr || interpreter[0] == '\0') interpreter = DEFAULT_INTERPRETER;
  char* argv[4];
  argv[0] = const_cast<char*>(interpreter);
  if (command[0] != '\0') {
    argv[1] = const_cast<char*>(RUN_SWITCH);
    argv[2] = command;
    argv[3] = nullptr;
  } else {
    argv[1] = nullptr;  // interactive, until the user leaves it
  }

  int status = os_run_and_wait(argv, dos_console_suspend, dos_console_resume);
  // The child may have changed any folder, faster than its times show.
  dos_forget_folders();
  return status;
}

bool dos_append_quoted(char* dst, size_t cap, const char* word) {
  // Inside single quotes the POSIX shell takes every byte as it is; a single
  // quote itself is written as '\'' (close, escaped quote, open again). The
  // second byte of a Shift-JIS character is never 27h, so this holds for the
  // Shift-JIS text before it is converted for the system.
  size_t length = strnlen(dst, cap);
  if (length == cap) return false;
  size_t needed = 2;
  for (const char* p = word; *p; ++p) needed += *p == '\'' ? 4 : 1;
  if (length + needed + 1 > cap) return false;
  char* out = dst + length;
  *out++ = '\'';
  for (const char* p = word; *p; ++p) {
    if (*p == '\'') {
      memcpy(out, "'\\''", 4);
      out += 4;
    } else {
      *out++ = *p;
    }
  }
  *out++ = '\'';
  *out = '\0';
  return true;
}
