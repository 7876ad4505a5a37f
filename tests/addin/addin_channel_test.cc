// The add-in channel frame by frame, from either end, and the add-in's
// requests as a host sees them.
#include "platform/dos/addin_host.h"
#include "platform/dos/addin_host_side.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "addin/host_service.h"
#include "addin/quote_paste.h"
#include "tests/support/terminal_session.h"

namespace {

// A frame: kind, interrupt 21h, AX, the data count as the header gives it,
// then `data` (which may be shorter or longer than the count says).
std::string frame(char kind, uint16_t ax, uint16_t count, const std::string& data) {
  std::string bytes(ADDIN_FRAME_HEADER_SIZE, '\0');
  bytes[0] = kind;
  bytes[1] = 0x21;
  bytes[2] = static_cast<char>(ax & 0xFF);
  bytes[3] = static_cast<char>(ax >> 8);
  bytes[12] = static_cast<char>(count & 0xFF);
  bytes[13] = static_cast<char>(count >> 8);
  return bytes + data;
}

void send_bytes(int fd, const std::string& bytes) {
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

// What a child reports with its exit status.
constexpr int ENDED = 0;     // the add-in's end when its host is gone
constexpr int RETURNED = 3;  // the request came back as expected
constexpr int WRONG = 4;     // it came back otherwise

// Runs `addin` in a child, on one end of a fresh channel, and `host` here on
// the other (it may close its end, setting it to -1). Returns the child's
// exit status: `addin`'s result, or ENDED when its host was lost.
int run_with_host(const std::function<int()>& addin, const std::function<void(int* fd)>& host) {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    close(pair[0]);
    addin_use_channel(pair[1]);
    addin_frame_rest_ms = 200;
    _exit(addin());
  }
  close(pair[1]);
  host(&pair[0]);
  int status = addin_host_finish(-1, pid, e2e::kTimeout);
  if (pair[0] >= 0) close(pair[0]);
  return status;
}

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

// A host that can give the add-in only its standard streams says
// ADDIN_HOST_FD=0,1: the requests come on the add-in's output, the answers
// go to its input. A host that has gone ends it quietly there too: its
// output's reader gone is no SIGPIPE, its input closed is the end.
TEST(AddinChannel, OnItsStandardStreams) {
  for (bool reader_gone : {false, true}) {
    SCOPED_TRACE(reader_gone ? "the reader of its output gone" : "its input closed");
    int to_addin[2], from_addin[2];
    ASSERT_EQ(pipe(to_addin), 0);
    ASSERT_EQ(pipe(from_addin), 0);
    std::string path = e2e::zova_path();
    pid_t pid = fork();
    if (pid == 0) {
      dup2(to_addin[0], 0);
      dup2(from_addin[1], 1);
      for (int fd : {to_addin[0], to_addin[1], from_addin[0], from_addin[1]}) close(fd);
      setenv("ADDIN_HOST_FD", "0,1", 1);
      execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(to_addin[0]);
    close(from_addin[1]);
    if (reader_gone) {
      close(from_addin[0]);
    } else {
      static AddinFrame frame;
      ASSERT_EQ(addin_host_receive(from_addin[0], &frame, e2e::kTimeout), 1);
      EXPECT_EQ(frame.kind, ADDIN_FRAME_INTERRUPT);
      EXPECT_EQ(frame.regs.bx, ADDIN_REQUEST_PRESENCE);
      EXPECT_EQ(frame.regs.cx, ADDIN_SIGNATURE);
      close(from_addin[0]);
    }
    close(to_addin[1]);
    EXPECT_EQ(addin_host_finish(-1, pid, e2e::kTimeout), 0);
  }
}

TEST(AddinChannel, AMissingProgramIsNotStarted) {
  char name[] = "/nonexistent/zova";
  char* argv[] = {name, nullptr};
  int fd = -1;
  EXPECT_EQ(addin_host_start(name, argv, &fd), -1);
}

// What the host makes of the bytes an add-in sends: a broken frame is
// refused within the wait, also when the add-in stops short and keeps the
// channel open.
TEST(AddinChannel, HostRefusesBrokenFrames) {
  const std::string whole = frame('I', 0x20CA, 3, std::string("ab", 3));
  struct Case {
    const char* name;
    std::string bytes;
    bool close;  // the add-in closes its end after them
    int result;
  } cases[] = {
      {"a whole frame", whole, false, 1},
      {"nothing, and closed", "", true, 0},
      {"an unknown kind", frame('X', 0, 0, ""), false, -1},
      {"an answer from the add-in", frame('A', 0, 0, ""), false, -1},
      {"more than 4096 data bytes", frame('I', 0, 4097, std::string(4097, 'x')), false, -1},
      {"the header cut off, and closed", whole.substr(0, 5), true, -1},
      {"the header cut off", whole.substr(0, 5), false, -1},
      {"the data cut off", frame('I', 0, 10, "abc"), false, -1},
  };
  // Frame by frame, and through the end that reads ahead.
  for (bool ahead : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (ahead ? ", read ahead" : ""));
      int pair[2];
      ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
      send_bytes(pair[1], c.bytes);
      if (c.close) close(pair[1]);
      static AddinFrame received;
      static AddinHostChannel channel;
      channel = AddinHostChannel{};
      channel.fd = pair[0];
      EXPECT_EQ(ahead ? addin_host_next(&channel, &received, 300) : addin_host_receive(pair[0], &received, 300),
                c.result);
      if (c.result == 1) {
        EXPECT_EQ(received.regs.ax, 0x20CA);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(received.data), received.size),
                  std::string("ab", 3));
      }
      close(pair[0]);
      if (!c.close) close(pair[1]);
    }
  }
}

