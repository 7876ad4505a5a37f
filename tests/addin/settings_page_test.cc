// zova.cfg(5) against the add-in: a row for every key the settings line
// parser knows, in the parser's order, with the widths of the fields and
// the defaults of the record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "addin/addin_settings.h"
#include "tests/docs/docs_support.h"
#include "tests/support/terminal_session.h"

using namespace e2e;

namespace {

// The keys parse_addin_line compares, in the order of its source.
std::vector<std::string> parser_keys() {
  std::string source = read_file_bytes(docs::source_path("addin/addin_settings.cc"));
  const std::string mark = "strcmp(key, \"";
  std::vector<std::string> keys;
  for (size_t at = source.find(mark); at != std::string::npos; at = source.find(mark, at)) {
    at += mark.size();
    keys.push_back(source.substr(at, source.find('"', at) - at));
  }
  return keys;
}

TEST(SettingsPage, ZovaPageHasEveryKeyWithItsWidthAndDefault) {
  std::vector<std::vector<std::string>> rows = docs::manual_table_rows("doc/zova.cfg.5", 4);
  ASSERT_FALSE(rows.empty());
  rows.erase(rows.begin());  // the header row
  std::vector<std::string> keys = parser_keys();
  ASSERT_FALSE(keys.empty()) << "no key found in addin/addin_settings.cc";
  std::vector<std::string> page_keys;
  for (const auto& row : rows) page_keys.push_back(row[0]);
  ASSERT_EQ(page_keys, keys);

  reset_addin_settings();
  const AddinSettings& d = addin_settings;
  const std::string text_width = std::to_string(ADDIN_FIELD_SIZE - 1) + " bytes";
  // The widths and the defaults, key by key, in the page's UTF-8.
  struct Expected {
    const char* key;
    std::string width;
    std::string default_cell;
  };
  const Expected expected[] = {
      // The line part holds ".MAC " and the value.
      {"MAC", std::to_string(ADDIN_LINE_PART - 5) + " bytes",
       d.macro_text[0] != '\0' ? sjis_to_utf8(d.macro_text) : "empty"},
      {"MODE", "number", std::to_string(d.loop_mode)},
      {"QPF", "1 to 12, " + text_width,
       std::to_string(d.quote_fkey) + ", " + sjis_to_utf8(d.quote_label)},
      {"QPC", text_width, sjis_to_utf8(d.quote_mark)},
  };
  ASSERT_EQ(std::size(expected), rows.size()) << "a new key needs its row here too";
  for (size_t i = 0; i < rows.size(); i++) {
    EXPECT_EQ(rows[i][0], expected[i].key);
    EXPECT_EQ(rows[i][1], expected[i].width) << rows[i][0];
    EXPECT_EQ(rows[i][2], expected[i].default_cell) << rows[i][0];
  }
}

}  // namespace
