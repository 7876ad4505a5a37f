// Files as an MS-DOS program sees them, on a Linux file system.
//
// Every open file has one buffer that holds either bytes read ahead or bytes
// waiting to be written; switching between reading and writing gives the
// read-ahead back to the file position or writes the waiting bytes first.
// Reading a binary file byte by byte stays inside the buffer, so skipping
// through a large log costs one system call per buffer, not per byte; lines
// are taken from the buffer and texts put into it a run of bytes at a time.
#include "platform/dos/dos_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/os/files.h"
#include "platform/term/charset.h"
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

// ---- Names ----

// Length of the character that begins at s (a lead byte before a NUL counts alone).
size_t char_length(const char* s) {
  return static_cast<size_t>(sjis_char_width(s));
}

unsigned char fold(unsigned char c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

// True when two names in the system's encoding differ at most in ASCII case.
// In a Shift-JIS locale the second byte of a character is compared exactly.
bool same_name_but_case(const char* a, const char* b) {
  bool sjis = enc_system_is_sjis();
  while (*a && *b) {
    if (sjis && sjis_char_width(a) == 2) {
      if (a[0] != b[0] || a[1] != b[1]) return false;
      a += 2;
      b += 2;
      continue;
    }
    if (fold(static_cast<unsigned char>(*a)) != fold(static_cast<unsigned char>(*b))) return false;
    ++a;
    ++b;
  }
  return *a == *b;
}

// Converts a Shift-JIS name to the system's form: a "\" that begins a
// character becomes "/", then the text is transcoded.
bool to_system_name(const char* name, char* out, size_t cap) {
  char sjis[OS_PATH_SIZE];
  size_t n = strlen(name);
  if (n == 0) {
    errno = ENOENT;
    return false;
  }
  if (n >= sizeof sjis) {
    errno = ENAMETOOLONG;
    return false;
  }
  for (size_t i = 0; i < n;) {
    size_t length = char_length(name + i);
    if (length == 1) {
      sjis[i] = name[i] == '\\' ? '/' : name[i];
    } else {
      sjis[i] = name[i];
      sjis[i + 1] = name[i + 1];
    }
    i += length;
  }
  sjis[n] = '\0';
  if (!enc_to_system(sjis, out, cap)) {
    errno = EILSEQ;  // a bad byte, or too long: either way the name cannot be used
    return false;
  }
  return true;
}

// Appends "/" (unless `path` is empty or ends in one) and `component` (n bytes).
bool append_component(char* path, size_t cap, const char* component, size_t n) {
  size_t length = strlen(path);
  bool slash = length > 0 && path[length - 1] != '/';
  if (length + slash + n + 1 > cap) {
    errno = ENAMETOOLONG;
    return false;
  }
  if (slash) path[length++] = '/';
  memcpy(path + length, component, n);
  path[length + n] = '\0';
  return true;
}

// ---- Folder listings ----
//
// A name that does not exist as written is looked for without regard to case,
// which means reading its folder. So that many such lookups in one folder
// (the tidy renames thousands of scripts, each to a name not there yet) read
// it once, the names of the folder read last are kept in a hash table by
// their case-folded form, with the folder's identity and change times taken
// just before the reading. The listing serves while the folder still shows
// those times. A change made through these routines (a file created,
// deleted or renamed) is applied to the listing and the folder's new times
// are taken, so a run's own renames keep it; any other change to the folder
// changes its times, and the next lookup reads the folder again. (On a file
// system whose times are coarser than its changes, a change by another
// program within the same tick as the reading could go unseen until the
// folder changes again.)

struct FolderListing {
  bool valid;
  char path[OS_PATH_SIZE];  // the folder, in the system's encoding
  OsFileInfo info;              // the folder as it was when listed
  char* arena;                  // the names, each NUL-terminated
  size_t arena_used;
  size_t arena_size;
  uint32_t* slots;              // offsets into the arena plus 1; 0 empty
  size_t slot_count;            // a power of two, or 0
  size_t slots_used;            // names and removed names
};

FolderListing listing;

constexpr uint32_t SLOT_EMPTY = 0;
constexpr uint32_t SLOT_REMOVED = UINT32_MAX;
constexpr size_t LISTING_FIRST_SLOTS = 256;

// A hash of the name's case-folded form: names that same_name_but_case
// takes for one hash alike.
uint32_t name_hash(const char* s) {
  bool sjis = enc_system_is_sjis();
  uint32_t h = 2166136261u;
  while (*s) {
    unsigned char c = static_cast<unsigned char>(*s);
    if (sjis && sjis_char_width(s) == 2) {
      h = (h ^ c) * 16777619u;
      h = (h ^ static_cast<unsigned char>(s[1])) * 16777619u;
      s += 2;
      continue;
    }
    h = (h ^ fold(c)) * 16777619u;
    ++s;
  }
  return h;
}

bool same_info(const OsFileInfo& a, const OsFileInfo& b) {
  return a.device == b.device && a.inode == b.inode && a.modified_ns == b.modified_ns &&
         a.changed_ns == b.changed_ns;
}

void listing_forget() {
  listing.valid = false;
  listing.arena_used = 0;
  listing.slots_used = 0;
  if (listing.slots) memset(listing.slots, 0, listing.slot_count * sizeof *listing.slots);
}

// Puts the slot of arena offset `at` into `slots` (of `count`, a power of two).
void place_slot(uint32_t* slots, size_t count, uint32_t at) {
  size_t i = name_hash(listing.arena + at) & (count - 1);
  while (slots[i] != SLOT_EMPTY) i = (i + 1) & (count - 1);
  slots[i] = at + 1;
}

// A table twice as large (or the first one), the removed names left out.
bool grow_slots() {
  size_t count = listing.slot_count ? listing.slot_count * 2 : LISTING_FIRST_SLOTS;
  uint32_t* slots = static_cast<uint32_t*>(calloc(count, sizeof *slots));
  if (slots == nullptr) return false;
  size_t used = 0;
  for (size_t i = 0; i < listing.slot_count; ++i) {
    uint32_t slot = listing.slots[i];
    if (slot == SLOT_EMPTY || slot == SLOT_REMOVED) continue;
    place_slot(slots, count, slot - 1);
    ++used;
  }
  free(listing.slots);
  listing.slots = slots;
  listing.slot_count = count;
  listing.slots_used = used;
  return true;
}

bool listing_add(const char* name) {
  size_t n = strlen(name) + 1;
  if (listing.arena_used + n > listing.arena_size) {
    size_t size = listing.arena_size ? listing.arena_size * 2 : 64 * 1024;
    while (size < listing.arena_used + n) size *= 2;
    if (size >= SLOT_REMOVED) return false;
    char* arena = static_cast<char*>(realloc(listing.arena, size));
    if (arena == nullptr) return false;
    listing.arena = arena;
    listing.arena_size = size;
  }
  // At most seven tenths of the slots in use keeps the probes short.
  if ((listing.slots_used + 1) * 10 > listing.slot_count * 7 && !grow_slots()) return false;
  uint32_t at = static_cast<uint32_t>(listing.arena_used);
  memcpy(listing.arena + at, name, n);
  listing.arena_used += n;
  place_slot(listing.slots, listing.slot_count, at);
  ++listing.slots_used;
  return true;
}

void listing_remove(const char* name) {
  if (listing.slot_count == 0) return;
  size_t mask = listing.slot_count - 1;
  for (size_t i = name_hash(name) & mask; listing.slots[i] != SLOT_EMPTY; i = (i + 1) & mask) {
    uint32_t slot = listing.slots[i];
    if (slot != SLOT_REMOVED && strcmp(listing.arena + slot - 1, name) == 0) {
      listing.slots[i] = SLOT_REMOVED;
      return;
    }
  }
}

// The listed name equal to `component` but for ASCII case; of several, the
// first in byte order. False when there is none.
bool listing_find(const char* component, char* match, size_t cap) {
  if (listing.slot_count == 0) return false;
  size_t mask = listing.slot_count - 1;
  bool found = false;
  for (size_t i = name_hash(component) & mask; listing.slots[i] != SLOT_EMPTY; i = (i + 1) & mask) {
    uint32_t slot = listing.slots[i];
    if (slot == SLOT_REMOVED) continue;
    const char* name = listing.arena + slot - 1;
    if (!same_name_but_case(name, component)) continue;
    if (found && strcmp(name, match) >= 0) continue;
    if (strlen(name) >= cap) continue;
    strcpy(match, name);
    found = true;
  }
  return found;
}

// True when the listing is of `directory` and the folder has not changed since.
bool listing_is_current(const char* directory) {
  if (!listing.valid || strcmp(listing.path, directory) != 0) return false;
  OsFileInfo now;
  return os_path_info(directory, true, &now) == 0 && same_info(now, listing.info);
}

// The next name in the folder other than "." and "..", or nullptr at its
// end; *failed is set when the reading failed rather than ended.
const char* next_name(OsDirectory* d, bool* failed) {
  for (;;) {
    errno = 0;  // the end of the folder leaves it so; a failed read does not
    const char* entry = os_next_entry(d);
    if (entry == nullptr) {
      if (errno != 0) *failed = true;
      return nullptr;
    }
    if (strcmp(entry, ".") != 0 && strcmp(entry, "..") != 0) return entry;
  }
}

// Reads `directory` into the listing. False when it cannot be read whole.
bool listing_read(const char* directory) {
  listing_forget();
  OsFileInfo before;
  if (strlen(directory) >= sizeof listing.path || os_path_info(directory, true, &before) != 0) return false;
  OsDirectory* d = os_open_directory(directory);
  if (d == nullptr) return false;
  bool failed = false;
  while (const char* entry = next_name(d, &failed)) {
    if (!listing_add(entry)) {
      failed = true;
      break;
    }
  }
  os_close_directory(d);
  if (failed) {
    listing_forget();
    return false;
  }
  strcpy(listing.path, directory);
  listing.info = before;
  listing.valid = true;
  return true;
}

// The folder part of a system path ("." for none) into `directory`, and
// where its last component begins.
const char* split_path(const char* path, char* directory, size_t cap) {
  const char* slash = strrchr(path, '/');
  if (slash == nullptr) {
    strcpy(directory, ".");
    return path;
  }
  size_t n = slash == path ? 1 : static_cast<size_t>(slash - path);
  if (n >= cap) n = cap - 1;
  memcpy(directory, path, n);
  directory[n] = '\0';
  return slash + 1;
}

// Before a change through these routines: whether the listing holds the
// folder of `path` as it is now.
bool listing_covers(const char* path) {
  char directory[OS_PATH_SIZE];
  split_path(path, directory, sizeof directory);
  return listing_is_current(directory);
}

// After the change: the name added to or removed from the listing, and the
// folder's new times taken. `covered` is listing_covers from before it.
void listing_note(const char* path, bool added, bool covered) {
  if (!covered) return;
  char directory[OS_PATH_SIZE];
  const char* name = split_path(path, directory, sizeof directory);
  if (added) {
    if (!listing_add(name)) {
      listing_forget();
      return;
    }
  } else {
    listing_remove(name);
  }
  if (os_path_info(directory, true, &listing.info) != 0) listing.valid = false;
}

// Finds in `directory` the entry whose name equals `component` but for ASCII
// case; of several, the first in byte order. Returns false when none does.
bool find_other_case(const char* directory, const char* component, char* match, size_t cap) {
  const char* folder = directory[0] ? directory : ".";
  if (listing_is_current(folder) || listing_read(folder)) return listing_find(component, match, cap);
  // Not to be listed whole (short of memory): the folder is read for this name alone.
  OsDirectory* d = os_open_directory(folder);
  if (d == nullptr) return false;
  bool found = false;
  while (const char* entry = os_next_entry(d)) {
    if (!same_name_but_case(entry, component)) continue;
    if (found && strcmp(entry, match) >= 0) continue;
    if (strlen(entry) >= cap) continue;
    strcpy(match, entry);
    found = true;
  }
  os_close_directory(d);
  return found;
}

// Turns a Shift-JIS name into the system path that it names. When the name
// does not exist as written, each component that is missing is looked for
// without regard to ASCII case; from the first component that is not found
// at all, the rest stays as written (so a new file is created as written).
// *exists tells whether the whole path was found.
bool resolve_name(const char* name, char* out, size_t cap, bool* exists) {
  char path[OS_PATH_SIZE];
  if (!to_system_name(name, path, sizeof path)) return false;
  *exists = false;
  OsFileInfo st;
  int found = os_path_info(path, false, &st);
  if (found == 0 || errno != ENOENT) {
    // Found as written, or not to be found by looking around (no permission, say).
    *exists = found == 0;
    if (strlen(path) >= cap) {
      errno = ENAMETOOLONG;
      return false;
    }
    strcpy(out, path);
    return true;
  }
  out[0] = '\0';
  const char* p = path;
  if (*p == '/') {
    if (cap < 2) return false;
    strcpy(out, "/");
    while (*p == '/') ++p;
  }
  while (*p) {
    const char* stop = strchr(p, '/');
    size_t n = stop ? static_cast<size_t>(stop - p) : strlen(p);
    char component[OS_NAME_SIZE];
    if (n > OS_NAME_SIZE - 1) {
      errno = ENAMETOOLONG;
      return false;
    }
    memcpy(component, p, n);
    component[n] = '\0';
    size_t before = strlen(out);
    if (!append_component(out, cap, component, n)) return false;
    if (os_path_info(out, false, &st) != 0) {
      out[before] = '\0';
      char match[OS_NAME_SIZE];
      if (errno == ENOENT && find_other_case(out, component, match, sizeof match)) {
        if (!append_component(out, cap, match, strlen(match))) return false;
      } else {
        // Not there in any case: the rest of the name stays as written.
        if (!append_component(out, cap, p, strlen(p))) return false;
        return true;
      }
    }
    p += n;
    while (*p == '/') ++p;
  }
  *exists = true;
  return true;
}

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

// ---- Directory search ----

// Matches `name` against `pattern` by characters: "*" any run, "?" any one
// character, single bytes without regard to ASCII case.
bool wildcard_match(const char* pattern, const char* name) {
  const char* star = nullptr;  // the pattern after the last "*" met
  const char* retry = nullptr; // where the name takes up again after it
  while (*name) {
    if (*pattern == '*') {
      star = ++pattern;
      retry = name;
      continue;
    }
    size_t pl = char_length(pattern);
    size_t nl = char_length(name);
    bool same = *pattern != '\0' &&
                (*pattern == '?' ||
                 (pl == nl && (pl == 2 ? memcmp(pattern, name, 2) == 0
                                       : fold(static_cast<unsigned char>(*pattern)) ==
                                             fold(static_cast<unsigned char>(*name)))));
    if (same) {
      pattern += *pattern == '?' ? 1 : pl;
      name += nl;
    } else if (star) {
      pattern = star;
      retry += char_length(retry);
      name = retry;
    } else {
      return false;
    }
  }
  while (*pattern == '*') ++pattern;
  return *pattern == '\0';
}

// As DOS does, a pattern ending in ".*" also takes names without an extension.
bool dos_wildcard_match(const char* pattern, const char* name) {
  if (wildcard_match(pattern, name)) return true;
  size_t n = strlen(pattern);
  if (n < 2 || strcmp(pattern + n - 2, ".*") != 0 || strchr(name, '.') != nullptr) return false;
  char shorter[DOS_FIND_NAME_SIZE * 2];
  memcpy(shorter, pattern, n - 2);
  shorter[n - 2] = '\0';
  return wildcard_match(shorter, name);
}

// Splits a search pattern into the folder it names (resolved, in the
// system's encoding, "." for none) and its last component. False when the
// folder is not there or the last component is empty.
bool search_folder(const char* pattern, char* directory, size_t cap, const char** file_pattern) {
  size_t split = 0;  // bytes of the directory part, its separator included
  for (size_t i = 0; pattern[i];) {
    size_t length = char_length(pattern + i);
    if (length == 1 && (pattern[i] == '\\' || pattern[i] == '/')) split = i + 1;
    i += length;
  }
  *file_pattern = pattern + split;
  if (**file_pattern == '\0') return false;
  strcpy(directory, ".");
  if (split > 0) {
    char sjis[DOS_FIND_NAME_SIZE * 2];
    memcpy(sjis, pattern, split);
    sjis[split] = '\0';
    bool exists;
    if (!resolve_name(sjis, directory, cap, &exists) || !exists) return false;
  }
  return true;
}

// A search that has lost its list (another one began since) goes on here:
// the first matching regular file, in byte order of the Shift-JIS names,
// after the one in r->name, found by reading the folder again.
int find_after(DosFindRecord* r) {
  char directory[OS_PATH_SIZE];
  const char* file_pattern;
  if (!search_folder(r->pattern, directory, sizeof directory, &file_pattern)) return -1;
  OsDirectory* d = os_open_directory(directory);
  if (d == nullptr) return -1;
  char best[DOS_FIND_NAME_SIZE];
  bool found = false;
  uint32_t best_size = 0;
  while (const char* entry = os_next_entry(d)) {
    if (strcmp(entry, ".") == 0 || strcmp(entry, "..") == 0) continue;
    char name[DOS_FIND_NAME_SIZE];
    if (!enc_from_system(entry, name, sizeof name)) continue;  // no Shift-JIS form
    if (!dos_wildcard_match(file_pattern, name)) continue;
    if (strcmp(name, r->name) <= 0) continue;
    if (found && strcmp(name, best) >= 0) continue;
    OsFileInfo st;
    if (os_entry_info(d, entry, &st) != 0 || !st.regular) continue;
    strcpy(best, name);
    best_size = st.size > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(st.size);
    found = true;
  }
  os_close_directory(d);
  if (!found) {
    r->next_index = -1;
    return -1;
  }
  strcpy(r->name, best);
  r->size = best_size;
  return 0;
}

// ---- The list of a directory search ----
//
// find-first reads the folder once and keeps the matching names, sorted in
// byte order of their Shift-JIS form; find-next walks that list. Each name is
// looked at when its turn comes: one deleted or renamed meanwhile (or no
// longer a regular file) is passed over, and the size given is the one it
// has then. A name created during the search is not seen. One list is kept,
// that of the search begun last; a search that is taken up after another
// one began goes on by name (find_after), and may then see names created
// since.

struct SearchList {
  unsigned id;                            // the search it belongs to; 0: none
  char directory[OS_PATH_SIZE];       // the folder, in the system's encoding
  char* arena;                            // per name: Shift-JIS, NUL, system's form, NUL
  size_t arena_used;
  size_t arena_size;
  size_t* offsets;                        // where each name begins, in the arena
  size_t count;
  size_t capacity;
};

SearchList search_list;
unsigned last_search_id = 0;

void search_list_free() {
  free(search_list.arena);
  free(search_list.offsets);
  search_list = SearchList{};
}

bool search_list_add(const char* sjis, const char* system) {
  size_t a = strlen(sjis) + 1;
  size_t b = strlen(system) + 1;
  if (search_list.arena_used + a + b > search_list.arena_size) {
    size_t size = search_list.arena_size ? search_list.arena_size * 2 : 16 * 1024;
    while (size < search_list.arena_used + a + b) size *= 2;
    char* arena = static_cast<char*>(realloc(search_list.arena, size));
    if (arena == nullptr) return false;
    search_list.arena = arena;
    search_list.arena_size = size;
  }
  if (search_list.count == search_list.capacity) {
    size_t capacity = search_list.capacity ? search_list.capacity * 2 : 256;
    size_t* offsets = static_cast<size_t*>(realloc(search_list.offsets, capacity * sizeof *offsets));
    if (offsets == nullptr) return false;
    search_list.offsets = offsets;
    search_list.capacity = capacity;
  }
  search_list.offsets[search_list.count++] = search_list.arena_used;
  memcpy(search_list.arena + search_list.arena_used, sjis, a);
  memcpy(search_list.arena + search_list.arena_used + a, system, b);
  search_list.arena_used += a + b;
  return true;
}

const char* sort_arena;  // the arena that compare_offsets reads (qsort has no context)

int compare_offsets(const void* a, const void* b) {
  return strcmp(sort_arena + *static_cast<const size_t*>(a), sort_arena + *static_cast<const size_t*>(b));
}

// Reads the folder of r->pattern into the list of search r->search_id.
bool search_list_read(const DosFindRecord* r) {
  search_list_free();
  const char* file_pattern;
  if (!search_folder(r->pattern, search_list.directory, sizeof search_list.directory, &file_pattern)) {
    return false;
  }
  OsDirectory* d = os_open_directory(search_list.directory);
  if (d == nullptr) return false;
  // A folder that cannot be read to its end fails the search, rather than
  // give a part of its names as if they were all.
  bool failed = false;
  while (const char* entry = next_name(d, &failed)) {
    char name[DOS_FIND_NAME_SIZE];
    if (!enc_from_system(entry, name, sizeof name)) continue;  // no Shift-JIS form
    if (!dos_wildcard_match(file_pattern, name)) continue;
    if (!search_list_add(name, entry)) {
      failed = true;
      break;
    }
  }
  os_close_directory(d);
  if (failed) {
    search_list_free();
    return false;
  }
  sort_arena = search_list.arena;
  if (search_list.count > 1) qsort(search_list.offsets, search_list.count, sizeof *search_list.offsets, compare_offsets);
  search_list.id = r->search_id;
  return true;
}

// The next name of the list that is still a regular file, into r.
int search_list_next(DosFindRecord* r) {
  while (static_cast<size_t>(r->next_index) < search_list.count) {
    const char* name = search_list.arena + search_list.offsets[r->next_index++];
    const char* system = name + strlen(name) + 1;
    char path[OS_PATH_SIZE];
    int n = snprintf(path, sizeof path, "%s/%s", search_list.directory, system);
    if (n < 0 || static_cast<size_t>(n) >= sizeof path) continue;
    OsFileInfo st;
    if (os_path_info(path, true, &st) != 0 || !st.regular) continue;
    strcpy(r->name, name);
    r->size = st.size > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(st.size);
    return 0;
  }
  search_list_free();
  r->next_index = -1;
  return -1;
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

void dos_forget_folders() { listing_forget(); }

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
  if (!resolve_name(name, path, sizeof path, &exists)) return nullptr;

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
    bool covered = listing_covers(path);
    fd = os_open(path, flags | OS_OPEN_CREATE_NEW);
    if (fd >= 0) {
      created = true;
      listing_note(path, true, covered);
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
    const unsigned char* lf = static_cast<const unsigned char*>(memchr(start, '\n', take));
    if (lf != nullptr) {
      take = static_cast<size_t>(lf - start) + 1;
      line_done = true;
    }
    if (f->text) {
      const unsigned char* mark = static_cast<const unsigned char*>(memchr(start, CTRL_Z, take));
      if (mark != nullptr) {
        take = static_cast<size_t>(mark - start);
        f->ended = true;
        line_done = true;
      }
    }
    n += copy_run(f, start, take, buf + n);
    f->pos += take;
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
    const unsigned char* mark = static_cast<const unsigned char*>(memchr(start, CTRL_Z, whole));
    if (stop == nullptr || (mark != nullptr && mark < stop)) stop = mark;
    const unsigned char* line = start;
    const unsigned char* limit = stop ? stop : last_lf + 1;
    if (counting) {
      // Each line counted is one dos_get_line gives in one piece: CR LF or
      // LF at its end, no CR before.
      while (line < limit) {
        const unsigned char* lf = static_cast<const unsigned char*>(memchr(line, '\n', static_cast<size_t>(last_lf + 1 - line)));
        const unsigned char* cr = static_cast<const unsigned char*>(memchr(line, '\r', static_cast<size_t>(lf - line)));
        bool plain = lf - line + 1 <= DOS_LINE_SIZE - 1 && (cr == nullptr || cr == lf - 1);
        if (lf >= limit || !plain) {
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
  if (!resolve_name(name, path, sizeof path, &exists)) return -1;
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
  bool covered = listing_covers(path);
  if (os_unlink(path) != 0) return -1;
  listing_note(path, false, covered);
  return 0;
}

void dos_remove_at_break(const char* name) {
  if (name == nullptr) {
    os_set_break_file(nullptr);
    return;
  }
  char path[OS_PATH_SIZE];
  bool exists;
  if (!resolve_name(name, path, sizeof path, &exists) || !exists) {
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
  if (!resolve_name(from, from_path, sizeof from_path, &from_exists)) return -1;
  if (!from_exists) {
    errno = ENOENT;
    return -1;
  }
  if (!resolve_name(to, to_path, sizeof to_path, &to_exists)) return -1;
  if (to_exists) {  // also a name that differs from an existing one only in case
    errno = EEXIST;
    return -1;
  }
  bool from_covered = listing_covers(from_path);
  bool to_covered = listing_covers(to_path);
  if (os_rename_no_replace(from_path, to_path) != 0) return -1;
  listing_note(from_path, false, from_covered);
  listing_note(to_path, true, to_covered);
  return 0;
}

int dos_find_first(const char* pattern, DosFindRecord* r) {
  r->name[0] = '\0';
  r->size = 0;
  r->next_index = 0;
  if (++last_search_id == 0) ++last_search_id;  // 0 stands for no search
  r->search_id = last_search_id;
  size_t n = strlen(pattern);
  if (n >= sizeof r->pattern) {
    r->pattern[0] = '\0';
    r->next_index = -1;
    return -1;
  }
  memcpy(r->pattern, pattern, n + 1);
  if (!search_list_read(r)) {
    r->next_index = -1;
    return -1;
  }
  return search_list_next(r);
}

int dos_find_next(DosFindRecord* r) {
  if (r->next_index <= 0) return -1;
  if (search_list.id != 0 && search_list.id == r->search_id) return search_list_next(r);
  return find_after(r);
}

int dos_lock(DosFile* f) {
  if (os_try_lock(f->fd) == 0) return 0;
  return errno == EWOULDBLOCK ? 1 : -1;
}

bool dos_is_device(const DosFile* f) {
  OsFileInfo st;
  return os_file_info(f->fd, &st) != 0 || !st.regular;
}

DosNameKind dos_name_kind(const char* name) {
  char path[OS_PATH_SIZE];
  bool exists;
  OsFileInfo st;
  if (!resolve_name(name, path, sizeof path, &exists) || os_path_info(path, false, &st) != 0) {
    return DOS_NAME_MISSING;
  }
  if (st.link) return DOS_NAME_LINK;
  if (st.directory) return DOS_NAME_FOLDER;
  return st.regular ? DOS_NAME_FILE : DOS_NAME_OTHER;
}
