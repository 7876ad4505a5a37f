// Fuzz target: the text macros and the environment step.
//
// Input: the user's text (a function-key text or a template line), then the
// message number and the four title parts as a log could give them, each
// after a part separator.
// Oracles: the result fits in 80 bytes and, from whole texts, is whole; and text that came
// from the log never reaches into the environment: when the user's text has
// no percent sign, no environment variable is looked up at all, whatever
// the log's texts hold.
#include <cstring>
#include <string>

#include "assistant/log/macros.h"
#include "assistant/log/message_info.h"
#include "assistant/settings.h"
#include "fuzz/assistant_checks.h"
#include "fuzz/fuzz_support.h"
#include "platform/dos/dos_dbcs.h"

// The program's calls of dos_getenv come here (the target is linked with
// --wrap for its C++ symbol name): each lookup is counted, and answered
// with a canary.
static int lookups = 0;
extern "C" bool __wrap__Z10dos_getenvPKcPcm(const char* name, char* dst, size_t cap) {
  (void)name;
  lookups++;
  if (cap > 0) {
    strncpy(dst, "CANARY", cap - 1);
    dst[cap - 1] = '\0';
  }
  return true;
}

namespace {

// As the log analysis leaves them: cut at a whole character within the width.
void put_field(char* field, size_t width, const std::string& text) {
  memset(field, 0, width);
  sjis_copy(field, width, text.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> parts = fuzz_parts(data, size, 6);
  reset_settings();
  memset(&MessageInfo, 0, sizeof MessageInfo);
  MessageRecord& m = MessageInfo;
  put_field(m.msg_number, sizeof m.msg_number, parts[1]);
  put_field(m.title_line, sizeof m.title_line, parts[2]);
  put_field(m.title_prefix, sizeof m.title_prefix, parts[3]);
  put_field(m.title_body, sizeof m.title_body, parts[4]);
  put_field(m.title_tail, sizeof m.title_tail, parts[5]);

  char text[MACRO_TEXT_SIZE + 16] = {};
  sjis_copy(text, MACRO_TEXT_SIZE, parts[0].c_str());
  bool user_percent = strchr(text, '%') != nullptr;
  lookups = 0;
  expand_macros(text);
  bool whole = true;
  for (const std::string& part : parts) whole = whole && fuzz_well_formed(part.substr(0, part.find('\0')));
  check_text("the expanded text", text, MACRO_TEXT_SIZE, whole);
  if (!user_percent && lookups > 0)
    fuzz_fail("%d environment lookups for a text whose only percent signs came from the log", lookups);
  for (size_t i = MACRO_TEXT_SIZE; i < sizeof text; i++)
    if (text[i] != '\0') fuzz_fail("the expansion wrote past 81 bytes");
  return 0;
}
