// The upload script: the header lines for the reply mode, then the body
// skeleton copied from the template sections of the settings file.
#include "assistant/reply/upload_script.h"

#include <cstring>

#include "assistant/log/macros.h"
#include "assistant/log/message_info.h"
#include "assistant/registry/hp_registry.h"
#include "assistant/run.h"
#include "assistant/settings.h"
#include "assistant/console/line_editor.h"
#include "assistant/console/screen.h"
#include "assistant/registry/folder_lock.h"
#include "assistant/reply/script_hold.h"
#include "platform/dos/dos_dbcs.h"
#include "platform/dos/dos_file.h"
#include "platform/dos/dos_names.h"

// An input line of a template: up to 78 bytes.
constexpr int TEMPLATE_INPUT_CAPACITY = 79;
// Template lines are expanded in pieces of about this many bytes, so that a
// line longer than an expansion holds (80 bytes) loses nothing.
constexpr size_t EXPAND_PIECE_MAX = 40;

// The script being written and its name, for the messages of a failure.
static DosFile* script;
static const char* script_name;

[[noreturn]] static void script_write_failed() {
  put_text(script_name);
  put_text(" (UpLoad File) に書込めません.\r\n");
  abort_run();
}

// Puts what is written so far on the disk before something that may end the
// run (a child program, a file that may be missing, the keyboard).
static void keep_written() {
  if (dos_flush(script) != 0) script_write_failed();
}

static void write_text(const char* text) { dos_puts(text, script); }
static void write_line(const char* text) {
  dos_puts(text, script);
  dos_putc('\n', script);
}

static void write_header(const char* title) {
  short kind = MessageInfo.kind;
  if (kind == KIND_VAN_MAIL || kind == KIND_VAN_BMAIL) {
    for (int i = 0; i < MessageInfo.counterpart_count && i < COUNTERPART_MAX; i++) {
      const Counterpart& party = MessageInfo.counterparts[i];
      write_text(party.id);
      if (party.name_sep != 0) write_text(" ");
      write_line(party.name);
    }
    write_line(kind == KIND_VAN_BMAIL ? "UP" : "");
    write_line(title);
    return;
  }
  if (MessageInfo.service != SERVICE_NIF) {
    write_line(title);
    return;
  }
  if (kind == KIND_NIF_MAIL) {
    write_text("To: ");
    write_text(MessageInfo.counterparts[0].id);
    if (Settings.nifty_id[0] != '\0') {
      write_text(",");
      write_text(Settings.nifty_id);
    }
    write_line("");
  } else if (MessageInfo.header_form == FORM_BOARD) {
    write_text("Mes: ");
    write_text(MessageInfo.board_name);
    write_text(",");
    write_text(MessageInfo.mes_number);
    if (kind == KIND_NIF_RES) {
      write_text(",RE ");
      write_text(MessageInfo.msg_number);
    }
    write_line("");
  } else if (MessageInfo.header_form == FORM_NUMBERED) {
    write_text("HP: ");
    write_text(HpEntry.hp_id);
    write_text(",");
    write_line(HpEntry.password);
  } else {
    write_line("");
  }
  write_text("Subject: ");
  write_line(title);
}

// Bytes of text at s that make the next piece to expand: whole characters,
// never parting a macro from its letters or cutting an environment reference.
static size_t piece_length(const char* s) {
  size_t i = 0;
  while (s[i] != '\0') {
    size_t w = 1;
    if (s[i] == '#') {
      if (s[i + 1] == 'T' && s[i + 2] != '\0') {
        w = sjis_char_width(s + i + 2) == 2 ? 4 : 3;
      } else if (sjis_char_width(s + i + 1) == 2) {
        w = 3;
      } else if (s[i + 1] != '\0') {
        w = 2;
      }
    } else if (s[i] == '%') {
      const char* close = strchr(s + i + 1, '%');
      w = close != nullptr ? static_cast<size_t>(close - (s + i)) + 1 : strlen(s + i);
    } else if (sjis_char_width(s + i) == 2) {
      w = 2;
    }
    if (i > 0 && i + w > EXPAND_PIECE_MAX) break;
    i += w;
  }
  return i;
}

// Writes a template line with its macros expanded, and its own line end.
static void write_expanded(const char* line) {
  size_t length = strlen(line);
  bool line_end = length > 0 && line[length - 1] == '\n';
  if (line_end) length--;
  size_t done = 0;
  while (done < length) {
    char piece[DOS_LINE_SIZE];
    size_t n = piece_length(line + done);
    if (n > length - done) n = length - done;
    memcpy(piece, line + done, n);
    piece[n] = '\0';
    done += n;
    char work[MACRO_TEXT_SIZE];
    sjis_copy(work, sizeof work, piece);
    expand_macros(work);
    write_text(work);
  }
  if (line_end) dos_putc('\n', script);
}

// An I line: the user types the line, starting from the I value.
static void write_input_line() {
  apply_setting(KEY_I);
  LineBuffer entry;
  entry.capacity = TEMPLATE_INPUT_CAPACITY;
  sjis_copy(entry.text, MACRO_TEXT_SIZE, Settings.input_default);
  keep_written();
  input_line(&entry, ">");
  write_line(entry.text);
}

// An IN line: the named file is copied unchanged.
static void write_included_file() {
  char name[SETTINGS_VALUE_SIZE];
  sjis_copy(name, sizeof name, settings_value);
  keep_written();
  DosFile* included = open_read(name, "r", ".IN file");
  char line[DOS_LINE_SIZE];
  while (dos_gets(line, DOS_LINE_SIZE, included) != nullptr) write_text(line);
  dos_close(included);
}

