// The command line, the environment, the clock and the command interpreter.
#include "platform/dos/dos_system.h"

#include <cstdlib>
#include <cstring>

#include "platform/dos/dos_console.h"
#include "platform/dos/dos_file.h"
#include "platform/dos/dos_names.h"
#include "platform/os/clock.h"
#include "platform/os/files.h"
#include "platform/os/process.h"
#include "platform/term/charset.h"

namespace {

// Room for one command line word or environment value in Shift-JIS.
constexpr size_t SYSTEM_TEXT_SIZE = 4096;
// Room for a command line in the locale's encoding (Shift-JIS grows by half in UTF-8).
constexpr size_t SYSTEM_COMMAND_SIZE = DOS_COMMAND_LINE_SIZE * 2;
// Given names kept for a run: far more than the words and settings variables
// that a run is given.
constexpr int GIVEN_NAMES_MAX = 16;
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

// The given names: each word's Shift-JIS form and the user's own bytes.
struct GivenName {
  char* sjis;
  char* system;
};
GivenName given_names[GIVEN_NAMES_MAX];
int given_count = 0;

char* copy_text(const char* text) {
  size_t n = strlen(text) + 1;
  char* copy = static_cast<char*>(malloc(n));
  if (copy != nullptr) memcpy(copy, text, n);
  return copy;
}

// Keeps `system` as a given name when its Shift-JIS form `sjis` does not
// turn back into it. Past the table's end a name is no longer kept.
void keep_if_changed(const char* system, const char* sjis) {
  if (sjis[0] == '\0') return;
  char back[SYSTEM_TEXT_SIZE];
  if (enc_to_system(sjis, back, sizeof back) && strcmp(back, system) == 0) return;
  for (int i = 0; i < given_count; ++i) {
    if (strcmp(given_names[i].sjis, sjis) == 0 && strcmp(given_names[i].system, system) == 0) return;
  }
  if (given_count == GIVEN_NAMES_MAX) return;
  char* s = copy_text(sjis);
  char* y = copy_text(system);
  if (s == nullptr || y == nullptr) {
    free(s);
    free(y);
    return;
  }
  given_names[given_count++] = {s, y};
}

// Appends `word` (bytes of either side) to dst, quoted for the POSIX shell:
// inside single quotes every byte is taken as it is, and a single quote
// itself is written as '\'' (close, escaped quote, open again).
bool quote_into(char* dst, size_t cap, const char* word) {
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

// Reads a word as quote_into wrote it, from its first quote, into word (cap
// bytes). *end is where it stops. False when it is not of that form.
bool unquote(const char* p, char* word, size_t cap, const char** end) {
  size_t n = 0;
  for (;;) {
    if (*p == '\'') {
      ++p;
      while (*p != '\0' && *p != '\'') {
        if (n + 1 >= cap) return false;
        word[n++] = *p++;
      }
      if (*p == '\0') return false;
      ++p;
    } else if (p[0] == '\\' && p[1] == '\'') {
      if (n + 1 >= cap) return false;
      word[n++] = '\'';
      p += 2;
    } else {
      break;
    }
  }
  word[n] = '\0';
  *end = p;
  return true;
}

// The command line in the locale's encoding: a quoted word that is a given
// name whole gets the user's bytes, everything else is converted.
bool command_to_system(const char* line, char* out, size_t cap) {
  if (given_count == 0) return enc_to_system(line, out, cap);
  static char piece[DOS_COMMAND_LINE_SIZE];
  char word[SYSTEM_TEXT_SIZE];
  char kept[SYSTEM_TEXT_SIZE];
  out[0] = '\0';
  size_t length = 0;
  const char* plain = line;
  // Converts the text from `plain` up to `upto` and appends it.
  auto flush = [&](const char* upto) {
    size_t n = static_cast<size_t>(upto - plain);
    if (n >= sizeof piece) return false;
    memcpy(piece, plain, n);
    piece[n] = '\0';
    if (!enc_to_system(piece, out + length, cap - length)) return false;
    length += strlen(out + length);
    return true;
  };
  // A quote or a blank is never the second byte of a Shift-JIS character,
  // so the line can be walked a byte at a time.
  const char* p = line;
  while (*p != '\0') {
    const char* end = nullptr;
    if (*p == '\'' && (p == line || p[-1] == ' ') && unquote(p, word, sizeof word, &end) &&
        (*end == ' ' || *end == '\0') && dos_given_name(word, kept, sizeof kept) == strlen(word) &&
        word[0] != '\0') {
      if (!flush(p) || !quote_into(out, cap, kept)) {
        out[0] = '\0';
        return false;
      }
      length = strlen(out);
      p = end;
      plain = p;
      continue;
    }
    ++p;
  }
  if (!flush(p)) {
    out[0] = '\0';
    return false;
  }
  return true;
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
    keep_if_changed(source(i), text);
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
  char whole[SYSTEM_TEXT_SIZE];
  from_system_marked(value, whole, sizeof whole);
  keep_if_changed(value, whole);
  if (cap > 0) from_system_marked(value, dst, cap);
  return true;
}

bool dos_user_settings_file(const char* variable, const char* file, char* name, size_t cap) {
  // Room for the configuration folder's name. It is read into twice that,
  // so that a longer one is seen and refused: cut, it would name another
  // folder, and another user's settings would be taken.
  constexpr size_t USER_FOLDER_SIZE = 256;
  if (cap == 0) return false;
  if (dos_getenv(variable, name, cap) && name[0] != '\0') return true;
  name[0] = '\0';
  char folder[2 * USER_FOLDER_SIZE];
  const char* below = "/zorvik/";
  if (!dos_getenv("XDG_CONFIG_HOME", folder, sizeof folder) || folder[0] != '/') {
    if (!dos_getenv("HOME", folder, sizeof folder) || folder[0] == '\0') return false;
    below = "/.config/zorvik/";
  }
  if (strlen(folder) >= USER_FOLDER_SIZE) return false;
  if (strlen(folder) + strlen(below) + strlen(file) >= cap) return false;
  strcpy(name, folder);
  strcat(name, below);
  strcat(name, file);
  DosFile* found = dos_open(name, "r");
  if (found == nullptr) {
    name[0] = '\0';
    return false;
  }
  dos_close(found);
  return true;
}

size_t dos_given_name(const char* sjis, char* out, size_t cap) {
  size_t best = 0;
  for (int i = 0; i < given_count; ++i) {
    size_t n = strlen(given_names[i].sjis);
    if (n <= best || strncmp(sjis, given_names[i].sjis, n) != 0) continue;
    if (sjis[n] != '\0' && sjis[n] != '/' && sjis[n] != '\\') continue;
    if (strlen(given_names[i].system) >= cap) continue;
    strcpy(out, given_names[i].system);
    best = n;
  }
  return best;
}

void dos_wait_ms(int ms) { os_sleep_ms(ms); }

void dos_get_date_time(DosDateTime* now) { dos_clock(now); }

int dos_exec(const char* command_line) {
  static char command[SYSTEM_COMMAND_SIZE];
  if (!command_to_system(command_line, command, sizeof command)) return -1;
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
  // The second byte of a Shift-JIS character is never 27h, so quoting holds
  // for the Shift-JIS text before it is converted for the system.
  return quote_into(dst, cap, word);
}
