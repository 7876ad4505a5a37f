// Files with DOS semantics (opening, text and binary reading and writing,
// rename, delete, faults), on a real temporary folder that is the current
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
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dos/dos_system.h"
#include "platform/os/syscall_fault.h"
#include "tests/platform/dos/scratch_folder.h"

namespace {

using DosFileTest = dos_test::ScratchFolderTest;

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

// Copying lines in bulk, and leaving one out, gives what reading and
// writing them one by one gives: across buffer ends, with CR LF split by
// one, NUL bytes, a two-byte character at a buffer end or a piece end, LF
// or CR alone, long lines, a Ctrl-Z, a last line without its end.
TEST_F(DosFileTest, CopiedLinesComeOutAsReadAndWrittenOneByOne) {
  const std::string nul(1, '\0');
  const size_t block = DOS_FILE_BUFFER_SIZE;
  // Plain lines up to `offset`, the last of them cut to end there.
  auto pad_to = [](std::string& file, size_t offset) {
    for (int i = 0; file.size() + 40 < offset; ++i) file += "NIF" + std::to_string(i) + " はなこ\r\n";
    file += std::string(offset - file.size() - 2, 'q') + "\r\n";
  };
  struct Case { const char* what; std::string file; };
  std::vector<Case> cases;
  auto with = [&](const char* what, size_t at, const std::string& tail) {
    std::string file;
    pad_to(file, at);
    cases.push_back({what, file + tail});
  };
  with("CR LF split at the buffer end", block - 3, "ab\r\nnext\r\n");
  with("a line across the buffer end", block - 5, "across the end\r\n" + std::string(70000, 'x') + "\r\n");
  with("a two-byte character at the buffer end", block - 2, "\x95\x5c" "b\r\nc\r\n");
  with("NUL bytes", block - 8, "a" + nul + "b\r\n" + nul + nul + "\r\n\r\n");
  std::string plain_lines;
  for (int i = 0; i < 20; ++i) plain_lines += "PCV" + std::to_string(i) + " たなか\r\n";
  with("LF and CR alone", block + 10, "lf only\nlone\rcr\r\n\n\r\r\n" + plain_lines);
  with("a two-byte character at a piece end",
       100, std::string(126, 'p') + "\x82\xa0" + std::string(200, 'l') + "\r\nafter\r\n");
  with("a Ctrl-Z", block + 100, "before\r\nmid\x1aline\r\nhidden\r\n");
  with("a last line without its end", 2 * block - 4, "last");
  with("a last line ending in CR", 300, "last\r");
  cases.push_back({"one line without an end", "only"});
  cases.push_back({"nothing", ""});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_raw("in.txt", c.file);
    // One by one: each piece read and written, the one numbered `skip` left out.
    auto one_by_one = [&](long skip) {
      DosFile* in = dos_open("in.txt", "r");
      DosFile* out = dos_open("want.txt", "w+");
      char line[DOS_LINE_SIZE];
      long number = 1;
      for (int n; (n = dos_get_line(line, sizeof line, in)) > 0; ++number) {
        if (number != skip) dos_write_text(line, static_cast<size_t>(n), out);
      }
      dos_close(in);
      EXPECT_EQ(0, dos_close(out));
      return number - 1;
    };
    long pieces = one_by_one(0);
    for (long skip : {0L, 1L, 2L, pieces / 2, pieces - 1, pieces, pieces + 1}) {
      if (skip < 0) continue;
      SCOPED_TRACE(skip);
      one_by_one(skip);
      DosFile* in = dos_open("in.txt", "r");
      DosFile* out = dos_open("got.txt", "w+");
      if (skip > 0) {
        EXPECT_EQ(std::min(skip - 1, pieces), dos_copy_lines(in, out, skip - 1));
        char line[DOS_LINE_SIZE];
        dos_get_line(line, sizeof line, in);
      }
      EXPECT_EQ(std::max(0L, pieces - std::max(skip, 0L)), dos_copy_lines(in, out, LONG_MAX));
      dos_close(in);
      EXPECT_EQ(0, dos_close(out));
      EXPECT_TRUE(read_raw("got.txt") == read_raw("want.txt"));
    }
  }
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

// Whether SIGXFSZ was ignored when this test program started: the first
// open for writing in any test makes the file services ignore it, and what
// they give a started program back is what they found then.
const bool kFileSizeSignalIgnoredAtStart = [] {
  struct sigaction found;
  sigaction(SIGXFSZ, nullptr, &found);
  return found.sa_handler == SIG_IGN;
}();

// Past the file size limit (RLIMIT_FSIZE) a write fails as on a full disk;
// the signal that the system sends would otherwise end the program there,
// with the terminal raw and the file half written. A program started from
// here gets SIGXFSZ as the program found it. Run in a child, whose limit
// does not outlive it.
TEST_F(DosFileTest, AFileSizeLimitFailsTheWriteInsteadOfEndingTheProgram) {
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    struct rlimit limit = {4096, 4096};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(10);
    DosFile* f = dos_open("big.txt", "w+");
    if (f == nullptr) _exit(11);
    dos_puts(std::string(20000, 'x').c_str(), f);
    if (dos_close(f) != -1) _exit(12);
    if (dos_exec("sed -n 's/^SigIgn:[[:space:]]*//p' /proc/self/status > sigign.txt") != 0) _exit(13);
    unsigned long long ignored = strtoull(read_raw("sigign.txt").c_str(), nullptr, 16);
    bool child_ignores = (ignored >> (SIGXFSZ - 1)) & 1;
    _exit(child_ignores == kFileSizeSignalIgnoredAtStart ? 0 : 14);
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
