// The README's table of settings keys against the program's key table:
// every key in its order, and each default that the README gives as a value
// is the table's default and the value the program starts with.
#include <fcntl.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "assistant/settings.h"
#include "platform/dos/dos_console.h"
#include "tests/docs/docs_support.h"
#include "tests/support/terminal_session.h"

using namespace e2e;

namespace {

struct Row {
  std::string key;           // as in the table, without its backquotes
  std::string default_cell;  // UTF-8, as written
};

// The rows of the table that begins with "| key | default | meaning |".
std::vector<Row> settings_table() {
  std::string readme = read_file_bytes(docs::source_path("README.md"));
  std::vector<Row> rows;
  size_t at = readme.find("\n| key | default | meaning |\n");
  if (at == std::string::npos) return rows;
  at = readme.find('\n', at + 1) + 1;  // the header
  at = readme.find('\n', at) + 1;      // the rule under it
  while (at < readme.size() && readme[at] == '|') {
    size_t end = readme.find('\n', at);
    std::string line = readme.substr(at, end - at);
    at = end + 1;
    // "| `KEY` | default | meaning |"
    size_t first = line.find('`');
    size_t second = line.find('`', first + 1);
    size_t bar = line.find('|', second);
    size_t next_bar = line.find('|', bar + 1);
    if (first == std::string::npos || second == std::string::npos || next_bar == std::string::npos)
      break;
    std::string cell = line.substr(bar + 1, next_bar - bar - 1);
    cell = cell.substr(cell.find_first_not_of(' ') == std::string::npos ? cell.size()
                                                                        : cell.find_first_not_of(' '));
    while (!cell.empty() && cell.back() == ' ') cell.pop_back();
    rows.push_back({line.substr(first + 1, second - first - 1), cell});
  }
  return rows;
}

// The default as a settings value in Shift-JIS when the cell gives one
// (a number, `text` or ""); false for descriptions such as "off".
bool default_value(const std::string& cell, std::string* value) {
  if (cell == "\"\"") {
    *value = "";
    return true;
  }
  if (!cell.empty() && cell.find_first_not_of("0123456789") == std::string::npos) {
    *value = cell;
    return true;
  }
  if (cell.size() >= 2 && cell.front() == '`' && cell.back() == '`' &&
      cell.find('`', 1) == cell.size() - 1) {
    *value = utf8_to_sjis(cell.substr(1, cell.size() - 2));
    return true;
  }
  return false;
}

// The part of the record that the keys set (the fields before gateway_id).
constexpr size_t kSettableBytes = offsetof(SettingsRecord, offer_msg) + 1;

class ReadmeSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    // An unknown key writes to the console: keep it off the test's output.
    int null_fd = open("/dev/null", O_RDWR);
    dos_console_use_fds(null_fd, null_fd);
  }
};

TEST_F(ReadmeSettings, TableHasEveryKeyInTheOrderOfTheKeyTable) {
  std::vector<Row> rows = settings_table();
  ASSERT_EQ(rows.size(), static_cast<size_t>(SETTINGS_KEY_COUNT)) << "rows in the README's table";
  for (int index = 0; index < SETTINGS_KEY_COUNT; index++) {
    EXPECT_EQ(rows[index].key, settings_keys[index].name) << "README row " << index + 1;
    if (index == 0) continue;
    std::string line = "." + rows[index].key + " 1";
    EXPECT_EQ(parse_settings_line(line.data()), index) << "README row " << index + 1 << ": "
                                                       << rows[index].key;
  }
}

// A default the README gives as a value is the key table's default, word for word.
TEST_F(ReadmeSettings, DefaultsGivenAsValuesAreTheKeyTablesDefaults) {
  std::vector<Row> rows = settings_table();
  ASSERT_EQ(rows.size(), static_cast<size_t>(SETTINGS_KEY_COUNT));
  for (int index = 1; index < SETTINGS_KEY_COUNT; index++) {
    std::string value;
    if (!default_value(rows[index].default_cell, &value)) continue;
    const char* table = settings_keys[index].default_value;
    std::string expected = table != nullptr ? table : "";
    if (settings_keys[index].kind == SETTING_NUMBER && expected.empty()) expected = "0";
    EXPECT_EQ(value, expected) << "`" << rows[index].key << "` " << rows[index].default_cell;
  }
}

TEST_F(ReadmeSettings, DefaultsGivenAsValuesAreTheProgramsDefaults) {
  int checked = 0;
  for (const Row& row : settings_table()) {
    std::string value;
    if (row.key == "**" || !default_value(row.default_cell, &value)) continue;
    reset_settings();
    SettingsRecord defaults = Settings;
    std::string line = "." + row.key + " \"" + value + "\"";
    int index = parse_settings_line(line.data());
    ASSERT_GT(index, 0) << row.key;
    apply_setting(index);
    EXPECT_EQ(memcmp(&Settings, &defaults, kSettableBytes), 0)
        << "`" << row.key << "` " << row.default_cell << " is not the program's default";
    checked++;
  }
  reset_settings();
  // Numbers, names and texts: most of the table.
  EXPECT_GE(checked, 30);
}

}  // namespace
