// The reply title and the reply-mode menu, and for a B-Mail without a file
// the outside file selector.
#include "assistant/reply/title.h"

#include <cstring>

#include "assistant/log/macros.h"
#include "assistant/log/message_info.h"
#include "assistant/run.h"
#include "assistant/settings.h"
#include "assistant/console/line_editor.h"
#include "assistant/console/screen.h"
#include "platform/dos/dos_dbcs.h"
#include "platform/dos/dos_file.h"
#include "platform/dos/dos_names.h"

// The NIFTY-Serve title width; PC-VAN takes the setting HB.
constexpr unsigned char NIFTY_TITLE_WIDTH = 40;
// The most title text that title_buffer holds.
constexpr int TITLE_TEXT_MAX = TITLE_BUFFER_SIZE - 1;
// A menu answer: up to two bytes.
constexpr int MENU_ANSWER_CAPACITY = 3;

// The file that the selector leaves with the chosen file's path.
static const char kSelectorResult[] = "qsel.$$$";
static const char kVanMailBoard[] = "***電子メール***";
static const char kNiftyMailBoard[] = "***Nifty Mail***";

static bool bmail_offered() {
  return Settings.bmail_enabled != 0 && MessageInfo.service == SERVICE_VAN;
}

// Prints the menu for the situation and returns its default digit.
static char print_menu(int typed) {
  bool bmail = bmail_offered();
  bool mail_form = MessageInfo.header_form == FORM_MAIL;
  bool offer_message = Settings.offer_msg != 0 || MessageInfo.service == SERVICE_NIF;
  char fallback = '0';
  if (typed == 0) {
    put_text("[0:Edit] 1:Mail ");
    if (bmail) put_text(" 2:B-Mail ");
    if (!mail_form) put_text(" 3:Res ");
    if (!mail_form && offer_message) put_text(" 4:Msg ");
  } else {
    put_text(" 0:Edit ");
    if (mail_form) {
      if (bmail && MessageInfo.attach_name[0] == '\0') {
        put_text("[1:Mail] 2:B-Mail ");
        fallback = '1';
      } else if (bmail) {
        put_text("[2:B-Mail]");
        fallback = '2';
      } else {
        put_text("[1:Mail]");
        fallback = '1';
      }
    } else {
      put_text(" 1:Mail ");
      if (bmail) put_text(" 2:B-Mail ");
      put_text("[3:Res]");
      fallback = '3';
      if (offer_message) put_text(" 4:Msg ");
    }
  }
  put_text(" 9:Cancel を選んでください.>");
  return fallback;
}

static bool choice_accepted(char choice) {
  bool board = MessageInfo.kind == KIND_VAN_RES || MessageInfo.kind == KIND_NIF_RES;
  switch (choice) {
    case '0':
    case '1':
    case '9':
      return true;
    case '2':
      return bmail_offered();
    case '3':
    case '4':
      return board;
    default:
      return false;
  }
}

void choose_reply_mode(int typed, unsigned char* width) {
  char choice;
  for (;;) {
    clear_eol();
    char fallback = print_menu(typed);
    LineBuffer answer;
    answer.capacity = MENU_ANSWER_CAPACITY;
    read_line(&answer);
    put_text("\r");
    if (answer.length == 0) {
      answer.text[0] = fallback;
      answer.text[1] = '\0';
      answer.length = 1;
    }
    fullwidth_fix(&answer);
    choice = answer.text[0];
    if (choice_accepted(choice)) break;
  }
  // The row is cleared so that the next message does not stand on the menu's remains.
  put_text("\r");
  clear_eol();

  bool van = MessageInfo.service == SERVICE_VAN;
  switch (choice) {
    case '1':
    case '2':
      if (van) {
        MessageInfo.kind = choice == '1' ? KIND_VAN_MAIL : KIND_VAN_BMAIL;
        sjis_copy(MessageInfo.board_name, BOARD_NAME_SIZE, kVanMailBoard);
        *width = Settings.mail_title_width;
      } else {
        MessageInfo.kind = KIND_NIF_MAIL;
        sjis_copy(MessageInfo.board_name, BOARD_NAME_SIZE, kNiftyMailBoard);
        MessageInfo.mes_number[0] = '\0';
      }
      break;
    case '3':
      MessageInfo.kind = van ? KIND_VAN_RES : KIND_NIF_RES;
      break;
    case '4':
      MessageInfo.kind = van ? KIND_VAN_MES : KIND_NIF_MES;
      break;
    case '9':
      MessageInfo.kind = KIND_CANCEL;
      break;
    default:
      MessageInfo.kind = KIND_EDIT;
      break;
  }
}

