// The shared parts of the fuzz targets (see fuzz_support.h).
#include "fuzz/fuzz_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <setjmp.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/dos/dos_console.h"
#include "platform/dos/dos_dbcs.h"

// Cuts a fuzz input into parts, gives the process a scratch folder and a console fed from a pipe,
// and checks text for the oracles. The scratch folder is made on first use, emptied at each entry
// and removed at normal process exit. A guarded run works through shared state: the exit, malloc
// and free wrappers consult the guard's variables, and an exit jumps back into fuzz_run_guarded,
// which then cleans up. Only one guard exists, so guarded runs must not nest.
bool fuzz_has_parts(const uint8_t* data, size_t size) {
  std::string all(reinterpret_cast<const char*>(data), size);
  return all.find(FUZZ_PART_SEPARATOR) != std::string::npos;
}

// Cuts from left to right until only the last part is due, so later separators stay inside it:
// with count 2, "a", "b" and "c" joined by separators give "a" and then "b", separator, "c".
std::vector<std::string> fuzz_parts(const uint8_t* data, size_t size, size_t count) {
  std::string all(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> parts;
  size_t from = 0;
  while (parts.size() + 1 < count) {
    size_t at = all.find(FUZZ_PART_SEPARATOR, from);
    if (at == std::string::npos) break;
    parts.push_back(all.substr(from, at - from));
    // The array's size is 3 with its NUL, so one less steps over just the two separator bytes.
    from = at + sizeof FUZZ_PART_SEPARATOR - 1;
  }
  parts.push_back(from <= all.size() ? all.substr(from) : "");
  while (parts.size() < count) parts.emplace_back();
  return parts;
}

namespace {

std::string scratch;
// The folder the process started in, kept as a descriptor so that going back needs no path.
int home_fd = -1;

// Empties the folder but keeps the folder itself; a path that cannot be opened counts as already
// empty.
void remove_tree(const std::string& path) {
  DIR* d = opendir(path.c_str());
  if (d == nullptr) return;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    std::string full = path + "/" + name;
    struct stat st;
    // lstat looks at a symbolic link itself, so a link to a folder is unlinked rather than
    // descended into.
    if (lstat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      remove_tree(full);
      rmdir(full.c_str());
    } else {
      chmod(full.c_str(), 0600);
      unlink(full.c_str());
    }
  }
  closedir(d);
}

}  // namespace

const std::string& fuzz_scratch() {
  if (scratch.empty()) {
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/zorvik-fuzz-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) fuzz_fail("no scratch folder");
    scratch = name.data();
    // Constructed after the scratch string and so destroyed before it, which keeps the path usable
    // in the destructor. An abort skips this, so a finding leaves its folder on disk.
    static struct Remover {
      ~Remover() {
        remove_tree(scratch);
        rmdir(scratch.c_str());
      }
    } remover;
  }
  return scratch;
}

void fuzz_enter_scratch() {
  const std::string& dir = fuzz_scratch();
  remove_tree(dir);
  // Must be opened before the first chdir; later calls keep that descriptor even if the process is
  // still in the scratch folder.
  if (home_fd < 0) home_fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (chdir(dir.c_str()) != 0) fuzz_fail("cannot enter %s", dir.c_str());
}

void fuzz_leave_scratch() {
  if (home_fd >= 0 && fchdir(home_fd) != 0) fuzz_fail("cannot go back");
}

void fuzz_write_file(const std::string& path, const std::string& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  if (f == nullptr) fuzz_fail("cannot write %s", path.c_str());
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
}

bool fuzz_read_file(const std::string& path, std::string* bytes) {
  FILE* f = fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  bytes->clear();
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) bytes->append(buf, n);
  fclose(f);
  return true;
}

bool fuzz_file_exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

void fuzz_console_open(const std::string& keys) {
  static int screen = -1;
  static int key_fd = -1;
  if (screen < 0) screen = open("/dev/null", O_WRONLY | O_CLOEXEC);
  // Each call replaces the key pipe, so keys left unread by the previous input cannot reach this
  // one.
  if (key_fd >= 0) close(key_fd);
  int p[2];
  if (pipe2(p, O_CLOEXEC) != 0) fuzz_fail("no pipe");
  // The pipe holds 64 KiB; the targets keep their keys below that.
  size_t n = keys.size() < 60000 ? keys.size() : 60000;
  // Nobody reads the pipe yet, so all the keys must fit in its buffer or this write would block.
  if (n > 0 && write(p[1], keys.data(), n) != static_cast<ssize_t>(n)) fuzz_fail("keys lost");
  // With the last write end closed, the reader meets end of input after the keys instead of
  // waiting.
  close(p[1]);
  key_fd = p[0];
  dos_console_use_fds(key_fd, screen);
  // The console hands the ending signals to its own restoring handler; the
  // fuzzer's handlers (a finding, a timeout) are put back over it.
  struct sigaction saved[NSIG];
  for (int sig = 1; sig < NSIG; sig++) sigaction(sig, nullptr, &saved[sig]);
  dos_console_open();
  for (int sig = 1; sig < NSIG; sig++)
    if (sig != SIGKILL && sig != SIGSTOP) sigaction(sig, &saved[sig], nullptr);
}

