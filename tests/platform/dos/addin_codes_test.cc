// The add-in channel's codes are named in several lists, one per language
// that speaks the channel: the C++ header, the table of addin_host.md, the
// Neovim host's Lua module and the Vim host's script. They must name the same codes with the same values.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dos/addin_channel.h"

namespace {

using Codes = std::map<std::string, long>;

std::string read_source(const std::string& path) {
  std::ifstream in(std::string(TEST_SOURCE_DIR) + "/" + path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A value as the lists write it: 0x20CA, 20CAh, 14 or 'I'.
long value_of(const std::string& v) {
  if (v.size() == 3 && v[0] == '\'') return static_cast<unsigned char>(v[1]);
  if (v.size() > 2 && v[0] == '0' && (v[1] == 'x' || v[1] == 'X')) return std::stol(v.substr(2), nullptr, 16);
  if (!v.empty() && (v.back() == 'h' || v.back() == 'H')) return std::stol(v.substr(0, v.size() - 1), nullptr, 16);
  return std::stol(v);
}

// 14, 0x20CA or 20CAh.
bool is_value(const std::string& v) {
  auto all = [](const std::string& s, int (*is)(int)) {
    if (s.empty()) return false;
    for (unsigned char c : s)
      if (!is(c)) return false;
    return true;
  };
  if (v.size() > 2 && v[0] == '0' && v[1] == 'x') return all(v.substr(2), isxdigit);
  if (v.size() > 1 && v.back() == 'h') return all(v.substr(0, v.size() - 1), isxdigit);
  return all(v, isdigit);
}

// One line's code: the name that follows `lead` (after blanks), then blanks
// and the characters of `between`, then the value. False for any other line.
bool code_on_line(const std::string& line, const std::string& lead, const std::string& between,
                  std::string* name, std::string* value) {
  size_t at = line.find_first_not_of(" \t");
  if (at == std::string::npos || line.compare(at, lead.size(), lead) != 0) return false;
  at += lead.size();
  size_t end = at;
  while (end < line.size() && (isalnum(static_cast<unsigned char>(line[end])) || line[end] == '_')) ++end;
  if (end == at) return false;
  *name = line.substr(at, end - at);
  at = line.find_first_not_of(" \t" + between, end);
  if (at == std::string::npos) return false;
  if (line[at] == '\'') {
    *value = line.substr(at, 3);
    return value->size() == 3 && (*value)[2] == '\'';
  }
  end = at;
  while (end < line.size() && isalnum(static_cast<unsigned char>(line[end]))) ++end;
  *value = line.substr(at, end - at);
  return is_value(*value);
}

// Every code on the lines of `text` in that form; a name given twice is
// recorded as "NAME twice".
Codes codes_in(const std::string& text, const std::string& lead, const std::string& between) {
  Codes codes;
  std::istringstream lines(text);
  std::string line, name, value;
  while (std::getline(lines, line)) {
    if (!code_on_line(line, lead, between, &name, &value)) continue;
    if (codes.count(name) != 0) name += " twice";
    codes[name] = value_of(value);
  }
  return codes;
}

// "constexpr uint16_t ADDIN_NAME = 0x20CA;": the type is one word.
Codes header_codes(const std::string& text) {
  Codes codes;
  std::istringstream lines(text);
  std::string line, out;
  while (std::getline(lines, line)) {
    size_t at = line.find(" ADDIN_");
    if (line.rfind("constexpr ", 0) == 0 && at != std::string::npos && line.find(' ', 10) == at)
      out += line.substr(at) + "\n";
  }
  return codes_in(out, "ADDIN_", "=");
}

// The rows of the table under "## The codes": "| `NAME` | 20CAh | ... |".
Codes markdown_codes(const std::string& text) {
  size_t at = text.find("## The codes");
  return codes_in(at == std::string::npos ? "" : text.substr(at), "| `", "`|");
}

// "  NAME = 0x20CA,"
Codes lua_codes(const std::string& text) { return codes_in(text, "", "="); }

// "export const NAME = 0x20CA"
Codes vim_codes(const std::string& text) { return codes_in(text, "export const ", "="); }

// What differs between two lists, in words: "NAME only in A", "NAME: 1 in A, 2 in B".
std::vector<std::string> differences(const Codes& a, const char* a_name, const Codes& b, const char* b_name) {
  std::vector<std::string> out;
  for (const auto& [name, value] : a) {
    auto other = b.find(name);
    if (other == b.end()) out.push_back(name + " only in " + a_name);
    else if (other->second != value)
      out.push_back(name + ": " + std::to_string(value) + " in " + a_name + ", " +
                    std::to_string(other->second) + " in " + b_name);
  }
  for (const auto& [name, value] : b)
    if (a.count(name) == 0) out.push_back(name + " only in " + b_name);
  return out;
}

TEST(AddinCodes, TheComparisonNamesWhatDiffers) {
  const Codes both = {{"A", 1}, {"B", 2}};
  struct {
    Codes other;
    std::vector<std::string> said;
  } cases[] = {
      {{{"A", 1}, {"B", 2}}, {}},
      {{{"A", 1}, {"B", 2}, {"C", 3}}, {"C only in other"}},
      {{{"A", 1}}, {"B only in list"}},
      {{{"A", 1}, {"B", 7}}, {"B: 2 in list, 7 in other"}},
  };
  for (const auto& c : cases) EXPECT_EQ(differences(both, "list", c.other, "other"), c.said);
  // Each list's form of a code is read, and a name given twice is caught.
  EXPECT_EQ(header_codes("constexpr uint16_t ADDIN_X = 0x20CA;  // x\nconstexpr char ADDIN_K = 'I';\n"),
            (Codes{{"K", 0x49}, {"X", 0x20CA}}));
  EXPECT_EQ(markdown_codes("| `X` | 20CAh | x |\n## The codes\n| `X` | 20CAh | x |\n| `N` | 14 | n |\n"),
            (Codes{{"N", 14}, {"X", 0x20CA}}));
  EXPECT_EQ(lua_codes("return {\n  X = 0x20CA,\n  X = 0x20CA, -- again\n  Y = value,\n}\n"),
            (Codes{{"X", 0x20CA}, {"X twice", 0x20CA}}));
  EXPECT_EQ(vim_codes("vim9script\nexport const X = 0x20CA  # x\nconst Y = 1\n"), (Codes{{"X", 0x20CA}}));
  EXPECT_EQ(markdown_codes("## The codes\n| `E` | FFFFh | end |\n|---|---|---|\n"), (Codes{{"E", 0xFFFF}}));
}

TEST(AddinCodes, EveryListNamesTheSameCodes) {
  Codes header = header_codes(read_source("platform/dos/addin_channel.h"));
  // The header is read as the compiler reads it.
  EXPECT_EQ(header["SERVICE_AX"], ADDIN_SERVICE_AX);
  EXPECT_EQ(header["FRAME_ANSWER"], ADDIN_FRAME_ANSWER);
  EXPECT_EQ(header["REQUEST_PASS_KEY"], ADDIN_REQUEST_PASS_KEY);
  EXPECT_EQ(header["PASS_KEY_END"], ADDIN_PASS_KEY_END);
  EXPECT_GE(header.size(), 40u);
  EXPECT_EQ(differences(header, "addin_channel.h",
                        markdown_codes(read_source("platform/dos/addin_host.md")), "addin_host.md"),
            std::vector<std::string>{});
  EXPECT_EQ(differences(header, "addin_channel.h",
                        lua_codes(read_source("editors/nvim/lua/zova/codes.lua")), "codes.lua"),
            std::vector<std::string>{});
  EXPECT_EQ(differences(header, "addin_channel.h",
                        vim_codes(read_source("editors/vim/autoload/zova/codes.vim")), "codes.vim"),
            std::vector<std::string>{});
}

}  // namespace
