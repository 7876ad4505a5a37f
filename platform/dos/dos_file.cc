// Files as an MS-DOS program sees them: open, buffered reading and writing,
// the line reader and the registries' line skip, delete and rename.
//
// Every open file has one buffer that holds either bytes read ahead or bytes
// waiting to be written; switching between reading and writing gives the
// read-ahead back to the file position or writes the waiting bytes first.
// Reading a binary file byte by byte stays inside the buffer, so skipping
// through a large log costs one system call per buffer, not per byte; lines
// are taken from the buffer and texts put into it a run of bytes at a time.
#include "platform/dos/dos_file.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/dos/dos_names.h"
#include "platform/os/files.h"
#include "platform/term/sjis.h"

namespace {

constexpr int CTRL_Z = 0x1A;

enum BufferState { BUFFER_EMPTY, BUFFER_READ, BUFFER_WRITE };

}  // namespace

struct DosFile {
  int fd;
  bool text;         // CR LF and Ctrl-Z translation
  bool readable;
  bool writable;
  bool failed;       // a read or a write on this file has failed
  bool ended;        // text mode: a Ctrl-Z was read, nothing follows it
  BufferState state;
  size_t pos;        // reading: the next byte; bytes [pos, end) are read ahead
  size_t end;        // writing: bytes [0, end) wait to be written
  size_t fast_end;   // `end` while reading a binary file, else 0: dos_getc's quick path
  unsigned char buffer[DOS_FILE_BUFFER_SIZE];
};

namespace {

// A file without the owner's write permission is read-only, whoever runs us.
bool is_read_only(const OsFileInfo& st) { return !st.owner_writable; }

// ---- Buffered input and output ----

// Writes the waiting bytes. Returns false when the write failed.
bool write_buffer(DosFile* f) {
  if (f->state != BUFFER_WRITE) return true;
  bool ok = os_write_all(f->fd, f->buffer, f->end);
  if (!ok) f->failed = true;
  f->state = BUFFER_EMPTY;
  f->pos = f->end = f->fast_end = 0;
  return ok;
}

// Gives the bytes read ahead back to the file position, before a write.
void drop_read_ahead(DosFile* f) {
  if (f->state != BUFFER_READ) return;
  int64_t ahead = static_cast<int64_t>(f->end - f->pos);
  if (ahead > 0) os_seek_relative(f->fd, -ahead);
  f->state = BUFFER_EMPTY;
  f->pos = f->end = f->fast_end = 0;
}

// Reads the next bufferful. Returns false at the end of the file or on an error.
bool fill_buffer(DosFile* f) {
  if (!f->readable) return false;
  if (f->state == BUFFER_WRITE && !write_buffer(f)) return false;
  f->state = BUFFER_EMPTY;
  f->pos = f->end = f->fast_end = 0;
  long n = os_read(f->fd, f->buffer, sizeof f->buffer);
  if (n < 0) f->failed = true;  // not the end: the caller must not take it for one
  if (n <= 0) return false;
  f->state = BUFFER_READ;
  f->end = static_cast<size_t>(n);
  f->fast_end = f->text ? 0 : f->end;
  return true;
}

// The next byte as dos_getc will give it, left in the buffer (the caller
// takes it with ++f->pos), or -1 at the end. Text mode skips CR here and
// stops at Ctrl-Z.
int peek_byte(DosFile* f) {
  for (;;) {
    if (f->ended) return -1;
    if (f->state != BUFFER_READ || f->pos == f->end) {
      if (!fill_buffer(f)) return -1;
    }
    int c = f->buffer[f->pos];
    if (!f->text) return c;
    if (c == '\r') {
      ++f->pos;
      continue;
    }
    if (c == CTRL_Z) {
      f->ended = true;
      return -1;
    }
    return c;
  }
}

// Puts n bytes into the write buffer, writing it out whenever it fills.
// Returns false when the write failed.
bool put_bytes(DosFile* f, const unsigned char* data, size_t n) {
  if (f->state == BUFFER_READ) drop_read_ahead(f);
  while (n > 0) {
    f->state = BUFFER_WRITE;
    size_t room = sizeof f->buffer - f->end;
    size_t take = n < room ? n : room;
    memcpy(f->buffer + f->end, data, take);
    f->end += take;
    data += take;
    n -= take;
    if (f->end == sizeof f->buffer && !write_buffer(f)) return false;
  }
  return true;
}

// Takes the Ctrl-Z bytes off the end of a text file opened for appending:
// editors of the time end files with one (or pad the last record with them),
// and a line written after it would never be read back.
bool drop_end_marks(int fd, const OsFileInfo& st) {
  unsigned char tail[128];
  int64_t size = st.size;
  while (size > 0) {
    size_t n = size < static_cast<int64_t>(sizeof tail) ? static_cast<size_t>(size) : sizeof tail;
    long got = os_read_at(fd, tail, n, size - static_cast<int64_t>(n));
    if (got < 0) return false;
    if (got != static_cast<long>(n)) break;  // the file shrank meanwhile: leave it be
    size_t marks = 0;
    while (marks < n && tail[n - 1 - marks] == CTRL_Z) ++marks;
    size -= static_cast<int64_t>(marks);
    if (marks < n) break;
  }
  return size == st.size || os_truncate(fd, size) == 0;
}

}  // namespace

