// The terminal's keys as the emulated DOS keyboards deliver them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include "platform/term/charset.h"
#include "platform/term/keys.h"
#include "platform/term/terminal_input.h"
#include "tests/support/hex_bytes.h"

namespace {

// Feeds the bytes one at a time; with `settle`, the wait for more then runs out.
std::string feed(KeyDecoder* d, const std::string& in, bool settle = true) {
  std::string out;
  unsigned char buf[KEY_OUTPUT_MAX];
  for (unsigned char c : in) {
    int n = key_decoder_feed(d, c, buf);
    out.append(reinterpret_cast<char*>(buf), static_cast<size_t>(n));
  }
  if (settle) {
    int n = key_decoder_expire(d, buf);
    out.append(reinterpret_cast<char*>(buf), static_cast<size_t>(n));
  }
  return out;
}

struct KeyCase {
  const char* terminal;
  std::string dos;
};

// Each case on a fresh copy of the decoder `start`.
void expect_cases(const KeyDecoder& start, const KeyCase* cases, size_t count) {
  for (size_t i = 0; i < count; i++) {
    KeyDecoder d = start;
    std::string in = cases[i].terminal;
    EXPECT_EQ(hex(feed(&d, in)), hex(cases[i].dos)) << "terminal sent " << hex(in);
    EXPECT_FALSE(key_decoder_holding(&d));
  }
}

class KeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    terminal_charset_open(&utf8_terminal, "UTF-8");
    key_decoder_reset(&ibm, DOS_KEYBOARD_IBM, false, &utf8_terminal);
    key_decoder_reset(&pc98, DOS_KEYBOARD_PC98, false, &utf8_terminal);
  }
  void TearDown() override {
    terminal_charset_close(&utf8_terminal);
    terminal_charset_close(&other_terminal);
  }
  TerminalCharset utf8_terminal = {};
  TerminalCharset other_terminal = {};  // a test's own codeset
  KeyDecoder ibm;
  KeyDecoder pc98;
};

const std::string Z(1, '\0');  // the IBM extended-key prefix

TEST_F(KeysTest, IbmKeyboardGivesExtendedCodes) {
  const KeyCase cases[] = {
      // Cursor keys in normal and application mode.
      {"\x1b[A", Z + "\x48"}, {"\x1b[B", Z + "\x50"}, {"\x1b[C", Z + "\x4d"},
      {"\x1b[D", Z + "\x4b"}, {"\x1bOA", Z + "\x48"}, {"\x1bOB", Z + "\x50"},
      {"\x1bOC", Z + "\x4d"}, {"\x1bOD", Z + "\x4b"},
      {"\x1b[2~", Z + "\x52"}, {"\x1b[3~", Z + "\x53"},
      // Home and End in their xterm, VT220 and rxvt forms.
      {"\x1b[H", Z + "\x47"}, {"\x1bOH", Z + "\x47"}, {"\x1b[1~", Z + "\x47"},
      {"\x1b[7~", Z + "\x47"}, {"\x1b[F", Z + "\x4f"}, {"\x1b[4~", Z + "\x4f"},
      {"\x1b[8~", Z + "\x4f"},
      // Function keys: SS3, CSI n ~ and the Linux console's forms.
      {"\x1bOP", Z + "\x3b"}, {"\x1b[11~", Z + "\x3b"}, {"\x1b[[A", Z + "\x3b"},
      {"\x1bOS", Z + "\x3e"}, {"\x1b[14~", Z + "\x3e"}, {"\x1b[15~", Z + "\x3f"},
      {"\x1b[[E", Z + "\x3f"}, {"\x1b[17~", Z + "\x40"}, {"\x1b[21~", Z + "\x44"},
      {"\x1b[23~", Z + "\x85"}, {"\x1b[24~", Z + "\x86"},
      // Backspace in both forms, Enter, the keypad in application mode.
      {"\x7f", "\x08"}, {"\x08", "\x08"}, {"\r", "\r"}, {"\x1bOq", "1"}, {"\x1bOM", "\r"},
      // Keys no DOS keyboard has are dropped whole; Shift-F3 looks like a
      // position answer but none was asked for.
      {"\x1b[5~", ""}, {"\x1b[1;5A", ""}, {"\x1b[1;2R", ""}, {"\x1bOZx", "x"},
      // Esc with anything else is the Esc key, then the rest.
      {"\x1b", "\x1b"}, {"\x1bx", "\x1bx"}, {"\x1b\x1b[A", "\x1b" + Z + "\x48"},
      {"\x1b[", "\x1b["},
  };
  expect_cases(ibm, cases, sizeof cases / sizeof cases[0]);
}

