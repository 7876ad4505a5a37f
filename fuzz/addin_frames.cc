// Fuzz target: the frames of the add-in channel, at both ends.
//
// Input: a byte choosing the end, then what the other end sends.
//  - even: the host's end receives the bytes as frames from an add-in,
//    frame by frame (bit 1 clear) or through the end that reads ahead and
//    answers each frame in gathered runs (bit 1 set);
//  - odd: the add-in runs from start-up, and the bytes are every answer
//    its host gives, in order; the host then closes the channel.
// Oracles: the host's receive gives whole frames within their limits and
// says -1 or 0 at the end of the bytes, never waiting longer than its
// timeout; the add-in ends when its host is gone, holding its texts within
// their fields.
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "addin/addin_settings.h"
#include "addin/main_loop.h"
#include "fuzz/fuzz_support.h"
#include "platform/dos/dos_console.h"
#include "platform/dos/addin_host.h"
#include "platform/dos/addin_host_side.h"

namespace {

int pair[2];

void run_addin_from_scratch(void*) { run_addin("ZOVA.ELX"); }

void host_end(const std::string& bytes, bool ahead) {
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) fuzz_fail("no socket pair");
  if (!bytes.empty() && write(pair[1], bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
    fuzz_fail("frames lost");
  // Closed for writing only: the answers gathered by the end that reads
  // ahead go somewhere (and are never read).
  shutdown(pair[1], SHUT_WR);
  static AddinFrame frame;
  static AddinHostChannel channel;
  channel = AddinHostChannel{};
  channel.fd = pair[0];
  for (int i = 0; i < 10000; i++) {
    int r = ahead ? addin_host_next(&channel, &frame, 100) : addin_host_receive(pair[0], &frame, 100);
    if (r == 1 && ahead && addin_host_reply(&channel, &frame.regs, nullptr, 0) != 0)
      fuzz_fail("an answer not gathered");
    if (r == 1) {
      if (frame.size > ADDIN_FRAME_DATA_MAX) fuzz_fail("a frame of %zu bytes", frame.size);
      continue;
    }
    if (r != 0 && r != -1) fuzz_fail("receive gave %d", r);
    break;
  }
  close(pair[0]);
  close(pair[1]);
}

void addin_end(const std::string& bytes) {
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) fuzz_fail("no socket pair");
  // The add-in's requests go unread into the socket: keep the run short.
  int big = 1 << 20;
  setsockopt(pair[1], SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
  if (!bytes.empty() && write(pair[0], bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
    fuzz_fail("answers lost");
  shutdown(pair[0], SHUT_WR);
  addin_use_channel(pair[1]);
  addin_frame_rest_ms = 20;
  reset_addin_settings();
  fuzz_enter_scratch();
  int status = fuzz_run_guarded(run_addin_from_scratch, nullptr);
  (void)status;
  fuzz_leave_scratch();
  if (!fuzz_terminated(addin_settings.quote_label, sizeof addin_settings.quote_label))
    fuzz_fail("the label runs past its field");
  addin_use_channel(-1);
  close(pair[0]);
  close(pair[1]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 60000) return 0;
  std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  static bool console = false;
  if (!console) {
    fuzz_console_open();
    console = true;
  }
  if (data[0] % 2 == 0) {
    host_end(bytes, (data[0] & 2) != 0);
  } else {
    addin_end(bytes);
  }
  return 0;
}