DosFile* dos_open(const char* name, const char* mode) {
  char kind = mode ? mode[0] : '\0';
  if (kind != 'r' && kind != 'w' && kind != 'a') {
    errno = EINVAL;
    return nullptr;
  }
  bool update = strchr(mode, '+') != nullptr;
  bool create_only = kind == 'w' && strchr(mode, 'x') != nullptr;
  bool readable = kind == 'r' || update;
  bool writable = kind != 'r' || update;
  char path[OS_PATH_SIZE];
  bool exists;
  if (!dos_resolve_name(name, path, sizeof path, &exists)) return nullptr;

  bool text = strchr(mode, 'b') == nullptr;
  // Text append also reads: the end-of-file marks are taken off first.
  bool opens_for_reading = readable || (kind == 'a' && text);
  int flags = (opens_for_reading ? OS_OPEN_READ : 0) | (writable ? OS_OPEN_WRITE : 0);
  if (kind == 'a') flags |= OS_OPEN_APPEND;
  int fd;
  bool created = false;
  // No open waits: a FIFO without a writer or a device opens at once.
  flags |= OS_OPEN_NO_WAIT;
  if (kind == 'r') {
    fd = os_open(path, flags);
  } else {
    // Created here, or found: only a found file can be read-only.
    bool covered = dos_listing_covers(path);
    fd = os_open(path, flags | OS_OPEN_CREATE_NEW);
    if (fd >= 0) {
      created = true;
      dos_listing_note(path, true, covered);
    } else if (errno == EEXIST && !create_only) {
      fd = os_open(path, flags);
    }
  }
  if (fd < 0) return nullptr;
  OsFileInfo st;
  int error = 0;
  if (os_file_info(fd, &st) != 0) {
    error = errno;
  } else if (st.directory) {
    error = EISDIR;
  } else if (writable && !created && is_read_only(st)) {
    error = EACCES;
  } else if (kind == 'w' && !created && st.regular && os_truncate(fd, 0) != 0) {
    error = errno;
  } else if (kind == 'a' && text && !created && st.regular && !drop_end_marks(fd, st)) {
    error = errno;
  }
  DosFile* f = nullptr;
  if (error == 0) {
    f = static_cast<DosFile*>(malloc(sizeof(DosFile)));
    if (f == nullptr) error = ENOMEM;
  }
  if (error != 0) {
    os_close(fd);
    errno = error;
    return nullptr;
  }
  f->fd = fd;
  f->text = text;
  f->readable = readable;
  f->writable = writable;
  f->failed = false;
  f->ended = false;
  f->state = BUFFER_EMPTY;
  f->pos = f->end = f->fast_end = 0;
  return f;
}

int dos_close(DosFile* f) {
  if (f == nullptr) return -1;
  write_buffer(f);
  bool ok = !f->failed;
  if (os_close(f->fd) != 0) ok = false;
  free(f);
  return ok ? 0 : -1;
}

