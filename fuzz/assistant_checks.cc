// Checks of the assistant's records that several fuzz targets make.
#include "fuzz/assistant_checks.h"

#include <cstring>
#include <string>

#include "assistant/log/message_info.h"
#include "fuzz/fuzz_support.h"

void check_text(const char* what, const char* field, size_t width, bool whole) {
  if (!fuzz_terminated(field, width)) fuzz_fail("%s runs past its width", what);
  if (whole && fuzz_ends_split(field, width))
    fuzz_fail("%s ends inside a two-byte character: \"%s\"", what, fuzz_escaped(field).c_str());
}

void check_message_record() {
  // The fields begin at fixed bytes of their lines, and such a byte may be
  // the second byte of a character, which is then a byte of its own: so
  // they are held to their widths here, and whole characters are checked
  // where a text starts on a character (split_title, the macros, the editor).
  const bool whole = false;
  const MessageRecord& m = MessageInfo;
  static const short kinds[] = {KIND_NONE, KIND_VAN_MAIL, KIND_GATEWAY_MAIL, KIND_VAN_RES,
                                KIND_NIF_MAIL, KIND_NIF_RES};
  bool known = false;
  for (short k : kinds) known = known || m.kind == k;
  if (!known) fuzz_fail("kind %d after the analysis", m.kind);
  if (m.counterpart_count < 0 || m.counterpart_count > COUNTERPART_MAX)
    fuzz_fail("%d parties", m.counterpart_count);
  check_text("msg_number", m.msg_number, sizeof m.msg_number, whole);
  check_text("board_name", m.board_name, sizeof m.board_name, whole);
  if (!fuzz_terminated(m.mes_number, sizeof m.mes_number)) fuzz_fail("mes_number runs past its width");
  check_text("attach_name", m.attach_name, sizeof m.attach_name, whole);
  check_text("title_line", m.title_line, sizeof m.title_line, whole);
  check_text("title_prefix", m.title_prefix, sizeof m.title_prefix, whole);
  check_text("title_body", m.title_body, sizeof m.title_body, whole);
  check_text("title_tail", m.title_tail, sizeof m.title_tail, whole);
  for (int i = 0; i < m.counterpart_count; i++) {
    check_text("a party's id", m.counterparts[i].id, sizeof m.counterparts[i].id, false);
    check_text("a party's name", m.counterparts[i].name, sizeof m.counterparts[i].name, whole);
    if (m.counterparts[i].name_sep != 0 && m.counterparts[i].name_sep != 0x20)
      fuzz_fail("name_sep %d", m.counterparts[i].name_sep);
    for (int j = 0; j < i; j++)
      if (i > 0 && j > 0 && strcmp(m.counterparts[i].id, m.counterparts[j].id) == 0)
        fuzz_fail("the party %s twice", m.counterparts[i].id);
  }
  for (int i = m.counterpart_count; i < COUNTERPART_MAX; i++)
    if (m.counterparts[i].id[0] != '\0' && i > 0) fuzz_fail("a party beyond the count");
  if (m.cr_line_number < 1) fuzz_fail("cr_line_number %ld", m.cr_line_number);
}

