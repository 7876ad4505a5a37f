// The add-in's settings file: finding it beside the add-in, parsing its
// lines and filling the settings record.
#include "addin/addin_settings.h"

#include <cstring>

#include "addin/host_service.h"
#include "platform/dos/dos_dbcs.h"
#include "platform/dos/dos_file.h"

AddinSettings addin_settings = {"", 0, 10, "Qﾍﾟｰｽﾄ", "》"};
char key_list[ADDIN_KEY_LIST_SIZE] = "#F0\\F0";

static const char WRONG_LINE_MESSAGE[] = ".CFG ファイルに不正な指定があります。Hit Any Key!";

void reset_addin_settings() {
  addin_settings = AddinSettings{"", 0, 10, "Qﾍﾟｰｽﾄ", "》"};
  sjis_copy(key_list, sizeof key_list, "#F0\\F0");
}

static bool is_blank(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Ends a key or an unquoted value.
static bool ends_word(unsigned char c) { return c == '\0' || c == ';' || is_blank(c); }

// Bytes of the character at p: two for a lead byte with its trail byte.
static size_t char_width(const char* p) {
  return static_cast<size_t>(sjis_char_width(p));
}

// Takes the value word at *p and NUL-terminates it in place; *p moves to
// behind what ended the word, and *line_done is set when that was a ";"
// (the rest is a comment) or the end of the line.
static char* take_value(char** p, bool* line_done) {
  char* q = *p;
  char* value = q;
  char* end = nullptr;
  while (!ends_word(static_cast<unsigned char>(*q))) {
    if (*q == '\'') {
      // A quoted value: up to the next quote; the rest of the word is dropped.
      value = q + 1;
      char* r = value;
      while (*r != '\0' && *r != '\'') r += char_width(r);
      end = r;
      q = (*r == '\'') ? r + 1 : r;
      while (!ends_word(static_cast<unsigned char>(*q))) q += char_width(q);
      break;
    }
    q += char_width(q);
  }
  if (end == nullptr) end = q;
  *line_done = (*q == '\0' || *q == ';');
  if (*q != '\0') ++q;
  *end = '\0';
  *p = q;
  return value;
}

static char* skip_blanks(char* p) {
  while (is_blank(static_cast<unsigned char>(*p))) ++p;
  return p;
}

// An optional sign and decimal digits, to the first other character; 16 bits as DOS keeps them.
static int16_t parse_number(const char* s) {
  bool negative = false;
  if (*s == '+' || *s == '-') negative = (*s++ == '-');
  uint16_t value = 0;
  for (; *s >= '0' && *s <= '9'; ++s) value = static_cast<uint16_t>(value * 10 + (*s - '0'));
  if (negative) value = static_cast<uint16_t>(-value);
  return static_cast<int16_t>(value);
}

// The key character of function key n in the key list, derived from n
// alone (so "05" and "+4" name F5 and F4); 0 when it stays as it was.
static char key_character(int16_t n) {
  if (n >= 1 && n <= 9) return static_cast<char>('0' + n);
  if (n == 10) return '0';
  if (n == 11) return '-';
  if (n == 12) return '+';
  return 0;
}

void parse_addin_line(char* line) {
  if (line[0] != '.') return;
  // The line break is no part of any value, not even of an unclosed quote.
  size_t length = strlen(line);
  while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r')) line[--length] = '\0';

  char* key = line + 1;
  char* p = key;
  while (!ends_word(static_cast<unsigned char>(*p))) {
    if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
    p += char_width(p);
  }
  bool line_done = (*p == '\0' || *p == ';');
  if (*p != '\0') *p++ = '\0';

  const char* first = "";
  const char* second = "";
  if (!line_done) {
    p = skip_blanks(p);
    first = take_value(&p, &line_done);
  }
  if (!line_done) {
    p = skip_blanks(p);
    second = take_value(&p, &line_done);
  }

  if (strcmp(key, "MAC") == 0) {
    sjis_copy(addin_settings.macro_text, sizeof addin_settings.macro_text, first);
  } else if (strcmp(key, "MODE") == 0) {
    addin_settings.loop_mode = static_cast<uint8_t>(parse_number(first) & 0xFF);
  } else if (strcmp(key, "QPF") == 0) {
    int16_t n = parse_number(first);
    addin_settings.quote_fkey = n;
    sjis_copy(addin_settings.quote_label, sizeof addin_settings.quote_label, second);
    char c = key_character(n);
    if (c != 0) {
      key_list[KEY_LIST_CHAR_FIRST] = c;
      key_list[KEY_LIST_CHAR_SECOND] = c;
    }
  } else if (strcmp(key, "QPC") == 0) {
    sjis_copy(addin_settings.quote_mark, sizeof addin_settings.quote_mark, first);
  } else {
    host_message(WRONG_LINE_MESSAGE);
  }
}

// Reads the next part of a line: at most ADDIN_LINE_PART bytes, up to and
// including a LF, never ending between the two bytes of a character (such a
// lead byte waits in *carry for the next part). False at the end of the file.
static bool read_line_part(DosFile* f, char* part, int* carry) {
  size_t n = 0;
  bool in_char = false;
  if (*carry >= 0) {
    part[n++] = static_cast<char>(*carry);
    *carry = -1;
    in_char = true;
  }
  while (n < ADDIN_LINE_PART) {
    int c = dos_getc(f);
    if (c < 0) break;
    if (!in_char && sjis_is_lead(static_cast<unsigned char>(c)) && n == ADDIN_LINE_PART - 1) {
      *carry = c;
      break;
    }
    part[n++] = static_cast<char>(c);
    if (c == '\n') break;
    in_char = !in_char && sjis_is_lead(static_cast<unsigned char>(c));
  }
  part[n] = '\0';
  return n > 0;
}

void read_addin_settings(const char* path) {
  DosFile* f = dos_open(path, "r+");
  if (f == nullptr) return;
  char part[ADDIN_LINE_SIZE];
  int carry = -1;
  while (read_line_part(f, part, &carry)) parse_addin_line(part);
  dos_close(f);
}
