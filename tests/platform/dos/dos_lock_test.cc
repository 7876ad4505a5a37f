// The file lock, what a name stands for and what an open file is, on a
// real temporary folder: the lock is one holder's at a time and goes with
// the holder, even a killed one; a FIFO opens without waiting and shows as
// a device.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/dos/dos_file.h"
#include "platform/dos/dos_names.h"
#include "tests/support/scratch_dir.h"

namespace {

class DosLockTest : public testing::Test {
 protected:
  std::string path(const char* name) const { return scratch_.file(name); }
  e2e::ScratchDir scratch_;
};

TEST_F(DosLockTest, OneHolderAtATimeAndTheLockGoesWithItsHolder) {
  std::string name = scratch_.write("zorvik.lck", "");
  DosFile* first = dos_open(name.c_str(), "r");
  DosFile* second = dos_open(name.c_str(), "r");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(dos_lock(first), 0);
  EXPECT_EQ(dos_lock(second), 1) << "another open of the file holds it";
  dos_close(first);
  EXPECT_EQ(dos_lock(second), 0) << "closing gives it back";
  dos_close(second);

  // A holder killed while it holds the lock leaves the file, but not the lock.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  if (child == 0) {
    DosFile* held = dos_open(name.c_str(), "r");
    if (held == nullptr || dos_lock(held) != 0) _exit(2);
    (void)!write(ready[1], "x", 1);
    pause();
    _exit(0);
  }
  char byte;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  DosFile* waiting = dos_open(name.c_str(), "r");
  EXPECT_EQ(dos_lock(waiting), 1);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  EXPECT_EQ(dos_lock(waiting), 0);
  dos_close(waiting);
  close(ready[0]);
  close(ready[1]);
}

TEST_F(DosLockTest, NamesAreToldByKindWithoutFollowingLinks) {
  scratch_.write("file", "x");
  scratch_.mkdir("folder");
  ASSERT_EQ(symlink("nowhere", path("dangling").c_str()), 0);
  ASSERT_EQ(symlink("file", path("to_file").c_str()), 0);
  ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
  const struct {
    const char* name;
    DosNameKind kind;
  } cases[] = {
      {"file", DOS_NAME_FILE},       {"FILE", DOS_NAME_FILE},  // found without regard to case
      {"folder", DOS_NAME_FOLDER},   {"dangling", DOS_NAME_LINK},
      {"to_file", DOS_NAME_LINK},    {"fifo", DOS_NAME_OTHER},
      {"missing", DOS_NAME_MISSING},
  };
  for (const auto& c : cases) EXPECT_EQ(dos_name_kind(path(c.name).c_str()), c.kind) << c.name;
}

TEST_F(DosLockTest, AFifoOpensAtOnceAndIsADevice) {
  std::string fifo = path("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Without a writer, an open that waited would never come back: the alarm
  // ends the test instead.
  alarm(10);
  DosFile* f = dos_open(fifo.c_str(), "rb");
  alarm(0);
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(dos_is_device(f));
  dos_close(f);
  DosFile* plain = dos_open(scratch_.write("plain", "x").c_str(), "rb");
  ASSERT_NE(plain, nullptr);
  EXPECT_FALSE(dos_is_device(plain));
  dos_close(plain);
}

}  // namespace
