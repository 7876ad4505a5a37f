// The handle registry: one line per correspondent, the one answered last at
// the top. Each run moves the sender's line up (or adds it) and keeps the
// previous file as the backup.
#include "assistant/registry/handle_registry.h"

#include <climits>
#include <cstring>

#include "assistant/log/message_info.h"
#include "assistant/run.h"
#include "assistant/settings.h"
#include "assistant/console/screen.h"
#include "assistant/registry/folder_lock.h"
#include "platform/dos/dos_dbcs.h"
#include "platform/dos/dos_file.h"
#include "platform/dos/dos_names.h"

// A registry line, its line end included: 127 bytes and NUL.
constexpr int HANDLE_LINE_SIZE = DOS_LINE_SIZE;
// The entry that goes to the top: a registry line, and room for the line end
// that a last line of 127 bytes without one is given there.
constexpr int HANDLE_ENTRY_SIZE = HANDLE_LINE_SIZE + 1;
// The registry's name with ".bak" or ".tmp" in place of its extension.
constexpr int HANDLE_FILE_NAME_SIZE = SETTINGS_NAME_SIZE + 8;

// The line for the sender, in the form the settings ask for, with a line end
// (HANDLE_LINE_SIZE bytes at most, as any registry line).
static void build_entry(char* entry, const Counterpart* sender) {
  entry[0] = '\0';
  if (Settings.handle_name_first && sender->name_sep == 0x20) {
    sjis_append(entry, HANDLE_LINE_SIZE - 1, sender->name);
    sjis_append(entry, HANDLE_LINE_SIZE - 1, "\t");
    sjis_append(entry, HANDLE_LINE_SIZE - 1, sender->id);
  } else {
    sjis_append(entry, HANDLE_LINE_SIZE - 1, sender->id);
    if (sender->name_sep == 0x20) sjis_append(entry, HANDLE_LINE_SIZE - 1, " ");
    sjis_append(entry, HANDLE_LINE_SIZE - 1, sender->name);
  }
  strcat(entry, "\n");
}

// The registry's name with its extension replaced by `ext`. Only a "." in the
// last path component starts the extension, so "..\HANDLE" keeps its folder.
static void sibling_name(char* out, const char* registry, const char* ext) {
  size_t length = strlen(registry);
  // A "." is never part of a two-byte character.
  const char* dot = strrchr(registry + dos_name_start(registry, length), '.');
  size_t stem = dot ? static_cast<size_t>(dot - registry) : length;
  memcpy(out, registry, stem);
  strcpy(out + stem, ext);
}

// The entry came from the log, or from a registry line that an older run may
// have taken from it: it is shown as text from the log is.
static void announce(const char* label, const char* entry) {
  put_text(label);
  put_log_text(entry);
  put_text("\r");
}

// The number of lines of a file as the registry is read (a line longer than a
// read counts once per piece), or -1 when it cannot be read.
static long count_lines(const char* name) {
  DosFile* in = dos_open(name, "r");
  if (!in) return -1;
  char line[HANDLE_LINE_SIZE];
  long count = 0;
  while (dos_gets(line, sizeof line, in)) count++;
  dos_close(in);
  return count;
}

