// Names as an MS-DOS program gives them to the file services (INT 21h open,
// create, delete, rename, find first), on a Linux file system.
//
// Names are Shift-JIS text. "\" separates directories as "/" does (a 5Ch that
// is the second byte of a two-byte character is not a separator). A name that
// does not exist as written is matched component by component without regard
// to ASCII case, as on a DOS disk; new files are created as written. Names are
// converted to the locale's encoding at this boundary; contents never are.
//
// The case-blind lookups share a listing of the folder read last; it serves
// while the folder's change times stay as they were when it was read.
#pragma once

#include <cstddef>

struct OsDirectory;

// DOS names match without regard to ASCII case: the letter as a capital.
inline unsigned char dos_fold(unsigned char c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

// Where the last component of the first `length` bytes of `name` begins: just
// past its last "\", "/" or ":" (a drive's), or 0 when it has none. A 5Ch
// that is the second byte of a two-byte character separates nothing.
size_t dos_name_start(const char* name, size_t length);

// ---- Many names of one folder ----
//
// A run of lookups in one folder (the next free script number, the tidy's
// renumbering) is answered from the listing, with no look at the file
// system per name. dos_hold_folder takes the listing of the folder of
// `name` as it is now (one look at the folder, or a reading of it); until
// dos_release_folder, dos_held_name_exists answers for names in that folder
// from the listing alone. The run's own creates, deletes and renames through
// the file services keep it right; a change by another program meanwhile is
// not seen, so a folder is held only while the run has it to itself.

// False when the folder cannot be listed (the lookups then go to the disk).
bool dos_hold_folder(const char* name);
void dos_release_folder();
// Whether `name` is there (in any ASCII case, as the file services would
// find it; a file of any kind): 1 or 0, or -1 when the listing cannot tell
// (no folder held, a name in another folder, the listing given up).
int dos_held_name_exists(const char* name);

// Forgets the folder listing that case-blind lookups share, so that the next
// lookup reads its folder again. The listing follows the folder's change
// times, which miss a change made within the same clock tick; a program
// started meanwhile may have made one.
void dos_forget_folders();

// What a name stands for, as INT 21h 4300h (get attributes) tells it, with a
// symbolic link told as such and not followed.
enum DosNameKind {
  DOS_NAME_MISSING,
  DOS_NAME_FILE,
  DOS_NAME_FOLDER,
  DOS_NAME_LINK,
  DOS_NAME_OTHER,  // a device, a FIFO, a socket
};
DosNameKind dos_name_kind(const char* name);

// ---- For the other file services of this room (dos_file, dos_find) ----

// Turns a Shift-JIS name into the system path (of at most cap bytes) that it
// names. Each component missing as written is looked for without regard to
// ASCII case; from the first one not found at all, the rest stays as written.
// *exists tells whether the whole path was found. False (errno set) when the
// name cannot be used.
bool dos_resolve_name(const char* name, char* out, size_t cap, bool* exists);

// Before a file service creates, deletes or renames `path` (a resolved
// name): whether the listing holds its folder as it is now.
bool dos_listing_covers(const char* path);

// After the change: the name added to or removed from the listing, and the
// folder's new times taken. `covered` is dos_listing_covers from before it.
void dos_listing_note(const char* path, bool added, bool covered);

// Passes every name of the folder `directory` (a resolved name) but "." and
// "..", in no order, to `take`, from the listing, which is read first unless
// it is current. False when the folder cannot be read whole.
bool dos_list_folder(const char* directory, void (*take)(const char* name, void* data), void* data);

// The next name in a folder other than "." and "..", or nullptr at its end;
// *failed is set when the reading failed rather than ended.
const char* dos_next_folder_name(OsDirectory* d, bool* failed);