// An IP line: the value runs as a command line, as the user wrote it.
static void run_template_command() {
  char command[SETTINGS_VALUE_SIZE];
  sjis_copy(command, sizeof command, settings_value);
  keep_written();
  run_command(command);
}

// Copies the sections of the settings file that apply to this reply.
static void copy_sections(DosFile* settings) {
  bool in_section = false;
  char line[DOS_LINE_SIZE];
  char as_written[DOS_LINE_SIZE];
  while (dos_gets(line, DOS_LINE_SIZE, settings) != nullptr) {
    // The parser cuts a setting line; a setting that is template text is
    // written as it stands in the file.
    memcpy(as_written, line, strlen(line) + 1);
    int key = parse_settings_line(line);
    if (!in_section) {
      if (key == KEY_FT) {
        apply_setting(KEY_FT);
        write_text("\n\n");
        in_section = true;
      } else if (key == KEY_SKL) {
        apply_setting(KEY_SKL);
        in_section = Settings.template_kind == MessageInfo.kind || Settings.template_kind == KIND_NONE;
      }
      continue;
    }
    switch (key) {
      case KEY_END:
        in_section = false;
        break;
      case KEY_I:
        write_input_line();
        break;
      case KEY_IP:
        run_template_command();
        break;
      case KEY_IN:
        write_included_file();
        break;
      default:
        if (Settings.template_expand != 0) {
          write_expanded(as_written);
        } else {
          write_text(as_written);
        }
        break;
    }
  }
}

// Past the last number no name is free: the run ends, saying so. A script
// written already stays in its side file, which is named.
[[noreturn]] static void no_free_number(const char* kept) {
  char pattern[UPLOAD_NAME_SIZE];
  upload_file_name(pattern, -1);
  put_text(pattern);
  put_text(" アップロードファイルの番号に空きがありません.\r\n");
  if (kept != nullptr) {
    put_text(kept);
    put_text(" に書いたまま残します.\r\n");
  }
  abort_run();
}

// The first number from `n` on whose script is neither there nor held by
// another run, its name into `name`; numbers past the last one are not
// taken (the 16-bit number would wrap to a script 0 the tidy refuses).
static int free_number(int n, char* name, const char* kept) {
  for (; n <= UPLOAD_NUMBER_MAX; n++) {
    upload_file_name(name, n);
    refuse_script_link(name);
    if (dos_name_kind(name) == DOS_NAME_MISSING && !held_by_other_run(name)) return n;
  }
  no_free_number(kept);
}

// Picks this run's number, from UploadNumber on, holds it and makes the side
// file that the script is written to, under the folder's lock, so that no
// other run takes the number meanwhile.
static void begin_script(char* name, char* side) {
  lock_settings_folder();
  UploadNumber = free_number(UploadNumber < 1 ? 1 : UploadNumber, name, nullptr);
  take_script_hold(name);
  script_side_name(side, name);
  // One left by a run that ended while writing it.
  if (dos_name_kind(side) != DOS_NAME_MISSING) dos_remove(side);
  // Created new: a file that is there after all is never written over.
  script = open_new(side, "UpLoad File");
  unlock_settings_folder();
}

// Puts the whole script in place under its name. A name that another run
// (or another program) has taken meanwhile gives way to the next free
// number, so that nothing written and typed is lost.
static void place_script(char* name, const char* side) {
  lock_settings_folder();
  while (dos_rename(side, name) != 0) {
    refuse_script_link(name);
    if (dos_name_kind(name) == DOS_NAME_MISSING) {
      put_text(side);
      put_text(" を ");
      put_text(name);
      put_text(" にできません.\r\n");
      abort_run();
    }
    char taken[UPLOAD_NAME_SIZE];
    memcpy(taken, name, sizeof taken);
    UploadNumber = free_number(UploadNumber + 1, name, side);
    take_script_hold(name);
    put_text(taken);
    put_text(" は使われていたため ");
    put_text(name);
    put_text(" にします.\r\n");
  }
  unlock_settings_folder();
}

void write_upload_script(const char* title) {
  char name[UPLOAD_NAME_SIZE];
  char side[SCRIPT_WORK_NAME_SIZE];
  begin_script(name, side);
  script_name = name;
  // Until it is complete, a break removes the side file rather than leave a
  // half-written script.
  dos_remove_at_break(side);
  put_text(name);
  put_text(" が作成されます.\r\n");

  write_header(title);
  if (MessageInfo.kind == KIND_VAN_BMAIL) {
    // A B-Mail script names the file to send and has no body. A name taken
    // from the log keeps the log's CR, which the text mode would double, and
    // one cut at the end of the log's line has no line end: the name is
    // written as a line of its own.
    char file[ATTACH_NAME_SIZE];
    size_t length = strcspn(MessageInfo.attach_name, "\r\n");
    memcpy(file, MessageInfo.attach_name, length);
    file[length] = '\0';
    write_line(file);
  } else {
    keep_written();
    DosFile* settings = open_read(settings_file_name, "r", "zorvik.cfg");
    copy_sections(settings);
    dos_close(settings);
  }
  // On the disk before it takes its name: a script is there whole or not at all.
  bool written = dos_flush(script) == 0;
  if (dos_close(script) != 0 || !written) {
    script = nullptr;
    script_write_failed();
  }
  script = nullptr;
  place_script(name, side);
  dos_remove_at_break(nullptr);
  script_name = nullptr;
}
