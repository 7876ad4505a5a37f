// The add-in channel from the host's end, frame by frame.
#include "platform/addin_host.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/terminal_session.h"

namespace {

TEST(AddinChannel, PresenceFrameAndTheAddinEndingWithItsHost) {
  std::string path = e2e::zova_path();
  char* argv[] = {path.data(), nullptr};
  int fd = -1;
  int pid = addin_host_start(path.c_str(), argv, &fd);
  ASSERT_GT(pid, 0);
  static AddinFrame frame;
  ASSERT_EQ(addin_host_receive(fd, &frame, e2e::kTimeout), 1);
  EXPECT_EQ(frame.kind, ADDIN_FRAME_INTERRUPT);
  EXPECT_EQ(frame.number, 0x21);
  EXPECT_EQ(frame.regs.ax, 0x20CA);
  EXPECT_EQ(frame.regs.bx, 0);
  EXPECT_EQ(frame.regs.cx, 0x454C);
  EXPECT_EQ(frame.size, 0u);
  // The host goes away without answering: the add-in ends of itself.
  EXPECT_EQ(addin_host_finish(fd, pid, e2e::kTimeout), 0);
}

TEST(AddinChannel, AMissingProgramIsNotStarted) {
  char name[] = "/nonexistent/zova";
  char* argv[] = {name, nullptr};
  int fd = -1;
  EXPECT_EQ(addin_host_start(name, argv, &fd), -1);
}

}  // namespace
