// A whole reply on a failing system: run once to count the system calls of
// each kind, then again with the Nth call of one kind failing, for every N.
// After every run nothing that was on the disk is lost, a status of 0 means
// the reply was written whole, and the terminal mode is the user's again.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/faults/reply_run.h"

using namespace faults;

namespace {

TEST(FaultInjection, ReferenceReplyIsWhole) {
  const Reference& ref = reference();
  ASSERT_EQ(ref.run.status, 0) << ref.run.screen;
  ScratchDir dir;
  set_up_scene(dir);
  RunResult run = run_reply(dir, RunPlan{});
  ASSERT_EQ(run.status, 0);
  // The emptied script went, the others moved down, the reply is GAME3.up.
  EXPECT_EQ(scripts(dir), (std::vector<std::string>{"first\r\n", "second\r\n", ref.new_script}));
  EXPECT_NE(ref.new_script.find("x"), std::string::npos) << ref.new_script;
  EXPECT_NE(ref.new_script.find("-- sig"), std::string::npos) << ref.new_script;
  std::string handles;
  ASSERT_TRUE(read_file(dir.file("handle.dat"), &handles));
  EXPECT_EQ(dos_text_lines(handles).front(), "PCV05678 すずき");
  std::string boards;
  ASSERT_TRUE(read_file(dir.file("hglog.env"), &boards));
  EXPECT_EQ(dos_text_lines(boards).back(), "GAME\t\"SIG.GAME\"");
  EXPECT_TRUE(run.mode_restored);
  for (const char* name : {"open", "write", "fsync", "renameat2", "unlink", "readdir"})
    EXPECT_GT(ref.run.counts.at(name), 0) << name;
}

class FailingCall : public ::testing::TestWithParam<const char*> {};

// Every call of the kind fails once, in its own run: N from 1 to the count
// of a reply without faults, and two beyond (the calls on the way out).
TEST_P(FailingCall, EveryNthCallFailsWithNothingLost) {
  const char* name = GetParam();
  const Reference& ref = reference();
  ASSERT_EQ(ref.run.status, 0);
  long count = ref.run.counts.at(name);
  long runs = 0;
  for (long nth = 1; nth <= count + 2; nth++) {
    ScratchDir dir;
    set_up_scene(dir);
    RunPlan plan;
    plan.fault_name = name;
    plan.fault_nth = nth;
    RunResult run = run_reply(dir, plan);
    check_nothing_lost(dir, run, std::string(name) + " #" + std::to_string(nth));
    runs++;
    if (::testing::Test::HasFailure()) break;
  }
  RecordProperty("runs", static_cast<int>(runs));
  printf("%s: %ld runs, each with one failing call\n", name, runs);
}

INSTANTIATE_TEST_SUITE_P(Kinds, FailingCall,
                         ::testing::Values("open", "write", "fsync", "renameat2", "unlink", "readdir", "flock"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
