// Fuzz target: the header extraction on the chunks under a header, and the
// title splitting on any title text.
//
// Input: one byte choosing the kind of message, the title text for
// split_title, a part separator, then the lines under the header (cut into
// chunks of at most 80 bytes, as the analysis reads them).
// Oracles: the four title parts fit, are whole (from a text that splits no
// character itself), and are pieces of the title
// line (the prefix begins it, the body follows the prefix, the tail ends
// it); the message record stays within its widths through any list of
// parties.
#include <cstring>
#include <string>

#include "assistant/log/analyse.h"
#include "assistant/log/header.h"
#include "assistant/log/message_info.h"
#include "assistant/settings.h"
#include "fuzz/assistant_checks.h"
#include "fuzz/fuzz_support.h"

namespace {

struct Kind {
  short kind, service, form;
};
const Kind kinds[] = {
    {KIND_VAN_MAIL, SERVICE_VAN, FORM_MAIL},     {KIND_VAN_RES, SERVICE_VAN, FORM_BOARD},
    {KIND_GATEWAY_MAIL, SERVICE_VAN, FORM_MAIL}, {KIND_NIF_MAIL, SERVICE_NIF, FORM_MAIL},
    {KIND_NIF_RES, SERVICE_NIF, FORM_BOARD},     {KIND_NIF_RES, SERVICE_NIF, FORM_NUMBERED},
};

bool starts_with(const char* s, const char* prefix) { return strncmp(s, prefix, strlen(prefix)) == 0; }

void check_split(const std::string& text) {
  const MessageRecord& m = MessageInfo;
  bool whole = fuzz_well_formed(text.substr(0, text.find('\0')));
  check_text("title_line", m.title_line, sizeof m.title_line, whole);
  check_text("title_prefix", m.title_prefix, sizeof m.title_prefix, whole);
  check_text("title_body", m.title_body, sizeof m.title_body, whole);
  check_text("title_tail", m.title_tail, sizeof m.title_tail, whole);
  for (const char* p = m.title_line; *p; p++)
    if (static_cast<unsigned char>(*p) < 0x20 || *p == 0x7F) fuzz_fail("a control byte in title_line");
  if (!starts_with(m.title_line, m.title_prefix)) fuzz_fail("title_prefix does not begin title_line");
  if (!starts_with(m.title_line + strlen(m.title_prefix), m.title_body))
    fuzz_fail("title_body does not follow title_prefix");
  size_t line = strlen(m.title_line), tail = strlen(m.title_tail);
  if (tail > line || strcmp(m.title_line + line - tail, m.title_tail) != 0)
    fuzz_fail("title_tail \"%s\" does not end title_line \"%s\"", fuzz_escaped(m.title_tail).c_str(),
              fuzz_escaped(m.title_line).c_str());
  if (strlen(m.title_line) > text.size()) fuzz_fail("title_line longer than its text");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const Kind& k = kinds[data[0] % (sizeof kinds / sizeof kinds[0])];
  std::vector<std::string> parts = fuzz_parts(data + 1, size - 1, 2);
  static bool console = false;
  if (!console) {
    fuzz_console_open();
    console = true;
  }
  reset_settings();

  memset(&MessageInfo, 0, sizeof MessageInfo);
  std::string title = parts[0].substr(0, LOG_CHUNK_SIZE - 1);
  split_title_n(title.data(), static_cast<int>(title.size()));
  check_split(title);

  memset(&MessageInfo, 0, sizeof MessageInfo);
  MessageInfo.kind = k.kind;
  MessageInfo.service = k.service;
  MessageInfo.header_form = k.form;
  MessageInfo.cr_line_number = 1;  // the analysis would have set it
  const long cursor = 7;
  long n = cursor + 1;
  int flag = 0;
  const std::string& lines = parts[1];
  for (size_t at = 0; at < lines.size() && n < cursor + 400; n++) {
    size_t end = lines.find('\n', at);
    end = end == std::string::npos ? lines.size() : end + 1;
    if (end - at > LOG_CHUNK_SIZE - 1) end = at + LOG_CHUNK_SIZE - 1;
    char chunk[LOG_CHUNK_SIZE] = {};
    memcpy(chunk, lines.data() + at, end - at);
    flag = extract_header(chunk, n, cursor, flag);
    if (flag != 0 && flag != 1) fuzz_fail("continuation flag %d", flag);
    at = end;
  }
  check_message_record();
  return 0;
}