int dos_getc(DosFile* f) {
  if (f->pos < f->fast_end) return f->buffer[f->pos++];
  int c = peek_byte(f);
  if (c >= 0) ++f->pos;
  return c;
}

size_t dos_read(DosFile* f, void* buf, size_t n) {
  unsigned char* out = static_cast<unsigned char*>(buf);
  size_t count = 0;
  if (f->text) {
    for (int c; count < n && (c = dos_getc(f)) >= 0;) out[count++] = static_cast<unsigned char>(c);
    return count;
  }
  while (count < n) {
    if (f->state == BUFFER_READ && f->pos < f->end) {
      size_t take = f->end - f->pos < n - count ? f->end - f->pos : n - count;
      memcpy(out + count, f->buffer + f->pos, take);
      f->pos += take;
      count += take;
      continue;
    }
    if (!f->readable) break;
    if (n - count >= sizeof f->buffer) {
      // A large request goes straight into the caller's buffer.
      if (f->state == BUFFER_WRITE && !write_buffer(f)) break;
      f->state = BUFFER_EMPTY;
      f->pos = f->end = f->fast_end = 0;
      long got = os_read(f->fd, out + count, n - count);
      if (got < 0) f->failed = true;
      if (got <= 0) break;
      count += static_cast<size_t>(got);
      continue;
    }
    if (!fill_buffer(f)) break;
  }
  return count;
}

// The line rule of reading, on n bytes read ahead from p: a line ends after
// its LF, and in text mode a Ctrl-Z ends the file before it (nothing after it
// is read; the CR bytes are dropped by copy_run). With `one_line` false a LF
// does not stop it, for a run of whole lines.
struct LineStop {
  size_t take;     // the bytes read: up to and with the LF, or up to the Ctrl-Z
  bool line_end;   // the last of them is a LF
  bool file_end;   // a Ctrl-Z follows them
};

static LineStop line_stop(const unsigned char* p, size_t n, bool text, bool one_line) {
  LineStop stop{n, false, false};
  if (one_line) {
    const unsigned char* lf = static_cast<const unsigned char*>(memchr(p, '\n', n));
    if (lf != nullptr) {
      stop.take = static_cast<size_t>(lf - p) + 1;
      stop.line_end = true;
    }
  }
  if (text) {
    const unsigned char* mark = static_cast<const unsigned char*>(memchr(p, CTRL_Z, stop.take));
    if (mark != nullptr) {
      stop.take = static_cast<size_t>(mark - p);
      stop.line_end = false;
      stop.file_end = true;
    }
  }
  return stop;
}

// Copies n bytes to out, without the CR bytes among them in text mode.
// Returns the bytes stored.
static size_t copy_run(const DosFile* f, const unsigned char* from, size_t n, char* out) {
  if (!f->text) {
    memcpy(out, from, n);
    return n;
  }
  size_t stored = 0;
  while (n > 0) {
    const unsigned char* cr = static_cast<const unsigned char*>(memchr(from, '\r', n));
    size_t run = cr ? static_cast<size_t>(cr - from) : n;
    memcpy(out + stored, from, run);
    stored += run;
    if (cr == nullptr) break;
    from += run + 1;
    n -= run + 1;
  }
  return stored;
}

int dos_get_line(char* buf, int size, DosFile* f) {
  if (buf == nullptr || size <= 0) return -1;
  size_t n = 0;
  // All but the last byte of the buffer are taken in runs, up to a LF or a
  // Ctrl-Z found with memchr: no character can be cut there.
  size_t bulk = size >= 2 ? static_cast<size_t>(size) - 2 : 0;
  bool line_done = false;
  while (!line_done && n < bulk) {
    if (f->ended) break;
    if (f->state != BUFFER_READ || f->pos == f->end) {
      if (!fill_buffer(f)) break;
    }
    const unsigned char* start = f->buffer + f->pos;
    size_t take = f->end - f->pos < bulk - n ? f->end - f->pos : bulk - n;
    LineStop stop = line_stop(start, take, f->text, true);
    if (stop.file_end) f->ended = true;
    line_done = stop.line_end || stop.file_end;
    n += copy_run(f, start, stop.take, buf + n);
    f->pos += stop.take;
  }
  // The last byte: a two-byte character that would be cut there is left
  // whole for the next piece (unless it would be the piece's only byte).
  if (!line_done && n == bulk && static_cast<int>(n) < size - 1) {
    int c = peek_byte(f);
    size_t i = 0;
    while (i < n) i += sjis_is_lead(static_cast<unsigned char>(buf[i])) ? 2 : 1;
    bool at_boundary = i == n;
    if (c >= 0 && !(at_boundary && sjis_is_lead(static_cast<unsigned char>(c)) && n > 0)) {
      ++f->pos;
      buf[n++] = static_cast<char>(c);
    }
  }
  buf[n] = '\0';
  return n > 0 ? static_cast<int>(n) : -1;
}

