// Rewrites a C++ source so that it needs no execution character set: every
// narrow string or character literal that holds text beyond ASCII gets that
// text as octal escapes of its CP932 bytes, exactly the bytes g++ makes of it
// with -fexec-charset=CP932. Everything else is copied unchanged.
//
// Compilers without a CP932 execution character set (clang) build the
// programs from these copies. Octal escapes are used because one never takes
// more than three digits, so a digit or letter written after it stays text.
//
// Usage: cp932_literals SOURCE COPY
#include <errno.h>
#include <iconv.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {

std::string source_name;
iconv_t to_cp932;

[[noreturn]] void fail(int line, const std::string& why) {
  std::cerr << source_name << ":" << line << ": " << why << "\n";
  exit(1);
}

bool is_ident(unsigned char c) { return std::isalnum(c) || c == '_' || c >= 0x80; }

// The CP932 bytes of a run of UTF-8 text, as octal escapes.
std::string cp932_escapes(const std::string& utf8, int line) {
  std::string out;
  char buf[4096];
  char* in = const_cast<char*>(utf8.data());
  size_t in_left = utf8.size();
  iconv(to_cp932, nullptr, nullptr, nullptr, nullptr);
  while (in_left > 0) {
    char* o = buf;
    size_t o_left = sizeof buf;
    size_t r = iconv(to_cp932, &in, &in_left, &o, &o_left);
    for (char* p = buf; p < o; p++) {
      char esc[5];
      snprintf(esc, sizeof esc, "\\%03o", static_cast<unsigned char>(*p));
      out += esc;
    }
    if (r == static_cast<size_t>(-1) && errno != E2BIG)
      fail(line, "text in a literal that CP932 does not hold");
  }
  return out;
}

// The body of an ordinary literal (between its quotes): escapes and ASCII
// as written, runs of other text converted.
std::string convert_body(const std::string& body, int line) {
  std::string out;
  size_t i = 0;
  while (i < body.size()) {
    unsigned char c = body[i];
    if (c == '\\' && i + 1 < body.size()) {
      out += body.substr(i, 2);
      i += 2;
    } else if (c < 0x80) {
      out += static_cast<char>(c);
      i++;
    } else {
      size_t j = i;
      while (j < body.size() && static_cast<unsigned char>(body[j]) >= 0x80) j++;
      out += cp932_escapes(body.substr(i, j - i), line);
      i = j;
    }
  }
  return out;
}

bool has_high_byte(const std::string& s) {
  for (unsigned char c : s)
    if (c >= 0x80) return true;
  return false;
}

// The text of a raw literal as the body of an ordinary one.
std::string raw_as_body(const std::string& raw, int line) {
  std::string out;
  size_t i = 0;
  while (i < raw.size()) {
    unsigned char c = raw[i];
    if (c >= 0x80) {
      size_t j = i;
      while (j < raw.size() && static_cast<unsigned char>(raw[j]) >= 0x80) j++;
      out += cp932_escapes(raw.substr(i, j - i), line);
      i = j;
      continue;
    }
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      char esc[5];
      snprintf(esc, sizeof esc, "\\%03o", c);
      out += esc;
    } else {
      out += static_cast<char>(c);
    }
    i++;
  }
  return out;
}

