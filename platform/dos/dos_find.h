// The directory search of MS-DOS (INT 21h 4Eh find first, 4Fh find next),
// on a Linux folder: names as dos_names.h takes them.
#pragma once

#include <cstdint>

// Room for a found name (without directory) in a DosFindRecord.
constexpr int DOS_FIND_NAME_SIZE = 256;

// The directory search record: the found name without directory and its size.
struct DosFindRecord {
  char name[DOS_FIND_NAME_SIZE];  // Shift-JIS
  uint32_t size;
  int next_index;                 // where find-next goes on (private)
  unsigned search_id;             // which search this is (private)
  char pattern[DOS_FIND_NAME_SIZE * 2];  // the search as given (private)
};

// Finds the first regular file whose name matches `pattern` (a directory part
// and a last component with "*" and "?", ASCII case-insensitive), in byte
// order of the Shift-JIS names. The folder is read once, here: find-next
// walks the names found then, so a file created during the search is not
// seen, and one deleted or renamed before its turn is passed over (the size
// given is the one a file has at its turn). Returns 0 when one was found, -1
// when none.
int dos_find_first(const char* pattern, DosFindRecord* r);
// The next match after the one in `r`. Returns 0 or -1. A search taken up
// after another one began reads the folder again for the next name after
// r->name, and may then see files created since.
int dos_find_next(DosFindRecord* r);