// A run that ended between the two renames of a rewrite leaves no registry,
// but the old file as the backup and the new one, whole, as the temporary
// file. The newest whole one is made the registry again, by a rename, before
// anything else: a registry started afresh beside them would push the last
// whole copy out of the backup on the run after. The temporary file is taken
// when it holds at least the backup's lines (every rewrite keeps all old
// lines and adds at most one), else the backup. Returns false when the
// registry is still missing although a copy exists; nothing must be written
// then. A link in a copy's place is no copy: its target is never read into
// the registry.
static bool restore_registry() {
  const char* registry = Settings.handle_registry_file;
  if (file_exists(registry)) return true;
  char backup_name[HANDLE_FILE_NAME_SIZE];
  char temp_name[HANDLE_FILE_NAME_SIZE];
  sibling_name(backup_name, registry, ".bak");
  sibling_name(temp_name, registry, ".tmp");
  bool backup_there = dos_name_kind(backup_name) == DOS_NAME_FILE;
  bool temp_there = dos_name_kind(temp_name) == DOS_NAME_FILE;
  if (!backup_there && !temp_there) return true;
  long backup_lines = backup_there ? count_lines(backup_name) : -1;
  long temp_lines = temp_there ? count_lines(temp_name) : -1;

  const char* source = temp_there && (!backup_there || temp_lines >= backup_lines) ? temp_name : backup_name;
  put_text(registry);
  if (dos_rename(source, registry) != 0) {
    put_text(" がなく, ");
    put_text(source);
    put_text(" から戻せませんでした. 登録は変更しません.\r\n");
    return false;
  }
  put_text(" がないため ");
  put_text(source);
  put_text(" から戻しました.\r\n");
  return true;
}

// Creates the registry with its first line. Only a new file is created: a
// registry that is there after all (its open failed for another reason than
// its absence) keeps every line.
static void create_registry(const char* entry) {
  announce("登録します>", entry);
  put_text(Settings.handle_registry_file);
  put_text(" を新規に作成します.\r\n");
  DosFile* out = open_new(Settings.handle_registry_file, "handle.dat");
  dos_puts(entry, out);
  bool written = dos_flush(out) == 0;
  if (dos_close(out) != 0) written = false;
  if (!written) {
    dos_remove(Settings.handle_registry_file);
    put_text(Settings.handle_registry_file);
    put_text(" (handle.dat) に書込めませんでした.\r\n");
  }
}

// Looks for the sender's line; returns its number (from 1, counted as the
// lines are read), or 0. On a match the line as read, every byte of it,
// replaces `entry` (HANDLE_ENTRY_SIZE bytes; its length in *entry_length),
// with a line end if it was the file's last line and had none, so that it
// does not run into the line that follows it at the top. A line longer than
// a read comes in pieces (a piece can end short of a full read, before a
// two-byte character); no piece of it is an entry, since moving a piece
// would split the line or glue its start to another.
static long find_sender_line(DosFile* in, char* entry, int* entry_length, const Counterpart* sender) {
  char line[HANDLE_LINE_SIZE];
  long number = 0;
  bool at_line_start = true;
  // Lines that cannot hold the text looked for are skipped, and counted,
  // without being read one by one.
  const char* wanted = sender->name_sep == 0x20 ? sender->id : entry;
  for (;;) {
    if (at_line_start) number += dos_skip_lines_without(in, wanted);
    int length = dos_get_line(line, sizeof line, in);
    if (length <= 0) break;
    number++;
    bool ends_line = line[length - 1] == '\n';
    bool whole = at_line_start && (ends_line || dos_at_end(in));
    at_line_start = ends_line;
    if (!whole) continue;
    bool match = sender->name_sep == 0x20 ? sjis_find(line, sender->id) != nullptr
                                          : sjis_find(line, entry) != nullptr;
    if (match) {
      memcpy(entry, line, static_cast<size_t>(length) + 1);
      if (!ends_line) {
        entry[length++] = '\n';
        entry[length] = '\0';
      }
      *entry_length = length;
      return number;
    }
  }
  return 0;
}

