// Message location and kind: the log is read from the cursor line, shown in
// yellow, its header found within five lines, and every chunk from the header
// on handed to extract_header.
#include "assistant/log/analyse.h"

#include <cstdint>
#include <cstring>

#include "assistant/log/header.h"
#include "assistant/log/message_info.h"
#include "assistant/run.h"
#include "assistant/settings.h"
#include "assistant/console/screen.h"
#include "platform/dos/dos_dbcs.h"
#include "platform/dos/dos_file.h"
#include "platform/dos/dos_utf8.h"

namespace {

// The header is looked for in the cursor line and the four under it.
constexpr long HEADER_WINDOW = 5;
// Screen rows kept free of the message.
constexpr long RESERVED_ROWS = 6;
// Chunks read beyond the shown ones, for long lists of parties.
constexpr long EXTRA_CHUNKS = 200;
// Cursor line numbers are held below this, so that sums with it cannot overflow.
constexpr long CURSOR_LINE_MAX = 1000000000000000L;

// The log is read in blocks and scanned in memory: skipping a long log costs
// one read per block, and the memory used does not grow with the log.
constexpr size_t LOG_BLOCK_SIZE = 128 * 1024;

// A log saved in UTF-8 is converted to Shift-JIS as its chunks are read:
// the lines before the cursor line are only counted, and LF and CR are the
// same bytes in both. `sjis` holds the last converted character.
struct LogReader {
  DosFile* file;
  size_t pos;
  size_t end;
  bool ended;  // the last read found the end of the log
  bool utf8;
  char sjis[DOS_UTF8_CHAR_OUT];
  size_t sjis_pos;
  size_t sjis_end;
  unsigned char block[LOG_BLOCK_SIZE];
};
LogReader reader;

// The longest UTF-8 character.
constexpr size_t UTF8_CHAR_MAX = 4;
// The byte order mark that some programs put before UTF-8 text.
const char UTF8_BOM[] = "\xEF\xBB\xBF";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// True when bytes remain in the block, after reading the next one if needed.
bool fill_block() {
  if (reader.pos < reader.end) return true;
  reader.pos = 0;
  reader.end = dos_read(reader.file, reader.block, LOG_BLOCK_SIZE);
  reader.ended = reader.end < LOG_BLOCK_SIZE;
  return reader.end > 0;
}

// Reads the first block and tells the log's encoding from it, unless the
// setting LE names it; a UTF-8 log's byte order mark is passed over.
void choose_encoding() {
  fill_block();
  const char* text = reinterpret_cast<const char*>(reader.block);
  switch (Settings.log_encoding) {
    case LOG_ENCODING_SJIS: reader.utf8 = false; break;
    case LOG_ENCODING_UTF8: reader.utf8 = true; break;
    default: reader.utf8 = dos_text_looks_utf8(text, reader.end, !reader.ended); break;
  }
  if (reader.utf8 && reader.end >= 3 && memcmp(text, UTF8_BOM, 3) == 0) reader.pos = 3;
}

// Makes at least `want` bytes ready from pos on, unless the log ends first:
// the bytes left in the block move to its start and the rest is read after them.
void ensure_bytes(size_t want) {
  if (reader.end - reader.pos >= want || reader.ended) return;
  size_t left = reader.end - reader.pos;
  memmove(reader.block, reader.block + reader.pos, left);
  reader.pos = 0;
  reader.end = left + dos_read(reader.file, reader.block + left, LOG_BLOCK_SIZE - left);
  reader.ended = reader.end < LOG_BLOCK_SIZE;
}

// The next byte of the log as Shift-JIS, -1 at its end.
int next_byte() {
  if (!reader.utf8) {
    if (!fill_block()) return -1;
    return reader.block[reader.pos++];
  }
  if (reader.sjis_pos < reader.sjis_end) {
    return static_cast<unsigned char>(reader.sjis[reader.sjis_pos++]);
  }
  ensure_bytes(UTF8_CHAR_MAX);
  if (reader.pos == reader.end) return -1;
  size_t n = reader.end - reader.pos;
  if (n > UTF8_CHAR_MAX) n = UTF8_CHAR_MAX;
  bool at_end = reader.ended && reader.pos + n == reader.end;
  const char* in = reinterpret_cast<const char*>(reader.block + reader.pos);
  size_t used = dos_utf8_to_sjis(in, n, at_end, reader.sjis, &reader.sjis_end);
  reader.pos += used > 0 ? used : 1;  // four bytes hold any character: never 0
  reader.sjis_pos = 1;
  return static_cast<unsigned char>(reader.sjis[0]);
}

// Bytes are compared a vector at a time; each lane counts up to 255 before
// the lanes are summed. Where the processor has the wider vectors, the
// count is built for them too and chosen when the program starts.
typedef unsigned char ByteLanes __attribute__((vector_size(32)));

__attribute__((target_clones("avx2", "default")))
long count_byte(const unsigned char* p, size_t n, unsigned char byte) {
  long count = 0;
  size_t i = 0;
  while (n - i >= sizeof(ByteLanes)) {
    ByteLanes lanes = {};
    size_t rounds = (n - i) / sizeof(ByteLanes);
    if (rounds > 255) rounds = 255;
    for (size_t r = 0; r < rounds; r++, i += sizeof(ByteLanes)) {
      ByteLanes v;
      memcpy(&v, p + i, sizeof v);
      // A lane that matches compares as all ones, that is -1.
      lanes -= reinterpret_cast<ByteLanes>(v == byte);
    }
    for (size_t k = 0; k < sizeof(ByteLanes); k++) count += lanes[k];
  }
  for (; i < n; i++) count += p[i] == byte;
  return count;
}

struct LineEnds {
  long lf;
  long cr;      // -1: not counted
  int64_t bytes;  // the bytes passed
};

// The LF and the CR bytes of n bytes from p, in one pass.
__attribute__((target_clones("avx2", "default")))
LineEnds count_line_ends(const unsigned char* p, size_t n) {
  LineEnds count{0, 0, static_cast<int64_t>(n)};
  size_t i = 0;
  while (n - i >= sizeof(ByteLanes)) {
    ByteLanes lf_lanes = {};
    ByteLanes cr_lanes = {};
    size_t rounds = (n - i) / sizeof(ByteLanes);
    if (rounds > 255) rounds = 255;
    for (size_t r = 0; r < rounds; r++, i += sizeof(ByteLanes)) {
      ByteLanes v;
      memcpy(&v, p + i, sizeof v);
      lf_lanes -= reinterpret_cast<ByteLanes>(v == '\n');
      cr_lanes -= reinterpret_cast<ByteLanes>(v == '\r');
    }
    for (size_t k = 0; k < sizeof(ByteLanes); k++) {
      count.lf += lf_lanes[k];
      count.cr += cr_lanes[k];
    }
  }
  for (; i < n; i++) {
    count.lf += p[i] == '\n';
    count.cr += p[i] == '\r';
  }
  return count;
}

// Reads past `lines` LF bytes (fewer when the log ends first); returns how
// many were passed, the bytes passed and, when `count_cr`, the CR bytes
// among them.
LineEnds skip_lines(long lines, bool count_cr) {
  LineEnds passed{0, count_cr ? 0 : -1, 0};
  while (passed.lf < lines && fill_block()) {
    const unsigned char* p = reader.block + reader.pos;
    size_t n = reader.end - reader.pos;
    LineEnds here{0, 0, 0};
    if (count_cr) {
      here = count_line_ends(p, n);
    } else {
      here.lf = count_byte(p, n, '\n');
    }
    if (passed.lf + here.lf < lines) {
      passed.lf += here.lf;
      if (count_cr) passed.cr += here.cr;
      passed.bytes += static_cast<int64_t>(n);
      reader.pos = reader.end;
      continue;
    }
    // The last LF to pass lies in this block: find it and stop after it.
    const unsigned char* q = p;
    while (passed.lf < lines) {
      q = static_cast<const unsigned char*>(memchr(q, '\n', p + n - q)) + 1;
      passed.lf++;
    }
    if (count_cr) passed.cr += count_byte(p, static_cast<size_t>(q - p), '\r');
    passed.bytes += q - p;
    reader.pos += static_cast<size_t>(q - p);
  }
  return passed;
}

// Where the cursor line begins in the log, for counting the CR bytes before
// it once the CC setting asks for them: the log's name, as given, and the
// bytes before the line.
struct CursorPlace {
  char log_name[LOG_NAME_SIZE];
  int64_t offset;
};
CursorPlace cursor_place;

// One chunk: up to and with a LF, or 80 bytes. Returns its length, 0 at the end.
int read_chunk(char* chunk) {
  int n = 0;
  int c;
  while (n < LOG_CHUNK_SIZE - 1 && (c = next_byte()) >= 0) {
    chunk[n++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  chunk[n] = '\0';
  return n;
}

// The cursor line from its command word: the leading decimal digits after an
// optional sign; a line before the first counts as the first.
long cursor_line_number(const char* word) {
  while (*word == ' ' || *word == '\t') word++;
  bool negative = *word == '-';
  if (*word == '-' || *word == '+') word++;
  long value = 0;
  for (; is_digit(*word); word++) {
    if (value < CURSOR_LINE_MAX) value = value * 10 + (*word - '0');
  }
  if (value > CURSOR_LINE_MAX) value = CURSOR_LINE_MAX;
  return negative || value < 1 ? 1 : value;
}

// "#" number, then "/" number and the board name for a board message, else mail.
int identify_van(const char* chunk, int length) {
  MessageRecord& m = MessageInfo;
  int i = 1;
  int digits = 1;
  m.msg_number[0] = '#';
  while (i < length && is_digit(chunk[i])) {
    if (digits < MSG_NUMBER_SIZE - 1) m.msg_number[digits++] = chunk[i];
    i++;
  }
  m.msg_number[digits] = '\0';
  if (i == 1) Settings.no_fkey_guide = 1;
  m.service = SERVICE_VAN;
  if (i < length && chunk[i] == '/') {
    i++;
    while (i < length && is_digit(chunk[i])) i++;
    i = i + 2 < length ? i + 2 : length;
    scan_copy(m.board_name, BOARD_NAME_SIZE, chunk, i, length, SCAN_TO_BLANK);
    m.header_form = FORM_BOARD;
    return KIND_VAN_RES;
  }
  sjis_copy(m.board_name, BOARD_NAME_SIZE, "***電子メール***");
  m.header_form = FORM_MAIL;
  // A received B-Mail names its file after the sent-file marker.
  constexpr int marker_at = 27;
  constexpr int name_at = 33;
  if (length >= name_at && memcmp(chunk + marker_at, "発信：", name_at - marker_at) == 0) {
    Settings.bmail_enabled = 1;
    scan_copy(m.attach_name, ATTACH_NAME_SIZE, chunk, name_at, length, SCAN_TO_END);
  }
  return KIND_VAN_MAIL;
}

// "- " forum name ... board number.
int identify_forum(const char* chunk, int length) {
  MessageRecord& m = MessageInfo;
  scan_copy(m.board_name, BOARD_NAME_SIZE, chunk, 2, length, SCAN_TO_BLANK);
  int p = 2;
  while (p < length && !is_blank(static_cast<unsigned char>(chunk[p]))) p++;
  // The two bytes at p + 6 and p + 7; a blank in the first is a leading zero.
  int kept = 0;
  for (int at = p + 6; at <= p + 7 && at < length; at++) {
    char c = chunk[at];
    if (sjis_is_control(static_cast<unsigned char>(c))) break;
    if (kept == 0 && c == ' ') c = '0';
    m.mes_number[kept++] = c;
  }
  // Half of a two-byte character is not kept.
  bool whole_pair = kept == 2 && sjis_is_pair(static_cast<unsigned char>(m.mes_number[0]),
                                              static_cast<unsigned char>(m.mes_number[1]));
  if (kept > 0 && !whole_pair && sjis_is_lead(static_cast<unsigned char>(m.mes_number[kept - 1]))) {
    kept--;
  }
  m.mes_number[kept] = '\0';
  m.service = SERVICE_NIF;
  m.header_form = FORM_BOARD;
  return KIND_NIF_RES;
}

// The sender of a NIFTY-Serve mail: name at byte 4, ID at bytes 22 to 29.
int identify_nifty_mail(const char* chunk, int length) {
  MessageRecord& m = MessageInfo;
  Counterpart* sender = &m.counterparts[0];
  scan_copy(sender->id, COUNTERPART_ID_SIZE, chunk, 22, 30, SCAN_TO_BLANK);
  sender->name_sep = 0x20;
  scan_copy(sender->name, COUNTERPART_NAME_SIZE, chunk, 4, length, SCAN_TO_BLANK);
  m.counterpart_count = 1;
  sjis_copy(m.board_name, BOARD_NAME_SIZE, "***Nifty Mail***");
  m.service = SERVICE_NIF;
  m.header_form = FORM_MAIL;
  return KIND_NIF_MAIL;
}

// "nnn [": number, sender ID at bytes 23 to 30, title from byte 37 whose last
// word is the sender's handle.
int identify_numbered(const char* chunk, int length) {
  MessageRecord& m = MessageInfo;
  memcpy(m.msg_number, chunk, 3);
  m.msg_number[3] = '\0';
  Counterpart* sender = &m.counterparts[0];
  scan_copy(sender->id, COUNTERPART_ID_SIZE, chunk, 23, 31, SCAN_TO_BLANK);
  sender->name_sep = 0x20;
  m.counterpart_count = 1;
  constexpr int title_at = 37;
  int from = length < title_at ? length : title_at;
  split_title_n(chunk + from, length - from);
  sjis_copy(sender->name, COUNTERPART_NAME_SIZE, m.title_tail);
  m.service = SERVICE_NIF;
  m.header_form = FORM_NUMBERED;
  return KIND_NIF_RES;
}

bool is_nifty_mail_header(const char* c, int length) {
  if (length < 3 || !is_digit(c[1]) || c[2] != ' ') return false;
  return (length > 43 && c[34] == '/' && c[40] == ':') ||
         (length > 54 && c[45] == '/' && c[51] == ':');
}

bool is_numbered_header(const char* c, int length) {
  return length > 31 && is_digit(c[0]) && is_digit(c[1]) && is_digit(c[2]) && c[3] == ' ' &&
         c[5] == '[';
}

// A NIFTY-Serve log takes the NC settings on top and its own upload names.
void take_nifty_settings() {
  if (Settings.nifty_settings_file[0] != '\0') {
    // The read may set NC itself, so the name is held apart.
    char name[SETTINGS_NAME_SIZE];
    sjis_copy(name, sizeof name, Settings.nifty_settings_file);
    read_settings(name);
    sjis_copy(settings_file_name, SETTINGS_FILE_NAME_SIZE, name);
  }
  if (Settings.nifty_upload_dir[0] != '\0') {
    sjis_copy(Settings.upload_dir, SETTINGS_NAME_SIZE, Settings.nifty_upload_dir);
  }
  sjis_copy(Settings.upload_ext, SETTINGS_EXT_SIZE, Settings.nifty_upload_ext);
}

}  // namespace

int identify_line(const char* chunk, int length) {
  if (length <= 0) return KIND_NONE;
  if (chunk[0] == '#') return identify_van(chunk, length);
  if (length > 2 && chunk[0] == '-' && chunk[1] == ' ' && chunk[2] != ' ') {
    return identify_forum(chunk, length);
  }
  if (is_nifty_mail_header(chunk, length)) return identify_nifty_mail(chunk, length);
  if (is_numbered_header(chunk, length)) return identify_numbered(chunk, length);
  // The line above a numbered header names the forum.
  if (length > 3) {
    scan_copy(MessageInfo.board_name, BOARD_NAME_SIZE, chunk, 0, length, SCAN_TO_CONTROL);
  }
  return KIND_NONE;
}

void analyse_log(int argc, char** argv) {
  reader.file = open_read(argv[1], "rb", "argv[1]");
  // A FIFO or a device could keep the run waiting for ever, deaf to Ctrl-C.
  if (dos_is_device(reader.file)) {
    put_text(argv[1]);
    put_text(" (argv[1]) は通常のファイルではありません.\r\n");
    abort_run();
  }
  reader.pos = reader.end = 0;
  reader.sjis_pos = reader.sjis_end = 0;
  choose_encoding();
  long cursor = cursor_line_number(argc > 2 ? argv[2] : "");

  color_yellow();
  // The CR bytes matter only with CC, which a settings file read after the
  // analysis may still set: unless it is set now, they are counted when
  // asked for, and the skip reads as fast as the file comes.
  size_t name_length = strlen(argv[1]);
  bool later = Settings.pass_cr_line == 0 && name_length < sizeof cursor_place.log_name;
  int64_t start = static_cast<int64_t>(reader.pos);
  LineEnds skipped = skip_lines(cursor - 1, !later);
  MessageInfo.cr_line_number = later ? 0 : skipped.cr + 1;
  if (later) {
    memcpy(cursor_place.log_name, argv[1], name_length + 1);
    cursor_place.offset = start + skipped.bytes;
  }
  long counter = skipped.lf;

  long shown_below = cursor + ScreenHeight - RESERVED_ROWS;
  long read_below = shown_below + EXTRA_CHUNKS;
  int continuation = 0;
  char chunk[LOG_CHUNK_SIZE];
  while (counter < read_below) {
    int length = read_chunk(chunk);
    if (length == 0) break;
    if (const void* eof = memchr(chunk, 0x1A, length)) {
      length = static_cast<int>(static_cast<const char*>(eof) - chunk);
      chunk[length] = '\0';
    }
    long n = ++counter;
    if (n < shown_below) {
      put_log_text(chunk);
      put_text("\r");
    }
    if (MessageInfo.kind == KIND_NONE) {
      if (n >= cursor + HEADER_WINDOW) break;
      MessageInfo.kind = static_cast<short>(identify_line(chunk, length));
      if (MessageInfo.kind == KIND_NONE) continue;
    }
    continuation = extract_header(chunk, n, cursor, continuation);
  }
  color_normal();
  dos_close(reader.file);
  reader.file = nullptr;

  if (MessageInfo.service == SERVICE_NIF) take_nifty_settings();
}

long cursor_cr_line_number() {
  if (MessageInfo.cr_line_number > 0) return MessageInfo.cr_line_number;
  // The bytes before the cursor line are read again; a log that is shorter
  // now (or gone) gives the CR bytes of what is left of them.
  long cr = 0;
  if (DosFile* log = dos_open(cursor_place.log_name, "rb")) {
    int64_t left = cursor_place.offset;
    while (left > 0) {
      size_t want = left < static_cast<int64_t>(LOG_BLOCK_SIZE) ? static_cast<size_t>(left) : LOG_BLOCK_SIZE;
      size_t got = dos_read(log, reader.block, want);
      if (got == 0) break;
      cr += count_byte(reader.block, got, '\r');
      left -= static_cast<int64_t>(got);
    }
    dos_close(log);
  }
  MessageInfo.cr_line_number = cr + 1;
  return MessageInfo.cr_line_number;
}
