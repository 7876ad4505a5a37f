// The DOS console on the terminal: output gathered and written once the keys
// that wait have been read, the screen kept and drawn again on request, keys decoded into a queue of DOS keyboard bytes,
// the position query answered from the console's own record of the cursor
// where it is exact and by the terminal where it is not, the run on the
// terminal's alternate screen with its last messages written again on the
// user's screen at the end.
//
// Terminal sequences used here besides the program's own:
//   ESC [ 6 n          position query; the answer is ESC [ row ; column R
//   ESC [ ? 25 h / l   show and hide the cursor
//   ESC [ ? 1049 h / l enter and leave the alternate screen
//   ESC [ 0 m          the terminal's own colours, before it goes back to the user
#include "platform/dos/dos_console.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "platform/os/clock.h"
#include "platform/os/files.h"
#include "platform/os/tty.h"
#include "platform/term/charset.h"
#include "platform/term/keys.h"
#include "platform/term/sjis.h"
#include "platform/term/terminal_input.h"
#include "platform/term/terminal_output.h"

namespace {

// The DOS screen's width; a wider terminal shows it in its first columns.
constexpr int DOS_SCREEN_COLUMNS = 80;
// The DOS screen's width on a terminal `columns` wide.
int screen_columns(int columns) { return columns < DOS_SCREEN_COLUMNS ? columns : DOS_SCREEN_COLUMNS; }

// Room for DOS keyboard bytes decoded and not yet read.
constexpr int KEY_QUEUE_SIZE = 2048;
// Terminal bytes read in one go.
constexpr int READ_CHUNK = 256;

constexpr unsigned char CTRL_C = 0x03;
// Typed on the terminal (not given by a key definition), these are the
// terminal's own: Ctrl-L draws the screen again, Ctrl-Z stops the run.
constexpr unsigned char CTRL_L = 0x0C;
constexpr unsigned char CTRL_Z = 0x1A;
constexpr unsigned char BACKSPACE = 0x08;
constexpr unsigned char BEL = 0x07;
constexpr unsigned char CR = 0x0D;
constexpr unsigned char ESC = 0x1B;
constexpr int BREAK_STATUS = 1;

// The run's own screen, on a terminal that has one; the cursor at its top
// left, so that the record is exact from the start.
const char ENTER_ALTERNATE_SCREEN[] = "\x1b[?1049h\x1b[H";
const char LEAVE_ALTERNATE_SCREEN[] = "\x1b[?1049l";
const char RESET_ATTRIBUTES[] = "\x1b[0m";
const char CLEAR_SCREEN[] = "\x1b[2J";

// Room for the run's last messages, written again on the user's screen.
constexpr int TRANSCRIPT_SIZE = 4096;

// The text written since the last clear, cursor move or child program, for
// the user's screen at the end: where the run ends with a message, or after
// a child program, the alternate screen takes that message away with it.
// Escape sequences are left out. A clear keeps what stood before it as
// `previous`, since every end clears the screen last.
struct Transcript {
  unsigned char text[TRANSCRIPT_SIZE];
  int length;
  unsigned char previous[TRANSCRIPT_SIZE];
  int previous_length;
  bool in_sequence;  // between ESC and the sequence's final byte
  int sequence_bytes;
  bool child_ran;    // a child program has had the screen
};

struct Console {
  int in_fd = 0;
  int out_fd = 1;
  bool open = false;
  bool suspended = false;
  bool answers_itself = false;  // no terminal answers the position query
  bool script = false;          // the keys come from a script, not a keyboard
  // The console's own answers to position queries stand at the front of the
  // queue, ahead of keys that have come but are not read yet (a script's
  // keys are all there at once). The program reads an answer while bytes
  // wait, so the poll after its last byte finds none, and the keys behind
  // it are not taken for part of it.
  int answer_bytes = 0;         // answer bytes at the front of the queue
  bool answer_just_read = false;
  bool input_ended = false;
  long output_since = 0;  // when the oldest output not yet written was gathered
  bool alternate = false;  // the run is on the alternate screen
  bool user_screen = false;  // the alternate screen is not to be used
  bool stop_wanted = false;    // Ctrl-Z typed: the run stops at the next key wait
  bool redraw_wanted = false;  // Ctrl-L typed, or the screen changed size
  bool resized = false;        // the program's hook is yet to hear of a new size
  void (*resize_hook)() = nullptr;
  TerminalCharset charset = {};  // the terminal's encoding
  ConsoleOutput output;
  PositionQueries queries;
  KeyDecoder keys;
  Transcript transcript;
  unsigned char queue[KEY_QUEUE_SIZE];  // decoded keyboard bytes
  int queue_start = 0;
  int queue_length = 0;
  // Terminal bytes read but not yet decoded (the queue was too full).
  unsigned char raw[READ_CHUNK];
  int raw_start = 0;
  int raw_length = 0;
};
Console console;

void ensure_open() {
  if (!console.open) dos_console_open();
}

void write_output() {
  output_settle_cursor(&console.output);
  // A cursor about to be hidden counts as hidden from before the write, so
  // that a signal during it shows the cursor again.
  if (console.output.terminal_cursor_hidden) terminal_note_cursor_hidden(true);
  if (console.output.length > 0) {
    terminal_write(console.output.buffer, console.output.length);
    console.output.length = 0;
  }
  console.output.query_in_buffer = false;
  terminal_note_cursor_hidden(console.output.terminal_cursor_hidden);
  // The alternate screen is noted as left only once the terminal has the
  // sequence that leaves it: a signal before that leaves it itself.
  terminal_note_alternate_screen(console.alternate);
}

void queue_bytes(const unsigned char* bytes, int n) {
  if (console.queue_start > 0 && console.queue_start + console.queue_length + n > KEY_QUEUE_SIZE) {
    memmove(console.queue, console.queue + console.queue_start,
            static_cast<size_t>(console.queue_length));
    console.queue_start = 0;
  }
  int room = KEY_QUEUE_SIZE - console.queue_start - console.queue_length;
  if (n > room) n = room;  // never more than the keyboard buffer holds
  memcpy(console.queue + console.queue_start + console.queue_length, bytes,
         static_cast<size_t>(n));
  console.queue_length += n;
}

// An answer of the console's own, behind the others still unread.
void queue_answer(const unsigned char* reply, int n) {
  int keys_behind = console.queue_length - console.answer_bytes;
  unsigned char keys[KEY_QUEUE_SIZE];
  memcpy(keys, console.queue + console.queue_start + console.answer_bytes,
         static_cast<size_t>(keys_behind));
  console.queue_length = console.answer_bytes;
  queue_bytes(reply, n);
  console.answer_bytes = console.queue_length;
  queue_bytes(keys, keys_behind);
}

// The queries the output has seen are answered at once from the record
// where it is exact (or no terminal answers), else they wait for the
// terminal's answer.
void take_queries() {
  ConsoleOutput& out = console.output;
  for (int i = 0; i < out.query_count; i++) {
    if (out.query_from_record[i]) {
      unsigned char reply[POSITION_REPLY_SIZE];
      position_reply(out.query_row[i], out.query_column[i], reply);
      queue_answer(reply, POSITION_REPLY_SIZE);
    } else {
      position_expect(&console.queries, QUERY_PROGRAM, out.query_row[i], out.query_column[i]);
    }
  }
  out.query_count = 0;
}

// Room in the buffer for what one DOS byte may add; the time noted when
// output starts to gather.
void make_room() {
  if (console.output.length > OUTPUT_BUFFER_SIZE - OUTPUT_BYTE_MAX) write_output();
  if (console.output.length == 0) console.output_since = os_clock_ms();
}

void note_transcript(unsigned char c);
void await_width();
void leave_alternate_screen();

void put(unsigned char c) {
  if (output_needs_width(&console.output, c)) await_width();
  make_room();
  output_put(&console.output, c);
  if (console.output.query_count > 0) take_queries();
  if (!console.output.screen.replaying) note_transcript(c);
}

// From now on the console answers the position query itself.
void stop_asking_terminal() {
  console.answers_itself = true;
  console.output.keep_queries = true;
  unsigned char replies[POSITION_REPLY_SIZE * POSITION_QUERY_MAX];
  queue_answer(replies, position_give_up(&console.queries, replies));
  console.output.width_known = true;
}

// What the terminal's answers have told: the width of the ambiguous
// characters, and where the cursor is after a query the record could not
// answer.
void take_answers() {
  PositionQueries& q = console.queries;
  if (q.width_known && !console.output.width_known) {
    console.output.width_known = true;
    console.output.pad_narrow = q.ambiguous_narrow;
  }
  if (q.answer_taken) {
    q.answer_taken = false;
    CursorRecord& cursor = console.output.cursor;
    cursor.row = q.answer_row < 1 ? 1 : (q.answer_row > cursor.rows ? cursor.rows : q.answer_row);
    cursor.column = q.answer_column < 1 ? 1 : (q.answer_column > cursor.columns ? cursor.columns : q.answer_column);
    cursor.exact = true;
  }
}

// Decodes the terminal bytes read so far, as far as the queue has room.
void decode_raw() {
  unsigned char out[KEY_OUTPUT_MAX];
  while (console.raw_length > 0 &&
         KEY_QUEUE_SIZE - console.queue_length >= KEY_OUTPUT_MAX) {
    unsigned char b = console.raw[console.raw_start++];
    console.raw_length--;
    if (!console.script && (b == CTRL_L || b == CTRL_Z)) {
      (b == CTRL_L ? console.redraw_wanted : console.stop_wanted) = true;
      continue;
    }
    queue_bytes(out, key_decoder_feed(&console.keys, b, out));
  }
  if (console.raw_length == 0) console.raw_start = 0;
  take_answers();
}

void expire_keys() {
  unsigned char out[KEY_OUTPUT_MAX];
  queue_bytes(out, key_decoder_expire(&console.keys, out));
}

// Reads from the terminal once, waiting up to wait_ms. False when the time ran out.
bool read_terminal(int wait_ms) {
  if (console.raw_length > 0 || console.input_ended) {
    decode_raw();
    return true;
  }
  int n = terminal_read(console.raw, READ_CHUNK, wait_ms);
  if (n == TERMINAL_EVENT) return true;  // taken at the next key wait
  if (n < 0) {
    console.input_ended = true;
    expire_keys();
    return true;
  }
  if (n == 0) return false;
  console.raw_start = 0;
  console.raw_length = n;
  decode_raw();
  return true;
}

// How long the next read may wait for the terminal: the rest of a key
// string, an answer, or (-1) a key as long as it takes.
int next_wait() {
  if (key_decoder_holding(&console.keys))
    return key_decoder_in_reply(&console.keys) ? terminal_reply_wait_ms : terminal_key_wait_ms;
  if (position_program_waiting(&console.queries) > 0) return terminal_reply_wait_ms;
  return -1;
}

// The wait ran out: a held-back key is decided; a query without an answer
// means the terminal answers none.
void wait_ran_out() {
  bool answer_awaited = !key_decoder_holding(&console.keys) || key_decoder_in_reply(&console.keys);
  if (key_decoder_holding(&console.keys)) expire_keys();
  if (answer_awaited && position_program_waiting(&console.queries) > 0) stop_asking_terminal();
}

// Reads what has come and decides what is held back, so that the queue
// holds every key that has arrived whole.
void gather_keys() {
  while (console.raw_length > 0 && KEY_QUEUE_SIZE - console.queue_length >= KEY_OUTPUT_MAX)
    decode_raw();
  while (read_terminal(0) && !console.input_ended && console.raw_length == 0) {
  }
  while (console.queue_length == 0 && key_decoder_holding(&console.keys) && !console.input_ended) {
    if (!read_terminal(next_wait())) wait_ran_out();
  }
}

void give_terminal_back();

[[noreturn]] void end_by_break() {
  give_terminal_back();
  os_remove_break_file();
  console.open = false;  // nothing more is written on the way out
  exit(BREAK_STATUS);
}

unsigned char pop_key() {
  console.answer_just_read = console.answer_bytes == 1;
  if (console.answer_bytes > 0) console.answer_bytes--;
  unsigned char c = console.queue[console.queue_start++];
  console.queue_length--;
  if (console.queue_length == 0) console.queue_start = 0;
  return c;
}

// The probe at start: asked now, its answers taken whenever they come.
void probe_terminal() {
  char probe[POSITION_PROBE_SIZE];
  int n = position_probe(&console.queries, terminal_charset_kind(&console.charset) == CHARSET_UTF8, probe);
  output_raw(&console.output, probe, n);
  console.output.width_known = console.queries.width_known;
  if (n > 0) {  // the probe leaves the cursor home
    console.output.cursor.row = console.output.cursor.column = 1;
    console.output.cursor.exact = true;
  }
}

// An ambiguous character is to be drawn before the probe's answer came: it
// is waited for, a second at most (keys typed meanwhile are kept).
void await_width() {
  write_output();
  long deadline = os_clock_ms() + terminal_reply_wait_ms;
  while (!console.output.width_known && !console.input_ended) {
    long left = deadline - os_clock_ms();
    if (left <= 0 || !read_terminal(static_cast<int>(left))) break;
  }
  if (!console.output.width_known) stop_asking_terminal();
}

// Before the terminal goes to a child program or back to the shell, the
// answers still to come are taken, so that they do not arrive as the
// child's keys or on the shell's command line.
void await_answers() {
  if (console.answers_itself || console.queries.pending_count == 0) return;
  write_output();
  long deadline = os_clock_ms() + terminal_reply_wait_ms;
  while (console.queries.pending_count > 0 && !console.input_ended) {
    long left = deadline - os_clock_ms();
    if (left <= 0 || !read_terminal(static_cast<int>(left))) break;
  }
}

// --- The last messages ---

void transcript_clear(Transcript* t) {
  t->length = 0;
  t->previous_length = 0;
}

// Makes room at the end by dropping the oldest lines.
void transcript_room(Transcript* t) {
  int cut = TRANSCRIPT_SIZE / 2;
  while (cut < t->length && t->text[cut - 1] != '\n') cut++;
  memmove(t->text, t->text + cut, static_cast<size_t>(t->length - cut));
  t->length -= cut;
}

void note_transcript(unsigned char c) {
  Transcript* t = &console.transcript;
  if (t->in_sequence) {
    t->sequence_bytes++;
    bool csi_body = t->sequence_bytes == 1 ? c == '[' : (c >= 0x20 && c <= 0x3F);
    if (csi_body) return;
    t->in_sequence = false;
    if (c == 'J') {  // a clear: what stood before is kept
      if (t->length > 0) {
        memcpy(t->previous, t->text, static_cast<size_t>(t->length));
        t->previous_length = t->length;
      }
      t->length = 0;
    } else if (c == 'H' || c == 'f') {
      transcript_clear(t);
    }
    return;
  }
  if (c == ESC) {
    t->in_sequence = true;
    t->sequence_bytes = 0;
    return;
  }
  if (sjis_is_control(c) && c != '\r' && c != '\n') return;
  if (t->length == TRANSCRIPT_SIZE) transcript_room(t);
  t->text[t->length++] = c;
}

// After leaving the alternate screen: the last messages on the user's screen.
void write_transcript() {
  Transcript* t = &console.transcript;
  const unsigned char* text = t->length > 0 ? t->text : t->previous;
  int n = t->length > 0 ? t->length : t->previous_length;
  if (n == 0) return;
  // The record does not know where the user's cursor is: from column 1.
  output_put(&console.output, '\r');
  for (int i = 0; i < n; i++) {
    make_room();
    output_put(&console.output, text[i]);
  }
  if (text[n - 1] != '\n') output_raw(&console.output, "\r\n", 2);
  output_finish(&console.output);
  write_output();
  transcript_clear(t);
}

void enter_alternate_screen() {
  if (!terminal_output_is_tty() || console.user_screen) return;
  output_raw(&console.output, ENTER_ALTERNATE_SCREEN, static_cast<int>(strlen(ENTER_ALTERNATE_SCREEN)));
  CursorRecord& cursor = console.output.cursor;
  cursor.row = cursor.column = 1;
  cursor.exact = true;
  console.alternate = true;
  terminal_note_alternate_screen(true);
}

void leave_alternate_screen() {
  if (!console.alternate) return;
  output_raw(&console.output, LEAVE_ALTERNATE_SCREEN, static_cast<int>(strlen(LEAVE_ALTERNATE_SCREEN)));
  console.output.cursor.exact = false;
  console.alternate = false;
}

// The terminal as the user had it: the output finished, the answers still
// to come taken (so that they do not reach the shell or a child), the
// user's screen, everything written, the user's mode. Every way the run
// leaves the terminal, for good or for a while, goes through here.
void give_terminal_back() {
  output_finish(&console.output);
  await_answers();
  // The terminal's own colours and attributes again, for what comes after.
  if (terminal_output_is_tty()) output_raw(&console.output, RESET_ATTRIBUTES, static_cast<int>(strlen(RESET_ATTRIBUTES)));
  leave_alternate_screen();
  write_output();
  terminal_give_back();
}

void restore_at_exit() {
  if (console.open) give_terminal_back();
}

// --- Drawing the screen again ---

// The whole screen from the cells the console keeps: cleared, every row
// drawn, the pen and the cursor put back; in as few writes as the buffer
// allows.
void redraw_screen() {
  ConsoleOutput& out = console.output;
  int row = out.cursor.row;
  int column = out.cursor.column;
  unsigned char dos[REDRAW_ROW_SIZE];
  out.screen.replaying = true;
  // Through the screen writer, as the program's own output: the pen reset
  // and the screen cleared.
  for (const char* sequence : {RESET_ATTRIBUTES, CLEAR_SCREEN}) {
    for (const char* p = sequence; *p != '\0'; p++) put(static_cast<unsigned char>(*p));
  }
  for (int r = 1; r <= out.cursor.rows; r++) {
    int n = output_redraw_row(&out, r, dos);
    for (int i = 0; i < n; i++) put(dos[i]);
  }
  int n = output_redraw_end(&out, row, column, dos);
  for (int i = 0; i < n; i++) put(dos[i]);
  out.screen.replaying = false;
  write_output();
}

// The size the window has now, for the screen and the cursor record.
void take_window_size() {
  int rows = 0;
  int columns = 0;
  if (!terminal_window_size(&rows, &columns)) return;
  output_resize(&console.output, rows, screen_columns(columns));
}

// After a stop: the terminal again once the run is in the foreground (a
// job continued in the background stops again, as it would at its next
// read), the run's own screen, and everything drawn again.
void continue_run() {
  if (!terminal_in_foreground()) {
    terminal_stop();
    terminal_take_continue();
    // Still in the background where no stop holds (an orphaned job): the
    // terminal stays the user's; the next read stops the run again.
    if (!terminal_in_foreground()) return;
  }
  if (!terminal_is_taken()) {
    terminal_take_again();
    console.alternate = false;  // given back by the stop
    console.output.terminal_cursor_hidden = false;
    int row = console.output.cursor.row;
    int column = console.output.cursor.column;
    enter_alternate_screen();
    console.output.cursor.row = row;  // the redraw puts the cursor back there
    console.output.cursor.column = column;
  }
  take_window_size();  // the window may have changed meanwhile
  console.redraw_wanted = true;
  console.resized = true;
}

// Ctrl-Z: the terminal back to the user and the run stopped, as a child
// program would leave it; then on again as if nothing had happened.
void stop_run() {
  int row = console.output.cursor.row;
  int column = console.output.cursor.column;
  bool exact = console.output.cursor.exact;
  give_terminal_back();
  console.output.terminal_cursor_hidden = false;
  console.output.cursor.row = row;
  console.output.cursor.column = column;
  console.output.cursor.exact = exact;
  terminal_stop();
  terminal_take_continue();
  continue_run();
}

// What has come from the terminal's side between two key waits: a resize,
// a continue after a stop, Ctrl-Z, Ctrl-L. Taken only where the output is
// between two whole characters or sequences, and not while a child program
// has the terminal.
void take_events() {
  if (!console.open || console.suspended) return;
  if (console.output.sequence_length > 0 || console.output.lead != 0) return;
  if (terminal_take_resize()) {
    take_window_size();
    console.redraw_wanted = true;
    console.resized = true;
  }
  if (terminal_take_continue()) continue_run();
  if (console.stop_wanted) {
    console.stop_wanted = false;
    stop_run();
  }
  if (console.redraw_wanted) {
    console.redraw_wanted = false;
    redraw_screen();
  }
  if (console.resized) {
    console.resized = false;
    if (console.resize_hook != nullptr) {
      console.resize_hook();
      write_output();
    }
  }
}

}  // namespace

