// The command line, the environment, the clock and the command interpreter.
#include "platform/dos/dos_system.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/dos/dos_console.h"
#include "platform/term/encoding.h"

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
    EncResult r = enc_char_from_system(text + at, n - at, &used, out + length,
                                       cap - 1 - length, &written);
    if (r == ENC_NO_ROOM) break;
    if (r == ENC_OK) {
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
  time_t t = time(nullptr);
  struct tm local;
  localtime_r(&t, &local);
  now->year = local.tm_year + 1900;
  now->month = local.tm_mon + 1;
  now->day = local.tm_mday;
  now->weekday = local.tm_wday;
  now->hour = local.tm_hour;
  now->minute = local.tm_min;
  now->second = local.tm_sec;
}

// The child's side of dos_exec: the signals as the parent found them, then the
// interpreter. An exec failure is sent back through the close-on-exec pipe.
[[noreturn]] void start_interpreter(char* const* argv, int report_fd,
                                    const struct sigaction* old_int,
                                    const struct sigaction* old_quit, const sigset_t* old_mask) {
  sigaction(SIGINT, old_int, nullptr);
  sigaction(SIGQUIT, old_quit, nullptr);
  sigprocmask(SIG_SETMASK, old_mask, nullptr);
  execvp(argv[0], argv);
  int error = errno;
  ssize_t ignored = write(report_fd, &error, sizeof error);
  (void)ignored;
  _exit(127);
}

}  // namespace

void (*dos_clock)(DosDateTime* now) = read_system_clock;

void dos_command_words(int argc, char** argv, char*** words) {
  // The words live as long as the program: one block holds the table and the
  // texts, and a later call keeps the earlier block reachable through its first slot.
  static void* blocks = nullptr;
  // A program started with no words at all still has word 0, its own path.
  if (argc < 1) argc = 1;
  char self[PATH_MAX];
  ssize_t self_length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (self_length > 0) self[self_length] = '\0';
  auto source = [&](int i) -> const char* {
    if (i == 0 && self_length > 0) return self;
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

  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return -1;
  // As system() does: the interpreter gets the break keys, the parent waits.
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  struct sigaction old_int, old_quit;
  sigaction(SIGINT, &ignore, &old_int);
  sigaction(SIGQUIT, &ignore, &old_quit);
  sigset_t child_signal, old_mask;
  sigemptyset(&child_signal);
  sigaddset(&child_signal, SIGCHLD);
  sigprocmask(SIG_BLOCK, &child_signal, &old_mask);

  dos_console_suspend();
  pid_t pid = fork();
  if (pid == 0) start_interpreter(argv, report[1], &old_int, &old_quit, &old_mask);
  close(report[1]);
  int result = -1;
  if (pid > 0) {
    int error = 0;
    ssize_t n;
    do {
      n = read(report[0], &error, sizeof error);
    } while (n < 0 && errno == EINTR);
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result = n == static_cast<ssize_t>(sizeof error) ? -1 : 0;
  }
  close(report[0]);
  dos_console_resume();

  sigaction(SIGINT, &old_int, nullptr);
  sigaction(SIGQUIT, &old_quit, nullptr);
  sigprocmask(SIG_SETMASK, &old_mask, nullptr);
  return result;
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