TEST_F(KeysTest, Pc98KeyboardSendsTheDefinitionsInForce) {
  const KeyCase standard[] = {
      {"\x1bOP", "\x1bS"}, {"\x1b[12~", "\x1bT"}, {"\x1b[18~", "\x1bJ"},
      {"\x1b[21~", "\x1a"},
      {"\x1b[23~", ""}, {"\x1b[24~", ""}, {"\x1b[F", ""},  // no F11, F12 or End there
      {"\x1b[D", "\x08"}, {"\x1bOC", "\x0c"}, {"\x1b[A", "\x0b"}, {"\x1b[B", "\x0a"},
      {"\x1b[2~", "\x1bP"}, {"\x1b[3~", "\x1b" "D"}, {"\x7f", "\x08"},
  };
  expect_cases(pc98, standard, sizeof standard / sizeof standard[0]);

  // The line editor's own definitions: a labelled one sends from byte 6, an
  // unlabelled one from byte 0, each up to its NUL or its end.
  unsigned char f3[PC98_FKEY_DEF_SIZE] = {0xFE, ' ', ' ', ' ', ' ', ' ', 0x1B, 'U', 0};
  unsigned char f4[PC98_FKEY_DEF_SIZE] = {'d', 'i', 'r', '\r', 0};
  unsigned char f5[PC98_FKEY_DEF_SIZE];
  for (unsigned char& b : f5) b = 'x';
  unsigned char left[PC98_CURSOR_DEF_SIZE] = {0x1B, 'K', 0, 0, 0, 0};
  Pc98KeyDefinitions* keys = key_decoder_pc98_keys(&pc98);
  int size = 0;
  memcpy(pc98_key_definition(keys, PC98_KEY_F1 + 2, &size), f3, PC98_FKEY_DEF_SIZE);
  memcpy(pc98_key_definition(keys, PC98_KEY_F1 + 3, &size), f4, PC98_FKEY_DEF_SIZE);
  memcpy(pc98_key_definition(keys, PC98_KEY_F1 + 4, &size), f5, PC98_FKEY_DEF_SIZE);
  memcpy(pc98_key_definition(keys, PC98_KEY_LEFT, &size), left, PC98_CURSOR_DEF_SIZE);
  EXPECT_EQ(size, PC98_CURSOR_DEF_SIZE);
  EXPECT_EQ(pc98_key_definition(keys, PC98_KEY_F1 + 10, &size), nullptr);
  const KeyCase defined[] = {
      {"\x1bOR", "\x1bU"}, {"\x1bOS", "dir\r"}, {"\x1b[15~", std::string(16, 'x')},
      {"\x1b[D", "\x1bK"},
  };
  expect_cases(pc98, defined, sizeof defined / sizeof defined[0]);

  // A fresh decoder starts from the standard definitions again.
  key_decoder_reset(&pc98, DOS_KEYBOARD_PC98, false, &utf8_terminal);
  expect_cases(pc98, standard, sizeof standard / sizeof standard[0]);
}

TEST_F(KeysTest, TextArrivesAsShiftJis) {
  const KeyCase cases[] = {
      {"a", "a"},
      {"\xe3\x81\x82", "\x82\xa0"},          // あ
      {"\xe8\xa1\xa8", "\x95\x5c"},          // 表: its second byte is 5Ch
      {"\xe3\x80\x9c", "\x81\x60"},          // 〜 as a UTF-8 input method gives it
      {"\xef\xbd\xb1", "\xb1"},              // half-width ｱ is one byte
      {"\xe2\x91\xa0", "\x87\x40"},          // ①
      {"\xf0\x9f\x98\x80", ""},              // a character Shift-JIS lacks
      {"\xff" "a", "a"},                     // a byte that begins no character
      {"\xe3\x81" "a", "a"},                 // a character cut off by another byte
      {"\xe3\x81", ""},                      // ... or by the end of the wait
      {"\xe3\x81\x82\x1b[C", "\x82\xa0" + Z + "\x4d"},
  };
  expect_cases(ibm, cases, sizeof cases / sizeof cases[0]);

  // A Shift-JIS terminal's bytes pass as they are, a character's two together.
  terminal_charset_open(&other_terminal, "SHIFT_JIS");
  KeyDecoder d;
  key_decoder_reset(&d, DOS_KEYBOARD_IBM, false, &other_terminal);
  EXPECT_EQ(feed(&d, "\x82", false), "");
  EXPECT_EQ(hex(feed(&d, "\xa0\xb1")), hex("\x82\xa0\xb1"));
  // Any other codeset goes through its own conversion.
  terminal_charset_open(&other_terminal, "EUC-JP");
  key_decoder_reset(&d, DOS_KEYBOARD_IBM, false, &other_terminal);
  EXPECT_EQ(hex(feed(&d, "\xa4\xa2z")), hex("\x82\xa0z"));
}

