// The HP registry: which upload-script family belongs to the board in hand,
// the registration of a new board, and the names of the upload scripts.
#include "assistant/registry/hp_registry.h"

#include <cstring>

#include "assistant/log/message_info.h"
#include "assistant/run.h"
#include "assistant/settings.h"
#include "assistant/console/line_editor.h"
#include "assistant/console/screen.h"
#include "assistant/registry/folder_lock.h"
#include "platform/dos/dos_dbcs.h"
#include "platform/dos/dos_file.h"
#include "platform/dos/dos_names.h"

HpRecord HpEntry;
int UploadNumber;

// The file name typed at registration: up to 65 bytes.
constexpr int REGISTER_NAME_CAPACITY = 66;
// A yes/no answer: one byte.
constexpr int YES_NO_CAPACITY = 2;
// The byte that ends a text file when it is read.
constexpr unsigned char END_OF_FILE_MARK = 0x1A;

// The name given when the user just presses Enter at "ファイル名>".
static const char kDummyName[] = "dmy_";
// The template of the HP ID and password of a numbered forum.
static const char kHpIdTemplate[] = ",HP_ID,PASSWORD";

static bool blank(char c) { return is_blank(static_cast<unsigned char>(c)) != 0; }

void format_decimal(char* text, long n) {
  char digits[DECIMAL_TEXT_SIZE];
  int count = 0;
  if (n < 0) n = 0;
  do {
    digits[count++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0 && count < DECIMAL_TEXT_SIZE - 1);
  for (int i = 0; i < count; i++) text[i] = digits[count - 1 - i];
  text[count] = '\0';
}

// Appends src to dst (UPLOAD_NAME_SIZE bytes); false when it does not fit whole.
static bool append_whole(char* dst, const char* src) {
  size_t used = strlen(dst);
  size_t length = strlen(src);
  if (used + length >= UPLOAD_NAME_SIZE) return false;
  memcpy(dst + used, src, length + 1);
  return true;
}

// The board number comes from the log: a byte that could reach beyond the
// name (a directory separator, a drive colon, a wildcard, a control byte, or
// a first byte without a proper second byte) becomes "_".
static bool append_safe_mes_number(char* dst) {
  char safe[MES_NUMBER_SIZE];
  const char* src = MessageInfo.mes_number;
  size_t n = strnlen(src, MES_NUMBER_SIZE - 1);
  size_t i = 0;
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(src[i]);
    unsigned char second = i + 1 < n ? static_cast<unsigned char>(src[i + 1]) : 0;
    if (sjis_is_pair(c, second)) {
      safe[i] = src[i];
      safe[i + 1] = src[i + 1];
      i += 2;
      continue;
    }
    bool unsafe = sjis_is_lead(c) || sjis_is_control(c) || c == '\\' || c == '/' ||
                  c == ':' || c == '*' || c == '?';
    safe[i++] = unsafe ? '_' : static_cast<char>(c);
  }
  safe[i] = '\0';
  return append_whole(dst, safe);
}

// The number part of a name: "*" for the search pattern; on NIFTY-Serve the
// board number and two digits (numbers above 99 keep all their digits rather
// than wrap); on PC-VAN the number in decimal.
static bool append_number_part(char* buf, int n) {
  if (n == -1) return append_whole(buf, "*");
  char number[DECIMAL_TEXT_SIZE];
  if (n < 0) n = 0;
  if (MessageInfo.service == SERVICE_NIF) {
    if (!append_safe_mes_number(buf)) return false;
    if (n <= 99) {
      number[0] = static_cast<char>('0' + n / 10);
      number[1] = static_cast<char>('0' + n % 10);
      number[2] = '\0';
    } else {
      format_decimal(number, n);
    }
  } else {
    format_decimal(number, n);
  }
  return append_whole(buf, number);
}

void upload_file_name(char* buf, int n) {
  // A cut name would be another file (B1 and B12 cut alike), so a name that
  // does not fit ends the run instead.
  buf[0] = '\0';
  bool fits = append_whole(buf, Settings.upload_dir) && append_whole(buf, HpEntry.base_name) &&
              append_number_part(buf, n) && append_whole(buf, Settings.upload_ext);
  if (!fits) {
    put_text(Settings.upload_dir);
    put_text(HpEntry.base_name);
    put_text(Settings.upload_ext);
    put_text(" アップロードファイル名が長すぎます.\r\n");
    abort_run();
  }
}

