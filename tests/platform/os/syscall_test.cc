// The system-call table's test hook and its one EINTR loop, on a real
// temporary folder.
#include "platform/os/syscall_fault.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/os/clock.h"
#include "platform/os/files.h"
#include "platform/os/process.h"
#include "tests/support/scratch_dir.h"

namespace {

class SyscallTable : public ::testing::Test {
 protected:
  void SetUp() override {
    os_fault_clear();
  }
  void TearDown() override { os_fault_clear(); }
  // Writes the text as a new file; false when a step failed.
  bool make_file(const char* text) {
    int fd = os_open(path_.c_str(), OS_OPEN_WRITE | OS_OPEN_CREATE_NEW);
    if (fd < 0) return false;
    bool ok = os_write_all(fd, text, strlen(text));
    return os_close(fd) == 0 && ok;
  }
  std::string read_file() {
    int fd = os_open(path_.c_str(), OS_OPEN_READ);
    if (fd < 0) return "<no open>";
    char buf[64];
    long n = os_read(fd, buf, sizeof buf);
    os_close(fd);
    return n < 0 ? "<no read>" : std::string(buf, static_cast<size_t>(n));
  }
  e2e::ScratchDir scratch_;
  std::string path_ = scratch_.file("file");
};

TEST_F(SyscallTable, EveryNameIsFoundAndNoOther) {
  int rows = 0;
  for (; os_syscall_name(rows) != nullptr; ++rows) {
    SCOPED_TRACE(os_syscall_name(rows));
    EXPECT_GE(os_syscall_count(os_syscall_name(rows)), 0);
    EXPECT_TRUE(os_fault_set(os_syscall_name(rows), 0, 0));
  }
  EXPECT_GE(rows, 30);
  for (const char* name : {"opendir", "readdir", "poll", "clock_gettime", "fork", "execvp",
                           "waitpid", "renameat2", "fsync"})
    EXPECT_GE(os_syscall_count(name), 0) << name;
  EXPECT_FALSE(os_fault_set("no_such_call", 1, EIO));
  EXPECT_EQ(-1, os_syscall_count("no_such_call"));
}

// An interrupted call is made again by its wrapper; the caller sees it succeed.
TEST_F(SyscallTable, InterruptedCallsAreMadeAgain) {
  for (const char* call : {"open", "write", "read"}) {
    SCOPED_TRACE(call);
    unlink(path_.c_str());
    ASSERT_TRUE(os_fault_set(call, 1, EINTR));
    ASSERT_TRUE(make_file("text"));
    EXPECT_EQ("text", read_file());
    EXPECT_GE(os_syscall_count(call), 2);  // the interrupted one and the one again
    os_fault_clear();
  }
  // A sleep goes on after the interruption.
  ASSERT_TRUE(os_fault_set("nanosleep", 1, EINTR));
  os_sleep_ms(1);
  EXPECT_EQ(2, os_syscall_count("nanosleep"));
}

// The Nth call fails once, or from then on when the fault is sticky; the
// error is the one chosen, and the count starts again with every fault set.
TEST_F(SyscallTable, TheNthCallFailsOnceOrFromThenOn) {
  ASSERT_TRUE(make_file("abc"));
  ASSERT_TRUE(os_fault_set("read", 2, EIO));
  EXPECT_EQ("abc", read_file());
  EXPECT_EQ("<no read>", read_file());
  EXPECT_EQ(EIO, errno);
  EXPECT_EQ("abc", read_file());
  EXPECT_EQ(3, os_syscall_count("read"));

  ASSERT_TRUE(os_fault_set("open", 1, EACCES, true));
  EXPECT_EQ("<no open>", read_file());
  EXPECT_EQ(EACCES, errno);
  EXPECT_EQ("<no open>", read_file());
  os_fault_clear();
  EXPECT_EQ("abc", read_file());
}

// A program that cannot be started is reported, through the table's fork.
TEST_F(SyscallTable, FailedForkIsReported) {
  ASSERT_TRUE(os_fault_set("fork", 1, EAGAIN));
  char sh[] = "/bin/true";
  char* argv[] = {sh, nullptr};
  int fd = -1;
  EXPECT_EQ(-1, os_start_with_channel(sh, argv, "SYSCALL_TEST_FD", &fd));
  EXPECT_EQ(EAGAIN, errno);
}

}  // namespace
