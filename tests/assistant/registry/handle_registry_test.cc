// The handle registry on a scratch folder: the sender's line moved or
// added, the backup, and write failures that leave the registry as it was.
#include "assistant/registry/handle_registry.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "assistant/log/message_info.h"
#include "assistant/settings.h"
#include "platform/dos/dos_console.h"
#include "platform/dos/dos_file.h"
#include "platform/os/syscall_fault.h"
#include "tests/support/console_child.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/terminal_session.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "<missing>";
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_bytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

class HandleRegistry : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_settings();
    memset(&MessageInfo, 0, sizeof MessageInfo);
    use_registry("handle.dat");
  }
  void TearDown() override { os_fault_clear(); }
  void use_registry(const std::string& name) {
    registry_ = dir_ / name;
    strcpy(Settings.handle_registry_file, registry_.c_str());
  }
  void sender(const char* id, const char* name) {
    Counterpart& c = MessageInfo.counterparts[0];
    strcpy(c.id, id);
    c.name_sep = name ? 0x20 : 0;
    strcpy(c.name, name ? name : "");
    MessageInfo.counterpart_count = 1;
  }
  // Runs the update in a child on a console of its own; returns what it showed.
  static std::string update_shown() {
    dos_console_flush();  // what the tests before showed is not the child's to write
    return run_on_console("", [](std::string&) { update_handle_registry(); }).screen;
  }
  static bool shows(const std::string& screen, const std::string& sjis) {
    return screen.find(e2e::sjis_to_utf8(sjis)) != std::string::npos;
  }
  e2e::ScratchDir scratch_;
  fs::path dir_{scratch_.path()};
  fs::path registry_;
};

