// File names are the user's bytes: a log whose name holds a character that
// Shift-JIS lacks or maps to another one is read, answered and handed to
// the editor batch under its own name.
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "tests/support/terminal_session.h"

using namespace e2e;

namespace {

TEST(FileNamesE2E, LogsOfAnyNameAreAnswered) {
  ScratchDir dir;
  for (const char* name : {"Zorvik.CFG", "hglog.env", "signature.txt", "pcvan_board.log"}) {
    copy_file(std::string(TEST_SOURCE_DIR) + "/examples/" + name, dir.file(name));
  }
  // The batch records its words, one a line.
  dir.write("batch", "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$ARGS_FILE\"\n");
  chmod(dir.file("batch").c_str(), 0755);
  std::string settings = read_file_bytes(dir.file("Zorvik.CFG"));
  size_t at = settings.find(".VE zorvik_e ");
  ASSERT_NE(at, std::string::npos);
  write_file_bytes(dir.file("Zorvik.CFG"), settings.replace(at, 12, ".VE ./batch"));

  const std::u8string names[] = {
      u8"a\u301cb.log",              // WAVE DASH: Shift-JIS gives it back as U+FF5E
      u8"\u30ed\u30b0\u2212" u8"1.log",  // MINUS SIGN: back as U+FF0D
      u8"r\u00e9sum\u00e9.log",     // no Shift-JIS form
      u8"x\U0001F600.log",          // nor here
  };
  int number = 0;
  for (const std::u8string& name8 : names) {
    std::string name = u8str(name8);
    SCOPED_TRACE(name);
    copy_file(dir.file("pcvan_board.log"), dir.file(name));
    PipeResult run = run_with_pipes({zorvik_path(), name, "3", "Zorvik.CFG"}, "\x1bOP\x1bOR\r\rhello\r",
                                    {.cwd = dir.path(), .env = {"ARGS_FILE=" + dir.file("args.txt")}});
    ASSERT_EQ(run.status, 0) << run.out;
    std::string script = "GAME" + std::to_string(++number) + ".up";
    EXPECT_EQ(read_file_bytes(dir.file(script)).find(dos_lines("Re#0120>ゲームの話\n")), 0u);
    std::string args = read_file_bytes(dir.file("args.txt"));
    EXPECT_EQ(args.find(name + "\n3\n" + script + "\n"), 0u) << args;
  }
}

}  // namespace
