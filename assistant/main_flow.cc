// Main's steps: one reply from the command line to the exit status.
#include <cstring>

#include "assistant/log/analyse.h"
#include "assistant/log/message_info.h"
#include "assistant/main_flow.h"
#include "assistant/registry/handle_registry.h"
#include "assistant/registry/hp_registry.h"
#include "assistant/registry/settings_choice.h"
#include "assistant/reply/finish.h"
#include "assistant/reply/title.h"
#include "assistant/reply/upload_script.h"
#include "assistant/run.h"
#include "assistant/settings.h"
#include "assistant/console/screen.h"
#include "platform/dos/dos_system.h"

char title_buffer[TITLE_BUFFER_SIZE];

// Picks the settings file from the number of command words; a command line
// of the wrong shape ends with the help text. A name too long for the buffer
// is refused rather than cut, since a cut name would be another file.
static void choose_settings_file(int argc, char** argv) {
  const char* name = nullptr;
  size_t length = 0;
  const char* suffix = "";
  // Wider than the settings name, so that a value too long is refused, not cut.
  char users[4 * SETTINGS_FILE_NAME_SIZE];
  // The user's own file first ($ZORVIK_CONFIG, then ~/.config/zorvik/).
  if (argc == 3 && dos_user_settings_file("ZORVIK_CONFIG", "Zorvik.CFG", users, sizeof users)) {
    name = users;
    length = strlen(name);
  } else if (argc == 3) {
    // Beside the program: its path up to the first ".", then ".CFG".
    name = argv[0];
    length = strcspn(name, ".");
    suffix = ".CFG";
  } else if (argc == 4 || argc == 5) {
    name = argv[argc - 1];
    length = strlen(name);
  } else {
    show_help();
  }
  if (length + strlen(suffix) >= SETTINGS_FILE_NAME_SIZE) {
    put_text("設定ファイル名が長すぎます.\r\n");
    show_help();
  }
  memcpy(settings_file_name, name, length);
  strcpy(settings_file_name + length, suffix);
}

int zorvik_main(int argc, char** argv) {
  ScreenHeight = static_cast<short>(find_screen_height());
  screen_begin();
  put_text("Zorvik.exe   Ver.1.49\r\n");

  choose_settings_file(argc, argv);
  read_settings(settings_file_name);

  analyse_log(argc, argv);
  if (MessageInfo.kind == KIND_NONE) {
    screen_end();
    put_text("PC-VAN または NIFTY-Serve のログと識別されません.\r\n");
    return 255;
  }

  update_handle_registry();
  choose_settings();

  enter_title(title_buffer);
  if (MessageInfo.kind == KIND_CANCEL) {
    screen_end();
    return 0;
  }

  resolve_hp();
  if (MessageInfo.kind < KIND_EDIT) {
    write_upload_script(title_buffer);
  } else if (MessageInfo.kind == KIND_EDIT) {
    // Only the scripts that exist go to the editor.
    UploadNumber--;
  }

  start_editor(argc, argv);
  tidy_upload_files();
  screen_end();
  return 0;
}
