// Files for tests: the one scratch folder that every fixture uses (a fresh
// temporary folder per test, removed afterwards), and reading and writing
// whole files, DOS text files among them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace e2e {

// ---- Files -----------------------------------------------------------------

// `text` with every LF that is not already preceded by CR turned into CR LF:
// a test literal as the programs' text files hold it.
std::string dos_lines(std::string_view text);
// The text lines of a DOS file: CR dropped, each line without its LF; a last
// line without one counts when it is not empty.
std::vector<std::string> dos_text_lines(std::string_view bytes);

// Writes `bytes` to `path` as they stand (creating or replacing it).
void write_file_bytes(const std::string& path, std::string_view bytes);
// Writes a Shift-JIS test literal as a DOS text file: CR LF line ends.
void write_dos_file(const std::string& path, std::string_view sjis_text);
// The whole file's bytes; fails the test (and returns "") if it cannot be read.
std::string read_file_bytes(const std::string& path);
bool file_exists(const std::string& path);
// Copies a file with its permission bits (a program stays executable).
void copy_file(const std::string& from, const std::string& to);
// The absolute path with every symbolic link resolved; `path` if it does not exist.
std::string real_path(const std::string& path);

// A fresh temporary folder for one test, removed with everything in it when
// the object goes (kept if the environment variable ZORVIK_KEEP_SCRATCH is
// set, for looking at it after a failure).
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  // Absolute path of the folder, no trailing slash.
  const std::string& path() const { return path_; }
  // path() + "/" + name.
  std::string file(std::string_view name) const;
  // Writes a file in the folder (subfolders are created); returns its path.
  std::string write(std::string_view name, std::string_view bytes) const;
  std::string write_dos(std::string_view name, std::string_view sjis_text) const;
  std::string read(std::string_view name) const;
  // Creates a subfolder (and its parents); returns its path.
  std::string mkdir(std::string_view name) const;

 private:
  std::string path_;
};

}  // namespace e2e
