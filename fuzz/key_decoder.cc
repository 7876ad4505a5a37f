// Fuzz target: the key decoder, from the terminal's bytes to the emulated
// keyboard's.
//
// Input: parts, each a command byte and terminal bytes. The command of the
// first part chooses the keyboard (bit 0: PC-98) and whether the keys come
// from a script (bit 1); in every part bit 2 makes a position query wait
// before the bytes (bit 5: the start-up probe's), bit 3 lets the wait for
// the rest run out after them, bit 4 gives up on the waiting queries.
// Oracles: no call gives more bytes than its limit; on the IBM keyboard
// every two-byte character comes whole in one call (a key is 00h and its
// scan code, an answer ESC [ RR ; CC R); the queries waiting stay within
// their limit.
#include <cstring>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/term/sjis.h"
#include "platform/term/position_query.h"
#include "platform/term/terminal_input.h"

namespace {

bool is_trail(unsigned char c) { return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC); }

bool is_answer(const unsigned char* p, int n) {
  return n >= POSITION_REPLY_SIZE && p[1] == '[' && p[4] == ';' && p[7] == 'R';
}

void check_output(const unsigned char* out, int n, int limit, bool ibm) {
  if (n < 0 || n > limit) fuzz_fail("%d bytes from one call", n);
  if (!ibm) return;
  for (int i = 0; i < n;) {
    unsigned char c = out[i];
    if (c == 0x00) {
      i += 2;
    } else if (c == 0x1B && is_answer(out + i, n - i)) {
      i += POSITION_REPLY_SIZE;
    } else if (sjis_is_lead(c)) {
      if (i + 1 >= n || !is_trail(out[i + 1])) fuzz_fail("a two-byte character cut at byte %d of %d", i, n);
      i += 2;
    } else {
      i++;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> parts = fuzz_parts(data, size, 64);
  static KeyDecoder d;
  static PositionQueries queries;
  unsigned char first = parts[0].empty() ? 0 : static_cast<unsigned char>(parts[0][0]);
  bool ibm = (first & 1) == 0;
  static TerminalCharset terminal = {};
  if (terminal.codeset[0] == '\0') terminal_charset_open(&terminal, "UTF-8");
  key_decoder_reset(&d, ibm ? DOS_KEYBOARD_IBM : DOS_KEYBOARD_PC98, (first & 2) != 0, &terminal);
  position_reset(&queries);
  key_decoder_watch_queries(&d, &queries);
  unsigned char out[KEY_OUTPUT_MAX];
  unsigned char answers[POSITION_REPLY_SIZE * POSITION_QUERY_MAX];
  for (const std::string& part : parts) {
    if (part.empty()) continue;
    unsigned char command = static_cast<unsigned char>(part[0]);
    if (command & 4)
      position_expect(&queries, (command & 32) ? QUERY_PROBE_WIDTH : QUERY_PROGRAM, 1 + command % 50,
                      1 + command % 80);
    for (size_t i = 1; i < part.size(); i++) {
      int n = key_decoder_feed(&d, static_cast<unsigned char>(part[i]), out);
      check_output(out, n, KEY_OUTPUT_MAX, ibm);
    }
    if (command & 8) check_output(out, key_decoder_expire(&d, out), KEY_OUTPUT_MAX, ibm);
    if (command & 16) {
      int n = position_give_up(&queries, answers);
      if (n < 0 || n > POSITION_REPLY_SIZE * POSITION_QUERY_MAX || n % POSITION_REPLY_SIZE != 0)
        fuzz_fail("%d bytes of answers", n);
    }
    int waiting = position_program_waiting(&queries);
    if (waiting < 0 || waiting > POSITION_QUERY_MAX) fuzz_fail("%d queries waiting", waiting);
  }
  return 0;
}