// Copies the field at p (up to a blank or, when stop_at_comma, a ",") into
// dst of cap bytes. Returns false when it is longer than the field allows.
static bool copy_field(char* dst, size_t cap, const char*& p, bool stop_at_comma) {
  size_t n = 0;
  while (!blank(*p) && !(stop_at_comma && *p == ',')) {
    size_t width = static_cast<size_t>(sjis_char_width(p));
    if (n + width >= cap) return false;
    memcpy(dst + n, p, width);
    n += width;
    p += width;
  }
  dst[n] = '\0';
  return true;
}

static bool is_date_letter(char c) { return c != '\0' && strchr("ymdwYMDW", c) != nullptr; }
static bool is_repeat_letter(char c) { return c != '\0' && strchr("mdMD", c) != nullptr; }

[[noreturn]] static void refuse_entry(const char* reason) {
  put_text(">>>");
  put_log_text(MessageInfo.board_name);
  put_text(reason);
  abort_run();
}

// The base name that the first field of `line` yields, into name of
// HP_BASE_NAME_SIZE bytes; *end (if wanted) is where the walk stopped. False when it
// yields none, or one longer than the field holds (a name cut to fit could be
// another board's, and their scripts would mix).
static bool base_name_of(const char* line, char* name, const char** end) {
  size_t n = 0;
  bool too_long = false;
  const char* p = line;
  while (!blank(*p)) {
    char c = *p;
    if (sjis_char_width(p) == 2) {
      if (n + 2 < HP_BASE_NAME_SIZE) {
        name[n++] = p[0];
        name[n++] = p[1];
      } else {
        too_long = true;
      }
      p += 2;
    } else if (c == '%') {
      // An environment reference is dropped, up to and including its closing "%".
      p++;
      while (!blank(*p) && *p != '%') p++;
      if (*p == '%') p++;
    } else if ((c == '#' || c == '&' || c == '$') && is_date_letter(p[1])) {
      p += 2;  // a date placeholder
    } else if ((c == '#' || c == '&' || c == '$') && p[1] == c && is_repeat_letter(p[2])) {
      p += 3;
    } else if (c == '.' || c == ',') {
      break;
    } else if (c == ';') {
      p++;
    } else if (c == '\\' || c == ':' || c == '/') {
      // Only the last path component counts.
      n = 0;
      too_long = false;
      p++;
    } else {
      if (n + 1 < HP_BASE_NAME_SIZE) {
        name[n++] = c;
      } else {
        too_long = true;
      }
      p++;
    }
  }
  name[n] = '\0';
  if (end != nullptr) *end = p;
  return n > 0 && !too_long;
}

void take_base_name(HpRecord* entry, const char* line) {
  const char* p;
  if (!base_name_of(line, entry->base_name, &p)) {
    refuse_entry("<<< 作成するファイル名が決定できません.\r\n");
  }

  if (MessageInfo.header_form != FORM_NUMBERED) return;
  // The HP ID and password follow the first "," of the first field, also
  // when the name carries an extension.
  while (!blank(*p) && *p != ',') p += sjis_char_width(p);
  entry->hp_id[0] = '\0';
  entry->password[0] = '\0';
  if (*p != ',') return;
  p++;
  bool fits = copy_field(entry->hp_id, HP_ID_SIZE, p, true);
  if (fits && *p == ',') {
    p++;
    fits = copy_field(entry->password, HP_ID_SIZE, p, false);
  }
  // A cut ID or password would only fail later, at the service.
  if (!fits) refuse_entry("<<< HP ID またはパスワードが長すぎます.\r\n");
}

// True when the board name occurs, properly delimited, at its first
// occurrence after the first field of the line.
static bool line_names_board(const char* line, const char* board) {
  const char* p = line;
  while (!blank(*p)) p += sjis_char_width(p);
  if (*p == '\0' || board[0] == '\0') return false;
  const char* found = sjis_find(p, board);
  if (found == nullptr || found == line) return false;
  char before = found[-1];
  char after = found[strlen(board)];
  if (blank(before) && blank(after)) return true;
  return (before == '"' || before == '\'') && after == before;
}

