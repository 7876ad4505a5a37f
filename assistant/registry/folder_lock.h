// The settings folder's lock: one lock file beside the handle registry,
// held by a run while it reads and rewrites the registries, picks and puts
// its upload script in place, and tidies the scripts, so that runs in two
// windows (or of two users of one folder) take turns at those steps. It is
// never held while the user or another program has the run (a prompt, the
// editor batch), and it goes with the run however the run ends.
#pragma once

// Room for the lock file's name: the folder part of a settings name and
// the lock file's own name.
constexpr int FOLDER_LOCK_NAME_SIZE = 66 + 16;

// Takes the lock, waiting for a run that holds it; a wait of more than a
// moment is said on the screen, and a Ctrl-C ends it as a break. Where no
// lock can be had (a folder without write permission, a file system without
// locks) the run goes on without it, as a run alone would. Taking it while
// it is held already does nothing.
void lock_settings_folder();

// Gives the lock back (nothing when it is not held).
void unlock_settings_folder();

// Forgets the lock without giving it back, for a program that runs several
// replies in one process (the fuzz targets) after a run that ended with
// its files closed for it.
void forget_settings_folder_lock();

// The lock file's name for the handle registry `registry`: its folder part
// and "zorvik.lck", into `name` of FOLDER_LOCK_NAME_SIZE bytes.
void folder_lock_name(char* name, const char* registry);
