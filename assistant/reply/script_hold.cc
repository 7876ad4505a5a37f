// Holds on upload script numbers: a locked hold file per number that a
// live run has picked.
#include "assistant/reply/script_hold.h"

#include <cstring>

#include "assistant/console/screen.h"
#include "assistant/run.h"
#include "assistant/settings.h"
#include "platform/dos/dos_dbcs.h"
#include "platform/dos/dos_file.h"
#include "platform/dos/dos_find.h"
#include "platform/dos/dos_names.h"

// This run's hold: its name and the open, locked file.
static char own_hold_name[SCRIPT_WORK_NAME_SIZE];
static DosFile* own_hold;

// UD + "." + the rest of `script` + `suffix`. A script name longer than
// UPLOAD_NAME_SIZE - 1 bytes is cut at the last whole character that fits
// (a UD as long as that puts the "." at the cut), so the name stays within
// SCRIPT_WORK_NAME_SIZE.
static void work_name(char* out, const char* script, const char* suffix) {
  char name[UPLOAD_NAME_SIZE];
  size_t length = sjis_copy(name, sizeof name, script);
  size_t folder = strlen(Settings.upload_dir);
  if (strncmp(script, Settings.upload_dir, folder) != 0) folder = 0;
  if (folder > length) folder = length;
  static_assert(SCRIPT_WORK_NAME_SIZE >= UPLOAD_NAME_SIZE + 5);
  memcpy(out, name, folder);
  out[folder] = '.';
  out[folder + 1] = '\0';
  sjis_append(out, SCRIPT_WORK_NAME_SIZE, name + folder);
  sjis_append(out, SCRIPT_WORK_NAME_SIZE, suffix);
}

void script_hold_name(char* out, const char* script) { work_name(out, script, ".lck"); }
void script_side_name(char* out, const char* script) { work_name(out, script, ".new"); }

bool held_by_other_run(const char* script) {
  char hold[SCRIPT_WORK_NAME_SIZE];
  script_hold_name(hold, script);
  if (own_hold != nullptr && strcmp(hold, own_hold_name) == 0) return false;
  DosFile* file = dos_open(hold, "r");
  // Something that is no hold file in its place keeps the number taken too.
  if (file == nullptr) return dos_name_kind(hold) != DOS_NAME_MISSING;
  int status = dos_lock(file);
  bool held = status == 1;
  if (status == 0) {
    // Its run has ended: what it left goes, the half-written script first.
    // One that cannot go still keeps its number, so that no run writes
    // beside it.
    char side[SCRIPT_WORK_NAME_SIZE];
    script_side_name(side, script);
    dos_remove(side);
    held = dos_remove(hold) != 0;
  }
  dos_close(file);
  // Where files cannot be locked, a hold tells nothing.
  return held;
}

bool other_holds_exist(const char* pattern) {
  char holds[SCRIPT_WORK_NAME_SIZE];
  script_hold_name(holds, pattern);
  DosFindRecord found;
  for (int status = dos_find_first(holds, &found); status == 0; status = dos_find_next(&found)) {
    char path[SCRIPT_WORK_NAME_SIZE + DOS_FIND_NAME_SIZE];
    strcpy(path, Settings.upload_dir);
    strcat(path, found.name);
    if (own_hold == nullptr || strcmp(path, own_hold_name) != 0) return true;
  }
  return false;
}

void take_script_hold(const char* script) {
  char hold[SCRIPT_WORK_NAME_SIZE];
  script_hold_name(hold, script);
  DosFile* file = dos_open(hold, "w+x");
  if (file != nullptr && dos_lock(file) != 0) {
    dos_close(file);
    file = nullptr;
  }
  drop_script_hold();
  if (file == nullptr) return;
  own_hold = file;
  memcpy(own_hold_name, hold, sizeof own_hold_name);
}

void drop_script_hold() {
  if (own_hold == nullptr) return;
  // Removed while still locked, so that no run takes a hold that is going.
  dos_remove(own_hold_name);
  dos_close(own_hold);
  own_hold = nullptr;
}

void forget_script_hold() { own_hold = nullptr; }

void refuse_script_link(const char* script) { refuse_link(script, "UpLoad File"); }
