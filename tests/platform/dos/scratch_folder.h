// The scratch folder that the tests of the DOS file services make current
// while a test runs, and plain POSIX helpers to set files up and read them back.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dos/dos_file.h"
#include "platform/os/syscall_fault.h"
#include "tests/support/scratch_dir.h"

namespace dos_test {

inline const char* u8name(const char8_t* s) { return reinterpret_cast<const char*>(s); }

// The scratch folder, made current while the test runs.
class ScratchFolderTest : public testing::Test {
 protected:
  void SetUp() override {
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    old_cwd_ = cwd;
    ASSERT_EQ(0, chdir(dir_.c_str()));
  }
  void TearDown() override {
    os_fault_clear();
    EXPECT_EQ(0, chdir(old_cwd_.c_str()));
  }

  // Files are set up and read back with plain POSIX calls, in the system's names.
  static void write_raw(const char* path, const std::string& bytes) {
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(static_cast<ssize_t>(bytes.size()), write(fd, bytes.data(), bytes.size()));
    close(fd);
  }
  static std::string read_raw(const char* path) {
    std::string bytes;
    int fd = open(path, O_RDONLY);
    if (fd < 0) return "<missing>";
    char buf[4096];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) bytes.append(buf, n);
    close(fd);
    return bytes;
  }
  static bool exists(const char* path) {
    struct stat st;
    return lstat(path, &st) == 0;
  }
  static std::vector<std::string> all_lines(DosFile* f, int size = DOS_LINE_SIZE) {
    std::vector<std::string> lines;
    char line[DOS_LINE_SIZE];
    while (dos_gets(line, size, f)) lines.push_back(line);
    return lines;
  }

  e2e::ScratchDir scratch_;
  std::string dir_ = scratch_.path();
  std::string old_cwd_;
};

}  // namespace dos_test
