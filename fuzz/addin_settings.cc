// Fuzz target: the add-in's settings file.
//
// Input: the bytes of the settings file.
// Oracles: the label and the mark hold at most 7 bytes and, from a file
// that splits no character itself, never end inside a two-byte character; the macro text and the key list fit, the key list
// still beginning with "#F".
#include <cstring>
#include <string>

#include "addin/addin_settings.h"
#include "fuzz/fuzz_support.h"

// Wrong lines are reported through the editor; here they are counted (the
// target is linked with --wrap for the routine's C++ symbol name).
static int messages = 0;
extern "C" void __wrap__Z12host_messagePKc(const char* text) {
  (void)text;
  messages++;
}

static void check(const char* what, const char* field, size_t width, bool whole) {
  if (!fuzz_terminated(field, width)) fuzz_fail("%s runs past its width", what);
  if (whole && fuzz_ends_split(field, width)) fuzz_fail("%s ends inside a two-byte character", what);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> parts = fuzz_parts(data, size, 1);
  fuzz_enter_scratch();
  fuzz_write_file("ZOVA.CFG", parts[0]);
  reset_addin_settings();
  messages = 0;
  read_addin_settings("ZOVA.CFG");
  const AddinSettings& s = addin_settings;
  check("macro_text", s.macro_text, sizeof s.macro_text, false);
  bool whole = fuzz_well_formed(parts[0]);
  check("quote_label", s.quote_label, sizeof s.quote_label, whole);
  check("quote_mark", s.quote_mark, sizeof s.quote_mark, whole);
  check("key_list", key_list, sizeof key_list, false);
  if (strncmp(key_list, "#F", 2) != 0) fuzz_fail("key list \"%s\"", key_list);
  fuzz_leave_scratch();
  return 0;
}
