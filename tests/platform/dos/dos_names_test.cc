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

// Where a name's last component begins, found byte by byte: a 5Ch that is
// the second byte of 表 or ソ separates nothing, while "/" after a lead
// byte is no second byte and does.
TEST(DosNameStart, TheLastSeparatorThatIsNoSecondByte) {
  struct Case {
    const char* name;
    size_t length;  // of the name that is looked at
    size_t start;
  };
  const Case cases[] = {
      {"HANDLE.DAT", 10, 0},
      {"表.DAT", 6, 0},
      {"ソ表", 4, 0},
      {"表\\ソ.DAT", 9, 3},
      {"\\表\\", 4, 4},
      {"C:表", 4, 2},
      {"..\\HANDLE", 9, 3},
      {"a/b\\c:d", 7, 6},
      {"\x95/ソ", 4, 2},
      {"表\x95", 3, 0},
      {"a\\b c\\d", 3, 2},
      {"", 0, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.start, dos_name_start(c.name, c.length)) << c.name;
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

// A held folder answers name lookups from its listing, with no call to the
// system per name, and the run's own deletes and renames keep it right. A
// name that is not plainly a regular file, one the run made itself, and a
// name in another folder are left to the disk (-1).
TEST_F(DosNamesTest, AHeldFolderAnswersFromItsListing) {
  ASSERT_EQ(0, mkdir("SUB", 0755));
  write_raw("B1.up", "1");
  write_raw("b2.UP", "2");
  ASSERT_EQ(0, mkdir("B3.up", 0755));
  ASSERT_EQ(0, symlink("nowhere", "B4.up"));
  write_raw("SUB/B1.up", "s");
  ASSERT_TRUE(dos_hold_folder("B1.up"));
  long stats = os_syscall_count("stat") + os_syscall_count("lstat");
  long opens = os_syscall_count("open");
  struct Case { const char* name; int listed; } cases[] = {
      {"B1.up", 1}, {"b1.UP", 1}, {"B2.up", 1}, {".\\b2.up", 1}, {"B3.up", -1},
      {"B4.up", -1}, {"B5.up", 0}, {"SUB\\B1.up", -1}, {"..", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(c.listed, dos_held_name_exists(c.name)) << c.name;
  EXPECT_EQ(stats, os_syscall_count("stat") + os_syscall_count("lstat"));
  EXPECT_EQ(opens, os_syscall_count("open"));

  ASSERT_EQ(0, dos_remove("B1.UP"));
  ASSERT_EQ(0, dos_rename("B2.up", "B6.up"));
  EXPECT_EQ(0, dos_held_name_exists("B1.up"));
  EXPECT_EQ(0, dos_held_name_exists("b2.UP"));
  EXPECT_EQ(-1, dos_held_name_exists("B6.up"));

  // A program run meanwhile, or the end of the hold, sends lookups to the disk.
  ASSERT_EQ(0, dos_exec("true"));
  EXPECT_EQ(-1, dos_held_name_exists("B5.up"));
  ASSERT_TRUE(dos_hold_folder("B5.up"));
  EXPECT_EQ(1, dos_held_name_exists("B6.up"));  // read again: now it is listed
  dos_release_folder();
  EXPECT_EQ(-1, dos_held_name_exists("B6.up"));

  // The hold of a folder that is not there fails, and tells nothing.
  EXPECT_FALSE(dos_hold_folder("NODIR\\B1.up"));
  EXPECT_EQ(-1, dos_held_name_exists("NODIR\\B1.up"));
}

}  // namespace
