// The text macros: "#" and a letter stand for the date, the time, the message
// number and the title parts; environment references are expanded after them.
#include "assistant/log/macros.h"

#include <cstring>

#include "assistant/log/header.h"
#include "assistant/log/message_info.h"
#include "assistant/settings.h"
#include "platform/dos/dos_dbcs.h"
#include "platform/dos/dos_system.h"

namespace {

// Bytes of text in an expanded result.
constexpr int MACRO_TEXT_MAX = MACRO_TEXT_SIZE - 1;

const char month_names[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
const char day_names[] = "SUNMONTUEWEDTHUFRISAT";
const char day_names_jp[] = "日月火水木金土";

// The half-width katakana that stands for the Japanese day name.
constexpr char JP_DAY_LETTER = '\xD6';

// The text after the macros and before the environment step. A percent sign
// stands doubled ("%%", one literal percent sign for expand_env) in two bytes
// but counts as the one byte it becomes, so `shown` is the length of the
// final text and `bytes` may run up to twice that.
struct MacroOutput {
  char text[2 * MACRO_TEXT_MAX + 1];
  int bytes;
  int shown;
  bool full;  // a character did not fit: the result is cut there
};

void put_bytes(MacroOutput* out, const char* s, int width, int shown) {
  if (out->full) return;
  if (out->shown + shown > MACRO_TEXT_MAX) {
    out->full = true;
    return;
  }
  memcpy(out->text + out->bytes, s, width);
  out->bytes += width;
  out->shown += shown;
}

void put_literal_percent(MacroOutput* out) { put_bytes(out, "%%", 2, 1); }

void put_two_digits(MacroOutput* out, int value) {
  if (value < 0) value = 0;
  char digits[2] = {static_cast<char>('0' + value / 10 % 10), static_cast<char>('0' + value % 10)};
  put_bytes(out, digits, 2, 2);
}

void put_table_entry(MacroOutput* out, const char* table, int entries, int width, int index) {
  if (index >= 0 && index < entries) put_bytes(out, table + index * width, width, width);
}

// Text taken from the log goes in as written: its percent signs are doubled so
// that a title such as "%PATH%" cannot reach into the user's environment. A
// lead byte counts as a character only with a proper second byte, so that it
// cannot hide a percent sign; one without goes in as "?", so that it cannot
// join the text after it into a character either.
void put_log_text(MacroOutput* out, const char* s, int cap) {
  int len = static_cast<int>(strnlen(s, cap - 1));
  for (int i = 0; i < len && !out->full;) {
    int w = char_width_at(s, i, len);
    if (w == 0) break;
    if (s[i] == '%') {
      put_literal_percent(out);
    } else if (w == 1 && sjis_is_lead(static_cast<unsigned char>(s[i]))) {
      put_bytes(out, "?", 1, 1);
    } else {
      put_bytes(out, s + i, w, w);
    }
    i += w;
  }
}

}  // namespace

void expand_macros(char* text) {
  DosDateTime now;
  dos_get_date_time(&now);
  MessageRecord& m = MessageInfo;
  MacroOutput out{};
  int len = static_cast<int>(strnlen(text, MACRO_TEXT_MAX));
  int i = 0;
  while (i < len && !out.full) {
    if (text[i] != '#') {
      int w = char_width_at(text, i, len);
      if (w == 0) w = 1;
      put_bytes(&out, text + i, w, w);
      i += w;
      continue;
    }
    // A "#" as the last byte, or "#T" as the last two, ends the text.
    if (i + 1 >= len) break;
    char letter = text[i + 1];
    i += 2;
    switch (letter) {
      case 'Y': put_two_digits(&out, now.year % 100); break;
      case 'M': put_two_digits(&out, now.month); break;
      case 'D': put_two_digits(&out, now.day); break;
      case 'h': put_two_digits(&out, now.hour); break;
      case 'm': put_two_digits(&out, now.minute); break;
      case 's': put_two_digits(&out, now.second); break;
      case 'A': put_table_entry(&out, month_names, 12, 3, now.month - 1); break;
      case 'W': put_table_entry(&out, day_names, 7, 3, now.weekday); break;
      case JP_DAY_LETTER: put_table_entry(&out, day_names_jp, 7, 2, now.weekday); break;
      case 'N': put_log_text(&out, m.msg_number, MSG_NUMBER_SIZE); break;
      case '%': put_literal_percent(&out); break;
      case 'T': {
        if (i >= len) break;
        // The byte after T names the part; a two-byte character there is dropped whole.
        char part = text[i];
        int w = char_width_at(text, i, len);
        i += w == 0 ? 1 : w;
        const char* parts[] = {m.title_line, m.title_prefix, m.title_body, m.title_tail};
        if (part >= '0' && part <= '3') put_log_text(&out, parts[part - '0'], TITLE_PART_SIZE);
        break;
      }
      default: {
        // Any other letter stands for itself; a two-byte one goes whole.
        int w = char_width_at(text, i - 1, len);
        if (w == 0) w = 1;
        put_bytes(&out, text + i - 1, w, w);
        i += w - 1;
        break;
      }
    }
  }
  out.text[out.bytes] = '\0';
  expand_env(text, MACRO_TEXT_SIZE, out.text);
}
