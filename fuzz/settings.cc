// Fuzz target: the settings file parser and the settings record.
//
// Input: a settings file (any bytes).
// Oracles: every text field of Settings ends within its width and, when
// the file splits no character itself, never inside a two-byte character;
// the machine kind is one of the three; the flags are 0 or 1.
#include <cstring>
#include <string>

#include "assistant/settings.h"
#include "assistant/console/screen.h"
#include "fuzz/assistant_checks.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> parts = fuzz_parts(data, size, 1);
  static bool console = false;
  if (!console) {
    fuzz_console_open();
    console = true;
  }
  fuzz_enter_scratch();
  fuzz_write_file("Zorvik.CFG", parts[0]);
  reset_settings();
  read_settings("Zorvik.CFG");
  const SettingsRecord& s = Settings;
  bool whole = fuzz_well_formed(parts[0]);
#define TEXT(field) check_text(#field, s.field, sizeof s.field, whole)
  TEXT(title_suffix);
  TEXT(upload_dir);
  TEXT(upload_ext);
  TEXT(hp_registry_file);
  TEXT(handle_registry_file);
  TEXT(editor_batch);
  TEXT(editor_extra_args);
  for (int k = 0; k < SETTINGS_FKEY_COUNT; k++) TEXT(fkey_text[k]);
  TEXT(default_title);
  TEXT(input_default);
  TEXT(settings_label);
  TEXT(alt_settings_dir);
  TEXT(alt_settings_ext);
  TEXT(nifty_settings_file);
  TEXT(nifty_upload_dir);
  TEXT(nifty_upload_ext);
  TEXT(bmail_mask);
  TEXT(mail_title_suffix);
#undef TEXT
  check_text("settings_value", settings_value, sizeof settings_value, whole);
  if (s.machine_kind != MACHINE_OTHER && s.machine_kind != MACHINE_DOS_V && s.machine_kind != MACHINE_PC98)
    fuzz_fail("machine kind %d", s.machine_kind);
  for (unsigned char flag : {s.handle_name_first, s.template_expand, s.bmail_enabled, s.pass_cr_line,
                             s.no_fkey_guide, s.offer_msg})
    if (flag > 1) fuzz_fail("a flag of %d", flag);
  fuzz_leave_scratch();
  return 0;
}
