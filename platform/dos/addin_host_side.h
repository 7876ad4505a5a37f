// The host's end of the add-in service channel: a host editor starts the
// add-in, receives its frames and answers them. Only hosts use this (the
// stand-in host tools/zova-host; the editors' hosts speak the same frames
// in their own languages, see addin_host.md). The add-in's end is
// addin_host.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/dos/addin_channel.h"

// One frame as the host receives it.
struct AddinFrame {
  char kind;
  unsigned char number;  // interrupt number for ADDIN_FRAME_INTERRUPT
  AddinRegisters regs;
  size_t size;           // data bytes
  unsigned char data[ADDIN_FRAME_DATA_MAX];
};

// Starts the add-in program `path` (searched on PATH when it holds no "/")
// with the words `argv` (argv[0] first, ending with nullptr), standard input,
// output and error shared with the host, and the channel in its
// environment. Returns the child's process id and the host's end of the
// channel in *fd, or -1 when the program could not be started.
int addin_host_start(const char* path, char* const argv[], int* fd);

// Waits up to `timeout_ms` (-1: as long as it takes) for the next frame,
// its data included. Returns 1 with the frame, 0 when the add-in closed the
// channel (it has ended), -1 on a timeout or a broken frame (cut off, of an
// unknown kind, or with more than ADDIN_FRAME_DATA_MAX data bytes).
int addin_host_receive(int fd, AddinFrame* frame, int timeout_ms);

// Answers the frame last received: the registers and `size` data bytes.
// Returns 0, or -1 when the add-in is gone.
int addin_host_answer(int fd, const AddinRegisters* regs, const void* data, size_t size);

// The host's end read ahead and answered in runs: frames come out of
// blocks read whole, answers are gathered and go out in one write before
// the host waits for more. For a host that serves a run of frames in one
// go; addin_host_receive and addin_host_answer serve one at a time.
struct AddinHostChannel {
  int fd = -1;
  unsigned char in[2 * (ADDIN_FRAME_HEADER_SIZE + ADDIN_FRAME_DATA_MAX)];
  size_t in_start = 0, in_end = 0;
  unsigned char out[4 * (ADDIN_FRAME_HEADER_SIZE + ADDIN_FRAME_DATA_MAX)];
  size_t out_used = 0;
};

// The next frame, as addin_host_receive gives it: from the bytes in hand,
// else (once the gathered answers are written) from the channel within
// `timeout_ms` (-1: as long as it takes).
int addin_host_next(AddinHostChannel* c, AddinFrame* frame, int timeout_ms);

// Gathers the answer to the frame last taken: the registers and `size`
// data bytes. Returns 0, or -1 when the add-in is gone.
int addin_host_reply(AddinHostChannel* c, const AddinRegisters* regs, const void* data, size_t size);

// Writes the answers gathered. Returns 0, or -1 when the add-in is gone.
int addin_host_flush(AddinHostChannel* c);

// Closes the channel and waits up to `timeout_ms` for the add-in to end; an
// add-in still running then is killed. Returns its exit status, 128 + the
// signal number when a signal ended it, or -1 when it had to be killed.
int addin_host_finish(int fd, int pid, int timeout_ms);