// True when bytes [0, n) hold a CR that the byte after it (which must be
// readable) is not a LF of. The bytes are looked at in blocks of a fixed
// size, which compilers turn into vector code.
static bool has_lone_cr(const unsigned char* p, size_t n) {
  constexpr size_t BLOCK = 64;
  size_t i = 0;
  for (; i + BLOCK <= n; i += BLOCK) {
    unsigned char lone = 0;
    for (size_t j = 0; j < BLOCK; ++j) lone |= (p[i + j] == '\r') & (p[i + j + 1] != '\n');
    if (lone) return true;
  }
  for (; i < n; ++i) {
    if (p[i] == '\r' && p[i + 1] != '\n') return true;
  }
  return false;
}

// What a run of whole lines (n bytes from p, the last of them a LF) holds:
// its LF bytes, and whether reading and writing would give it back as it
// stands and in lines of one piece each. That is so when every LF follows
// a CR, every CR comes before a LF, and no line is longer than a piece
// (which holds when every 64 bytes of the run hold a LF: a line of 127
// bytes or more covers 64 of them without one).
struct RunScan {
  long lines;
  bool plain;
};

// Thirty-two bytes are compared at once; where the processor has the wider
// vectors, the scan is built for them too and chosen when the program starts.
typedef unsigned char ByteLanes __attribute__((vector_size(32)));
typedef uint64_t WordLanes __attribute__((vector_size(32)));

__attribute__((target_clones("avx2", "default")))
static RunScan scan_run(const unsigned char* p, size_t n) {
  constexpr size_t W = sizeof(ByteLanes);
  RunScan scan{0, p[0] != '\n' && !(p[0] == '\r' && p[1] != '\n')};
  // Each byte is judged with the ones before and after it, so the blocks of
  // 64 bytes begin at the second byte and end before the last. A lane that
  // matches compares as all ones; each lane counts up to 254 LF bytes
  // before the lanes are summed.
  size_t i = 1;
  ByteLanes odd = {};
  while (i + 2 * W < n) {
    ByteLanes count = {};
    for (int round = 0; round < 127 && i + 2 * W < n; ++round, i += 2 * W) {
      ByteLanes block_lf = {};
      for (size_t half = 0; half < 2 * W; half += W) {
        ByteLanes v, next, prev;
        memcpy(&v, p + i + half, W);
        memcpy(&next, p + i + half + 1, W);
        memcpy(&prev, p + i + half - 1, W);
        ByteLanes lf = reinterpret_cast<ByteLanes>(v == '\n');
        ByteLanes cr = reinterpret_cast<ByteLanes>(v == '\r');
        ByteLanes next_lf = reinterpret_cast<ByteLanes>(next == '\n');
        ByteLanes prev_cr = reinterpret_cast<ByteLanes>(prev == '\r');
        odd |= (cr & ~next_lf) | (lf & ~prev_cr);
        block_lf |= lf;
        count -= lf;
      }
      WordLanes any = reinterpret_cast<WordLanes>(block_lf);
      if ((any[0] | any[1] | any[2] | any[3]) == 0) scan.plain = false;
    }
    for (size_t k = 0; k < W; ++k) scan.lines += count[k];
  }
  WordLanes any_odd = reinterpret_cast<WordLanes>(odd);
  if ((any_odd[0] | any_odd[1] | any_odd[2] | any_odd[3]) != 0) scan.plain = false;
  for (; i < n; ++i) {
    unsigned char c = p[i];
    if (c == '\r' && (i + 1 == n || p[i + 1] != '\n')) scan.plain = false;
    if (c == '\n' && p[i - 1] != '\r') scan.plain = false;
    scan.lines += c == '\n';
  }
  scan.lines += p[0] == '\n';
  return scan;
}

