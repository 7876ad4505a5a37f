// The pure parts of the add-in's start-up: the menu block, the settings
// path and the key codes.
#include "addin/main_loop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dos/addin_host.h"
#include "tests/support/terminal_session.h"

namespace {

std::vector<unsigned char> menu_block(const char* text) {
  std::vector<unsigned char> block(menu_block_size(text), 0xEE);
  fill_menu_block(text, block.data());
  return block;
}

TEST(MenuBlock, TheAddinMenu) {
  std::vector<unsigned char> block = menu_block(ADDIN_MENU_TEXT);
  std::string expected = std::string("\x0e\x04") + "ZOVA Menu" + '\0' + "Q:ZOVA を終了" + '\0' +
                         "A:" + '\0' + "B:" + '\0' + "C:" + '\0';
  EXPECT_EQ(std::string(block.begin(), block.end()), expected);
}

TEST(MenuBlock, WidthIsTheLongestPartPlusOne) {
  struct {
    const char* text;
    int width;
    int items;
  } cases[] = {
      {"T,ab,abcd", 5, 2},   // an item is the longest
      {"Title,a", 6, 1},     // the title is
      {"Menu", 5, 0},        // no items
      {"M,,xy", 3, 2},       // an empty item
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<unsigned char> block = menu_block(c.text);
    ASSERT_EQ(block.size(), strlen(c.text) + 3);
    EXPECT_EQ(block[0], c.width);
    EXPECT_EQ(block[1], c.items);
    EXPECT_EQ(block.back(), 0);
  }
}

TEST(SettingsPath, CutBeforeTheDotOfTheFileName) {
  const std::string dir60 = "/" + std::string(59, 'd');  // 60 bytes
  struct {
    std::string own_path;
    std::string expected;  // "" when it does not fit
  } cases[] = {
      {"A:\\EDIT\\ZOVA.ELX", "A:\\EDIT\\ZOVA.CFG"},
      {"/opt/zova/bin/zova", "/opt/zova/bin/zova.CFG"},
      {"/opt/zova/bin/zova.elx.old", "/opt/zova/bin/zova.CFG"},
      // A dot in a folder's name is not the file's.
      {"/home/u/.local/bin/zova", "/home/u/.local/bin/zova.CFG"},
      {"A:\\V1.2\\ZOVA.ELX", "A:\\V1.2\\ZOVA.CFG"},
      // 5Ch as the second byte of a two-byte character is no separator.
      {"/x/a.表x", "/x/a.CFG"},
      // 66 bytes hold 65 and the NUL.
      {dir60 + "/zova", ""},           // 60 + 5 + 4 = 69
      {dir60.substr(0, 56) + "/zova", dir60.substr(0, 56) + "/zova.CFG"},  // 65
      {dir60.substr(0, 57) + "/zova", ""},                                 // 66
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(e2e::sjis_to_utf8(c.own_path));
    char path[ADDIN_PATH_SIZE];
    memset(path, 'X', sizeof path);
    bool fits = make_addin_settings_path(c.own_path.c_str(), path, sizeof path);
    EXPECT_EQ(fits, !c.expected.empty());
    EXPECT_EQ(std::string(path), c.expected);
  }
}

TEST(FunctionKeyCode, BothVariantsOfEveryKey) {
  struct {
    int n;
    uint16_t quote, menu;
  } cases[] = {{1, 0x3BFF, 0x3B40}, {10, 0x44FF, 0x4440}, {11, 0x8FFF, 0x8F40}, {12, 0x90FF, 0x9040}};
  for (const auto& c : cases) {
    EXPECT_EQ(addin_function_key(c.n, ADDIN_KEY_PLAIN), c.quote) << c.n;
    EXPECT_EQ(addin_function_key(c.n, ADDIN_KEY_SHIFTED), c.menu) << c.n;
  }
}

}  // namespace
