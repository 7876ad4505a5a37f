// The choice of alternate settings files: their names, labels and menu.
#include "assistant/registry/settings_choice.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "assistant/registry/hp_registry.h"
#include "assistant/run.h"
#include "assistant/settings.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

TEST(AltSettingsName, DirectoryCutBaseNameCharacterAndSuffix) {
  struct Case {
    const char* dir;
    const char* base;
    int length;
    const char* ext;
    int n;
    const char* want;
  } cases[] = {
      {"", "B", 8, ".qzx", 1, "B1.qzx"},
      {"", "", 8, ".qzx", 9, "9.qzx"},
      {"C:\\ALT\\", "ABCDEFG", 3, ".cfg", 2, "C:\\ALT\\ABC2.cfg"},
      // Two-byte characters count as one character each.
      {"", "\x82\xa0\x82\xa2X", 2, ".qzx", 4, "\x82\xa0\x82\xa2" "4.qzx"},
      {"", "AB", 0, ".qzx", 1, "1.qzx"},
  };
  // The length is an upper limit on the base name: "B" with 8 stays "B", "ABCDEFG" with 3 gives
  // "ABC", and 0 drops the base altogether, leaving "1.qzx".
  for (const Case& c : cases) {
    reset_settings();
    strcpy(Settings.alt_settings_dir, c.dir);
    strcpy(Settings.alt_settings_ext, c.ext);
    Settings.alt_name_length = static_cast<unsigned char>(c.length);
    strcpy(HpEntry.base_name, c.base);
    char name[128];
    alt_settings_name(name, sizeof name, c.n);
    EXPECT_EQ(std::string(name), c.want);
  }
  // HpEntry is global and the last case leaves "AB" in it, which would otherwise get into the
  // names built by a later test.
  HpEntry.base_name[0] = '\0';
}

class SettingsChoice : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_settings();
    // An empty base name makes the candidates plain "1.qzx", "2.qzx", the names the tests write.
    memset(&HpEntry, 0, sizeof HpEntry);
    std::string he = (dir_ / "hglog.env").string();
    strcpy(Settings.hp_registry_file, he.c_str());
    // The directory goes before the name as it stands, so it must end in a separator.
    std::string cd = dir_.string() + "/";
    strcpy(Settings.alt_settings_dir, cd.c_str());
    strcpy(settings_file_name, "normal.cfg");
  }
  void write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }
  // Must stay declared before dir_, whose initializer reads its path.
  e2e::ScratchDir scratch_;
  fs::path dir_{scratch_.path()};
};

TEST_F(SettingsChoice, NoAlternateKeepsTheSettings) {
  choose_settings();
  EXPECT_STREQ(settings_file_name, "normal.cfg");
  // 40 is the width after reset_settings(); the files below set other values, so the width tells
  // which one was read.
  EXPECT_EQ(Settings.board_title_width, 40);
}

// An alternate without a label is read at once; the scan does not go on.
TEST_F(SettingsChoice, AlternateWithoutLabelIsTakenAtOnce) {
  write("1.qzx", ".HB 20\r\n");
  choose_settings();
  EXPECT_EQ(Settings.board_title_width, 20);
  EXPECT_EQ(std::string(settings_file_name), (dir_ / "1.qzx").string());
}

TEST_F(SettingsChoice, LabelledFirstUnlabelledSecondTakesTheSecond) {
  // A width of 11 would mean the labelled file was applied, 40 that neither was.
  write("1.qzx", ".CN first\r\n.HB 11\r\n");
  write("2.qzx", ".HB 22\r\n");
  choose_settings();
  EXPECT_EQ(Settings.board_title_width, 22);
  EXPECT_EQ(std::string(settings_file_name), (dir_ / "2.qzx").string());
}

}  // namespace
