// The settings files' manual pages: zorvik.cfg(5) has a row for every key
// of the settings table, in its order, with the table's width and default;
// both section-5 pages and the pages of zorvik-init and zova-host render
// without warnings.
#include <string>
#include <vector>

#include "assistant/settings.h"
#include "tests/docs/docs_support.h"
#include "tests/support/terminal_session.h"

using namespace e2e;

namespace {

// The width cell a key's row must show: the bytes a value holds, or what
// kind of value it is when that is no text.
std::string expected_width(const SettingsKeyRow& row) {
  switch (row.kind) {
    case SETTING_NONE: return "\\(em";
    case SETTING_NUMBER: return "number";
    case SETTING_FLAG: return "flag";
    default: return row.width > 1 ? std::to_string(row.width - 1) + " bytes" : "word";
  }
}

TEST(SettingsPages, ZorvikPageHasEveryKeyWithItsWidthAndDefault) {
  std::vector<std::vector<std::string>> rows = docs::manual_table_rows("doc/zorvik.cfg.5", 4);
  ASSERT_FALSE(rows.empty());
  ASSERT_EQ(rows[0][0], "key") << "the header row";
  rows.erase(rows.begin());
  ASSERT_EQ(rows.size(), static_cast<size_t>(SETTINGS_KEY_COUNT)) << "rows of zorvik.cfg(5)";
  for (int index = 0; index < SETTINGS_KEY_COUNT; index++) {
    const SettingsKeyRow& key = settings_keys[index];
    const std::vector<std::string>& row = rows[index];
    ASSERT_EQ(row[0], key.name) << "row " << index + 1;
    EXPECT_EQ(row[1], expected_width(key)) << key.name;
    // The default as the page writes it, in the program's Shift-JIS.
    std::string shown = utf8_to_sjis(row[2]);
    if (key.default_value != nullptr) {
      if (key.kind == SETTING_SPECIAL)
        EXPECT_NE(shown.find(key.default_value), std::string::npos) << key.name << ": " << row[2];
      else
        EXPECT_EQ(shown, key.default_value) << key.name;
    } else if (key.kind == SETTING_NUMBER) {
      EXPECT_EQ(shown, "0") << key.name;
    } else if (key.kind == SETTING_FLAG) {
      EXPECT_EQ(shown, "off") << key.name;
    } else if (key.kind == SETTING_NONE) {
      EXPECT_EQ(shown, "\\(em") << key.name;
    } else if (key.kind != SETTING_SPECIAL) {
      EXPECT_EQ(shown, "empty") << key.name;
    }
  }
}

TEST(SettingsPages, RenderWithoutWarnings) {
  for (const char* page : {"doc/zorvik.cfg.5", "doc/zova.cfg.5"}) {
    PipeResult shown = run_with_pipes(
        {"man", "--warnings", "-E", "UTF-8", "-l", docs::source_path(page)}, "",
        {.env = {"MANWIDTH=80", "MANPAGER=cat", "PAGER=cat"}}, 30000);
    EXPECT_EQ(shown.status, 0) << page << "\n" << shown.err;
    EXPECT_EQ(shown.err, "") << page;
    for (const char* section : {"NAME", "DESCRIPTION", "KEYS", "EXAMPLES", "SEE ALSO"})
      EXPECT_NE(shown.out.find("\n" + std::string(section) + "\n"), std::string::npos)
          << page << " has no section " << section;
  }
}

TEST(SettingsPages, HelpersPagesRenderWithoutWarnings) {
  for (const char* page : {"doc/zorvik-init.1", "doc/zova-host.1"}) {
    PipeResult shown = run_with_pipes(
        {"man", "--warnings", "-E", "UTF-8", "-l", docs::source_path(page)}, "",
        {.env = {"MANWIDTH=80", "MANPAGER=cat", "PAGER=cat"}}, 30000);
    EXPECT_EQ(shown.status, 0) << page << "\n" << shown.err;
    EXPECT_EQ(shown.err, "") << page;
    for (const char* section : {"NAME", "SYNOPSIS", "DESCRIPTION", "EXAMPLES", "SEE ALSO"})
      EXPECT_NE(shown.out.find("\n" + std::string(section) + "\n"), std::string::npos)
          << page << " has no section " << section;
  }
}

}  // namespace
