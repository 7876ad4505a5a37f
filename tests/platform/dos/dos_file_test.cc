// Files with DOS semantics, on a real temporary folder that is the current
// directory while a test runs.
#include "platform/dos/dos_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dos/dos_system.h"
#include "platform/os/syscall_fault.h"
#include "tests/support/scratch_dir.h"

namespace {

const char* u8name(const char8_t* s) { return reinterpret_cast<const char*>(s); }

// The scratch folder, made current while the test runs.
class DosFileTest : public testing::Test {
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

TEST_F(DosFileTest, TextModeWritesCrLfAndReadsBackWithoutCrUpToCtrlZ) {
  DosFile* f = dos_open("out.txt", "w+");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(0, dos_puts("one\ntwo\n", f));
  EXPECT_EQ('x', dos_putc('x', f));
  EXPECT_EQ(0, dos_close(f));
  EXPECT_EQ("one\r\ntwo\r\nx", read_raw("out.txt"));

  // Every CR goes, a lone one too; Ctrl-Z ends the file for good.
  write_raw("in.txt", "a\r\nb\r\r\nc\rd\x1A" "after\r\n");
  f = dos_open("in.txt", "r");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ((std::vector<std::string>{"a\n", "b\n", "cd"}), all_lines(f));
  EXPECT_EQ(-1, dos_getc(f));
  EXPECT_EQ(0, dos_close(f));

  // Binary mode passes every byte.
  f = dos_open("in.txt", "rb");
  ASSERT_NE(f, nullptr);
  std::string bytes;
  for (int c; (c = dos_getc(f)) >= 0;) bytes += static_cast<char>(c);
  EXPECT_EQ("a\r\nb\r\r\nc\rd\x1A" "after\r\n", bytes);
  dos_close(f);
}

TEST_F(DosFileTest, LongLinesAreReadInPiecesThatKeepCharactersWhole) {
  std::string long_line(200, 'x');
  std::string cut_line = std::string(126, 'y') + "表z";  // 表 would straddle byte 127
  write_raw("long.txt", long_line + "\r\n" + cut_line + "\r\n" + "\x82\xA0\r\n");
  DosFile* f = dos_open("long.txt", "r");
  ASSERT_NE(f, nullptr);
  std::vector<std::string> lines = all_lines(f);
  dos_close(f);
  ASSERT_EQ(5u, lines.size());
  EXPECT_EQ(std::string(127, 'x'), lines[0]);
  EXPECT_EQ(std::string(73, 'x') + "\n", lines[1]);
  EXPECT_EQ(std::string(126, 'y'), lines[2]);
  EXPECT_EQ("表z\n", lines[3]);
  EXPECT_EQ("\x82\xA0\n", lines[4]);

  // A buffer of one byte and its NUL still moves on, even through a two-byte character.
  f = dos_open("long.txt", "r");
  char tiny[2];
  for (int i = 0; i < 201 + 130 + 1; ++i) ASSERT_NE(nullptr, dos_gets(tiny, sizeof tiny, f));
  EXPECT_STREQ("\x82", tiny);
  EXPECT_STREQ("\xA0", dos_gets(tiny, sizeof tiny, f));
  dos_close(f);
}

// Lines are taken from the buffer a run at a time: a CR LF, a two-byte
// character or a line split by the end of a bufferful comes out as if read
// byte by byte, NUL bytes count as bytes of their line, and writing the
// lines back gives the file again.
TEST_F(DosFileTest, LinesAcrossBufferEndsComeWholeWithTheirNulBytes) {
  const std::string nul(1, '\0');
  std::vector<std::string> lines;  // as read: without CR
  std::string file;
  auto add = [&](const std::string& line) {
    lines.push_back(line + "\n");
    file += line + "\r\n";
  };
  auto pad_to = [&](size_t offset) {  // the next line starts at offset
    while (file.size() + 120 < offset) add(std::string(100, 'p'));
    add(std::string(offset - file.size() - 2, 'q'));
  };
  pad_to(DOS_FILE_BUFFER_SIZE - 4);
  add("abc");  // its CR is the buffer's last byte, its LF the next one's first
  pad_to(2 * DOS_FILE_BUFFER_SIZE - 2);
  add("a\x95\x5c" "b" + nul + "c");  // 表 across the second end, then a NUL
  add(nul + nul);
  write_raw("lines.txt", file);

  DosFile* f = dos_open("lines.txt", "r");
  ASSERT_NE(f, nullptr);
  std::vector<std::string> got;
  char line[DOS_LINE_SIZE];
  for (int n; (n = dos_get_line(line, sizeof line, f)) > 0;) got.emplace_back(line, n);
  EXPECT_TRUE(dos_at_end(f));
  dos_close(f);
  EXPECT_TRUE(got == lines) << got.size() << " lines read, " << lines.size() << " written";

  f = dos_open("copy.txt", "w+");
  ASSERT_NE(f, nullptr);
  for (const std::string& l : got) EXPECT_EQ(0, dos_write_text(l.data(), l.size(), f));
  EXPECT_EQ(0, dos_close(f));
  EXPECT_TRUE(read_raw("copy.txt") == file);
}

TEST_F(DosFileTest, BinaryReadsByByteAndByBlockAgree) {
  std::string data;
  unsigned state = 12345;
  for (int i = 0; i < 300000; ++i) {
    state = state * 1103515245 + 12345;
    data += static_cast<char>(state >> 16);
  }
  write_raw("log.bin", data);
  DosFile* f = dos_open("log.bin", "rb");
  ASSERT_NE(f, nullptr);
  std::string got;
  std::vector<char> block(200000);
  for (size_t want : {size_t{1}, size_t{70000}, size_t{5}, size_t{200000}, size_t{100000}}) {
    if (want == 1) {
      got += static_cast<char>(dos_getc(f));
    } else {
      got.append(block.data(), dos_read(f, block.data(), want));
    }
  }
  for (int c; (c = dos_getc(f)) >= 0;) got += static_cast<char>(c);
  EXPECT_EQ(0u, dos_read(f, block.data(), 10));
  dos_close(f);
  EXPECT_TRUE(got == data) << "read " << got.size() << " of " << data.size();
}

TEST_F(DosFileTest, UpdateModeWritesWhereReadingStopped) {
  write_raw("upd.txt", "abc\r\ndef\r\n");
  DosFile* f = dos_open("upd.txt", "r+");
  ASSERT_NE(f, nullptr);
  char line[DOS_LINE_SIZE];
  ASSERT_STREQ("abc\n", dos_gets(line, sizeof line, f));
  EXPECT_EQ(0, dos_puts("XY", f));
  EXPECT_EQ(0, dos_close(f));
  EXPECT_EQ("abc\r\nXYf\r\n", read_raw("upd.txt"));

  f = dos_open("upd.txt", "a");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(0, dos_puts("end\n", f));
  EXPECT_EQ(0, dos_close(f));
  EXPECT_EQ("abc\r\nXYf\r\nend\r\n", read_raw("upd.txt"));

  // A line appended to a file that ends in Ctrl-Z marks can be read back.
  write_raw("reg.env", "old\r\n\x1A\x1A\x1A");
  f = dos_open("reg.env", "a");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(0, dos_puts("new\n", f));
  EXPECT_EQ(0, dos_close(f));
  f = dos_open("reg.env", "r");
  EXPECT_EQ((std::vector<std::string>{"old\n", "new\n"}), all_lines(f));
  dos_close(f);
  write_raw("bin.dat", "x\x1A");  // binary append leaves the bytes alone
  f = dos_open("bin.dat", "ab");
  dos_putc('y', f);
  dos_close(f);
  EXPECT_EQ("x\x1Ay", read_raw("bin.dat"));
}

TEST_F(DosFileTest, NamesAreFoundWithoutRegardToCaseAndCreatedAsWritten) {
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

TEST_F(DosFileTest, BackslashSeparatesButNotAsSecondByteOfACharacter) {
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

TEST_F(DosFileTest, RenameNeverReplaces) {
  write_raw("a.tmp", "A");
  write_raw("B.DAT", "B");
  EXPECT_EQ(-1, dos_rename("a.tmp", "B.DAT"));
  EXPECT_EQ(-1, dos_rename("a.tmp", "b.dat"));  // the same name on a DOS disk
  EXPECT_EQ("A", read_raw("a.tmp"));
  EXPECT_EQ("B", read_raw("B.DAT"));

  EXPECT_EQ(0, dos_rename("A.TMP", "c.dat"));
  EXPECT_FALSE(exists("a.tmp"));
  EXPECT_EQ("A", read_raw("c.dat"));
  EXPECT_EQ(-1, dos_rename("a.tmp", "d.dat"));  // gone
  EXPECT_FALSE(exists("d.dat"));
}

// Holds for root too, which may write and delete anything the mode bits forbid.
TEST_F(DosFileTest, FileWithoutWritePermissionIsReadOnly) {
  write_raw("ro.dat", "keep\r\n");
  ASSERT_EQ(0, chmod("ro.dat", 0444));
  int probe = dup(0);  // the lowest free descriptor, to see that none is left open
  close(probe);
  for (const char* mode : {"r+", "w+", "a"}) EXPECT_EQ(nullptr, dos_open("RO.DAT", mode)) << mode;
  EXPECT_EQ(-1, dos_remove("ro.dat"));
  EXPECT_EQ("keep\r\n", read_raw("ro.dat"));
  int after = dup(0);
  close(after);
  EXPECT_EQ(probe, after);

  DosFile* f = dos_open("ro.dat", "r");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(-1, dos_putc('x', f));
  EXPECT_TRUE(dos_failed(f));
  EXPECT_EQ(-1, dos_close(f));

  write_raw("rw.dat", "");
  EXPECT_EQ(0, dos_remove("RW.DAT"));
  EXPECT_FALSE(exists("rw.dat"));
  EXPECT_EQ(-1, dos_remove("rw.dat"));
  ASSERT_EQ(0, mkdir("dir.dat", 0755));
  EXPECT_EQ(-1, dos_remove("dir.dat"));
  EXPECT_EQ(nullptr, dos_open("dir.dat", "r"));
}

TEST_F(DosFileTest, FindGivesRegularFilesInNameOrderWithSizes) {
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
TEST_F(DosFileTest, SearchAndLookupsInAFolderOfThousandsOfNames) {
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
TEST_F(DosFileTest, FolderReadFaultsLeaveNoPartialList) {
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

// A program started in between may have changed the folder within the
// clock tick its times show: the next case-blind lookup reads it again.
TEST_F(DosFileTest, AProgramStartedMeanwhileMakesLookupsReadTheFolderAgain) {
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

// A write the system refuses, as a full disk does, fails the file for good:
// the flush, every later write and the close say so, and what reached the
// disk before stays.
TEST_F(DosFileTest, WriteFaultFailsTheFlushLaterWritesAndTheClose) {
  DosFile* f = dos_open("full.txt", "w+");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(0, dos_puts("abc\n", f));
  EXPECT_EQ(0, dos_flush(f));
  ASSERT_TRUE(os_fault_set("write", 1, ENOSPC));
  EXPECT_EQ(0, dos_puts("def\n", f));  // still in the buffer
  EXPECT_FALSE(dos_failed(f));
  EXPECT_EQ(-1, dos_flush(f));
  EXPECT_TRUE(dos_failed(f));
  EXPECT_EQ(-1, dos_putc('g', f));
  EXPECT_EQ(-1, dos_puts("h", f));
  EXPECT_EQ(-1, dos_close(f));
  EXPECT_EQ("abc\r\n", read_raw("full.txt"));

  // The fault is the Nth write over all files, not each file's.
  ASSERT_TRUE(os_fault_set("write", 2, ENOSPC));
  DosFile* one = dos_open("one.txt", "w+");
  DosFile* two = dos_open("two.txt", "w+");
  EXPECT_EQ(0, dos_puts("ab", one));
  EXPECT_EQ(0, dos_puts("cd", two));
  EXPECT_EQ(0, dos_close(one));
  EXPECT_EQ(-1, dos_close(two));
  EXPECT_EQ("ab", read_raw("one.txt"));
  EXPECT_EQ("", read_raw("two.txt"));

  // Past the Nth, writes go through again, several buffers of them.
  f = dos_open("ok.txt", "w+");
  EXPECT_EQ(0, dos_puts(std::string(200000, 'z').c_str(), f));
  EXPECT_EQ(0, dos_close(f));
  EXPECT_EQ(200000u, read_raw("ok.txt").size());
}

// Past the file size limit (RLIMIT_FSIZE) a write fails as on a full disk;
// the signal that the system sends would otherwise end the program there,
// with the terminal raw and the file half written. A program started from
// here gets SIGXFSZ as the program found it. Run in a child, whose limit
// does not outlive it.
TEST_F(DosFileTest, AFileSizeLimitFailsTheWriteInsteadOfEndingTheProgram) {
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    struct sigaction found;
    sigaction(SIGXFSZ, nullptr, &found);
    struct rlimit limit = {4096, 4096};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(10);
    DosFile* f = dos_open("big.txt", "w+");
    if (f == nullptr) _exit(11);
    dos_puts(std::string(20000, 'x').c_str(), f);
    if (dos_close(f) != -1) _exit(12);
    if (dos_exec("sed -n 's/^SigIgn:[[:space:]]*//p' /proc/self/status > sigign.txt") != 0) _exit(13);
    unsigned long long ignored = strtoull(read_raw("sigign.txt").c_str(), nullptr, 16);
    bool child_ignores = (ignored >> (SIGXFSZ - 1)) & 1;
    _exit(child_ignores == (found.sa_handler == SIG_IGN) ? 0 : 14);
  }
  int status = 0;
  ASSERT_EQ(pid, waitpid(pid, &status, 0));
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(0, WEXITSTATUS(status));
  EXPECT_EQ(4096u, read_raw("big.txt").size());
}

// dos_rename never replaces. Where renameat2 cannot say so (an old kernel,
// a file system without it), a hard link and an unlink do the rename, and
// where links are refused too, a look and a plain rename. A failure at any
// step leaves the file under its old name and nothing under the new one.
TEST_F(DosFileTest, RenameFaultsOnEveryPathLeaveTheOldName) {
  // The Nth rename fails, the ones before it go through.
  write_raw("first.txt", "1");
  write_raw("from.txt", "F");
  ASSERT_TRUE(os_fault_set("renameat2", 2, EIO));
  EXPECT_EQ(0, dos_rename("first.txt", "second.txt"));
  EXPECT_EQ(-1, dos_rename("from.txt", "to.txt"));
  EXPECT_EQ(EIO, errno);
  EXPECT_EQ("1", read_raw("second.txt"));
  EXPECT_EQ("F", read_raw("from.txt"));
  EXPECT_FALSE(exists("to.txt"));
  os_fault_clear();

  struct Fault {
    const char* call;
    int error;
    bool sticky;  // every call fails, not only the first
  };
  struct Case {
    const char* what;
    std::vector<Fault> faults;
    int result;
  };
  const Case cases[] = {
      {"link and unlink", {{"renameat2", ENOSYS, true}}, 0},
      {"the link fails", {{"renameat2", EINVAL, true}, {"link", EIO, true}}, -1},
      {"the unlink fails", {{"renameat2", ENOSYS, true}, {"unlink", EIO, false}}, -1},
      {"no links: rename", {{"renameat2", EOPNOTSUPP, true}, {"link", EPERM, true}}, 0},
      {"the rename fails",
       {{"renameat2", ENOSYS, true}, {"link", EPERM, true}, {"rename", EROFS, true}},
       -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const Fault& f : c.faults) ASSERT_TRUE(os_fault_set(f.call, 1, f.error, f.sticky));
    EXPECT_EQ(c.result, dos_rename("from.txt", "to.txt"));
    os_fault_clear();
    const char* now = c.result == 0 ? "to.txt" : "from.txt";
    const char* gone = c.result == 0 ? "from.txt" : "to.txt";
    EXPECT_EQ("F", read_raw(now));
    EXPECT_FALSE(exists(gone));
    if (c.result == 0) {
      ASSERT_EQ(0, dos_rename("to.txt", "from.txt"));
    }
  }
}

TEST_F(DosFileTest, FlushPutsTheBytesInTheFile) {
  DosFile* f = dos_open("reg.dat", "w+");
  ASSERT_NE(f, nullptr);
  dos_puts("line\n", f);
  EXPECT_EQ(0, dos_flush(f));
  EXPECT_EQ("line\r\n", read_raw("reg.dat"));
  EXPECT_EQ(0, dos_close(f));
}

}  // namespace