std::string convert(const std::string& src) {
  std::string out;
  size_t i = 0;
  int line = 1;
  const size_t n = src.size();
  auto count_lines = [&line](const std::string& s) {
    for (char c : s)
      if (c == '\n') line++;
  };
  while (i < n) {
    unsigned char c = src[i];
    // Comments, with their line splices.
    if (c == '/' && i + 1 < n && src[i + 1] == '/') {
      size_t j = i;
      while (j < n && !(src[j] == '\n' && src[j - 1] != '\\')) j++;
      std::string part = src.substr(i, j - i);
      count_lines(part);
      out += part;
      i = j;
      continue;
    }
    if (c == '/' && i + 1 < n && src[i + 1] == '*') {
      size_t j = src.find("*/", i + 2);
      if (j == std::string::npos) fail(line, "a comment without its end");
      std::string part = src.substr(i, j + 2 - i);
      count_lines(part);
      out += part;
      i = j + 2;
      continue;
    }
    // A number, whose digit separators are no character literals.
    if (std::isdigit(c) || (c == '.' && i + 1 < n && std::isdigit(static_cast<unsigned char>(src[i + 1])))) {
      size_t j = i + 1;
      while (j < n) {
        unsigned char d = src[j];
        if ((d == '+' || d == '-') && std::strchr("eEpP", src[j - 1])) {
          j++;
        } else if (d == '\'' && j + 1 < n && is_ident(src[j + 1])) {
          j += 2;
        } else if (is_ident(d) || d == '.') {
          j++;
        } else {
          break;
        }
      }
      out += src.substr(i, j - i);
      i = j;
      continue;
    }
    // A word, which may be the prefix of the literal right after it.
    std::string prefix;
    size_t start = i;
    if (is_ident(c)) {
      size_t j = i;
      while (j < n && is_ident(src[j])) j++;
      prefix = src.substr(i, j - i);
      if (j >= n || (src[j] != '"' && src[j] != '\'')) {
        out += prefix;
        i = j;
        continue;
      }
      i = j;
      c = src[i];
    }
    if (c != '"' && c != '\'') {
      if (c == '\n') line++;
      out += static_cast<char>(c);
      i++;
      continue;
    }
    bool raw = !prefix.empty() && prefix.back() == 'R' && c == '"';
    std::string encoding = raw ? prefix.substr(0, prefix.size() - 1) : prefix;
    bool narrow = encoding.empty();
    bool known = narrow || encoding == "u8" || encoding == "u" || encoding == "U" || encoding == "L";
    if (!known) {
      // An identifier followed by a literal, not a prefix.
      out += prefix;
      encoding.clear();
      narrow = true;
      raw = false;
      start = i;
    }
    int literal_line = line;
    if (raw) {
      size_t open = src.find('(', i + 1);
      if (open == std::string::npos) fail(line, "a raw literal without its delimiter");
      std::string delimiter = ")" + src.substr(i + 1, open - i - 1) + "\"";
      size_t close = src.find(delimiter, open + 1);
      if (close == std::string::npos) fail(line, "a raw literal without its end");
      std::string text = src.substr(open + 1, close - open - 1);
      std::string whole = src.substr(start, close + delimiter.size() - start);
      count_lines(whole);
      if (narrow && has_high_byte(text)) {
        out += "\"" + raw_as_body(text, literal_line) + "\"";
      } else {
        out += whole;
      }
      i = close + delimiter.size();
      continue;
    }
    // An ordinary literal: up to the closing quote that no backslash escapes.
    size_t j = i + 1;
    while (j < n && src[j] != static_cast<char>(c)) {
      if (src[j] == '\\') j++;
      else if (src[j] == '\n') fail(line, "a literal without its closing quote");
      j++;
    }
    if (j >= n) fail(line, "a literal without its closing quote");
    std::string body = src.substr(i + 1, j - i - 1);
    count_lines(body);
    if (narrow && known && has_high_byte(body)) {
      out += prefix + static_cast<char>(c) + convert_body(body, literal_line) + static_cast<char>(c);
    } else {
      out += src.substr(start, j + 1 - start);
    }
    i = j + 1;
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: cp932_literals SOURCE COPY\n";
    return 2;
  }
  source_name = argv[1];
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) fail(0, "cannot be read");
  std::stringstream text;
  text << in.rdbuf();
  to_cp932 = iconv_open("CP932", "UTF-8");
  if (to_cp932 == reinterpret_cast<iconv_t>(-1)) fail(0, "iconv has no CP932");
  std::string converted = convert(text.str());
  std::string temporary = std::string(argv[2]) + ".part";
  {
    std::ofstream out(temporary, std::ios::binary);
    out << converted;
    if (!out.flush()) fail(0, "the copy cannot be written");
  }
  if (std::rename(temporary.c_str(), argv[2]) != 0) fail(0, "the copy cannot be put in place");
  return 0;
}
