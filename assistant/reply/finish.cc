// The editor batch on the log and the upload scripts, and afterwards the
// tidying of the scripts: emptied ones deleted, the rest renumbered.
#include "assistant/reply/finish.h"

#include <cstdint>
#include <cstring>

#include "assistant/log/analyse.h"
#include "assistant/log/message_info.h"
#include "assistant/registry/hp_registry.h"
#include "assistant/run.h"
#include "assistant/settings.h"
#include "assistant/console/screen.h"
#include "assistant/registry/folder_lock.h"
#include "assistant/reply/script_hold.h"
#include "platform/dos/dos_dbcs.h"
#include "platform/dos/dos_file.h"
#include "platform/dos/dos_find.h"
#include "platform/dos/dos_names.h"

// A script of at most this many bytes (a lone end-of-file mark) counts as emptied.
constexpr uint32_t EMPTIED_SIZE = 1;

void start_editor(int argc, char** argv) {
  const char* log = argc > 1 ? argv[1] : "";
  char cr_line[DECIMAL_TEXT_SIZE];
  const char* line_argument = argc > 2 ? argv[2] : "";
  if (Settings.pass_cr_line != 0) {
    format_decimal(cr_line, cursor_cr_line_number());
    line_argument = cr_line;
  }
  CommandLine line;
  command_start(&line, Settings.editor_batch);
  // Without the log or its line the batch would take a script for the log.
  if (!command_add_word(&line, log) || !command_add_word(&line, line_argument)) {
    command_too_long(&line);
  }
  // The newest script first, always: a reply the batch is not given would
  // never be shown. Older ones follow while the line holds them, but none
  // that another live run holds: its editor may have it open, and one save
  // would overwrite the other's reply. The lock is given back before the
  // editor runs.
  char name[UPLOAD_NAME_SIZE];
  char pattern[UPLOAD_NAME_SIZE];
  upload_file_name(pattern, -1);
  lock_settings_folder();
  bool others = other_holds_exist(pattern);
  for (int n = UploadNumber; n >= 1; n--) {
    upload_file_name(name, n);
    if (n != UploadNumber && others && held_by_other_run(name)) continue;
    if (!command_add_word(&line, name) && n == UploadNumber) command_too_long(&line);
  }
  unlock_settings_folder();
  run_command(&line);
}

// The script number in a found name, read from the byte after the prefix;
// 0 when there is no positive number there.
static long found_number(const char* found, size_t prefix) {
  if (strlen(found) < prefix) return 0;
  long value = 0;
  for (const char* p = found + prefix; *p >= '0' && *p <= '9'; p++) {
    value = value * 10 + (*p - '0');
    if (value > UPLOAD_NUMBER_MAX) value = UPLOAD_NUMBER_MAX;
  }
  return value;
}

[[noreturn]] static void bad_name(const char* names, const char* found) {
  put_text(names);
  put_text("ファイル名が異常です.");
  put_text(found);
  put_text("\r\n");
  abort_run();
}

// The tidy, under the folder's lock. Scripts whose numbers other live runs
// hold are theirs: none is deleted or renamed, and none of the others moves
// past one, so the order of the replies stays as it was.
static void tidy_locked() {
  // Without a board there is no family of scripts: the pattern would be
  // every file with the suffix.
  if (HpEntry.base_name[0] == '\0') return;

  // One buffer for the names: the pattern, then the path of each deleted file.
  char names[UPLOAD_NAME_SIZE];
  char pattern[UPLOAD_NAME_SIZE];
  upload_file_name(pattern, -1);
  memcpy(names, pattern, sizeof names);
  size_t prefix = strlen(HpEntry.base_name) + strlen(MessageInfo.mes_number);
  long highest = 0;

  // The search goes on by name, so a deletion does not lose its place.
  DosFindRecord found;
  for (int status = dos_find_first(pattern, &found); status == 0; status = dos_find_next(&found)) {
    if (prefix != 0) {
      long value = found_number(found.name, prefix);
      if (value <= 0) bad_name(names, found.name);
      if (value > highest) highest = value;
    }
    if (found.size > EMPTIED_SIZE) continue;
    // The path is built whole or not at all: a cut one would be another file.
    if (strlen(Settings.upload_dir) + strlen(found.name) >= UPLOAD_NAME_SIZE) {
      bad_name(names, found.name);
    }
    char path[UPLOAD_NAME_SIZE];
    strcpy(path, Settings.upload_dir);
    strcat(path, found.name);
    if (held_by_other_run(path)) continue;
    strcpy(names, path);
    put_text(names);
    if (dos_remove(names) != 0) {
      put_text(" を削除できません.\r\n");
      abort_run();
    }
    put_text(" 削除しました.\r\n");
  }

  // Most tidies find no other run's hold at all and need not ask per number.
  bool others = other_holds_exist(pattern);
  char from[UPLOAD_NAME_SIZE];
  char to[UPLOAD_NAME_SIZE];
  int next = 1;
  // Which numbers are there is read from the folder's listing, which the
  // deletions above and the renames below keep right.
  upload_file_name(from, 1);
  dos_hold_folder(from);
  for (long n = 1; n <= highest; n++) {
    upload_file_name(from, static_cast<int>(n));
    if (others && held_by_other_run(from)) {
      next = static_cast<int>(n) + 1;
      continue;
    }
    if (!file_exists(from)) {
      // A dangling link is no gap to move a script into.
      refuse_script_link(from);
      continue;
    }
    if (n != next) {
      upload_file_name(to, next);
      put_text("rename ");
      put_text(from);
      put_text(" ");
      put_text(to);
      // The rename never replaces a file that has the new name.
      if (dos_rename(from, to) != 0) {
        put_text(" rename できません.\r\n");
        abort_run();
      }
      put_text(" complete.\r\n");
    }
    next++;
  }
  dos_release_folder();
}

void tidy_upload_files() {
  lock_settings_folder();
  tidy_locked();
  // This run's number is free for others once its script has its final name.
  drop_script_hold();
  unlock_settings_folder();
}