// Each case: the registry before (or none), the sender, the registry after and its backup.
TEST_F(HandleRegistry, MovesOrAddsTheSendersLine) {
  struct Case {
    const char* what;
    std::string before;  // empty: no registry yet
    const char* id;
    const char* name;    // nullptr: the message gave no handle
    bool name_first;
    std::string after;   // "<missing>": not created
  } cases[] = {
      {"first run creates the file", "", "AB12345", "HANDLE", false, "AB12345 HANDLE\r\n"},
      {"first run without a handle writes nothing", "", "AB12345", nullptr, false, "<missing>"},
      {"known sender moves up unchanged", "A1 one\r\nB2 two\r\nC3 three\r\n", "B2", "other", false,
       "B2 two\r\nA1 one\r\nC3 three\r\n"},
      {"new sender with handle goes on top", "A1 one\r\nB2 two\r\n", "D4", "four", false,
       "D4 four\r\nA1 one\r\nB2 two\r\n"},
      {"new sender without handle leaves the lines", "A1 one\r\nB2 two\r\n", "D4", nullptr, false,
       "A1 one\r\nB2 two\r\n"},
      {"handle first", "A1 one\r\n", "D4", "four", true, "four\tD4\r\nA1 one\r\n"},
      {"an ID inside a longer line matches the first such line",
       "C3 three\r\nXAB123 long\r\nAB123 exact\r\n", "AB123", "h", false,
       "XAB123 long\r\nC3 three\r\nAB123 exact\r\n"},
      {"without a handle only a line ending with the ID matches",
       "AB1 x\r\nC3 three\r\nname\tAB1\r\n", "AB1", nullptr, false,
       "name\tAB1\r\nAB1 x\r\nC3 three\r\n"},
      {"Japanese handle", "A1 one\r\n", "D4", "\x82\xa0\x82\xa2", false,
       "D4 \x82\xa0\x82\xa2\r\nA1 one\r\n"},
      {"a last line without a line end moves up with one", "A1 one\r\nB2 two", "B2", "h", false,
       "B2 two\r\nA1 one\r\n"},
      {"a last line of a whole read without a line end moves up with one",
       "A1 one\r\nB2 " + std::string(124, 'x'), "B2", "h", false,
       "B2 " + std::string(124, 'x') + "\r\nA1 one\r\n"},
      {"the rest of a line longer than a read is no entry of its own",
       "A1 " + std::string(130, 'x') + " B2 tail\r\nB2 two\r\n", "B2", "h", false,
       "B2 two\r\nA1 " + std::string(130, 'x') + " B2 tail\r\n"},
      {"a read cut short before a two-byte character is no entry either",
       "B2 " + std::string(123, 'x') + "\x82\xa0tail\r\nB2 two\r\n", "B2", "h", false,
       "B2 two\r\nB2 " + std::string(123, 'x') + "\x82\xa0tail\r\n"},
      // 83h 50h is one character: the P after 83h begins no ID.
      {"an ID on the second byte of a character is no match",
       "\x83PCV1 a\r\nB2 b\r\n\x83PPCV1 c\r\n", "PCV1", "h", false,
       "\x83PPCV1 c\r\n\x83PCV1 a\r\nB2 b\r\n"},
      {"a long line before the sender counts as the pieces it is read in",
       "A1 " + std::string(200, 'x') + "\r\nB2 two\r\nC3 x\r\n", "B2", "h", false,
       "B2 two\r\nA1 " + std::string(200, 'x') + "\r\nC3 x\r\n"},
      {"a CR inside a line and lines ending in LF alone are lines as read",
       "A1 x\ry\r\nB2 two\nC3 x\r\n", "C3", "h", false, "C3 x\r\nA1 xy\r\nB2 two\r\n"},
      {"a NUL byte stays inside its line, moved or copied",
       "A1 o"s + '\0' + "ne\r\nB2 t" + '\0' + "wo\r\nC3 x\r\n", "B2", "h", false,
       "B2 t"s + '\0' + "wo\r\nA1 o" + '\0' + "ne\r\nC3 x\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(registry_);
    fs::remove(dir_ / "handle.bak");
    if (!c.before.empty()) write_bytes(registry_, c.before);
    Settings.handle_name_first = c.name_first;
    sender(c.id, c.name);
    update_handle_registry();
    EXPECT_EQ(read_bytes(registry_), c.after);
    EXPECT_EQ(read_bytes(dir_ / "handle.bak"), c.before.empty() ? "<missing>" : c.before);
    EXPECT_FALSE(fs::exists(dir_ / "handle.tmp"));
  }
}

// The reader takes the file a bufferful at a time: a line that begins in one
// and ends in the next is matched and moved whole, and so is every line
// around it.
TEST_F(HandleRegistry, LineAcrossTheReadersBufferMovesWhole) {
  const size_t sender_at = DOS_FILE_BUFFER_SIZE - 5;
  std::string before;
  for (int i = 0; before.size() + 40 < sender_at; i++) before += "ID" + std::to_string(i) + " someone\r\n";
  before += "PAD " + std::string(sender_at - before.size() - 6, 'x') + "\r\n";
  ASSERT_EQ(before.size(), sender_at);
  const std::string sender_line = "PCV01234 \x82\xbd\x82\xc8\x82\xa9\r\n";
  write_bytes(registry_, before + sender_line + "ZZ9 last\r\n");
  sender("PCV01234", "other");
  update_handle_registry();
  // Compared without printing 64 KiB on a failure.
  std::string want = sender_line + before + "ZZ9 last\r\n";
  std::string after = read_bytes(registry_);
  EXPECT_TRUE(after == want) << "first line: " << after.substr(0, after.find('\n'));
}

// The rewrite copies the registry a block at a time: the sender's line is
// cut out and every other line comes across as it was, wherever the ends
// of the blocks fall, into the lines or between a CR and its LF.
TEST_F(HandleRegistry, RewriteAcrossBlockEnds) {
  const size_t block = DOS_FILE_BUFFER_SIZE;
  const std::string nul(1, '\0');
  // Lines of the registry up to `offset`, the last one cut to end there.
  auto lines_to = [](size_t offset) {
    std::string text;
    for (int i = 0; text.size() + 40 < offset; i++) text += "ID" + std::to_string(i) + " someone\r\n";
    return text + "PAD " + std::string(offset - text.size() - 6, 'x') + "\r\n";
  };
  struct Case {
    const char* what;
    size_t sender_at;
    std::string sender_line;  // as in the file
    std::string after;        // the lines after it
    std::string moved;        // the sender's line at the top
  } cases[] = {
      {"CR LF split at the block end", block - 16, "PCV01234 tanaka\r\n", "ZZ9 last\r\n",
       "PCV01234 tanaka\r\n"},
      {"a two-byte character at the block end", block - 12, "PCV01234 \x82\xbd\x82\xc8\x82\xa9\r\n",
       "ZZ9 last\r\n", "PCV01234 \x82\xbd\x82\xc8\x82\xa9\r\n"},
      {"NUL bytes at the block end", block - 11, "PCV01234 a" + nul + "b\r\n",
       "Z" + nul + "Z\r\n" + lines_to(block) + "ZZ9 last\r\n", "PCV01234 a" + nul + "b\r\n"},
      {"the last line, without its end, in the second block", 2 * block - 30, "PCV01234 last", "",
       "PCV01234 last\r\n"},
      {"lines across the next block end after it", 100, "PCV01234 early\r\n",
       lines_to(2 * block) + "ZZ9 last", "PCV01234 early\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(registry_);
    fs::remove(dir_ / "handle.bak");
    std::string before = lines_to(c.sender_at);
    ASSERT_EQ(before.size(), c.sender_at);
    write_bytes(registry_, before + c.sender_line + c.after);
    sender("PCV01234", "other");
    update_handle_registry();
    std::string want = c.moved + before + c.after;
    std::string after = read_bytes(registry_);
    EXPECT_TRUE(after == want) << "first line: " << after.substr(0, after.find('\n')) << ", "
                               << after.size() << " bytes for " << want.size();
  }
}

TEST_F(HandleRegistry, NameWithoutExtensionGetsBakAppended) {
  use_registry("HANDLES");
  write_bytes(registry_, "A1 one\r\n");
  sender("B2", "two");
  update_handle_registry();
  EXPECT_EQ(read_bytes(registry_), "B2 two\r\nA1 one\r\n");
  EXPECT_EQ(read_bytes(dir_ / "HANDLES.bak"), "A1 one\r\n");
}

TEST_F(HandleRegistry, OnlyTheLastComponentsDotStartsTheExtension) {
  fs::create_directory(dir_ / "d.x");
  use_registry("d.x/handle");
  write_bytes(registry_, "A1 one\r\n");
  sender("B2", "two");
  update_handle_registry();
  EXPECT_EQ(read_bytes(dir_ / "d.x" / "handle.bak"), "A1 one\r\n");
}

// A registry that could not be written whole when it is created is not left behind.
TEST_F(HandleRegistry, WriteFailureOnCreationLeavesNoRegistry) {
  sender("NEW1", "newcomer");
  os_fault_set("write", 1, ENOSPC);
  update_handle_registry();
  os_fault_clear();
  EXPECT_FALSE(fs::exists(registry_));
}

// A full disk while the new file is written leaves the registry as it was.
TEST_F(HandleRegistry, WriteFailureKeepsTheRegistry) {
  std::string before;
  for (int i = 0; i < 50; i++) before += "ID" + std::to_string(i) + " someone\r\n";
  write_bytes(registry_, before);
  write_bytes(dir_ / "handle.bak", "old backup\r\n");
  sender("NEW1", "newcomer");
  os_fault_set("write", 1, ENOSPC);
  update_handle_registry();
  os_fault_clear();
  EXPECT_EQ(read_bytes(registry_), before);
  EXPECT_EQ(read_bytes(dir_ / "handle.bak"), "old backup\r\n");
  EXPECT_FALSE(fs::exists(dir_ / "handle.tmp"));
}

// A read of the registry that fails partway is no end of it: whichever read
// fails, the registry keeps every line it had (unchanged, or rewritten whole).
TEST_F(HandleRegistry, ReadFailureLosesNoLine) {
  std::string before;
  std::vector<std::string> lines;
  for (int i = 0; i < 3000; i++) {
    lines.push_back("ID" + std::to_string(i) + " someone");
    before += lines.back() + "\r\n";
  }
  for (long nth = 1; nth <= 12; nth++) {
    SCOPED_TRACE("read #" + std::to_string(nth));
    write_bytes(registry_, before);
    fs::remove(dir_ / "handle.bak");
    sender("NEW1", "newcomer");
    os_fault_set("read", nth, EIO);
    update_handle_registry();
    os_fault_clear();
    std::string after = read_bytes(registry_);
    size_t missing = 0;
    for (const std::string& line : lines) missing += after.find(line + "\r\n") == std::string::npos;
    EXPECT_EQ(missing, 0u);
    if (::testing::Test::HasFailure()) break;
  }
}

// A run that ended between the two renames left no registry, the old file as
// the backup and the new one as the temporary file. The newest whole one is
// the registry again before anything else, and the screen says so; a fresh
// registry would have pushed the last whole copy out of the backup on the
// run after.
TEST_F(HandleRegistry, RestoresAfterARunEndedBetweenTheRenames) {
  std::string old_lines;
  for (int i = 0; i < 2000; i++) old_lines += "ID" + std::to_string(i) + " someone\r\n";
  const std::string whole_temp = "N9 new\r\n" + old_lines;
  const std::string cut_temp = whole_temp.substr(0, whole_temp.size() / 2);
  struct Case {
    const char* what;
    std::string backup, temp;  // "": missing
    const char* source;        // the file restored from
    std::string after;
  } cases[] = {
      {"backup and whole temporary file", old_lines, whole_temp, "handle.tmp",
       "ID7 someone\r\nN9 new\r\n" + old_lines.substr(0, old_lines.find("ID7 ")) +
           old_lines.substr(old_lines.find("ID8 "))},
      {"backup and cut temporary file", old_lines, cut_temp, "handle.bak", ""},
      {"backup only", old_lines, "", "handle.bak", ""},
      {"temporary file only", "", whole_temp, "handle.tmp", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(registry_);
    fs::remove(dir_ / "handle.bak");
    fs::remove(dir_ / "handle.tmp");
    if (!c.backup.empty()) write_bytes(dir_ / "handle.bak", c.backup);
    if (!c.temp.empty()) write_bytes(dir_ / "handle.tmp", c.temp);
    const std::string restored = read_bytes(dir_ / c.source);
    sender("ID7", "someone");
    std::string shown = update_shown();
    EXPECT_TRUE(shows(shown, std::string(" がないため ") + (dir_ / c.source).string() +
                                           " から戻しました.\r\n"))
        << shown;
    // The restored file is the backup now, and the sender's line moved up.
    EXPECT_EQ(read_bytes(dir_ / "handle.bak"), restored);
    std::string after = read_bytes(registry_);
    EXPECT_EQ(after.size(), restored.size());
    EXPECT_EQ(after.substr(0, 13), "ID7 someone\r\n");
    if (!c.after.empty()) {
      EXPECT_EQ(after, c.after);
    }
    EXPECT_FALSE(fs::exists(dir_ / "handle.tmp"));
  }
}

// The next run after such a crash, and the one after it, lose no line.
TEST_F(HandleRegistry, NoLineIsLostOverTheRunsAfterACrash) {
  std::string old_lines;
  for (int i = 0; i < 50; i++) old_lines += "ID" + std::to_string(i) + " someone\r\n";
  write_bytes(dir_ / "handle.bak", old_lines);
  sender("NEW1", "newcomer");
  update_handle_registry();
  sender("NEW2", "another");
  update_handle_registry();
  EXPECT_EQ(read_bytes(registry_), "NEW2 another\r\nNEW1 newcomer\r\n" + old_lines);
  EXPECT_EQ(read_bytes(dir_ / "handle.bak"), "NEW1 newcomer\r\n" + old_lines);
}

// A registry that cannot be restored is not started afresh beside its copies.
TEST_F(HandleRegistry, NoFreshRegistryWhileACopyCannotBeRestored) {
  fs::create_directory(dir_ / "handle.bak");  // cannot be read, nor renamed over
  write_bytes(dir_ / "handle.tmp", "A1 one\r\n");
  fs::create_directory(registry_);            // the rename onto it fails
  sender("NEW1", "newcomer");
  std::string shown = update_shown();
  EXPECT_TRUE(shows(shown, " から戻せませんでした. 登録は変更しません.\r\n")) << shown;
  EXPECT_EQ(read_bytes(dir_ / "handle.tmp"), "A1 one\r\n");
}

// No link is written through: a temporary file left as a link goes and the
// new one is made in its place; a link where the registry should be ends the
// run by name, and neither its target nor the link changes.
TEST_F(HandleRegistry, LinksAreNeverWrittenThrough) {
  e2e::ScratchDir elsewhere;
  const fs::path target = elsewhere.write("precious", "keep me\r\n");
  write_bytes(registry_, "A1 one\r\n");
  fs::create_symlink(target, dir_ / "handle.tmp");
  sender("NEW1", "newcomer");
  update_handle_registry();
  EXPECT_EQ(read_bytes(target), "keep me\r\n");
  EXPECT_EQ(read_bytes(registry_), "NEW1 newcomer\r\nA1 one\r\n");
  EXPECT_FALSE(fs::is_symlink(registry_));
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir_ / "handle.tmp")));

  // Nor is a link a copy to restore: the registry comes back from the
  // backup, and the link's target is never read into it.
  fs::remove(registry_);
  write_bytes(dir_ / "handle.bak", "A1 one\r\n");
  fs::create_symlink(target, dir_ / "handle.tmp");
  sender("NEW2", "another");
  update_handle_registry();
  EXPECT_EQ(read_bytes(registry_), "NEW2 another\r\nA1 one\r\n");
  EXPECT_EQ(read_bytes(target), "keep me\r\n");
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir_ / "handle.tmp")));

  for (bool dangling : {false, true}) {
    SCOPED_TRACE(dangling ? "a dangling link" : "a link to a file");
    fs::remove(registry_);
    fs::remove(dir_ / "handle.bak");
    fs::create_symlink(dangling ? dir_ / "nowhere" : target, registry_);
    ChildRun run = run_on_console("", [](std::string&) { update_handle_registry(); });
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(shows(run.screen, registry_.string() + " (handle.dat) はシンボリックリンクです. 書込みません.\r\n"))
        << run.screen;
    EXPECT_TRUE(fs::is_symlink(registry_));
    EXPECT_EQ(read_bytes(target), "keep me\r\n");
    EXPECT_FALSE(fs::exists(dir_ / "nowhere"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir_ / "handle.bak")));
  }
}

// The entry is shown as the message is: an escape sequence in a registry line
// (written by an older run, or by hand) never reaches the terminal.
TEST_F(HandleRegistry, EntriesAreShownWithoutControlBytes) {
  write_bytes(registry_, "A1 one\r\nB2 \x1b]0;X\x07two\r\n");
  sender("B2", "two");
  std::string shown = update_shown();
  EXPECT_EQ(shown.find("\x1b]0;"), std::string::npos) << shown;
  EXPECT_TRUE(shows(shown, "登録ハンドル>B2 ?]0;X?two\n")) << shown;
}

}  // namespace