// The skips of dos_skip_lines_without (counting, lines of one piece only)
// and dos_skip_to_text (not counting: any line can be skipped whole).
static long skip_lines(DosFile* f, const char* text, bool counting) {
  // What a search of the raw bytes can look for: the text up to a CR or LF.
  // An occurrence of it cannot reach across a LF, so whole lines suffice.
  size_t n = strcspn(text, "\r\n");
  if (!f->text || n == 0 || !f->readable) return 0;
  long skipped = 0;
  for (;;) {
    if (f->ended) return skipped;
    if (f->state != BUFFER_READ || f->pos == f->end) {
      if (!fill_buffer(f)) return skipped;
    }
    const unsigned char* start = f->buffer + f->pos;
    const unsigned char* end = f->buffer + f->end;
    const unsigned char* last_lf = static_cast<const unsigned char*>(memrchr(start, '\n', static_cast<size_t>(end - start)));
    if (last_lf == nullptr) {
      // The start of a line whose end has not been read yet: it moves to
      // the front of the buffer and more is read after it.
      size_t keep = static_cast<size_t>(end - start);
      if (keep == sizeof f->buffer) return skipped;  // a line longer than the buffer
      memmove(f->buffer, start, keep);
      f->pos = 0;
      f->end = keep;
      long got = os_read(f->fd, f->buffer + keep, sizeof f->buffer - keep);
      if (got < 0) f->failed = true;
      if (got <= 0) return skipped;  // the file's last line, without a line end
      f->end += static_cast<size_t>(got);
      continue;
    }
    size_t whole = static_cast<size_t>(last_lf + 1 - start);
    // The first byte where the line holding it must be read the ordinary
    // way: a possible match, a Ctrl-Z, or (see below) a CR in the wrong place.
    const unsigned char* stop = static_cast<const unsigned char*>(memmem(start, whole, text, n));
    LineStop before = line_stop(start, stop ? static_cast<size_t>(stop - start) : whole, true, false);
    if (before.file_end) stop = start + before.take;
    const unsigned char* line = start;
    const unsigned char* limit = stop ? stop : last_lf + 1;
    if (counting) {
      // Each line counted is one dos_get_line gives in one piece: CR LF or
      // LF at its end, no CR before. No Ctrl-Z lies before `limit`, so the
      // line rule is asked for the LF alone. A run of lines with CR LF at
      // their ends is counted at once.
      const unsigned char* run_end = static_cast<const unsigned char*>(memrchr(start, '\n', static_cast<size_t>(limit - start)));
      if (run_end != nullptr) {
        RunScan scan = scan_run(start, static_cast<size_t>(run_end + 1 - start));
        if (scan.plain) {
          skipped += scan.lines;
          line = run_end + 1;
        }
      }
      while (line < limit) {
        LineStop one = line_stop(line, static_cast<size_t>(limit - line), false, true);
        const unsigned char* lf = line + one.take - 1;
        const unsigned char* cr = one.line_end ? static_cast<const unsigned char*>(memchr(line, '\r', one.take - 1)) : nullptr;
        bool plain = one.take <= DOS_LINE_SIZE - 1 && (cr == nullptr || cr == lf - 1);
        if (!one.line_end || !plain) {
          stop = line;
          break;
        }
        ++skipped;
        line = lf + 1;
      }
    } else {
      // A CR not followed by a LF is dropped by the reading and could join
      // the two halves of a match: its line is read the ordinary way. Such
      // a CR is rare; whether there is one is told by counting first.
      // (Up to the last LF at most: it is no CR, and the byte after it may lie beyond the buffer.)
      if (has_lone_cr(start, static_cast<size_t>((limit > last_lf ? last_lf : limit) - start))) {
        for (const unsigned char* cr = start;
             (cr = static_cast<const unsigned char*>(memchr(cr, '\r', static_cast<size_t>(limit - cr)))) != nullptr;
             ++cr) {
          if (cr[1] != '\n') {
            stop = cr;
            break;
          }
        }
      }
      if (stop != nullptr) {
        const unsigned char* lf = static_cast<const unsigned char*>(memrchr(start, '\n', static_cast<size_t>(stop - start)));
        line = lf ? lf + 1 : start;
      } else {
        line = last_lf + 1;
      }
    }
    f->pos = static_cast<size_t>(line - f->buffer);
    if (stop != nullptr) return skipped;
  }
}

