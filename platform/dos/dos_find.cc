// The directory search: the matching names of a folder, read once and
// sorted, walked by find next.
#include "platform/dos/dos_find.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/dos/dos_names.h"
#include "platform/os/files.h"
#include "platform/term/charset.h"
#include "platform/term/sjis.h"

namespace {

// Length of the character that begins at s (a lead byte before a NUL counts alone).
size_t char_length(const char* s) { return static_cast<size_t>(sjis_char_width(s)); }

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
                                       : dos_fold(static_cast<unsigned char>(*pattern)) ==
                                             dos_fold(static_cast<unsigned char>(*name)))));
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
    if (!dos_resolve_name(sjis, directory, cap, &exists) || !exists) return false;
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

struct FoundName {
  std::string sjis;    // as the program sees it, and sorts it
  std::string system;  // as the folder holds it
};

struct SearchList {
  unsigned id = 0;         // the search it belongs to; 0: none
  std::string directory;   // the folder, in the system's encoding
  std::vector<FoundName> names;
};

SearchList search_list;
unsigned last_search_id = 0;

void search_list_free() { search_list = SearchList{}; }

// Reads the folder of r->pattern into the list of search r->search_id.
bool search_list_read(const DosFindRecord* r) {
  search_list_free();
  char directory[OS_PATH_SIZE];
  const char* file_pattern;
  if (!search_folder(r->pattern, directory, sizeof directory, &file_pattern)) return false;
  OsDirectory* d = os_open_directory(directory);
  if (d == nullptr) return false;
  // A folder that cannot be read to its end fails the search, rather than
  // give a part of its names as if they were all.
  bool failed = false;
  try {
    search_list.directory = directory;
    while (const char* entry = dos_next_folder_name(d, &failed)) {
      char name[DOS_FIND_NAME_SIZE];
      if (!enc_from_system(entry, name, sizeof name)) continue;  // no Shift-JIS form
      if (!dos_wildcard_match(file_pattern, name)) continue;
      search_list.names.push_back(FoundName{name, entry});
    }
  } catch (const std::bad_alloc&) {
    failed = true;
  }
  os_close_directory(d);
  if (failed) {
    search_list_free();
    return false;
  }
  std::sort(search_list.names.begin(), search_list.names.end(),
            [](const FoundName& a, const FoundName& b) { return a.sjis < b.sjis; });
  search_list.id = r->search_id;
  return true;
}

// The next name of the list that is still a regular file, into r.
int search_list_next(DosFindRecord* r) {
  while (static_cast<size_t>(r->next_index) < search_list.names.size()) {
    const FoundName& found = search_list.names[static_cast<size_t>(r->next_index++)];
    char path[OS_PATH_SIZE];
    int n = snprintf(path, sizeof path, "%s/%s", search_list.directory.c_str(), found.system.c_str());
    if (n < 0 || static_cast<size_t>(n) >= sizeof path) continue;
    OsFileInfo st;
    if (os_path_info(path, true, &st) != 0 || !st.regular) continue;
    memcpy(r->name, found.sjis.c_str(), found.sjis.size() + 1);
    r->size = st.size > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(st.size);
    return 0;
  }
  search_list_free();
  r->next_index = -1;
  return -1;
}

}  // namespace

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