// What the add-in makes of the host's answer to a request with a 4-byte
// buffer: a whole answer gives its registers and as much of its data as the
// buffer holds; a broken one ends the add-in, also when the host stops
// short and keeps the channel open.
TEST(AddinChannel, AddinEndsOnABrokenAnswer) {
  struct Case {
    const char* name;
    std::string answer;
    bool close;  // the host closes its end after it
    int status;
    std::string buffer;  // the 4-byte buffer and 4 bytes behind it, after the request
  } cases[] = {
      {"a whole answer", frame('A', 0x1234, 2, "xy"), false, RETURNED, "xy------"},
      {"more data than the buffer holds", frame('A', 0x1234, 6, "xyzuvw"), false, RETURNED,
       "xyzu----"},
      {"no answer, the channel closed", "", true, ENDED, ""},
      {"an answer of another kind", frame('I', 0x1234, 0, ""), false, ENDED, ""},
      {"more than 4096 data bytes", frame('A', 0x1234, 4097, std::string(4097, 'x')), false,
       ENDED, ""},
      {"the header cut off", frame('A', 0x1234, 0, "").substr(0, 5), false, ENDED, ""},
      {"the data cut off", frame('A', 0x1234, 6, "xy"), false, ENDED, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int status = run_with_host(
        [&c] {
          AddinRegisters r = {0x20CA, 0x0E04, 0, 0, 0};
          unsigned char buffer[8];
          memset(buffer, '-', sizeof buffer);
          addin_interrupt(0x21, &r, buffer, 4, buffer, 4);
          std::string after(reinterpret_cast<char*>(buffer), sizeof buffer);
          return r.ax == 0x1234 && after == c.buffer ? RETURNED : WRONG;
        },
        [&c](int* fd) {
          static AddinFrame request;
          EXPECT_EQ(addin_host_receive(*fd, &request, e2e::kTimeout), 1);
          send_bytes(*fd, c.answer);
          if (c.close) {
            close(*fd);
            *fd = -1;
          }
        });
    EXPECT_EQ(status, c.status);
  }
}

// A label as the host fills the 8-byte buffer: it ends within seven bytes,
// never inside a two-byte character.
TEST(AddinService, KeyLabelEndsOnAWholeCharacter) {
  struct Case {
    std::string filled;  // what the host writes into the buffer
    std::string label;
  } cases[] = {
      {std::string("ABCDEFG\0", 8), "ABCDEFG"},
      {"ABCDEFGH", "ABCDEFG"},
      {"ABCDEF\x82\xa0", "ABCDEF"},
      {"ABCDE\x82\xa0X", "ABCDE\x82\xa0"},
      {"AB", "AB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    int status = run_with_host(
        [&c] {
          char label[HOST_LABEL_SIZE];
          host_get_key_label(10, 0, label);
          return label == c.label ? RETURNED : WRONG;
        },
        [&c](int* fd) {
          static AddinFrame request;
          ASSERT_EQ(addin_host_receive(*fd, &request, e2e::kTimeout), 1);
          EXPECT_EQ(request.regs.bx, 0x0E04);
          EXPECT_EQ(request.size, static_cast<size_t>(HOST_LABEL_SIZE));
          EXPECT_EQ(addin_host_answer(*fd, &request.regs, c.filled.data(), c.filled.size()), 0);
        });
    EXPECT_EQ(status, RETURNED);
  }
}

// Requests whose answers go unused are carried ahead: they reach the host
// in order, in one write with the request that waits behind them, and their
// answers are dropped. At most ADDIN_AHEAD_MAX wait unanswered; a host that
// answers nothing gets no more, and one that answers frame by frame serves
// them all.
TEST(AddinService, RequestsCarriedAheadComeInOrderAndBounded) {
  for (int commands : {3, 40}) {
    SCOPED_TRACE(commands);
    std::vector<uint16_t> seen;
    int status = run_with_host(
        [commands] {
          host_edit_begin();
          for (int i = 0; i < commands; ++i) host_command(ADDIN_LINE_UP, static_cast<uint16_t>(i));
          host_insert_text("mark");
          host_edit_end();
          return host_get_word("CL", nullptr) == 7 ? RETURNED : WRONG;
        },
        [&seen, commands](int* fd) {
          int frames = commands + 4;
          if (commands < ADDIN_AHEAD_MAX) {
            // Everything in one write: one read takes all of it.
            char bytes[8192];
            pollfd p = {*fd, POLLIN, 0};
            ASSERT_EQ(poll(&p, 1, e2e::kTimeout), 1);
            ssize_t n = read(*fd, bytes, sizeof bytes);
            EXPECT_EQ(n, frames * ADDIN_FRAME_HEADER_SIZE + 5);
            int fds[2];
            ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
            send_bytes(fds[1], std::string(bytes, n > 0 ? n : 0));
            close(fds[1]);
            static AddinFrame f;
            while (addin_host_receive(fds[0], &f, e2e::kTimeout) == 1) {
              seen.push_back(f.regs.bx);
              AddinRegisters r = f.regs;
              r.cx = f.regs.bx == ADDIN_REQUEST_WORD_VALUE ? 7 : 0xBAD;
              EXPECT_EQ(addin_host_answer(*fd, &r, "xyz", 3), 0);
            }
            close(fds[0]);
            return;
          }
          static AddinFrame f;
          std::vector<AddinFrame> held;
          while (addin_host_receive(*fd, &f, 300) == 1) {
            held.push_back(f);
            if (held.size() > static_cast<size_t>(frames)) break;
          }
          EXPECT_EQ(held.size(), static_cast<size_t>(ADDIN_AHEAD_MAX));
          for (int i = 0; i < frames; ++i) {
            if (i >= static_cast<int>(held.size())) {
              ASSERT_EQ(addin_host_receive(*fd, &f, e2e::kTimeout), 1);
              held.push_back(f);
            }
            seen.push_back(held[i].regs.bx);
            AddinRegisters r = held[i].regs;
            r.cx = r.bx == ADDIN_REQUEST_WORD_VALUE ? 7 : 0xBAD;
            EXPECT_EQ(addin_host_answer(*fd, &r, nullptr, 0), 0);
          }
        });
    EXPECT_EQ(status, RETURNED);
    std::vector<uint16_t> expected = {ADDIN_REQUEST_EDIT_BEGIN};
    expected.insert(expected.end(), commands, ADDIN_REQUEST_COMMAND);
    expected.insert(expected.end(), {ADDIN_REQUEST_INSERT, ADDIN_REQUEST_EDIT_END, ADDIN_REQUEST_WORD_VALUE});
    EXPECT_EQ(seen, expected);
  }
}

// A host whose line up does not move: the quote paste marks once and
// stops, instead of filling the line with marks for ever.
TEST(AddinService, QuotePasteStopsWhereTheLineStaysPut) {
  int marks = 0;
  int status = run_with_host(
      [] {
        quote_paste();
        return RETURNED;
      },
      [&marks](int* fd) {
        static AddinFrame f;
        bool pasted = false;
        for (int frames = 0; frames < 1000 && addin_host_receive(*fd, &f, e2e::kTimeout) == 1;
             frames++) {
          AddinRegisters r = f.regs;
          std::string reply;
          if (f.kind == ADDIN_FRAME_READ) reply.assign(r.cx, '\0');
          int group = r.bx & 0xFF;
          int function = r.bx >> 8;
          if (f.kind == ADDIN_FRAME_INTERRUPT) {
            if (group == 2 && r.dx == ADDIN_PASTE) pasted = true;
            if (group == 1 && function == 2 && r.dx == 0x434C) r.cx = pasted ? 3 : 1;  // "CL"
            if (group == 4 && function == 2) marks++;
          }
          if (addin_host_answer(*fd, &r, reply.data(), reply.size()) != 0) break;
        }
        close(*fd);  // a runaway add-in ends here
        *fd = -1;
      });
  EXPECT_EQ(status, RETURNED);
  EXPECT_EQ(marks, 1);
}

}  // namespace
