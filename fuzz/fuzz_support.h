// What the fuzz targets share: an input cut into parts, a scratch folder of
// the process to run in, the console without a terminal, and runs that may
// end the program (an abort, the keys running out) and come back instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The parts of one input are separated by two record-separator bytes.
constexpr char FUZZ_PART_SEPARATOR[] = "\x1e\x1e";

// True when the input holds a part separator. A reproducer kept as the bytes
// of a whole log holds none: the log analysis and the whole reply take such
// an input as the log, from line 1.
bool fuzz_has_parts(const uint8_t* data, size_t size);

// Exactly `count` parts: missing ones are empty, the last takes the rest.
std::vector<std::string> fuzz_parts(const uint8_t* data, size_t size, size_t count);

// The scratch folder of this process, emptied; the run goes into it (the
// current folder is changed back by fuzz_leave_scratch).
void fuzz_enter_scratch();
void fuzz_leave_scratch();
// The scratch folder's absolute path.
const std::string& fuzz_scratch();

void fuzz_write_file(const std::string& path, const std::string& bytes);
// The bytes of a file; false when it cannot be read.
bool fuzz_read_file(const std::string& path, std::string* bytes);
bool fuzz_file_exists(const std::string& path);

// Opens the console on no terminal: the keys are `keys` and then the end of
// the input (a break), the screen goes to /dev/null.
void fuzz_console_open(const std::string& keys = "");

// Runs fn(arg). An exit() inside it (abort_run, a break at the end of the
// keys) comes back here: returns the exit status, or -1 when fn returned.
// What the program had opened or allocated when it ended so is given back.
int fuzz_run_guarded(void (*fn)(void*), void* arg);

// An oracle found the program wrong: the message, then abort() (a crash for libFuzzer).
[[noreturn]] void fuzz_fail(const char* format, ...);

// The text lines of a file as the program reads it in text mode: CR bytes
// dropped, a Ctrl-Z ends it, lines end after LF.
std::vector<std::string> fuzz_text_lines(const std::string& bytes);

// True when `text` (NUL-terminated within cap bytes) ends inside a two-byte
// character: its last byte, walking by characters (a lead byte and a second
// byte are one, a lead byte before anything else a byte of its own), is a
// lead byte, whose second byte the NUL has taken the place of.
bool fuzz_ends_split(const char* text, size_t cap);
// The bytes as C escapes, for a finding's message.
std::string fuzz_escaped(const std::string& bytes);

// True when every lead byte of `bytes` is followed by a second byte
// (40h-7Eh, 80h-FCh): text in which nothing is split to begin with.
bool fuzz_well_formed(const std::string& bytes);
// True when a NUL ends `field` within its width.
bool fuzz_terminated(const char* field, size_t width);
