// The orderly end of a run, the help text, opening files and starting other
// programs through the command interpreter.
#include <cstring>

#include "assistant/run.h"
#include "assistant/console/screen.h"
#include "assistant/registry/folder_lock.h"
#include "platform/dos/dos_console.h"
#include "platform/dos/dos_dbcs.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/dos_system.h"

void abort_run() {
  // An abort undoes nothing: a file being written stays as it is, also when
  // the key wait below ends as a break.
  dos_remove_at_break(nullptr);
  // Other runs need not wait for this one's key.
  unlock_settings_folder();
  put_text("異常のため処理を中断します.\r\nなにかキーを押してください.\r\n");
  dos_read_key();
  screen_end();
  dos_exit(1);
}

// The editor batch is a shell script here: $1 the log, $2 its line, $3 the
// newest upload script and the older ones after it.
static const char kHelpText[] =
    "\r\n"
    "PC-VAN & NIFTY-Serve レス書き支援ツール ===================\r\n"
    "\r\n"
    "  ログビューアやエディタと組み合わせて使ってください.\r\n"
    "\r\n"
    "  Usage: Zorvik <message file> <line> <Zorvik.cfg>\r\n"
    "\r\n"
    "         Zorvik.CFG を設定してください.\r\n"
    "\r\n"
    "  EDIT.BAT や RES.BAT の中で起動してください.\r\n"
    "  [ EDIT.BAT の例 ]\r\n"
    "    >Zorvik %1 %2 A:\\DAT\\ZORVIK.CFG\r\n"
    "\r\n"
    "  Zorvik は Zorvik_E.BAT を起動します.\r\n"
    "  [ Zorvik_E.BAT の例 ]\r\n"
    "    >nano $7 $6 $5 $4 $3 +$2 $1   (エディタを起動します)\r\n"
    "\r\n"
    "===========================================================\r\n";

void show_help() {
  put_text(kHelpText);
  abort_run();
}

DosFile* open_read(const char* name, const char* mode, const char* label) {
  DosFile* file = dos_open(name, mode);
  if (file != nullptr) return file;
  put_text(name);
  put_text(" (");
  put_text(label);
  put_text(") が読込めません.\r\n");
  show_help();
}

static DosFile* open_for_writing(const char* name, const char* mode, const char* label) {
  DosFile* file = dos_open(name, mode);
  if (file != nullptr) return file;
  put_text(name);
  put_text(" (");
  put_text(label);
  put_text(name[0] == '\0' ? ") ファイル名が指定されていません." : ") が作成できません.");
  put_text("\r\n");
  abort_run();
}

DosFile* open_write(const char* name, const char* label) { return open_for_writing(name, "w+", label); }

DosFile* open_new(const char* name, const char* label) { return open_for_writing(name, "w+x", label); }

bool file_exists(const char* name) {
  // In a folder held for a run of lookups, the listing answers.
  int listed = dos_held_name_exists(name);
  if (listed >= 0) return listed == 1;
  DosFile* file = dos_open(name, "r");
  if (file == nullptr) return false;
  dos_close(file);
  return true;
}

void refuse_link(const char* name, const char* label) {
  if (dos_name_kind(name) != DOS_NAME_LINK) return;
  put_text(name);
  put_text(" (");
  put_text(label);
  put_text(") はシンボリックリンクです. 書込みません.\r\n");
  abort_run();
}

void command_start(CommandLine* line, const char* program) {
  // Programs come from settings values and fixed names, far below the width.
  sjis_copy(line->text, COMMAND_LINE_SIZE, program);
  sjis_copy(line->shell, SHELL_LINE_SIZE, program);
}

bool command_add_word(CommandLine* line, const char* word) {
  size_t text_length = strlen(line->text);
  size_t word_length = strlen(word);
  if (text_length + 1 + word_length > COMMAND_LINE_SIZE - 1) return false;

  size_t shell_length = strlen(line->shell);
  if (shell_length + 1 >= SHELL_LINE_SIZE) return false;
  line->shell[shell_length] = ' ';
  line->shell[shell_length + 1] = '\0';
  if (!dos_append_quoted(line->shell, SHELL_LINE_SIZE, word)) {
    line->shell[shell_length] = '\0';
    return false;
  }

  line->text[text_length] = ' ';
  memcpy(line->text + text_length + 1, word, word_length + 1);
  return true;
}

bool command_add_raw(CommandLine* line, const char* raw) {
  size_t text_length = strlen(line->text);
  size_t shell_length = strlen(line->shell);
  size_t raw_length = strlen(raw);
  if (text_length + 1 + raw_length > COMMAND_LINE_SIZE - 1) return false;
  if (shell_length + 1 + raw_length > SHELL_LINE_SIZE - 1) return false;
  line->text[text_length] = ' ';
  memcpy(line->text + text_length + 1, raw, raw_length + 1);
  line->shell[shell_length] = ' ';
  memcpy(line->shell + shell_length + 1, raw, raw_length + 1);
  return true;
}

void command_too_long(const CommandLine* line) {
  put_text(line->text);
  put_text(" コマンドラインが長すぎます.\r\n");
  abort_run();
}

// Runs `shell` with the screen restored around the child; a failure shows
// `shown`. Returns the command's return code.
static int run_shell(const char* shell, const char* shown) {
  screen_end();
  int status = dos_exec(shell);
  if (status == -1) {
    put_text("Error! system(");
    put_text(shown);
    put_text(")\r\n");
    abort_run();
  }
  screen_begin();
  return status;
}

// The return codes with which the shell says that it found the command but
// could not run it, or did not find it.
constexpr int SHELL_CANNOT_RUN = 126;
constexpr int SHELL_NOT_FOUND = 127;

void run_command(const char* command_line) { run_shell(command_line, command_line); }

void run_command(const CommandLine* line) {
  int status = run_shell(line->shell, line->text);
  if (status != SHELL_CANNOT_RUN && status != SHELL_NOT_FOUND) return;
  // The run cannot go on without the program. As for a log that is not
  // identified, the screen is restored first, so that the message stays on
  // the normal screen after the run; what was written so far stays.
  screen_end();
  put_text(status == SHELL_NOT_FOUND ? "コマンドが見つかりません (終了コード 127): "
                                     : "コマンドを実行できません (終了コード 126): ");
  put_text(line->text);
  put_text("\r\n");
  dos_exit(1);
}