// Bytes that come in pieces are held back until the key or character is whole.
TEST_F(KeysTest, PiecesAreHeldUntilWhole) {
  KeyDecoder d;
  key_decoder_reset(&d, DOS_KEYBOARD_IBM, false, &utf8_terminal);
  EXPECT_EQ(feed(&d, "\x1b[1", false), "");
  EXPECT_EQ(hex(feed(&d, "5~", false)), hex(Z + "\x3f"));
  EXPECT_EQ(feed(&d, "\xe3", false), "");
  EXPECT_EQ(feed(&d, "\x81", false), "");
  EXPECT_EQ(hex(feed(&d, "\x82", false)), hex("\x82\xa0"));
  // A lone Esc stays held until the wait runs out.
  EXPECT_EQ(feed(&d, "\x1b", false), "");
  EXPECT_TRUE(key_decoder_holding(&d));
  EXPECT_EQ(hex(feed(&d, "", true)), hex("\x1b"));
}

TEST_F(KeysTest, LineEndsOfAScriptAreEnter) {
  KeyDecoder d;
  key_decoder_reset(&d, DOS_KEYBOARD_IBM, true, &utf8_terminal);
  EXPECT_EQ(hex(feed(&d, "a\nb\r\nc\n\n")), hex("a\rb\rc\r\r"));
  key_decoder_reset(&d, DOS_KEYBOARD_IBM, false, &utf8_terminal);  // a terminal's Enter is CR; Ctrl-J stays LF
  EXPECT_EQ(hex(feed(&d, "a\n")), hex("a\n"));
}

TEST_F(KeysTest, PositionAnswersComeInTwoDigitForm) {
  struct ReplyCase {
    const char* terminal;
    std::string dos;
  } cases[] = {
      {"\x1b[5;10R", "\x1b[05;10R"},
      {"\x1b[25;80R", "\x1b[25;80R"},
      {"\x1b[123;200R", "\x1b[99;99R"},
      {"x\x1b[5;1R", "x\x1b[05;01R"},     // a key typed ahead comes first
      {"\x1b[1~\x1b[3;4R", Z + "\x47" "\x1b[03;04R"},  // a key that starts the same way
  };
  for (const ReplyCase& c : cases) {
    KeyDecoder d;
    PositionQueries q;
    key_decoder_reset(&d, DOS_KEYBOARD_IBM, false, &utf8_terminal);
    position_reset(&q);
    d.queries = &q;
    position_expect(&q, QUERY_PROGRAM, 1, 1);
    EXPECT_EQ(hex(feed(&d, c.terminal)), hex(c.dos)) << hex(c.terminal);
    EXPECT_EQ(position_program_waiting(&q), 0);
  }

  // The probe's answers are kept from the program; an answer cut off is no
  // key, and its query still waits.
  KeyDecoder d;
  PositionQueries q;
  key_decoder_reset(&d, DOS_KEYBOARD_IBM, false, &utf8_terminal);
  position_reset(&q);
  d.queries = &q;
  char probe[POSITION_PROBE_SIZE];
  ASSERT_GT(position_probe(&q, true, probe), 0);
  position_expect(&q, QUERY_PROGRAM, 7, 3);
  EXPECT_EQ(hex(feed(&d, "\x1b[2;2R")), "");
  EXPECT_TRUE(q.width_known);
  EXPECT_TRUE(q.ambiguous_narrow);
  EXPECT_EQ(feed(&d, "\x1b[12;"), "");
  EXPECT_EQ(position_program_waiting(&q), 1);
  // Without a query waiting, an answer is a key no keyboard has.
  KeyDecoder plain;
  key_decoder_reset(&plain, DOS_KEYBOARD_IBM, false, &utf8_terminal);
  EXPECT_EQ(feed(&plain, "\x1b[2;3Rz"), "z");
}

}  // namespace
