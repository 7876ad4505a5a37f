// Names as an MS-DOS program gives them: translation to the system's form,
// the case-blind lookup and the folder listing it keeps.
#include "platform/dos/dos_names.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>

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

struct FolderListing {
  bool valid = false;
  std::string path;  // the folder, in the system's encoding
  OsFileInfo info{};  // the folder as it was when listed
  std::unordered_multimap<std::string, std::string> names;  // case-folded form -> name
};

FolderListing listing;

bool same_info(const OsFileInfo& a, const OsFileInfo& b) {
  return a.device == b.device && a.inode == b.inode && a.modified_ns == b.modified_ns &&
         a.changed_ns == b.changed_ns;
}

void listing_forget() {
  listing.valid = false;
  listing.names.clear();
}

// False when there is no memory for it.
bool listing_add(const char* name) {
  try {
    listing.names.emplace(case_folded(name), name);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

void listing_remove(const char* name) {
  auto [first, last] = listing.names.equal_range(case_folded(name));
  for (auto it = first; it != last; ++it) {
    if (it->second == name) {
      listing.names.erase(it);
      return;
    }
  }
}

// The listed name equal to `component` but for ASCII case; of several, the
// first in byte order. False when there is none.
bool listing_find(const char* component, char* match, size_t cap) {
  auto [first, last] = listing.names.equal_range(case_folded(component));
  const std::string* best = nullptr;
  for (auto it = first; it != last; ++it) {
    if (it->second.size() >= cap) continue;
    if (best == nullptr || it->second < *best) best = &it->second;
  }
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
  while (const char* entry = dos_next_folder_name(d, &failed)) {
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

void dos_forget_folders() { listing_forget(); }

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

bool dos_resolve_name(const char* name, char* out, size_t cap, bool* exists) {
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