void dos_console_keep_user_screen() { console.user_screen = true; }

bool dos_console_can_show_screen() { return !terminal_is_dumb(console.in_fd); }

void dos_console_use_fds(int in_fd, int out_fd) {
  console.in_fd = in_fd;
  console.out_fd = out_fd;
}

void dos_console_open() {
  static bool exit_hook = false;
  if (console.open) {
    write_output();
    terminal_give_back();
  }
  console.open = true;
  console.suspended = false;
  console.input_ended = false;
  console.queue_start = console.queue_length = 0;
  console.answer_bytes = 0;
  console.answer_just_read = false;
  console.raw_start = console.raw_length = 0;
  terminal_charset_open(&console.charset, enc_system_is_sjis() ? "SHIFT_JIS" : enc_system_codeset());
  terminal_take(console.in_fd, console.out_fd);
  console.script = !terminal_input_is_tty();
  console.answers_itself = console.script || !terminal_output_is_tty();
  int rows;
  int columns;
  terminal_size(&rows, &columns);
  output_reset(&console.output, rows, screen_columns(columns), &console.charset);
  console.output.keep_queries = console.answers_itself;
  console.output.width_known = console.answers_itself;
  console.output.no_color = terminal_no_color();
  console.output.dos_wrap = terminal_output_is_tty();
  position_reset(&console.queries);
  key_decoder_reset(&console.keys, DOS_KEYBOARD_IBM, console.script, &console.charset);
  key_decoder_watch_queries(&console.keys, &console.queries);
  memset(&console.transcript, 0, sizeof console.transcript);
  if (!exit_hook) {
    exit_hook = true;
    atexit(restore_at_exit);
  }
  enter_alternate_screen();
  if (!console.answers_itself) probe_terminal();
}

