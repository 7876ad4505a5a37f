// The reply killed (SIGKILL) at each system call of the handle registry's
// rewrite, as a power cut or the kernel would end it, then run normally
// twice: the registry holds every old line and the sender. And killed at
// each of its questions, then run normally once: no half-written script.
//
// The test binary is linked with --wrap for the platform's file system calls
// and for update_handle_registry: inside the rewrite every such call is
// counted, and the run dies at the chosen one.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <string>

#include "tests/faults/reply_run.h"

using namespace faults;

namespace {

long rewrite_calls = 0;
long rewrite_kill_at = 0;
bool in_rewrite = false;

void count_call() {
  if (!in_rewrite) return;
  ++rewrite_calls;
  if (rewrite_kill_at > 0 && rewrite_calls == rewrite_kill_at) raise(SIGKILL);
}

// The runner's hooks point here.
const bool hooked = [] {
  arm_kill = [](long kill_at) {
    rewrite_calls = 0;
    rewrite_kill_at = kill_at;
  };
  rewrite_call_count = [] { return rewrite_calls; };
  return true;
}();

}  // namespace

extern "C" {
void __real__Z22update_handle_registryv();
void __wrap__Z22update_handle_registryv() {
  in_rewrite = true;
  __real__Z22update_handle_registryv();
  in_rewrite = false;
}

#define KILL_POINT(ret, mangled, params, args) \
  ret __real_##mangled params;                 \
  ret __wrap_##mangled params {                \
    count_call();                              \
    return __real_##mangled args;              \
  }
KILL_POINT(int, _Z8sys_openPKcij, (const char* p, int f, mode_t m), (p, f, m))
KILL_POINT(int, _Z9sys_closei, (int fd), (fd))
KILL_POINT(ssize_t, _Z8sys_readiPvm, (int fd, void* b, size_t n), (fd, b, n))
KILL_POINT(ssize_t, _Z9sys_writeiPKvm, (int fd, const void* b, size_t n), (fd, b, n))
KILL_POINT(int, _Z9sys_fsynci, (int fd), (fd))
KILL_POINT(int, _Z10sys_unlinkPKc, (const char* p), (p))
KILL_POINT(int, _Z8sys_linkPKcS0_, (const char* a, const char* b), (a, b))
KILL_POINT(int, _Z10sys_renamePKcS0_, (const char* a, const char* b), (a, b))
KILL_POINT(int, _Z13sys_renameat2iPKciS0_j, (int d1, const char* a, int d2, const char* b, unsigned f),
           (d1, a, d2, b, f))
KILL_POINT(int, _Z13sys_ftruncateil, (int fd, off_t n), (fd, n))
#undef KILL_POINT
}

namespace {

// Killed at each system call of the rewrite, then two normal replies (the
// second would take the backup's place): the registry holds every old line
// and the sender at the top.
TEST(KilledDuringRewrite, LaterRepliesLoseNoLine) {
  const Reference& ref = reference();
  ASSERT_EQ(ref.run.status, 0);
  ASSERT_GT(ref.run.rewrite_calls, 5);
  for (long k = 1; k <= ref.run.rewrite_calls; k++) {
    ScratchDir dir;
    set_up_scene(dir);
    RunPlan plan;
    plan.kill_at = k;
    RunResult killed = run_reply(dir, plan);
    ASSERT_EQ(killed.status, 128 + SIGKILL) << "call " << k;
    for (int later = 1; later <= 2; later++) {
      RunResult next = run_reply(dir, RunPlan{});
      EXPECT_EQ(next.status, 0) << "killed at call " << k << ", reply " << later;
    }
    std::string registry;
    ASSERT_TRUE(read_file(dir.file("handle.dat"), &registry)) << "killed at call " << k;
    EXPECT_TRUE(holds_every_line(registry, kHandles)) << "killed at call " << k << ", then two replies: " << registry;
    EXPECT_EQ(dos_text_lines(registry).front(), "PCV05678 すずき") << "killed at call " << k;
    if (::testing::Test::HasFailure()) break;
  }
  printf("%ld kills during the rewrite, each followed by two replies\n", ref.run.rewrite_calls);
}

// Killed while a question waits (the script begun at the template's line),
// then one normal reply: nothing is lost, and no script holds half a reply,
// nor is a half-written one left beside the scripts.
TEST(KilledAtAPrompt, NoHalfWrittenScriptAfterTheNextRun) {
  const Reference& ref = reference();
  ASSERT_EQ(ref.run.status, 0);
  for (const Answer& answer : kAnswers) {
    const std::string what = std::string("killed at ") + e2e::sjis_to_utf8(answer.prompt);
    ScratchDir dir;
    set_up_scene(dir);
    RunPlan plan;
    plan.kill_at_prompt = answer.prompt;
    RunResult killed = run_reply(dir, plan);
    ASSERT_EQ(killed.status, 128 + SIGKILL) << what << "\n" << killed.screen;
    RunResult next = run_reply(dir, RunPlan{});
    EXPECT_EQ(next.status, 0) << what << "\n" << next.screen;
    check_nothing_lost(dir, next, what);
    std::vector<std::string> now = scripts(dir);
    EXPECT_EQ(now, (std::vector<std::string>{"first\r\n", "second\r\n", ref.new_script})) << what;
    for (int n = 1; n <= 9; n++) {
      for (const char* suffix : {".new", ".lck"}) {
        std::string left = ".GAME" + std::to_string(n) + ".up" + suffix;
        EXPECT_FALSE(e2e::file_exists(dir.file(left))) << what << ": " << left << " is left";
      }
    }
    if (::testing::Test::HasFailure()) break;
  }
}

}  // namespace
