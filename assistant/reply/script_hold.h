// The number a run holds for its upload script, from the moment it picks it
// until its tidy is done: a hold file beside the scripts, locked by the run,
// that other runs see. A run never writes into, deletes or renames a script
// whose number another live run holds; a hold whose run has ended (killed,
// crashed) is no longer locked and counts for nothing.
//
// For the script UD + NAME the hold is UD + "." + NAME + ".lck", and the
// script is written as UD + "." + NAME + ".new" (the side file) and renamed
// to its name when it is whole. Base names never begin with "." (the "."
// ends them), so no board's search pattern finds these files.
//
// Call everything here under the settings folder's lock (folder_lock.h).
#pragma once

#include "assistant/registry/hp_registry.h"

// Room for a hold or side file name: a script name and six bytes more.
constexpr int SCRIPT_WORK_NAME_SIZE = UPLOAD_NAME_SIZE + 6;

// The hold and side file names of `script` (UPLOAD_NAME_SIZE bytes at most)
// into `out` of SCRIPT_WORK_NAME_SIZE bytes.
void script_hold_name(char* out, const char* script);
void script_side_name(char* out, const char* script);

// True when another run that is still going holds the number of `script`.
// The hold and side file of a run that has ended are removed on the way (a
// hold that cannot be removed keeps the number taken).
bool held_by_other_run(const char* script);

// True when a hold file other than this run's own is there for a script
// that the search pattern `pattern` (UD + base name + "*" + suffix) finds:
// only then can held_by_other_run say yes for one of them.
bool other_holds_exist(const char* pattern);

// Takes the hold of `script` for this run, giving up the one it had. Where
// no hold file can be made, the run goes on without one.
void take_script_hold(const char* script);

// Gives up this run's hold (the run's tidy is done), removing its file.
void drop_script_hold();

// Forgets this run's hold without giving it up, as
// forget_settings_folder_lock does the lock.
void forget_script_hold();

// A symbolic link where a script should be is never written through,
// renamed or counted as a gap: the run ends, naming it.
void refuse_script_link(const char* script);