void dos_console_suspend() {
  if (!console.open || console.suspended) return;
  console.suspended = true;
  give_terminal_back();
  console.output.cursor_hidden = console.output.terminal_cursor_hidden = false;
}

// The child has had the screen: the record is not exact until the program
// clears or moves the cursor, and the last messages start anew.
void dos_console_resume() {
  if (!console.open || !console.suspended) return;
  console.suspended = false;
  terminal_take_again();
  terminal_take_continue();  // a stop of the child's is no stop of the run's
  if (terminal_take_resize()) take_window_size();
  console.output.cursor.exact = false;
  enter_alternate_screen();
  transcript_clear(&console.transcript);
  console.transcript.child_ran = true;
}

void dos_put_byte(unsigned char c) {
  ensure_open();
  put(c);
}

int dos_screen_columns() {
  ensure_open();
  return console.output.cursor.columns;
}

void dos_console_set_resize_hook(void (*hook)()) { console.resize_hook = hook; }

int dos_screen_rows() {
  ensure_open();
  return console.output.cursor.rows;
}

void dos_console_flush() {
  ensure_open();
  write_output();
}

// Output waits while keys do: it is written once the keys that have come
// are read, before the console waits for the next.
int dos_read_key() {
  ensure_open();
  for (;;) {
    take_events();
    if (console.queue_length > 0) return pop_key();
    if (!console.input_ended && read_terminal(0)) continue;
    write_output();
    if (console.input_ended) {
      expire_keys();
      if (console.queue_length > 0) continue;
      end_by_break();
    }
    if (!read_terminal(next_wait())) wait_ran_out();
  }
}

