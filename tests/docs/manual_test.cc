// The manual pages render without warnings and have their sections, and
// the install rules put the programs, the pages and the examples where man
// and a newcomer find them.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/docs/docs_support.h"
#include "tests/support/terminal_session.h"

using namespace e2e;

namespace {

// Each name stands for a source page and an installed one: "zorvik" is doc/zorvik.1 in the tree
// and share/man/man1/zorvik.1 under the prefix. Both tests walk this list, so a page added here
// must render and be installed too.
const char* const kPages[] = {"zorvik", "zova"};
const char* const kSections[] = {"NAME",    "SYNOPSIS",    "DESCRIPTION", "FILES",
                                 "ENVIRONMENT", "EXIT STATUS", "EXAMPLES"};

// -l makes man take the argument as a file, not as a name to search for. The fixed width keeps
// line breaks independent of the terminal, and cat as pager lets the text run straight into the
// pipe.
PipeResult render(const std::string& page) {
  return run_with_pipes({"man", "--warnings", "-E", "UTF-8", "-l", page}, "",
                        {.env = {"MANWIDTH=80", "MANPAGER=cat", "PAGER=cat"}}, 30000);
}

TEST(ManualPages, RenderWithoutWarningsAndHaveTheirSections) {
  for (const char* name : kPages) {
    std::string page = docs::source_path(std::string("doc/") + name + ".1");
    PipeResult shown = render(page);
    EXPECT_EQ(shown.status, 0) << page << "\n" << shown.err;
    // A formatter warning can leave the exit status at 0, so the empty error output is what proves
    // the page clean.
    EXPECT_EQ(shown.err, "") << page;
    for (const char* section : kSections) {
      // The newlines on both sides demand a line of its own: "\nFILES\n" is not met by an indented
      // line or by the word within a sentence.
      EXPECT_NE(shown.out.find("\n" + std::string(section) + "\n"), std::string::npos)
          << page << " has no section " << section << "\n" << shown.out;
    }
  }
}

// False for a missing path and for a folder, whose execute bit means something else. stat follows
// links, so a link to a program passes; only the owner's bit counts.
bool is_executable(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IXUSR) != 0;
}

TEST(Install, PutsProgramsPagesAndExamplesWhereManFindsThem) {
  ScratchDir prefix;
  // cmake --install builds nothing, so the build folder must be complete before this runs.
  // --prefix overrides the configured one and keeps the files in the scratch folder.
  PipeResult install = run_with_pipes(
      {"cmake", "--install", TEST_BINARY_DIR, "--prefix", prefix.path()}, "", {}, 60000);
  ASSERT_EQ(install.status, 0) << install.out << install.err;

  for (const char* program : {"zorvik", "zorvik-init", "zova", "zova-host"}) {
    EXPECT_TRUE(is_executable(prefix.file(std::string("bin/") + program))) << program;
  }
  // These examples are scripts to be run, so the install rule must give them the execute bit,
  // which CMake does not give plain files by default.
  for (const char* script : {"zorvik_e", "QSEL"}) {
    EXPECT_TRUE(is_executable(prefix.file(std::string("share/zorvik/examples/") + script)))
        << script;
  }
  EXPECT_EQ(prefix.read("share/zorvik/examples/Zorvik.CFG"),
            read_file_bytes(docs::source_path("examples/Zorvik.CFG")));
  // The editors' hosts: a folder each for the editor's runtimepath, with
  // its help and the help's tags.
  for (const char* file : {"nvim/plugin/zova.lua", "nvim/lua/zova/init.lua", "nvim/lua/zova/editor.lua",
                           "nvim/lua/zova/frame.lua", "nvim/lua/zova/keys.lua", "nvim/lua/zova/sjis.lua",
                           "nvim/lua/zova/codes.lua", "nvim/lua/zova/health.lua", "nvim/doc/zova.txt",
                           "nvim/doc/tags", "vim/plugin/zova.vim", "vim/autoload/zova.vim",
                           "vim/autoload/zova/host.vim", "vim/autoload/zova/editor.vim",
                           "vim/autoload/zova/frame.vim", "vim/autoload/zova/keys.vim",
                           "vim/autoload/zova/sjis.vim", "vim/autoload/zova/codes.vim", "vim/doc/zova.txt",
                           "vim/doc/tags"}) {
    // The tree below editors/ is kept as it is: editors/vim/doc/tags becomes
    // share/zorvik/vim/doc/tags.
    EXPECT_EQ(prefix.read(std::string("share/zorvik/") + file),
              read_file_bytes(docs::source_path(std::string("editors/") + file)))
        << file;
  }
  // zorvik-init finds the installed examples.
  PipeResult init = run_with_pipes({prefix.file("bin/zorvik-init"), prefix.file("mine")}, "",
                                   {.env = {"ZORVIK_EXAMPLES"}}, 30000);
  EXPECT_EQ(init.status, 0) << init.out << init.err;
  EXPECT_EQ(prefix.read("mine/hglog.env"), read_file_bytes(docs::source_path("examples/hglog.env")));

  for (const char* name : kPages) {
    std::string installed = prefix.file(std::string("share/man/man1/") + name + ".1");
    EXPECT_EQ(read_file_bytes(installed), read_file_bytes(docs::source_path(std::string("doc/") + name + ".1")));
    // man finds the page by its name under the prefix.
    PipeResult where = run_with_pipes({"man", "-w", name}, "",
                                      {.env = {"MANPATH=" + prefix.file("share/man")}}, 30000);
    EXPECT_EQ(where.status, 0) << name << "\n" << where.err;
    // MANPATH names only the prefix, so a page installed elsewhere on the system cannot answer.
    // The path must match to the end, so a page installed compressed, as zova.1.gz, would fail.
    EXPECT_EQ(where.out, installed + "\n");
  }
}

}  // namespace
