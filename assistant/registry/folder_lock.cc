// The settings folder's lock: an advisory lock on a file that stays in the
// folder for good. The file is never removed, so that every run locks the
// same file; a lock dies with the run that held it, so a file left by a
// killed run blocks nobody.
#include "assistant/registry/folder_lock.h"

#include <cstring>

#include "assistant/console/screen.h"
#include "assistant/settings.h"
#include "platform/dos/dos_console.h"
#include "platform/dos/dos_file.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/dos_system.h"

// The lock file's own name.
static const char kLockFileName[] = "zorvik.lck";
// A wait for the lock shorter than this goes unsaid.
constexpr int LOCK_QUIET_MS = 500;
// How often a waiting run asks for the lock again (and looks for a Ctrl-C).
constexpr int LOCK_POLL_MS = 20;

// The open lock file while the lock is held.
static DosFile* held_lock;
// Set once the run has said that it goes on without the lock.
static bool said_unlocked;

void folder_lock_name(char* name, const char* registry) {
  size_t folder = dos_name_start(registry, strlen(registry));
  static_assert(FOLDER_LOCK_NAME_SIZE >= SETTINGS_NAME_SIZE + sizeof kLockFileName);
  memcpy(name, registry, folder);
  strcpy(name + folder, kLockFileName);
}

// The lock file, opened (and made, the first time) without emptying it.
static DosFile* open_lock_file(const char* name) {
  DosFile* file = dos_open(name, "r");
  if (file == nullptr) file = dos_open(name, "w+x");
  // Made by another run in between.
  if (file == nullptr) file = dos_open(name, "r");
  return file;
}

static void go_on_unlocked(const char* name) {
  if (said_unlocked) return;
  said_unlocked = true;
  put_text(name);
  put_text(" でロックできません. 同時に動く zorvik とは調整せずに進みます.\r\n");
}

void lock_settings_folder() {
  if (held_lock != nullptr) return;
  char name[FOLDER_LOCK_NAME_SIZE];
  folder_lock_name(name, Settings.handle_registry_file);
  DosFile* file = open_lock_file(name);
  if (file == nullptr) {
    go_on_unlocked(name);
    return;
  }
  int waited = 0;
  bool said = false;
  for (;;) {
    int status = dos_lock(file);
    if (status == 0) break;
    if (status < 0) {
      dos_close(file);
      go_on_unlocked(name);
      return;
    }
    if (!said && waited >= LOCK_QUIET_MS) {
      put_text(name);
      put_text(" を他の zorvik が使っています. 終わるのを待ちます.\r\n");
      said = true;
    }
    // A Ctrl-C typed meanwhile ends the run here.
    dos_key_waiting();
    dos_wait_ms(LOCK_POLL_MS);
    waited += LOCK_POLL_MS;
  }
  held_lock = file;
}

void unlock_settings_folder() {
  if (held_lock == nullptr) return;
  dos_close(held_lock);
  held_lock = nullptr;
}

void forget_settings_folder_lock() {
  held_lock = nullptr;
  said_unlocked = false;
}
