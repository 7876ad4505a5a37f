// Fuzz target: the HP registry's lookup, registration dialogue and the
// numbering of the upload scripts.
//
// Input: a byte choosing the service, the board name as the log gives it,
// the old registry's bytes and the keys the user types, each after a part
// separator. Upload scripts 1 and 3 of the example board exist.
// Oracles: the registry only grows by appending: the old bytes (but for
// end-of-file marks at the end) stay its beginning and every old line stays
// a line; the upload number is in range.
// The editor on the registry is not started (dos_exec is stood in for).
#include <cstring>
#include <string>

#include "assistant/console/screen.h"
#include "assistant/log/message_info.h"
#include "assistant/registry/folder_lock.h"
#include "assistant/registry/hp_registry.h"
#include "assistant/reply/script_hold.h"
#include "assistant/settings.h"
#include "fuzz/fuzz_support.h"

// The program's calls of dos_exec come here (linked with --wrap).
extern "C" int __wrap__Z8dos_execPKc(const char* command_line) {
  (void)command_line;
  return 0;
}

namespace {

void run(void*) { resolve_hp(); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  bool nifty = (data[0] & 1) != 0;
  std::vector<std::string> parts = fuzz_parts(data + 1, size - 1, 3);
  if (parts[2].size() > 4096) return 0;
  fuzz_enter_scratch();
  fuzz_console_open(parts[2]);
  reset_settings();
  ScreenHeight = 25;
  memset(&MessageInfo, 0, sizeof MessageInfo);
  MessageRecord& m = MessageInfo;
  m.kind = nifty ? KIND_NIF_RES : KIND_VAN_RES;
  m.service = nifty ? SERVICE_NIF : SERVICE_VAN;
  m.header_form = FORM_BOARD;
  strncpy(m.board_name, parts[0].c_str(), sizeof m.board_name - 1);
  strcpy(m.mes_number, "03");
  memset(&HpEntry, 0, sizeof HpEntry);
  UploadNumber = 0;
  fuzz_write_file("GAME1.up", "1");
  fuzz_write_file("GAME3.up", "3");
  bool existed = !parts[1].empty();
  if (existed) fuzz_write_file("hglog.env", parts[1]);

  // An earlier input's run may have ended holding them; its files are closed.
  forget_settings_folder_lock();
  forget_script_hold();
  fuzz_run_guarded(run, nullptr);
  std::string now;
  if (existed) {
    if (!fuzz_read_file("hglog.env", &now)) fuzz_fail("the registry is gone");
    // Appending takes the end-of-file marks off the end first, as it must.
    std::string old_bytes = parts[1];
    while (!old_bytes.empty() && old_bytes.back() == '\x1a') old_bytes.pop_back();
    if (now.compare(0, old_bytes.size(), old_bytes) != 0) fuzz_fail("the registry's old bytes changed");
    std::vector<std::string> old_lines = fuzz_text_lines(parts[1]);
    std::vector<std::string> new_lines = fuzz_text_lines(now);
    for (size_t i = 0; i < old_lines.size(); i++) {
      std::string o = old_lines[i];
      if (!o.empty() && o.back() != '\n') o += '\n';
      std::string n = i < new_lines.size() ? new_lines[i] : "";
      if (!n.empty() && n.back() != '\n') n += '\n';
      if (o != n) fuzz_fail("old line %zu of the registry changed", i + 1);
    }
  }
  if (UploadNumber < 0 || UploadNumber > 10000) fuzz_fail("upload number %d", UploadNumber);
  fuzz_leave_scratch();
  return 0;
}