// True when a line of the registry names the board, the base name taken
// into HpEntry; false also when the registry cannot be read.
static bool find_board_line(DosFile* file) {
  // Lines that cannot name the board are skipped without being read one by one.
  char line[DOS_LINE_SIZE];
  bool at_line_start = true;
  for (;;) {
    if (at_line_start) dos_skip_to_text(file, MessageInfo.board_name);
    int length = dos_get_line(line, DOS_LINE_SIZE, file);
    if (length <= 0) return false;
    at_line_start = line[length - 1] == '\n';
    if (line_names_board(line, MessageInfo.board_name)) {
      take_base_name(&HpEntry, line);
      return true;
    }
  }
}

int hp_lookup() {
  const char* registry = Settings.hp_registry_file;
  DosFile* file = dos_open(registry, "r");
  if (file == nullptr) {
    refuse_link(registry, "hglog.env");
    put_text(registry);
    put_text(" を新規に作成します.\r\n");
    // Created by appending nothing: a registry that is there after all (its
    // open failed for another reason than its absence) is never emptied.
    DosFile* created = dos_open(registry, "a");
    if (created == nullptr || dos_close(created) != 0) {
      put_text(registry);
      put_text(registry[0] == '\0' ? " (hglog.env) ファイル名が指定されていません.\r\n"
                                   : " (hglog.env) が作成できません.\r\n");
      abort_run();
    }
    file = open_read(registry, "r", "hglog.env");
  }
  bool found = find_board_line(file);
  dos_close(file);
  return found ? 1 : 0;
}

// Asks a yes/no question; true unless the answer is "N" or "n".
static bool ask_yes(const char* question) {
  reserve_lines(1);
  put_text(question);
  LineBuffer answer;
  answer.capacity = YES_NO_CAPACITY;
  read_line(&answer);
  // The question's row is cleared: the next message is written on it.
  put_text("\r");
  clear_eol();
  return !(answer.text[0] == 'N' || answer.text[0] == 'n');
}

// What an append must know of the registry: its number of lines, whether
// its last line lacks a line end (the new line must not be glued onto it),
// and whether an end-of-file mark stands before other bytes. Marks at the
// very end are taken off by the text append; one before other bytes stays,
// and a line added after it would never be read.
struct RegistryShape {
  int lines = 0;
  bool open_end = false;
  bool hidden_part = false;
};

static RegistryShape registry_shape(const char* registry) {
  RegistryShape shape;
  DosFile* file = dos_open(registry, "rb");
  if (file == nullptr) return shape;
  unsigned char bytes[DOS_LINE_SIZE];
  unsigned char last = '\n';
  bool marked = false;
  size_t n;
  while (!shape.hidden_part && (n = dos_read(file, bytes, sizeof bytes)) > 0) {
    for (size_t i = 0; i < n && !shape.hidden_part; i++) {
      if (bytes[i] == END_OF_FILE_MARK) {
        marked = true;
      } else if (marked) {
        shape.hidden_part = true;
      } else {
        if (bytes[i] == '\n') shape.lines++;
        if (bytes[i] != '\r') last = bytes[i];
      }
    }
  }
  dos_close(file);
  if (last != '\n') {
    shape.lines++;
    shape.open_end = true;
  }
  return shape;
}

// True when the registry names the board now: another run registered it
// while this one asked its questions. HpEntry is left as it was, for the
// lookup that follows the registration to fill.
static bool board_registered_meanwhile(const char* registry) {
  DosFile* file = dos_open(registry, "r");
  if (file == nullptr) return false;
  HpRecord kept = HpEntry;
  bool found = find_board_line(file);
  HpEntry = kept;
  dos_close(file);
  return found;
}