bool dos_key_waiting() {
  ensure_open();
  take_events();
  // An unanswered query needs the output written now; the rest waits for
  // the next read, so that a refresh that polls between its bytes still goes
  // out in one write, unless the program has polled without reading for a
  // while.
  if (console.output.query_in_buffer ||
      (console.output.length > 0 &&
       os_clock_ms() - console.output_since >= terminal_output_hold_ms))
    write_output();
  if (console.answer_just_read) {  // the end of an answer
    console.answer_just_read = false;
    return false;
  }
  gather_keys();
  if (console.queue_length == 0 && console.input_ended) expire_keys();
  if (console.queue_length > 0 && console.queue[console.queue_start] == CTRL_C) end_by_break();
  return console.queue_length > 0;
}

// The line is kept in the record as DOS keeps it: byte 0 the capacity,
// byte 1 the count, the text from byte 2, ending with CR.
void dos_read_line(unsigned char* record) {
  ensure_open();
  int capacity = record[0];
  unsigned char* text = record + 2;
  int length = 0;
  if (capacity == 0) {
    record[1] = 0;
    return;
  }
  int next = -1;  // a key read where a second byte was expected
  for (;;) {
    unsigned char b = static_cast<unsigned char>(next >= 0 ? next : dos_read_key());
    next = -1;
    if (b == CR) break;
    if (b == CTRL_C) end_by_break();
    if (b == BACKSPACE) {
      // The last character's width: walk from the start, a lead byte and
      // its second byte are one.
      int at = 0;
      int width = 0;
      while (at < length) {
        width = at + 1 < length && sjis_is_pair(text[at], text[at + 1]) ? 2 : 1;
        at += width;
      }
      length -= width;
      for (int i = 0; i < width; i++) {
        put(BACKSPACE);
        put(' ');
        put(BACKSPACE);
      }
      continue;
    }
    if (b == 0x00 || b == ESC) {  // an editing key: its code goes with it
      if (dos_key_waiting()) dos_read_key();
      continue;
    }
    if (sjis_is_control(b)) continue;
    if (sjis_is_lead(b)) {
      if (!dos_key_waiting()) continue;  // a first byte alone is no character
      unsigned char second = static_cast<unsigned char>(dos_read_key());
      if (!sjis_is_trail(second)) {  // no second byte: a key of its own
        next = second;
        continue;
      }
      if (length + 2 > capacity - 1) {
        put(BEL);
        continue;
      }
      text[length++] = b;
      text[length++] = second;
      put(b);
      put(second);
      continue;
    }
    if (length + 1 > capacity - 1) {
      put(BEL);
      continue;
    }
    text[length++] = b;
    put(b);
  }
  text[length] = CR;
  record[1] = static_cast<unsigned char>(length);
  put(CR);
}

