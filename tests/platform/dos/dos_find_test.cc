// The directory search, on a real temporary folder.
#include "platform/dos/dos_find.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "platform/dos/dos_file.h"
#include "tests/platform/dos/scratch_folder.h"

namespace {

using dos_test::u8name;
using DosFindTest = dos_test::ScratchFolderTest;

TEST_F(DosFindTest, FindGivesRegularFilesInNameOrderWithSizes) {
  write_raw("b.up", "12");
  write_raw("A.UP", "1");
  write_raw(u8name(u8"表1.UP"), "123");
  write_raw("c.txt", "");
  write_raw("README", "1234");
  ASSERT_EQ(0, mkdir("d.up", 0755));
  ASSERT_EQ(0, mkdir("SUB", 0755));
  write_raw("SUB/x.up", "12345");

  auto find_all = [](const char* pattern) {
    std::vector<std::string> found;
    DosFindRecord r;
    for (int rc = dos_find_first(pattern, &r); rc == 0 && found.size() < 20; rc = dos_find_next(&r))
      found.push_back(std::string(r.name) + ":" + std::to_string(r.size));
    EXPECT_EQ(-1, dos_find_next(&r));
    return found;
  };
  using Names = std::vector<std::string>;
  EXPECT_EQ((Names{"A.UP:1", "b.up:2", "表1.UP:3"}), find_all("*.up"));
  EXPECT_EQ((Names{"A.UP:1", "b.up:2"}), find_all("?.UP"));
  EXPECT_EQ((Names{"表1.UP:3"}), find_all("表*"));
  EXPECT_EQ((Names{"表1.UP:3"}), find_all("??.up"));  // ? takes a whole character
  EXPECT_EQ((Names{"A.UP:1", "README:4", "b.up:2", "c.txt:0", "表1.UP:3"}), find_all("*.*"));
  EXPECT_EQ((Names{"x.up:5"}), find_all("sub\\*.UP"));
  EXPECT_EQ((Names{"x.up:5"}), find_all((dir_ + "/Sub/X*").c_str()));
  EXPECT_EQ(Names{}, find_all("*.none"));
  EXPECT_EQ(Names{}, find_all("nodir\\*.*"));
  EXPECT_EQ(Names{}, find_all("sub\\"));

  // Deleting what was found does not make the search skip the next one.
  DosFindRecord r;
  ASSERT_EQ(0, dos_find_first("*.UP", &r));
  EXPECT_STREQ("A.UP", r.name);
  EXPECT_EQ(0, dos_remove(r.name));
  ASSERT_EQ(0, dos_find_next(&r));
  EXPECT_STREQ("b.up", r.name);
}

// In a folder of a few thousand names the search reads the folder once and
// the case-blind lookups keep a listing of it: what the search gives, in
// what order, what it sees of changes made during it, and what renames and
// lookups see of changes made by this program and by others.
TEST_F(DosFindTest, SearchAndLookupsInAFolderOfThousandsOfNames) {
  std::vector<std::string> want;  // the names of *.up, in byte order
  for (int i = 1; i <= 3000; ++i) {
    std::string name = (i % 2 ? "S" : "s") + std::to_string(i) + (i % 3 ? ".up" : ".UP");
    write_raw(name.c_str(), std::string(i % 7, 'x'));
    want.push_back(name);
  }
  write_raw("other.txt", "");
  ASSERT_EQ(0, mkdir("dir.up", 0755));
  std::sort(want.begin(), want.end());

  // Order and sizes; a later name deleted, or renamed, during the search is
  // passed over, and a name created during it is not seen.
  DosFindRecord r;
  std::vector<std::string> got;
  ASSERT_EQ(0, dos_find_first("*.UP", &r));
  EXPECT_EQ(want[0], r.name);
  ASSERT_EQ(0, ::unlink(want[10].c_str()));
  ASSERT_EQ(0, dos_rename(want[11].c_str(), "renamed.up"));
  write_raw("zzz_new.up", "");
  do {
    got.push_back(r.name);
    EXPECT_EQ(static_cast<uint32_t>(std::stoi(std::string(r.name).substr(1)) % 7), r.size) << r.name;
  } while (dos_find_next(&r) == 0);
  std::vector<std::string> expect = want;
  expect.erase(expect.begin() + 10, expect.begin() + 12);
  EXPECT_TRUE(got == expect) << got.size() << " names found, " << expect.size() << " expected";
  EXPECT_EQ(-1, dos_find_next(&r));

  // A search taken up after another began goes on after its last name.
  DosFindRecord first, second;
  ASSERT_EQ(0, dos_find_first("S1*.up", &first));
  ASSERT_EQ(0, dos_find_next(&first));
  std::string before = first.name;
  ASSERT_EQ(0, dos_find_first("*.txt", &second));
  EXPECT_STREQ("other.txt", second.name);
  ASSERT_EQ(0, dos_find_next(&first));
  EXPECT_GT(std::string(first.name), before);

  // Case-blind lookups: a rename never replaces a name there in other case,
  // and sees this program's own renames and deletions at once.
  EXPECT_EQ(-1, dos_rename("S1.up", "s3.UP"));  // S3.up is there
  EXPECT_EQ(EEXIST, errno);
  EXPECT_EQ(0, dos_rename("S1.up", "NEW1.UP"));
  EXPECT_EQ(-1, dos_rename("s5.up", "new1.up"));
  EXPECT_EQ(0, dos_rename("new1.up", "S1.up"));  // found as NEW1.UP
  EXPECT_TRUE(exists("S1.up"));
  EXPECT_EQ(0, dos_remove("S7.UP"));
  EXPECT_EQ(nullptr, dos_open("s7.up", "r"));
  DosFile* f = dos_open("s9.UP", "r");
  EXPECT_NE(f, nullptr);
  dos_close(f);

  // Names made and removed by others are seen too. (The pause keeps the
  // change out of the listing's clock tick on file systems with coarse times.)
  usleep(20000);
  write_raw("Outside.UP", "");
  ASSERT_EQ(0, ::unlink("S13.up"));
  EXPECT_EQ(-1, dos_rename("S15.up", "outside.up"));
  f = dos_open("s13.up", "w+");  // created as written, not found as S13.up
  ASSERT_NE(f, nullptr);
  dos_close(f);
  EXPECT_TRUE(exists("s13.up"));
}

// A folder that cannot be read to its end: the search fails rather than give
// part of the names, and no part of it is kept for later lookups.
TEST_F(DosFindTest, FolderReadFaultsLeaveNoPartialList) {
  for (char c = 'a'; c <= 't'; ++c) write_raw((std::string(1, c) + ".up").c_str(), "x");
  ASSERT_TRUE(os_fault_set("readdir", 2, EIO));
  DosFindRecord r;
  EXPECT_EQ(-1, dos_find_first("*.UP", &r));
  ASSERT_TRUE(os_fault_set("readdir", 2, EIO));
  DosFile* f = dos_open("A.UP", "r");  // found by a second reading
  EXPECT_NE(f, nullptr);
  dos_close(f);
  os_fault_clear();
  for (char c = 'A'; c <= 'T'; ++c) {
    f = dos_open((std::string(1, c) + ".UP").c_str(), "r");
    EXPECT_NE(f, nullptr) << c;
    if (f) dos_close(f);
  }
}

}  // namespace
