// Header extraction: the parties and the title of the message, taken from the
// chunks of the log that follow its header line.
#include "assistant/log/header.h"

#include <cstring>

#include "assistant/log/analyse.h"
#include "assistant/log/message_info.h"
#include "assistant/settings.h"
#include "assistant/console/screen.h"
#include "platform/dos/dos_dbcs.h"

namespace {

// A party chunk shorter than this ends a list of continuation lines.
constexpr int CONTINUATION_MIN_LENGTH = 19;
// Where the entry of a continuation line begins.
constexpr int CONTINUATION_ENTRY = 8;
// Bytes of a title line that may hold the reply prefix.
constexpr int TITLE_PREFIX_SCAN = 12;

bool starts_with(const char* s, int len, const char* word) {
  int n = static_cast<int>(strlen(word));
  return len >= n && memcmp(s, word, n) == 0;
}

// Compares two IDs as the 8-byte fields they are.
bool same_id(const char* a, const char* b) {
  return b != nullptr && strncmp(a, b, COUNTERPART_ID_SIZE - 1) == 0;
}

bool is_title_blank(const char* s, int width) {
  const unsigned char* u = reinterpret_cast<const unsigned char*>(s);
  return (width == 1 && u[0] == ' ') || (width == 2 && u[0] == 0x81 && u[1] == 0x40);
}

// The two-byte characters after which a reply prefix ends: ： ＞ 】 and the
// PC-98 arrow 869Dh.
bool ends_prefix_wide(const char* s) {
  const unsigned char* u = reinterpret_cast<const unsigned char*>(s);
  return (u[0] == 0x81 && (u[1] == 0x46 || u[1] == 0x84 || u[1] == 0x7A)) ||
         (u[0] == 0x86 && u[1] == 0x9D);
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Skips the rest of a word whose copy was cut at its field's width.
int skip_word(const char* s, int i, int len) {
  while (i < len && !is_blank(static_cast<unsigned char>(s[i]))) i++;
  return i;
}

int skip_blanks(const char* s, int i, int len) {
  while (i < len && is_blank(static_cast<unsigned char>(s[i]))) i++;
  return i;
}

bool scan_stops(unsigned char c, ScanStop stop) {
  switch (stop) {
    case SCAN_TO_BLANK: return is_blank(c);
    case SCAN_TO_CONTROL: return sjis_is_control(c);
    case SCAN_TO_BLANK_OR_GT: return is_blank(c) || c == '>';
    case SCAN_TO_CONTROL_OR_GT: return sjis_is_control(c) || c == '>';
    case SCAN_TO_END: return c == '\0';
  }
  return true;
}

void show_party_limit() {
  beep();
  put_text("相手先が上限の ");
  put_number(COUNTERPART_MAX);
  put_text(" 件になりました.\r\n");
}

// Reads one party from `entry` and keeps it when it is new and not the user's
// own; returns the continuation flag.
int add_party(const char* chunk, int entry, int len) {
  bool gateway = MessageInfo.kind == KIND_GATEWAY_MAIL;
  Counterpart party{};
  int i = entry < len ? entry : len;
  if (gateway && i < len && chunk[i] == '<') i++;
  i = scan_copy(party.id, COUNTERPART_ID_SIZE, chunk, i, len,
                gateway ? SCAN_TO_BLANK_OR_GT : SCAN_TO_BLANK);
  while (i < len && chunk[i] == ' ') {
    party.name_sep = 0x20;
    i++;
  }
  scan_copy(party.name, COUNTERPART_NAME_SIZE, chunk, i, len,
            gateway ? SCAN_TO_CONTROL_OR_GT : SCAN_TO_CONTROL);

  if (same_id(party.id, Settings.gateway_id)) {
    // The real parties follow in "From:"-style lines.
    MessageInfo.kind = KIND_GATEWAY_MAIL;
    return 1;
  }
  // A line with no ID names nobody; the list goes on as after an own ID.
  if (party.id[0] == '\0') return 1;
  if (same_id(party.id, Settings.own_id) || same_id(party.id, Settings.own_id2)) return 1;

  bool known = false;
  for (int k = 0; k < MessageInfo.counterpart_count && !known; k++) {
    known = same_id(party.id, MessageInfo.counterparts[k].id);
  }
  if (!known && MessageInfo.counterpart_count < COUNTERPART_MAX) {
    MessageInfo.counterparts[MessageInfo.counterpart_count++] = party;
  }
  if (MessageInfo.counterpart_count >= COUNTERPART_MAX) {
    show_party_limit();
    return 0;
  }
  return 1;
}

// Where a party chunk's entry begins, or -1 when the chunk is no party chunk.
int party_entry(const char* chunk, int len, long n, long cursor_line, int continuation) {
  short kind = MessageInfo.kind;
  if (n == cursor_line + 2 && kind == KIND_VAN_MAIL) return CONTINUATION_ENTRY;
  if (kind != KIND_GATEWAY_MAIL) {
    return continuation && len >= CONTINUATION_MIN_LENGTH ? CONTINUATION_ENTRY : -1;
  }
  if (starts_with(chunk, len, "From:") || starts_with(chunk, len, "To:") ||
      starts_with(chunk, len, "Reply-To:") || starts_with(chunk, len, "Cc:")) {
    int i = 0;
    while (i < len && !is_blank(static_cast<unsigned char>(chunk[i]))) i++;
    return i < len ? i + 1 : len;
  }
  if (starts_with(chunk, len, "TO:")) return 3;
  if (len < 3 || starts_with(chunk, len, "Date:")) return -1;
  return continuation ? CONTINUATION_ENTRY : -1;
}

// The sender, message number and title line of a NIFTY-Serve forum message:
// number/number ID handle title.
void take_forum_sender(const char* chunk, int len) {
  int i = 0;
  int digits = 0;
  while (i < len && is_digit(chunk[i])) {
    if (digits < MSG_NUMBER_SIZE - 1) MessageInfo.msg_number[digits++] = chunk[i];
    i++;
  }
  MessageInfo.msg_number[digits] = '\0';
  if (i < len) i++;
  while (i < len && is_digit(chunk[i])) i++;
  i = skip_blanks(chunk, i, len);

  Counterpart* sender = &MessageInfo.counterparts[0];
  i = skip_word(chunk, scan_copy(sender->id, COUNTERPART_ID_SIZE, chunk, i, len, SCAN_TO_BLANK), len);
  sender->name_sep = 0x20;
  MessageInfo.counterpart_count = 1;
  i = skip_blanks(chunk, i, len);
  i = skip_word(chunk, scan_copy(sender->name, COUNTERPART_NAME_SIZE, chunk, i, len, SCAN_TO_BLANK), len);
  i = skip_blanks(chunk, i, len);
  split_title_n(chunk + i, len - i);
  copy_trimmed(MessageInfo.title_tail, TITLE_PART_SIZE, sender->name);
}

// The fixed rules for a chunk that is no party chunk; the first that applies is used.
void take_title_lines(const char* chunk, int len, long n, long cursor_line) {
  short kind = MessageInfo.kind;
  Counterpart* sender = &MessageInfo.counterparts[0];
  if (n == cursor_line + 1 && kind == KIND_VAN_RES) {
    int from = len < 12 ? len : 12;
    scan_copy(sender->id, COUNTERPART_ID_SIZE, chunk, from, len, SCAN_TO_BLANK);
    sender->name_sep = 0x20;
    MessageInfo.counterpart_count = 1;
  } else if (n == cursor_line + 2 && MessageInfo.service == SERVICE_NIF &&
             MessageInfo.header_form == FORM_BOARD) {
    take_forum_sender(chunk, len);
  } else if (n == cursor_line + 2 && kind == KIND_VAN_RES) {
    split_title_n(chunk, len);
    sjis_copy(sender->name, COUNTERPART_NAME_SIZE, MessageInfo.title_tail);
  } else if (starts_with(chunk, len, "文書名") &&
             (kind == KIND_VAN_MAIL || kind == KIND_GATEWAY_MAIL)) {
    int from = len < 8 ? len : 8;
    split_title_n(chunk + from, len - from);
  } else if (len >= 10 && memcmp(chunk + 4, "題名：", 6) == 0 && kind == KIND_NIF_MAIL) {
    split_title_n(chunk + 10, len - 10);
    copy_trimmed(MessageInfo.title_tail, TITLE_PART_SIZE, sender->name);
  }
}

// Appends the character at s[i] (w bytes) to dst holding *n bytes of cap.
void append_char(char* dst, int cap, int* n, const char* s, int w) {
  if (*n + w > cap - 1) return;
  memcpy(dst + *n, s, w);
  *n += w;
}

}  // namespace

int char_width_at(const char* text, int i, int len) {
  if (!sjis_is_lead(static_cast<unsigned char>(text[i]))) return 1;
  if (i + 1 >= len || sjis_is_control(static_cast<unsigned char>(text[i + 1]))) return 0;
  return sjis_is_trail(static_cast<unsigned char>(text[i + 1])) ? 2 : 1;
}

int scan_copy(char* dst, int cap, const char* text, int from, int len, ScanStop stop) {
  int i = from;
  int n = 0;
  while (i < len && !scan_stops(static_cast<unsigned char>(text[i]), stop)) {
    int w = char_width_at(text, i, len);
    if (w == 0 || n + w > cap - 1) break;
    memcpy(dst + n, text + i, w);
    // Somebody else wrote the log: a control byte in a field is kept as the
    // mark it shows as, so that no escape sequence reaches the screen, a
    // registry or a script through it. A line end stays what it is.
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (w == 1 && sjis_is_control(c) && c != '\r' && c != '\n') dst[n] = CONTROL_MARK;
    n += w;
    i += w;
  }
  dst[n] = '\0';
  return i;
}

int extract_header(const char* chunk, long n, long cursor_line, int continuation) {
  int len = static_cast<int>(strnlen(chunk, LOG_CHUNK_SIZE - 1));
  int entry = party_entry(chunk, len, n, cursor_line, continuation);
  if (entry >= 0) return add_party(chunk, entry, len);
  take_title_lines(chunk, len, n, cursor_line);
  return 0;
}

void copy_trimmed_n(char* dst, int cap, const char* src, int len) {
  int i = 0;
  int n = 0;
  int kept = 0;
  while (i < len && !sjis_is_control(static_cast<unsigned char>(src[i]))) {
    int w = char_width_at(src, i, len);
    if (w == 0 || n + w > cap - 1) break;
    bool blank = is_title_blank(src + i, w);
    memmove(dst + n, src + i, w);
    n += w;
    i += w;
    if (!blank) kept = n;
  }
  dst[kept] = '\0';
}

void copy_trimmed(char* dst, int cap, const char* src) {
  copy_trimmed_n(dst, cap, src, static_cast<int>(strlen(src)));
}

void split_title_n(const char* text, int len) {
  MessageRecord& m = MessageInfo;
  copy_trimmed_n(m.title_line, TITLE_PART_SIZE, text, len);
  const char* t = m.title_line;
  int tl = static_cast<int>(strlen(t));
  // title_line holds no control byte and no character cut off: a lead byte
  // that char_width_at finds without its second byte (one that stood before
  // a trimmed blank) is a byte of its own here, kept in the parts as in the line.
  auto width = [t, tl](int at) {
    int w = char_width_at(t, at, tl);
    return w == 0 ? 1 : w;
  };

  // The reply prefix: up to one of its end marks within the first 12 bytes.
  int i = 0;
  int pn = 0;
  bool found = false;
  char before = 0;  // the character before the mark when it is a single byte, else 0
  while (i < tl && pn < TITLE_PREFIX_SCAN && !found) {
    int w = width(i);
    if (w == 2) {
      append_char(m.title_prefix, TITLE_PART_SIZE, &pn, t + i, 2);
      found = ends_prefix_wide(t + i);
      i += 2;
      before = 0;
      continue;
    }
    char c = t[i++];
    append_char(m.title_prefix, TITLE_PART_SIZE, &pn, &c, 1);
    if (c == '>' || c == ':' || c == ')') {
      found = true;
      // After "Re" a number may follow the mark ("RE:12", "Re>#3"); it belongs
      // to the prefix with the one character after it.
      if ((before == 'E' || before == 'e') && i < tl && (is_digit(t[i]) || t[i] == '#')) {
        append_char(m.title_prefix, TITLE_PART_SIZE, &pn, t + i, 1);
        i++;
        while (i < tl && is_digit(t[i])) {
          append_char(m.title_prefix, TITLE_PART_SIZE, &pn, t + i, 1);
          i++;
        }
        if (i < tl) {
          int w2 = width(i);
          append_char(m.title_prefix, TITLE_PART_SIZE, &pn, t + i, w2);
          i += w2;
        }
      }
    }
    before = c;
  }
  if (!found) {
    pn = 0;
    i = 0;
  }
  m.title_prefix[pn] = '\0';

  // The body and its last blank-separated word.
  int bn = 0;
  int tn = 0;
  int run_start = -1;
  bool in_run = false;
  while (i < tl) {
    int w = width(i);
    if (is_title_blank(t + i, w)) {
      if (!in_run) run_start = bn;
      in_run = true;
    } else if (in_run) {
      in_run = false;
      tn = 0;
    }
    append_char(m.title_body, TITLE_PART_SIZE, &bn, t + i, w);
    append_char(m.title_tail, TITLE_PART_SIZE, &tn, t + i, w);
    i += w;
  }
  if (run_start <= 0) {
    tn = 0;
  } else {
    bn = run_start;
  }
  m.title_body[bn] = '\0';
  m.title_tail[tn] = '\0';
}

void split_title(const char* text) { split_title_n(text, static_cast<int>(strlen(text))); }