// The last path component of a received file's name, up to its first blank;
// "\", "/" and ":" start a new component, a two-byte character is taken whole.
static void last_component(char* dst, size_t cap, const char* path) {
  const char* p = path;
  while (!is_blank(static_cast<unsigned char>(*p))) p += sjis_char_width(p);
  const char* start = path + dos_name_start(path, static_cast<size_t>(p - path));
  size_t n = sjis_fit(start, static_cast<size_t>(p - start), cap - 1);
  memcpy(dst, start, n);
  dst[n] = '\0';
}

// Copies the typed text into the title: whole characters, while fewer than
// width bytes are copied; a character that starts at the last allowed byte
// is copied whole, if the buffer holds it.
static void copy_title(char* title, const char* typed, unsigned width) {
  size_t n = 0;
  while (n < width && typed[n] != '\0') {
    size_t w = static_cast<size_t>(sjis_char_width(typed + n));
    if (n + w > TITLE_TEXT_MAX) break;
    memcpy(title + n, typed + n, w);
    n += w;
  }
  title[n] = '\0';
}

// PC-VAN titles are padded to their width and get the trailer; the padding
// gives way where width and trailer together would overrun the title.
static void add_trailer(char* title, unsigned width) {
  const char* trailer = (MessageInfo.kind == KIND_VAN_MAIL || MessageInfo.kind == KIND_VAN_BMAIL)
                            ? Settings.mail_title_suffix
                            : Settings.title_suffix;
  if (trailer[0] == '\0') return;
  size_t length = strlen(title);
  size_t room = TITLE_TEXT_MAX > strlen(trailer) ? TITLE_TEXT_MAX - strlen(trailer) : 0;
  size_t pad_to = width < room ? width : room;
  while (length < pad_to) title[length++] = ' ';
  title[length] = '\0';
  sjis_append(title, TITLE_BUFFER_SIZE, trailer);
}

// Runs the file selector for a B-Mail; no result file means the user chose nothing.
static void select_bmail_file() {
  CommandLine command;
  command_start(&command, "QSEL");
  if (!command_add_word(&command, Settings.bmail_mask) ||
      !command_add_word(&command, kSelectorResult)) {
    command_too_long(&command);
  }
  // A result file left from before would be taken for the user's choice
  // when the selector writes none.
  dos_remove(kSelectorResult);
  run_command(&command);

  DosFile* result = dos_open(kSelectorResult, "r");
  if (result == nullptr) {
    MessageInfo.kind = KIND_CANCEL;
    return;
  }
  char line[DOS_LINE_SIZE];
  bool have_line = dos_gets(line, DOS_LINE_SIZE, result) != nullptr;
  dos_close(result);
  dos_remove(kSelectorResult);
  if (!have_line) return;
  // A cut path would send another file, or none.
  if (strlen(line) >= ATTACH_NAME_SIZE) {
    put_text("選択したファイルの名前が長すぎます.\r\n");
    abort_run();
  }
  memcpy(MessageInfo.attach_name, line, strlen(line) + 1);
}

void enter_title(char* title) {
  for (int k = 0; k < SETTINGS_FKEY_COUNT; k++) expand_macros(Settings.fkey_text[k]);

  unsigned char width =
      MessageInfo.service == SERVICE_VAN ? Settings.board_title_width : NIFTY_TITLE_WIDTH;
  reserve_lines(1);
  if (Settings.mode_menu_first == 1) choose_reply_mode(1, &width);

  // The entry holds at most as much as the title can.
  LineBuffer entry;
  unsigned entry_width = width < TITLE_TEXT_MAX ? width : TITLE_TEXT_MAX;
  entry.capacity = static_cast<unsigned char>(entry_width + 1);
  // The received file's name comes from the log: somebody else wrote it, so
  // it goes in as written, not expanded as the user's TI is.
  InitialText initial = INITIAL_EXPANDED;
  if (Settings.default_title[0] != '\0') {
    sjis_copy(entry.text, MACRO_TEXT_SIZE, Settings.default_title);
  } else if (MessageInfo.attach_name[0] != '\0') {
    last_component(entry.text, MACRO_TEXT_SIZE, MessageInfo.attach_name);
    initial = INITIAL_LITERAL;
  } else {
    entry.text[0] = '\0';
  }
  input_line(&entry, "タイトル入力>", initial);
  reserve_lines(1);
  if (Settings.mode_menu_first == 0) choose_reply_mode(entry.length, &width);

  copy_title(title, entry.text, width);
  if (MessageInfo.service == SERVICE_VAN) add_trailer(title, width);

  if (MessageInfo.kind == KIND_VAN_BMAIL && MessageInfo.attach_name[0] == '\0') {
    select_bmail_file();
  }
}
