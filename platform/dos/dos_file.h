// Files as an MS-DOS program sees them (INT 21h open, create, create new,
// read, write, close, commit, delete and rename), on a Linux file system;
// names as dos_names.h takes them.
//
// Text mode (modes without "b"): a LF written becomes CR LF; on reading, CR
// bytes are dropped and a Ctrl-Z byte ends the file. Binary mode passes bytes.
#pragma once

#include <cstddef>

struct DosFile;

// Lines of text files are read into buffers of this size (127 bytes and NUL).
constexpr int DOS_LINE_SIZE = 128;
// Every open file reads and writes through a buffer of this many bytes.
constexpr size_t DOS_FILE_BUFFER_SIZE = 64 * 1024;

// Opens `name`. Modes: "r" text read, "rb" binary read, "w+" text create or
// truncate (read and write), "w+x" the same but only creating (INT 21h 5Bh,
// create new file: fails when the file exists), "a" text append (created when
// missing), "r+" text update. A file without write permission bits is
// read-only, even for root: "w+", "a" and "r+" fail on it. Returns nullptr on
// failure.
DosFile* dos_open(const char* name, const char* mode);

// Writes what is buffered and closes. Returns 0, or -1 when any write on this
// file failed (the file is closed all the same).
int dos_close(DosFile* f);

// Next byte, or -1 at the end (text mode: CR skipped, Ctrl-Z is the end).
int dos_getc(DosFile* f);

// Up to n bytes into buf; returns the count (0 at the end). Binary mode only.
size_t dos_read(DosFile* f, void* buf, size_t n);

// Reads a line as fgets does: at most size - 1 bytes, stopping after a LF,
// NUL-terminated; a two-byte character that would be cut at the end is left
// for the next read. Returns buf, or nullptr when nothing was left to read.
char* dos_gets(char* buf, int size, DosFile* f);

// The same, returning the number of bytes read (NUL bytes of the line
// included), or -1 when nothing was left to read.
int dos_get_line(char* buf, int size, DosFile* f);

// From the start of a line of a text file, skips the lines that cannot hold
// `text` as dos_get_line reads them, and stops at the start of the first line
// that may hold it. A line skipped is one that dos_get_line would give in one
// piece; a longer one, one with a CR before its end, and one with a Ctrl-Z
// are not skipped, but left to dos_get_line too. Returns how many lines were
// skipped. Only text mode skips.
long dos_skip_lines_without(DosFile* f, const char* text);

// The same without the count: from the start of a line, skips every line
// that cannot hold `text` as read (of any length), and stops at the start of
// the first that may.
void dos_skip_to_text(DosFile* f, const char* text);

// Copies the next `lines` lines of the text file `in` to the text file `out`
// as dos_get_line reads them and dos_write_text writes them (a line longer
// than a read counts once per piece), fewer when `in` ends first; returns
// how many were copied. Runs of lines that would come out as they stand
// (CR LF at their ends) go across whole, without being read one by one.
long dos_copy_lines(DosFile* in, DosFile* out, long lines);

// True when nothing is left to read (text mode: also after a Ctrl-Z).
bool dos_at_end(DosFile* f);

// Writes one byte (text mode: LF as CR LF). Returns c, or -1 on failure.
int dos_putc(int c, DosFile* f);

// Writes a NUL-terminated text as dos_putc would. Returns 0 or -1.
int dos_puts(const char* s, DosFile* f);

// Writes n bytes (NUL bytes too) as dos_putc would. Returns 0 or -1.
int dos_write_text(const char* s, size_t n, DosFile* f);

// Writes the buffered bytes and asks the system to put them on the disk.
// Returns 0, or -1 when a write or the sync failed.
int dos_flush(DosFile* f);

// True once any read or write on this file has failed (a failed read is
// not the end of the file).
bool dos_failed(const DosFile* f);

// Deletes a file. Returns 0, or -1 when it is missing or read-only.
int dos_remove(const char* name);

// Names the file that a break removes (Ctrl-C where the console takes it,
// the end of a script's input, or a signal that ends the program): a file
// being written that must not be left half-made. nullptr forgets it. The
// name is taken as the file is found now, so call it once it exists.
void dos_remove_at_break(const char* name);

// Renames a file. Never replaces: returns -1 when `to` exists, as DOS does.
int dos_rename(const char* from, const char* to);

// INT 21h 5Ch (lock a region of an open file; here the whole file, and only
// against other programs that ask for the lock too): takes the file's lock
// without waiting. Returns 0; 1 when another program, or another open of
// the file, holds it; -1 when the file system keeps no locks. The lock goes
// when the file is closed or the program ends, however it ends; a program
// started meanwhile does not hold it.
int dos_lock(DosFile* f);

// INT 21h 4400h (device information): true when the open file is a device
// rather than a disk file (on Linux: a FIFO, a terminal, a socket, any file
// that is not a regular one), whose reading may wait for ever.
bool dos_is_device(const DosFile* f);