void dos_select_keyboard(DosKeyboard keyboard) {
  ensure_open();
  key_decoder_select_keyboard(&console.keys, keyboard);
}

void pc98_put_char(unsigned char c) { dos_put_byte(c); }

void pc98_read_key(int key_number, unsigned char* definition) {
  ensure_open();
  int size = 0;
  const unsigned char* stored =
      pc98_key_definition(key_decoder_pc98_keys(&console.keys), key_number, &size);
  if (stored != nullptr) memcpy(definition, stored, static_cast<size_t>(size));
}

void pc98_write_key(int key_number, const unsigned char* definition) {
  ensure_open();
  int size = 0;
  unsigned char* stored = pc98_key_definition(key_decoder_pc98_keys(&console.keys), key_number, &size);
  if (stored != nullptr) memcpy(stored, definition, static_cast<size_t>(size));
}

void dosv_set_cursor_shape(int start_line, int end_line) {
  (void)end_line;
  ensure_open();
  make_room();
  output_cursor_visible(&console.output, (start_line & 0x20) == 0);
}

// The user's screen comes back; on it, how the run ended: its last messages
// where it failed, or where it ran a child program (the tidy messages after
// the editor batch).
void dos_exit(int status) {
  if (console.open && console.alternate) {
    output_finish(&console.output);
    leave_alternate_screen();
    if (status != 0 || console.transcript.child_ran) write_transcript();
  }
  restore_at_exit();
  exit(status);
}
