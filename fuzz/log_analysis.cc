// Fuzz target: the log analysis of a whole log from a cursor line, with the
// header extraction of every chunk after the header.
//
// Input: the cursor line as the command line gives it and, after a blank,
// the screen height (19 to 50); a part separator; the bytes of the log. An
// input without a separator is a whole log from line 1.
// Oracles: every text of the message record ends within its width; the
// counts and codes stay in their ranges; no party is stored twice.
#include <cstdlib>
#include <cstring>

#include "assistant/log/analyse.h"
#include "assistant/log/message_info.h"
#include "assistant/settings.h"
#include "assistant/console/screen.h"
#include "fuzz/assistant_checks.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> parts = fuzz_parts(data, size, 2);
  if (!fuzz_has_parts(data, size)) parts = {"1", parts[0]};
  std::string line = parts[0].substr(0, parts[0].find(' '));
  int height = 25;
  if (parts[0].find(' ') != std::string::npos) height = atoi(parts[0].c_str() + parts[0].find(' ') + 1);
  if (height < 19 || height > 50) height = 25;
  line = line.substr(0, 20);

  static bool console = false;
  if (!console) {
    fuzz_console_open();
    console = true;
  }
  fuzz_enter_scratch();
  fuzz_write_file("message.log", parts[1]);
  reset_settings();
  memset(&MessageInfo, 0, sizeof MessageInfo);
  ScreenHeight = static_cast<short>(height);
  char program[] = "zorvik";
  char log[] = "message.log";
  char* argv[] = {program, log, line.data(), nullptr};
  analyse_log(3, argv);
  cursor_cr_line_number();  // counted from the log, as the editor call does
  check_message_record();
  fuzz_leave_scratch();
  return 0;
}
