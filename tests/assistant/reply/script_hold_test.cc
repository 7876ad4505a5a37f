// The names of a script's hold and side files.
#include "assistant/reply/script_hold.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "assistant/settings.h"

namespace {

// UD + "." + the rest of the script's name + ".lck" or ".new", within
// SCRIPT_WORK_NAME_SIZE bytes. A script name longer than any made (one of
// UPLOAD_NAME_SIZE bytes or more, or a folder as long as its settings value
// may be) is cut at a whole character: never a lone first byte of 表, and
// never a copy past the name.
TEST(ScriptHold, WorkNamesPutTheDotAfterTheFolderAndStayWithinTheirWidth) {
  const std::string a60(60, 'a');
  const std::string long_folder(SETTINGS_NAME_SIZE - 2, 'd');
  struct Case {
    std::string folder;
    std::string script;
    std::string hold;
  };
  const Case cases[] = {
      {"UP\\", "UP\\GAME1.up", "UP\\.GAME1.up.lck"},
      {"UP\\", "表\\GAME1.up", ".表\\GAME1.up.lck"},
      {"", "GAME1.up", ".GAME1.up.lck"},
      // 表 would end one byte past the width: it is left out whole.
      {"UP\\", "UP\\" + a60 + "表b", "UP\\." + a60 + ".lck"},
      {"UP\\", "UP\\" + a60 + "ab表", "UP\\." + a60 + "a.lck"},
      {long_folder + "\\", long_folder + "\\GAME1.up", long_folder.substr(0, UPLOAD_NAME_SIZE - 1) + "..lck"},
  };
  for (const Case& c : cases) {
    reset_settings();
    strcpy(Settings.upload_dir, c.folder.c_str());
    char hold[SCRIPT_WORK_NAME_SIZE];
    char side[SCRIPT_WORK_NAME_SIZE];
    script_hold_name(hold, c.script.c_str());
    script_side_name(side, c.script.c_str());
    EXPECT_EQ(c.hold, hold) << c.script;
    EXPECT_EQ(c.hold.substr(0, c.hold.size() - 4) + ".new", side) << c.script;
  }
}

}  // namespace
