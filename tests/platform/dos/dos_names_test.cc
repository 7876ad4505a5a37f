// Names with DOS semantics: case-blind lookups, the "\\" separator and
// the folder listing, on a real temporary folder.
#include "platform/dos/dos_names.h"

#include <string>

#include "platform/dos/dos_file.h"
#include "platform/dos/dos_system.h"
#include "tests/platform/dos/scratch_folder.h"

namespace {

using dos_test::u8name;
using DosNamesTest = dos_test::ScratchFolderTest;

TEST_F(DosNamesTest, NamesAreFoundWithoutRegardToCaseAndCreatedAsWritten) {
  ASSERT_EQ(0, mkdir("SUB", 0755));
  write_raw("SUB/ZORVIK.CFG", "cfg\r\n");
  for (const char* name : {"SUB/ZORVIK.CFG", "sub/zorvik.cfg", "Sub\\Zorvik.Cfg", "./sub\\ZORVIK.cfg"}) {
    DosFile* f = dos_open(name, "r");
    ASSERT_NE(f, nullptr) << name;
    EXPECT_EQ('c', dos_getc(f));
    dos_close(f);
  }
  EXPECT_EQ(nullptr, dos_open("sub/missing.cfg", "r"));
  EXPECT_EQ(nullptr, dos_open("nodir/zorvik.cfg", "w+"));

  // Writing an existing name in other case replaces that file, not a second one.
  DosFile* f = dos_open("sub\\zorvik.cfg", "w+");
  ASSERT_NE(f, nullptr);
  dos_puts("new", f);
  dos_close(f);
  EXPECT_EQ("new", read_raw("SUB/ZORVIK.CFG"));
  EXPECT_FALSE(exists("SUB/zorvik.cfg"));

  // A new file goes into the directory found, under the name as written.
  f = dos_open("sub\\New.Txt", "w+");
  ASSERT_NE(f, nullptr);
  dos_close(f);
  EXPECT_TRUE(exists("SUB/New.Txt"));
}

TEST_F(DosNamesTest, BackslashSeparatesButNotAsSecondByteOfACharacter) {
  // 表 is 95h 5Ch in Shift-JIS: its second byte must not split the name.
  DosFile* f = dos_open("表.txt", "w+");
  ASSERT_NE(f, nullptr);
  dos_close(f);
  EXPECT_TRUE(exists(u8name(u8"表.txt")));

  ASSERT_EQ(0, mkdir(u8name(u8"表"), 0755));
  f = dos_open("表\\中.txt", "w+");
  ASSERT_NE(f, nullptr);
  dos_puts("x", f);
  dos_close(f);
  EXPECT_EQ("x", read_raw(u8name(u8"表/中.txt")));

  // A UTF-8 name on disk is opened by its Shift-JIS name, ASCII case aside.
  write_raw(u8name(u8"表/Ｂ一.LOG"), "y");
  f = dos_open("表\\Ｂ一.log", "rb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ('y', dos_getc(f));
  dos_close(f);

  // A name that is not Shift-JIS is refused, and nothing is created.
  EXPECT_EQ(nullptr, dos_open("bad\x95", "w+"));
  EXPECT_EQ(nullptr, dos_open("", "w+"));
  EXPECT_EQ(-1, dos_remove("bad\x95"));
}

// A program started in between may have changed the folder within the
// clock tick its times show: the next case-blind lookup reads it again.
TEST_F(DosNamesTest, AProgramStartedMeanwhileMakesLookupsReadTheFolderAgain) {
  write_raw("a.up", "x");
  write_raw("b.up", "x");
  auto lookup = [](const char* name) {
    DosFile* f = dos_open(name, "r");
    EXPECT_NE(f, nullptr) << name;
    if (f) dos_close(f);
  };
  lookup("A.UP");
  long before = os_syscall_count("readdir");
  lookup("B.UP");
  EXPECT_EQ(before, os_syscall_count("readdir"));  // the listing served it
  ASSERT_EQ(0, dos_exec("true"));
  lookup("B.UP");
  EXPECT_GT(os_syscall_count("readdir"), before);
}

}  // namespace