// ---- Runs that may end the program -----------------------------------------
//
// The fuzz programs are linked with --wrap=exit, --wrap=malloc and
// --wrap=free: the program's calls come here. Inside a guarded run an exit
// jumps back to the guard; the blocks the program allocated and the
// descriptors it opened meanwhile are given back, as the end of a process
// would.

extern "C" {
[[noreturn]] void __real_exit(int status);
void* __real_malloc(size_t size);
void __real_free(void* p);
}

namespace {

jmp_buf guard_env;
bool guard_active = false;
int guard_status = 0;

// Blocks beyond this number are still handed out, but not recorded.
constexpr int TRACKED_MAX = 256;
void* tracked[TRACKED_MAX];
int tracked_count = 0;

bool fd_open_before[1024];

}  // namespace

extern "C" {

void __wrap_exit(int status) {
  if (guard_active) {
    // Cleared before the jump, so that an exit outside a guarded run ends the process.
    guard_active = false;
    guard_status = status;
    longjmp(guard_env, 1);
  }
  __real_exit(status);
}

void* __wrap_malloc(size_t size) {
  void* p = __real_malloc(size);
  if (guard_active && p != nullptr && tracked_count < TRACKED_MAX) tracked[tracked_count++] = p;
  return p;
}

void __wrap_free(void* p) {
  for (int i = 0; i < tracked_count; i++) {
    if (tracked[i] == p) {
      // The last entry fills the gap: freeing A from A, B, C leaves C, B. Dropping it here keeps
      // the guard's cleanup from freeing the block twice.
      tracked[i] = tracked[--tracked_count];
      break;
    }
  }
  __real_free(p);
}

}  // extern "C"

int fuzz_run_guarded(void (*fn)(void*), void* arg) {
  for (int fd = 0; fd < 1024; fd++) fd_open_before[fd] = fcntl(fd, F_GETFD) >= 0;
  tracked_count = 0;
  guard_active = true;
  if (setjmp(guard_env) == 0) {
    fn(arg);
    guard_active = false;
    // A run that returned normally keeps its blocks, since the program may still use them; only
    // the record is dropped.
    tracked_count = 0;
    return -1;
  }
  // Calls the real free, because the wrapper would reorder the list during this loop.
  for (int i = 0; i < tracked_count; i++) __real_free(tracked[i]);
  tracked_count = 0;
  // Starts at 3 to leave the standard streams alone, and closes just those that were not open
  // before the run.
  for (int fd = 3; fd < 1024; fd++)
    if (!fd_open_before[fd] && fcntl(fd, F_GETFD) >= 0) close(fd);
  return guard_status;
}

void fuzz_fail(const char* format, ...) {
  va_list args;
  va_start(args, format);
  fprintf(stderr, "\nFUZZ ORACLE: ");
  vfprintf(stderr, format, args);
  fprintf(stderr, "\n");
  va_end(args);
  abort();
}

// For example, "a", CR, LF, "b", Ctrl-Z, "c" gives "a" with its LF and then "b" without one.
std::vector<std::string> fuzz_text_lines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : bytes) {
    if (c == '\x1a') break;
    if (c == '\r') continue;
    line += c;
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

std::string fuzz_escaped(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F && c != '\\' && c != '"') {
      out += static_cast<char>(c);
    } else {
      // Room for the backslash, the x, two hex digits and the NUL.
      char esc[5];
      snprintf(esc, sizeof esc, "\\x%02x", c);
      out += esc;
    }
  }
  return out;
}

bool fuzz_well_formed(const std::string& bytes) {
  for (size_t i = 0; i < bytes.size(); i++) {
    if (!sjis_is_lead(static_cast<unsigned char>(bytes[i]))) continue;
    if (i + 1 >= bytes.size()) return false;
    // Steps onto the second byte, so one that is itself in the lead range is not tested as a lead.
    unsigned char c = static_cast<unsigned char>(bytes[++i]);
    if (!((c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC))) return false;
  }
  return true;
}

bool fuzz_terminated(const char* field, size_t width) { return memchr(field, '\0', width) != nullptr; }

// Walks from the start because the last byte alone does not tell: 83h 83h is one whole character
// and gives false, while 41h 83h ends on a lone lead byte and gives true.
bool fuzz_ends_split(const char* text, size_t cap) {
  size_t n = strnlen(text, cap);
  size_t i = 0;
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (i + 1 == n) return sjis_is_lead(c);
    i += sjis_is_pair(c, static_cast<unsigned char>(text[i + 1])) ? 2 : 1;
  }
  return false;
}