long dos_skip_lines_without(DosFile* f, const char* text) { return skip_lines(f, text, true); }

void dos_skip_to_text(DosFile* f, const char* text) { skip_lines(f, text, false); }

// ---- Copying lines between text files ----

// One piece, read and written the ordinary way. False at the end of `in`.
static bool copy_piece(DosFile* in, DosFile* out) {
  char line[DOS_LINE_SIZE];
  int n = dos_get_line(line, sizeof line, in);
  if (n <= 0) return false;
  dos_write_text(line, static_cast<size_t>(n), out);
  return true;
}

long dos_copy_lines(DosFile* in, DosFile* out, long lines) {
  long copied = 0;
  bool bulk = in->text && out->text && in->readable && out->writable;
  while (copied < lines) {
    if (!bulk) {
      if (!copy_piece(in, out)) break;
      ++copied;
      continue;
    }
    if (in->ended) break;
    if (in->state != BUFFER_READ || in->pos == in->end) {
      if (!fill_buffer(in)) break;
    }
    unsigned char* start = in->buffer + in->pos;
    size_t avail = in->end - in->pos;
    // The run ends at the last LF before a Ctrl-Z, if there is one.
    const unsigned char* mark = static_cast<const unsigned char*>(memchr(start, CTRL_Z, avail));
    size_t before_mark = mark ? static_cast<size_t>(mark - start) : avail;
    const unsigned char* last_lf = static_cast<const unsigned char*>(memrchr(start, '\n', before_mark));
    if (last_lf == nullptr) {
      // No whole line here: the start of one whose end has not been read
      // yet moves to the front of the buffer and more is read after it; a
      // line with a Ctrl-Z, the last line without an end, and one longer
      // than the buffer go the ordinary way.
      if (mark == nullptr && avail < sizeof in->buffer) {
        memmove(in->buffer, start, avail);
        in->pos = 0;
        in->end = avail;
        long got = os_read(in->fd, in->buffer + avail, sizeof in->buffer - avail);
        if (got < 0) in->failed = true;
        if (got > 0) {
          in->end += static_cast<size_t>(got);
          continue;
        }
      }
      if (!copy_piece(in, out)) break;
      ++copied;
      continue;
    }
    size_t run = static_cast<size_t>(last_lf + 1 - start);
    RunScan scan = scan_run(start, run);
    if (scan.plain) {
      if (scan.lines > lines - copied) {
        // The last line to copy ends inside the run.
        const unsigned char* q = start;
        for (long k = lines - copied; k > 0; --k) {
          q = static_cast<const unsigned char*>(memchr(q, '\n', static_cast<size_t>(last_lf + 1 - q))) + 1;
        }
        run = static_cast<size_t>(q - start);
        scan.lines = lines - copied;
      }
      if (!put_bytes(out, start, run)) return copied;
      in->pos += run;
      copied += scan.lines;
      continue;
    }
    // Line by line: each plain one goes across as it stands; the first
    // that is not is read and written the ordinary way.
    const unsigned char* line = start;
    while (copied < lines && line <= last_lf) {
      const unsigned char* lf = static_cast<const unsigned char*>(memchr(line, '\n', static_cast<size_t>(last_lf + 1 - line)));
      size_t take = static_cast<size_t>(lf + 1 - line);
      bool plain = take >= 2 && take <= DOS_LINE_SIZE - 1 && lf[-1] == '\r' &&
                   memchr(line, '\r', take - 2) == nullptr;
      if (!plain) break;
      if (!put_bytes(out, line, take)) return copied;
      ++copied;
      line = lf + 1;
    }
    in->pos = static_cast<size_t>(line - in->buffer);
    if (copied < lines && line <= last_lf) {
      if (!copy_piece(in, out)) break;
      ++copied;
    }
  }
  return copied;
}

