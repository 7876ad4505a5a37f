// The scratch folder and the whole-file helpers of the tests.
#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace e2e {

// ---- Files -----------------------------------------------------------------

std::string dos_lines(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // The check looks back in the input, not in the output, so text already in DOS form passes
    // through unchanged: "a\nb\r\n" becomes "a\r\nb\r\n".
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

std::vector<std::string> dos_text_lines(std::string_view bytes) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : bytes) {
    // A CR is dropped wherever it stands, not just before LF. "a\r\n\r\nb" gives "a", "" and "b":
    // blank lines inside the text count.
    if (c == '\r') continue;
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

void write_file_bytes(const std::string& path, std::string_view bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), bytes.size());
  // A failed open leaves the stream in a failed state and the write then does nothing, so this one
  // check covers both.
  if (!f) ADD_FAILURE() << "cannot write " << path;
}

void write_dos_file(const std::string& path, std::string_view sjis_text) {
  write_file_bytes(path, dos_lines(sjis_text));
}

std::string read_file_bytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    ADD_FAILURE() << "cannot read " << path;
    return "";
  }
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

bool file_exists(const std::string& path) {
  std::error_code ec;
  // With the error_code overload a path that cannot be examined counts as absent instead of
  // throwing.
  return std::filesystem::exists(path, ec);
}

void copy_file(const std::string& from, const std::string& to) {
  std::error_code ec;
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
  if (ec) ADD_FAILURE() << "cannot copy " << from << " to " << to << ": " << ec.message();
}

std::string real_path(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

ScratchDir::ScratchDir() {
  // Short names: programs show these paths in messages that must fit a row.
  std::string name = "zt";
  // Null outside a running test; the name is then just "zt".
  if (const ::testing::TestInfo* t = ::testing::UnitTest::GetInstance()->current_test_info()) {
    name += '-';
    name += std::string(t->name()).substr(0, 20);
  }
  // The name of a parameterized test holds a slash, which would split the path into folders:
  // "Opens/3" gives "zt-Opens_3".
  for (char& c : name)
    if (!isalnum(static_cast<unsigned char>(c)) && c != '-') c = '_';
  std::string base = std::filesystem::temp_directory_path().string();
  std::string tmpl = base + "/" + name + "-XXXXXX";
  // mkdtemp writes the chosen letters over the X's in tmpl itself, so tmpl holds the real path
  // afterwards.
  if (!mkdtemp(tmpl.data())) {
    ADD_FAILURE() << "cannot make a scratch folder in " << base << ": " << strerror(errno);
    // path_ stays empty, which tells the destructor that there is nothing to remove.
    return;
  }
  // A program that asks for its working folder gets the path without symbolic links, so path_ must
  // have that form to compare equal.
  path_ = real_path(tmpl);
}

ScratchDir::~ScratchDir() {
  if (path_.empty() || getenv("ZORVIK_KEEP_SCRATCH")) return;
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ec);
}

std::string ScratchDir::file(std::string_view name) const {
  return path_ + "/" + std::string(name);
}

std::string ScratchDir::write(std::string_view name, std::string_view bytes) const {
  std::string p = file(name);
  std::error_code ec;
  // An error here is not reported on its own: without the folder, write_file_bytes fails and
  // reports the path.
  std::filesystem::create_directories(std::filesystem::path(p).parent_path(), ec);
  write_file_bytes(p, bytes);
  return p;
}

std::string ScratchDir::write_dos(std::string_view name, std::string_view sjis_text) const {
  return write(name, dos_lines(sjis_text));
}

std::string ScratchDir::read(std::string_view name) const { return read_file_bytes(file(name)); }

std::string ScratchDir::mkdir(std::string_view name) const {
  std::string p = file(name);
  std::error_code ec;
  std::filesystem::create_directories(p, ec);
  if (ec) ADD_FAILURE() << "cannot make " << p << ": " << ec.message();
  return p;
}

}  // namespace e2e
