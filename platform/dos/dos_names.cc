// Names as an MS-DOS program gives them: translation to the system's form,
// the case-blind lookup and the folder listing it keeps.
#include "platform/dos/dos_names.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos/dos_system.h"
#include "platform/os/files.h"
#include "platform/term/charset.h"
#include "platform/term/sjis.h"

namespace {

// The form in which two names in the system's encoding are alike when they
// differ at most in ASCII case: single bytes folded, and in a Shift-JIS
// locale both bytes of a two-byte character kept as they are.
std::string case_folded(const char* s) {
  bool sjis = enc_system_is_sjis();
  std::string key;
  while (*s) {
    if (sjis && sjis_char_width(s) == 2) {
      key.append(s, 2);
      s += 2;
      continue;
    }
    key.push_back(static_cast<char>(dos_fold(static_cast<unsigned char>(*s))));
    ++s;
  }
  return key;
}

// Converts a Shift-JIS name to the system's form: a "\" that begins a
// character becomes "/", then the text is transcoded; a given name keeps
// its own bytes.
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
    size_t length = static_cast<size_t>(sjis_char_width(name + i));
    if (length == 1) {
      sjis[i] = name[i] == '\\' ? '/' : name[i];
    } else {
      sjis[i] = name[i];
      sjis[i + 1] = name[i + 1];
    }
    i += length;
  }
  sjis[n] = '\0';
  size_t given = dos_given_name(name, out, cap);
  size_t kept = given == 0 ? 0 : strlen(out);
  if (!enc_to_system(sjis + given, out + kept, cap - kept)) {
    out[0] = '\0';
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

// ---- The folder listing ----
//
// A name that does not exist as written is looked for without regard to case,
// which means reading its folder. So that many such lookups in one folder
// (the tidy renames thousands of scripts, each to a name not there yet) read
// it once, the names of the folder read last are kept by their case-folded
// form, with the folder's identity and change times taken just before the
// reading. The listing serves while the folder still shows those times. A
// change made through these routines (a file created, deleted or renamed) is
// applied to the listing and the folder's new times are taken, so a run's
// own renames keep it; any other change to the folder changes its times, and
// the next lookup reads the folder again. (On a file system whose times are
// coarser than its changes, a change by another program within the same tick
// as the reading could go unseen until the folder changes again.)

// One name of the listing, by its case-folded form.
struct ListedName {
  std::string key;   // case-folded
  std::string name;  // as the folder holds it
  uint32_t hash;     // of the key
  bool regular;      // a regular file by the folder's own word (false: not, or not said)
  bool gone;         // removed since it was listed
};

// A slot of the table that finds names by key: where the name stands in
// the listing (plus one; 0 is a free slot) and its key's hash.
struct ListingSlot {
  uint32_t index;
  uint32_t hash;
};

// The most names the listing makes room for ahead of a reading.
constexpr size_t LISTING_GUESS_MAX = 1 << 20;

struct FolderListing {
  bool valid = false;
  std::string path;  // the folder, in the system's encoding
  OsFileInfo info{};  // the folder as it was when listed
  std::vector<ListedName> names;
  // Open addressing over `names`, a power of two in size and never more
  // than half full; a removed name keeps its slot, marked gone.
  std::vector<ListingSlot> slots;
};

FolderListing listing;

// The folder held for a run of lookups (dos_hold_folder): its name as the
// callers write it (in the system's form, "." for none) and the listing's
// path for it. The lookups answer from the listing while it is of that path.
struct HeldFolder {
  bool active = false;
  std::string written;
  std::string resolved;
};

HeldFolder held;

bool same_info(const OsFileInfo& a, const OsFileInfo& b) {
  return a.device == b.device && a.inode == b.inode && a.modified_ns == b.modified_ns &&
         a.changed_ns == b.changed_ns;
}

uint32_t key_hash(const std::string& key) {
  uint32_t h = 2166136261u;  // FNV-1a
  for (unsigned char c : key) h = (h ^ c) * 16777619u;
  return h;
}

void listing_forget() {
  listing.valid = false;
  listing.names.clear();
  listing.slots.clear();
}

void slot_place(uint32_t index, uint32_t hash) {
  size_t mask = listing.slots.size() - 1;
  size_t i = hash & mask;
  while (listing.slots[i].index != 0) i = (i + 1) & mask;
  listing.slots[i] = ListingSlot{index + 1, hash};
}

// Makes the table room for `count` names, leaving out the removed ones.
void slots_rebuild(size_t count) {
  size_t size = 16;
  while (size < count * 2) size *= 2;
  std::vector<ListedName> kept;
  kept.reserve(count);
  for (ListedName& entry : listing.names) {
    if (!entry.gone) kept.push_back(std::move(entry));
  }
  listing.names.swap(kept);
  listing.slots.assign(size, ListingSlot{0, 0});
  for (size_t i = 0; i < listing.names.size(); ++i) {
    slot_place(static_cast<uint32_t>(i), listing.names[i].hash);
  }
}

// Calls visit(entry) for each listed name (not gone) whose key is `key`.
template <typename Visit>
void listing_each(const std::string& key, Visit visit) {
  if (listing.slots.empty()) return;
  uint32_t hash = key_hash(key);
  size_t mask = listing.slots.size() - 1;
  for (size_t i = hash & mask; listing.slots[i].index != 0; i = (i + 1) & mask) {
    if (listing.slots[i].hash != hash) continue;
    ListedName& entry = listing.names[listing.slots[i].index - 1];
    if (!entry.gone && entry.key == key) visit(entry);
  }
}

// False when there is no memory for it.
bool listing_add(const char* name, bool regular) {
  try {
    if ((listing.names.size() + 1) * 2 > listing.slots.size()) slots_rebuild(listing.names.size() + 1);
    std::string key = case_folded(name);
    uint32_t hash = key_hash(key);
    listing.names.push_back(ListedName{std::move(key), name, hash, regular, false});
    slot_place(static_cast<uint32_t>(listing.names.size() - 1), hash);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

void listing_remove(const char* name) {
  bool done = false;
  listing_each(case_folded(name), [&](ListedName& entry) {
    if (!done && entry.name == name) {
      entry.gone = true;
      done = true;
    }
  });
}

// The listed name equal to `component` but for ASCII case; of several, the
// first in byte order. False when there is none.
bool listing_find(const char* component, char* match, size_t cap) {
  const std::string* best = nullptr;
  listing_each(case_folded(component), [&](const ListedName& entry) {
    if (entry.name.size() >= cap) return;
    if (best == nullptr || entry.name < *best) best = &entry.name;
  });
  if (best == nullptr) return false;
  memcpy(match, best->c_str(), best->size() + 1);
  return true;
}

// True when the listing is of `directory` and the folder has not changed since.
bool listing_is_current(const char* directory) {
  if (!listing.valid || listing.path != directory) return false;
  OsFileInfo now;
  return os_path_info(directory, true, &now) == 0 && same_info(now, listing.info);
}

// Reads `directory` into the listing. False when it cannot be read whole.
bool listing_read(const char* directory) {
  listing_forget();
  OsFileInfo before;
  if (os_path_info(directory, true, &before) != 0) return false;
  OsDirectory* d = os_open_directory(directory);
  if (d == nullptr) return false;
  bool failed = false;
  // Room made once for about as many names as the folder's size suggests
  // (a folder entry takes some 16 to 32 bytes on the common file systems).
  try {
    size_t guess = before.size > 0 ? static_cast<size_t>(before.size / 24) : 0;
    if (guess > LISTING_GUESS_MAX) guess = LISTING_GUESS_MAX;
    listing.names.reserve(guess);
    slots_rebuild(guess);
  } catch (const std::bad_alloc&) {
    listing_forget();  // the names then make their room as they come
  }
  while (const char* entry = dos_next_folder_name(d, &failed)) {
    if (!listing_add(entry, os_entry_is_regular(d))) {
      failed = true;
      break;
    }
  }
  os_close_directory(d);
  if (failed) {
    listing_forget();
    return false;
  }
  listing.path = directory;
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

// Finds in `directory` the entry whose name equals `component` but for ASCII
// case; of several, the first in byte order. Returns false when none does.
bool find_other_case(const char* directory, const char* component, char* match, size_t cap) {
  const char* folder = directory[0] ? directory : ".";
  if (listing_is_current(folder) || listing_read(folder)) return listing_find(component, match, cap);
  // Not to be listed whole (short of memory): the folder is read for this name alone.
  OsDirectory* d = os_open_directory(folder);
  if (d == nullptr) return false;
  std::string key = case_folded(component);
  bool found = false;
  while (const char* entry = os_next_entry(d)) {
    if (case_folded(entry) != key) continue;
    if (found && strcmp(entry, match) >= 0) continue;
    if (strlen(entry) >= cap) continue;
    strcpy(match, entry);
    found = true;
  }
  os_close_directory(d);
  return found;
}

}  // namespace

// dos_resolve_name for a name already in the system's form.
static bool resolve_system_path(const char* path, char* out, size_t cap, bool* exists);

bool dos_resolve_name(const char* name, char* out, size_t cap, bool* exists) {
  char path[OS_PATH_SIZE];
  if (!to_system_name(name, path, sizeof path)) return false;
  return resolve_system_path(path, out, cap, exists);
}

void dos_forget_folders() { listing_forget(); }

bool dos_hold_folder(const char* name) {
  held.active = false;
  char path[OS_PATH_SIZE];
  if (!to_system_name(name, path, sizeof path)) return false;
  char written[OS_PATH_SIZE];
  split_path(path, written, sizeof written);
  char resolved[OS_PATH_SIZE];
  bool exists = true;
  if (strcmp(written, ".") == 0) {
    strcpy(resolved, ".");
  } else if (!resolve_system_path(written, resolved, sizeof resolved, &exists) || !exists) {
    return false;
  }
  if (!listing_is_current(resolved) && !listing_read(resolved)) return false;
  try {
    held.written = written;
    held.resolved = resolved;
  } catch (const std::bad_alloc&) {
    return false;
  }
  held.active = true;
  return true;
}

void dos_release_folder() { held.active = false; }

int dos_held_name_exists(const char* name) {
  if (!held.active || !listing.valid || listing.path != held.resolved) return -1;
  char path[OS_PATH_SIZE];
  if (!to_system_name(name, path, sizeof path)) return -1;
  char written[OS_PATH_SIZE];
  const char* last = split_path(path, written, sizeof written);
  if (held.written != written) return -1;
  if (*last == '\0' || strcmp(last, ".") == 0 || strcmp(last, "..") == 0) return -1;
  // A name that is not plainly a regular file (a link, a folder, a name
  // the run made itself) is left to the disk, which tells whether it opens.
  int answer = 0;
  listing_each(case_folded(last), [&](const ListedName& entry) {
    if (answer != -1) answer = entry.regular ? 1 : -1;
  });
  return answer;
}

bool dos_list_folder(const char* directory, void (*take)(const char* name, void* data), void* data) {
  if (!listing_is_current(directory) && !listing_read(directory)) return false;
  for (const ListedName& entry : listing.names) {
    if (!entry.gone) take(entry.name.c_str(), data);
  }
  return true;
}

const char* dos_next_folder_name(OsDirectory* d, bool* failed) {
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

bool dos_listing_covers(const char* path) {
  char directory[OS_PATH_SIZE];
  split_path(path, directory, sizeof directory);
  return listing_is_current(directory);
}

void dos_listing_note(const char* path, bool added, bool covered) {
  char directory[OS_PATH_SIZE];
  const char* name = split_path(path, directory, sizeof directory);
  if (!covered) {
    // A change the listing missed ends the hold when it may have been in the
    // held folder (by whatever path it was named): the listing no longer tells.
    if (held.active) {
      OsFileInfo folder;
      bool elsewhere = os_path_info(directory, true, &folder) == 0 &&
                       (folder.device != listing.info.device || folder.inode != listing.info.inode);
      if (!elsewhere) held.active = false;
    }
    return;
  }
  if (added) {
    // What kind of file came is not known here: lookups of it go to the disk.
    if (!listing_add(name, false)) {
      listing_forget();
      return;
    }
  } else {
    listing_remove(name);
  }
  if (os_path_info(directory, true, &listing.info) != 0) listing.valid = false;
}

static bool resolve_system_path(const char* path, char* out, size_t cap, bool* exists) {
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

size_t dos_name_start(const char* name, size_t length) {
  size_t start = 0;
  for (size_t i = 0; i < length; i++) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    if (i + 1 < length && sjis_is_pair(c, static_cast<unsigned char>(name[i + 1]))) {
      i++;
    } else if (c == '\\' || c == '/' || c == ':') {
      start = i + 1;
    }
  }
  return start;
}

DosNameKind dos_name_kind(const char* name) {
  char path[OS_PATH_SIZE];
  bool exists;
  OsFileInfo st;
  if (!dos_resolve_name(name, path, sizeof path, &exists) || os_path_info(path, false, &st) != 0) {
    return DOS_NAME_MISSING;
  }
  if (st.link) return DOS_NAME_LINK;
  if (st.directory) return DOS_NAME_FOLDER;
  return st.regular ? DOS_NAME_FILE : DOS_NAME_OTHER;
}