bool dos_at_end(DosFile* f) { return peek_byte(f) < 0; }

char* dos_gets(char* buf, int size, DosFile* f) { return dos_get_line(buf, size, f) > 0 ? buf : nullptr; }

int dos_putc(int c, DosFile* f) {
  char byte = static_cast<char>(c);
  if (dos_write_text(&byte, 1, f) != 0) return -1;
  return static_cast<unsigned char>(byte);
}

int dos_puts(const char* s, DosFile* f) { return dos_write_text(s, strlen(s), f); }

int dos_write_text(const char* s, size_t n, DosFile* f) {
  if (!f->writable || f->failed) {
    f->failed = true;
    return -1;
  }
  const unsigned char* p = reinterpret_cast<const unsigned char*>(s);
  if (!f->text) return put_bytes(f, p, n) ? 0 : -1;
  // Text mode: each run of bytes up to a LF goes in at once, the LF as CR LF.
  static const unsigned char kLineEnd[] = {'\r', '\n'};
  while (n > 0) {
    const unsigned char* lf = static_cast<const unsigned char*>(memchr(p, '\n', n));
    size_t run = lf ? static_cast<size_t>(lf - p) : n;
    if (run > 0 && !put_bytes(f, p, run)) return -1;
    if (lf == nullptr) break;
    if (!put_bytes(f, kLineEnd, sizeof kLineEnd)) return -1;
    p += run + 1;
    n -= run + 1;
  }
  return 0;
}

int dos_flush(DosFile* f) {
  if (!f->writable) return 0;
  write_buffer(f);
  // A file that cannot be synced (a pipe, a terminal) has nothing to put on a disk.
  if (os_sync(f->fd) != 0 && errno != EINVAL && errno != EROFS) f->failed = true;
  return f->failed ? -1 : 0;
}

bool dos_failed(const DosFile* f) { return f->failed; }

int dos_remove(const char* name) {
  char path[OS_PATH_SIZE];
  bool exists;
  if (!dos_resolve_name(name, path, sizeof path, &exists)) return -1;
  OsFileInfo st;
  if (os_path_info(path, false, &st) != 0) return -1;
  if (st.directory) {
    errno = EISDIR;
    return -1;
  }
  if (os_path_info(path, true, &st) == 0 && is_read_only(st)) {
    errno = EACCES;
    return -1;
  }
  bool covered = dos_listing_covers(path);
  if (os_unlink(path) != 0) return -1;
  dos_listing_note(path, false, covered);
  return 0;
}

void dos_remove_at_break(const char* name) {
  if (name == nullptr) {
    os_set_break_file(nullptr);
    return;
  }
  char path[OS_PATH_SIZE];
  bool exists;
  if (!dos_resolve_name(name, path, sizeof path, &exists) || !exists) {
    os_set_break_file(nullptr);
    return;
  }
  os_set_break_file(path);
}

int dos_rename(const char* from, const char* to) {
  char from_path[OS_PATH_SIZE];
  char to_path[OS_PATH_SIZE];
  bool from_exists;
  bool to_exists;
  if (!dos_resolve_name(from, from_path, sizeof from_path, &from_exists)) return -1;
  if (!from_exists) {
    errno = ENOENT;
    return -1;
  }
  if (!dos_resolve_name(to, to_path, sizeof to_path, &to_exists)) return -1;
  if (to_exists) {  // also a name that differs from an existing one only in case
    errno = EEXIST;
    return -1;
  }
  bool from_covered = dos_listing_covers(from_path);
  bool to_covered = dos_listing_covers(to_path);
  if (os_rename_no_replace(from_path, to_path) != 0) return -1;
  dos_listing_note(from_path, false, from_covered);
  dos_listing_note(to_path, true, to_covered);
  return 0;
}

int dos_lock(DosFile* f) {
  if (os_try_lock(f->fd) == 0) return 0;
  return errno == EWOULDBLOCK ? 1 : -1;
}

bool dos_is_device(const DosFile* f) {
  OsFileInfo st;
  return os_file_info(f->fd, &st) != 0 || !st.regular;
}
