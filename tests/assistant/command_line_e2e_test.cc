// zorvik's command line of today: the standard options answer on standard
// output before the console writes anything, and a terminal that cannot
// show the screen is refused before any escape sequence.
#include <string>

#include "tests/docs/docs_support.h"
#include "tests/support/terminal_session.h"
#include "zorvik_version.h"

using namespace e2e;

namespace {

TEST(ZorvikCommandLine, HelpAndVersionAnswerAtOnce) {
  const struct {
    const char* option;
    const char* starts;
  } cases[] = {
      {"--help", "usage: zorvik LOG LINE [SETTINGS]\n"},
      {"-h", "usage: zorvik LOG LINE [SETTINGS]\n"},
      {"--version", "zorvik " ZORVIK_VERSION "\n"},
      {"-V", "zorvik " ZORVIK_VERSION "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option);
    // On a terminal: no key wait, no escape sequence, status 0.
    TerminalSession s({zorvik_path(), c.option});
    EXPECT_EQ(s.wait_exit(), 0);
    EXPECT_EQ(s.output().find('\x1b'), std::string::npos) << s.output();
    // Into a pipe: the text itself, nothing on standard error.
    PipeResult pipes = run_with_pipes({zorvik_path(), c.option}, "");
    EXPECT_EQ(pipes.status, 0);
    EXPECT_EQ(pipes.out.rfind(c.starts, 0), 0u) << pipes.out;
    EXPECT_EQ(pipes.err, "");
  }
  PipeResult help = run_with_pipes({zorvik_path(), "--help"}, "");
  for (const char* part : {"SETTINGS", ".CFG", "Exit status", "man zorvik"})
    EXPECT_NE(help.out.find(part), std::string::npos) << part;
}

// TERM dumb or unset: status 1 and not one ESC byte; a scripted run (keys
// on standard input) goes on as before.
TEST(ZorvikCommandLine, ATerminalWithoutAScreenIsRefused) {
  ScratchDir dir;
  docs::copy_examples(dir);
  const std::vector<std::string> argv = {zorvik_path(), "pcvan_board.log", "3", "Zorvik.CFG"};
  for (const char* term : {"TERM=dumb", "TERM", "TERM="}) {
    SCOPED_TRACE(term);
    TerminalSession s(argv, {.cwd = dir.path(), .env = {term}});
    EXPECT_EQ(s.wait_exit(), 1);
    EXPECT_EQ(s.output().find('\x1b'), std::string::npos) << s.output();
    EXPECT_TRUE(s.contains(u8"cannot show zorvik's screen")) << s.dump();
  }
  PipeResult scripted = run_with_pipes(argv, "9\r\n", {.cwd = dir.path(), .env = {"TERM=dumb"}});
  EXPECT_NE(scripted.out.find("Zorvik.exe"), std::string::npos) << scripted.out;
  EXPECT_EQ(scripted.err, "");
}

}  // namespace
