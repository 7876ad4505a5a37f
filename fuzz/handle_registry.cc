// Fuzz target: the handle registry's rewrite with the sender of a message.
//
// Input: a byte of flags (1: the HL form, 2: a handle follows the ID, 4: no
// registry yet), then the sender's ID, the handle and the old registry's
// bytes, each after a part separator.
// Oracles: the run does not end the program; the backup equals the old file
// byte for byte; every old line is still a line of the registry; the
// registry only grows; no temporary file is left.
#include <cstring>
#include <map>
#include <string>

#include "assistant/log/message_info.h"
#include "assistant/registry/folder_lock.h"
#include "assistant/registry/handle_registry.h"
#include "assistant/reply/script_hold.h"
#include "assistant/settings.h"
#include "fuzz/fuzz_support.h"
#include "platform/dos/dos_dbcs.h"

namespace {

void run(void*) { update_handle_registry(); }

// True when the program reads every line of `bytes` whole (at most 127
// bytes with its line end, and no NUL, which ends a line as read).
bool lines_read_whole(const std::vector<std::string>& lines) {
  for (const std::string& l : lines)
    if (l.size() > 127 || l.find('\0') != std::string::npos) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  int flags = data[0];
  std::vector<std::string> parts = fuzz_parts(data + 1, size - 1, 3);
  static bool console = false;
  if (!console) {
    fuzz_console_open();
    console = true;
  }
  fuzz_enter_scratch();
  reset_settings();
  Settings.handle_name_first = (flags & 1) != 0;
  memset(&MessageInfo, 0, sizeof MessageInfo);
  Counterpart& sender = MessageInfo.counterparts[0];
  // As the header extraction leaves them: up to the first NUL, within the
  // widths, a control byte kept as "?".
  strncpy(sender.id, parts[0].c_str(), sizeof sender.id - 1);
  strncpy(sender.name, parts[1].c_str(), sizeof sender.name - 1);
  for (char* p : {sender.id, sender.name})
    for (; *p; p++)
      if (sjis_is_control(static_cast<unsigned char>(*p))) *p = '?';
  sender.name_sep = (flags & 2) ? 0x20 : 0;
  MessageInfo.counterpart_count = 1;
  bool existed = (flags & 4) == 0;
  const std::string& old_bytes = parts[2];
  if (existed) fuzz_write_file("handle.dat", old_bytes);

  // An earlier input's run may have ended holding them; its files are closed.
  forget_settings_folder_lock();
  forget_script_hold();
  int status = fuzz_run_guarded(run, nullptr);
  if (status >= 0) fuzz_fail("the registry update ended the run with status %d", status);

  std::string now, backup;
  bool have = fuzz_read_file("handle.dat", &now);
  if (fuzz_file_exists("handle.tmp")) fuzz_fail("the temporary file was left behind");
  if (existed && sender.id[0] == '\0') {
    // Nothing to file under: the registry stays as it is.
    if (now != old_bytes || fuzz_file_exists("handle.bak")) fuzz_fail("a sender without ID changed the registry");
  } else if (existed) {
    if (!fuzz_read_file("handle.bak", &backup)) fuzz_fail("no backup");
    if (backup != old_bytes) fuzz_fail("the backup differs from the old registry");
    if (!have) fuzz_fail("the registry is gone");
    std::vector<std::string> old_lines = fuzz_text_lines(old_bytes);
    std::vector<std::string> new_lines = fuzz_text_lines(now);
    if (lines_read_whole(old_lines)) {
      // A last line without its line end is whole too once it ends in one.
      std::map<std::string, int> count;
      for (std::string l : new_lines) {
        if (!l.empty() && l.back() == '\n') l.pop_back();
        count[l]++;
      }
      for (std::string l : old_lines) {
        if (!l.empty() && l.back() == '\n') l.pop_back();
        if (count[l]-- <= 0)
          fuzz_fail("an old line is lost: \"%s\"; old \"%s\", new \"%s\"", fuzz_escaped(l).c_str(),
                    fuzz_escaped(old_bytes).c_str(), fuzz_escaped(now).c_str());
      }
    }
    if (new_lines.size() < old_lines.size())
      fuzz_fail("the registry shrank: old \"%s\", new \"%s\"", fuzz_escaped(old_bytes).c_str(),
                fuzz_escaped(now).c_str());
  }
  fuzz_leave_scratch();
  return 0;
}