// Writes the new registry into `temp_name`: `first` (if any, `first_length`
// bytes), then every line of the registry but line `skip`, each with every
// byte it holds. Returns false when any read or write failed. The temporary
// file is made new: one that is there (a rewrite that never ended, or a link
// put in its place) is removed first, and a name that is still taken ends the
// run rather than be written through.
static bool write_new_registry(const char* temp_name, const char* first, int first_length, long skip) {
  if (dos_name_kind(temp_name) != DOS_NAME_MISSING) dos_remove(temp_name);
  DosFile* in = dos_open(Settings.handle_registry_file, "r");
  DosFile* out = open_new(temp_name, "handle.tmp");
  if (first) dos_write_text(first, static_cast<size_t>(first_length), out);
  if (in) {
    // The lines before and after line `skip` go across in blocks; that one
    // is read and left out.
    if (skip > 0 && dos_copy_lines(in, out, skip - 1) == skip - 1) {
      char line[HANDLE_LINE_SIZE];
      dos_get_line(line, sizeof line, in);
    }
    dos_copy_lines(in, out, LONG_MAX);
    // A read that failed partway would leave the lines after it out.
    if (dos_close(in) != 0) in = nullptr;
  }
  bool ok = !dos_failed(out) && dos_flush(out) == 0;
  if (dos_close(out) != 0) ok = false;
  return ok && in != nullptr;
}

// The registry is read and rewritten by one run at a time, under the
// settings folder's lock: a run that read it while another moved it to the
// backup would find it gone and start a new one.
static void update_locked() {
  // Written through, a link would carry the registry to its target; moved to
  // the backup, it would leave a registry of another kind behind.
  refuse_link(Settings.handle_registry_file, "handle.dat");
  if (!restore_registry()) return;
  const Counterpart* sender = &MessageInfo.counterparts[0];
  bool has_handle = sender->name[0] != '\0';
  // Without a sender ID there is nothing to file under.
  if (MessageInfo.counterpart_count == 0 || sender->id[0] == '\0') {
    put_text("ハンドルが取得できませんでした.\r\n");
    return;
  }

  char entry[HANDLE_ENTRY_SIZE];
  build_entry(entry, sender);

  DosFile* in = dos_open(Settings.handle_registry_file, "r");
  if (!in) {
    if (has_handle) {
      create_registry(entry);
    } else {
      put_text("ハンドルが取得できませんでした.\r\n");
    }
    return;
  }
  int entry_length = static_cast<int>(strlen(entry));
  long matched = find_sender_line(in, entry, &entry_length, sender);
  // A read that failed partway could have missed the sender's line.
  if (dos_close(in) != 0) {
    put_text(Settings.handle_registry_file);
    put_text(" (handle.dat) が読めませんでした. 登録は変更しません.\r\n");
    return;
  }

  char backup_name[HANDLE_FILE_NAME_SIZE];
  char temp_name[HANDLE_FILE_NAME_SIZE];
  sibling_name(backup_name, Settings.handle_registry_file, ".bak");
  sibling_name(temp_name, Settings.handle_registry_file, ".tmp");

  const char* first = entry;
  if (matched) {
    announce("登録ハンドル>", entry);
  } else if (has_handle) {
    announce("登録します>", entry);
  } else {
    put_text("ハンドルが取得できませんでした.\r\n");
    first = nullptr;
  }

  // The new file is complete and on the disk before the old one is moved, so
  // the registry or its backup always holds a whole file.
  if (!write_new_registry(temp_name, first, entry_length, matched)) {
    dos_remove(temp_name);
    put_text(Settings.handle_registry_file);
    put_text(" (handle.tmp) に書込めませんでした. 登録は変更しません.\r\n");
    return;
  }
  dos_remove(backup_name);
  if (dos_rename(Settings.handle_registry_file, backup_name) != 0) {
    // The registry keeps its old contents; the new one is not needed.
    dos_remove(temp_name);
    put_text(Settings.handle_registry_file);
    put_text(" (handle.dat) を更新できませんでした.\r\n");
    return;
  }
  if (dos_rename(temp_name, Settings.handle_registry_file) != 0) {
    put_text(temp_name);
    put_text(" (handle.tmp) を ");
    put_text(Settings.handle_registry_file);
    put_text(" にできませんでした.\r\n");
  }
}

void update_handle_registry() {
  lock_settings_folder();
  update_locked();
  unlock_settings_folder();
}