void hp_register(const char* board_name) {
  const char* registry = Settings.hp_registry_file;
  put_log_text(board_name);
  put_text(" は ");
  put_text(registry);
  put_text(" に登録されていません.\r\n");

  if (!ask_yes("登録しますか？ ([y]/n)>")) {
    MessageInfo.kind = KIND_HP_DECLINED;
    return;
  }
  // A line for an empty board name (a numbered header at the cursor has no
  // forum line above it) could never be found again.
  if (board_name[0] == '\0') {
    put_text("ボード名がないため登録できません.\r\n");
    return;
  }

  reserve_lines(1);
  put_text("ファイル名>");
  LineBuffer answer;
  answer.capacity = REGISTER_NAME_CAPACITY;
  read_line(&answer);
  put_text("\r");
  clear_eol();
  char name[REGISTER_NAME_CAPACITY];
  sjis_copy(name, sizeof name, answer.length == 0 ? kDummyName : answer.text);

  // The registry is read in lines of 127 bytes; a longer line could never
  // be found again, and every attempt would add another.
  bool numbered = MessageInfo.header_form == FORM_NUMBERED;
  size_t line_length = strlen(name) + (numbered ? strlen(kHpIdTemplate) : 0) + 2 +
                       strlen(board_name) + 2;
  if (line_length > DOS_LINE_SIZE - 1) {
    put_text("登録する行が長すぎます.\r\n");
    return;
  }

  // A name that yields no base name would end every later run for this board.
  char base[HP_BASE_NAME_SIZE];
  if (!base_name_of(name, base, nullptr)) {
    put_text(name);
    put_text(" では作成するファイル名が決定できません.\r\n");
    return;
  }

  // The look at the registry and the append are one step under the folder's
  // lock, so that a board registered by another run meanwhile is not added
  // twice and two appends never mix.
  lock_settings_folder();
  refuse_link(registry, "hglog.env");
  if (board_registered_meanwhile(registry)) {
    unlock_settings_folder();
    put_log_text(board_name);
    put_text(" は他の zorvik が登録しました.\r\n");
    return;
  }
  RegistryShape shape = registry_shape(registry);
  if (shape.hidden_part) {
    unlock_settings_folder();
    put_text(registry);
    put_text(" は EOF 記号 (Ctrl-Z) を含むため追加できません.\r\n");
    return;
  }
  DosFile* file = dos_open(registry, "a");
  if (file == nullptr) {
    unlock_settings_folder();
    // Said, so that the question coming again has a reason the user can see.
    put_text(registry);
    put_text(" (hglog.env) に追加できません.\r\n");
    return;
  }

  reserve_lines(1);
  put_text("追加データ>");
  put_text(name);
  put_text("\t\"");
  put_log_text(board_name);
  put_text("\"\r\n");

  if (shape.open_end) dos_putc('\n', file);
  dos_puts(name, file);
  if (numbered) dos_puts(kHpIdTemplate, file);
  dos_puts("\t\"", file);
  dos_puts(board_name, file);
  dos_puts("\"\n", file);
  if (dos_close(file) != 0) {
    put_text(registry);
    put_text(" (hglog.env) に書込めません.\r\n");
    abort_run();
  }
  unlock_settings_folder();

  char question[DOS_LINE_SIZE];
  sjis_copy(question, sizeof question, "エディタを起動し ");
  sjis_append(question, sizeof question, registry);
  sjis_append(question, sizeof question, " を確認しますか？ ([y]/n)>");
  if (!ask_yes(question)) return;

  // The editor goes to the new line, the registry's last; its number is
  // given as a plain decimal, as the line of the log is given to the batch.
  char line_number[DECIMAL_TEXT_SIZE];
  format_decimal(line_number, shape.lines + 1 > 32767 ? 32767 : shape.lines + 1);
  CommandLine command;
  command_start(&command, Settings.editor_batch);
  bool fits = command_add_word(&command, registry) && command_add_word(&command, line_number);
  // VD is the user's own argument text and goes in as written, as VE does.
  if (fits && Settings.editor_extra_args[0] != '\0') fits = command_add_raw(&command, Settings.editor_extra_args);
  if (!fits) command_too_long(&command);
  run_command(&command);
}

void resolve_hp() {
  while (hp_lookup() == 0) {
    hp_register(MessageInfo.board_name);
    if (MessageInfo.kind == KIND_HP_DECLINED) return;
  }
  char name[UPLOAD_NAME_SIZE];
  UploadNumber = 0;
  // The numbers taken are read from the folder's listing, not name by name.
  upload_file_name(name, 1);
  dos_hold_folder(name);
  do {
    UploadNumber++;
    upload_file_name(name, UploadNumber);
  } while (UploadNumber <= UPLOAD_NUMBER_MAX && file_exists(name));
  dos_release_folder();
  // Past the last number there is no name the tidy could renumber; a reply
  // stops before anything is written, and the scripts stay as they are.
  if (UploadNumber > UPLOAD_NUMBER_MAX && MessageInfo.kind < KIND_EDIT) {
    upload_file_name(name, -1);
    put_text(name);
    put_text(" アップロードファイルの番号に空きがありません.\r\n");
    abort_run();
  }
}
