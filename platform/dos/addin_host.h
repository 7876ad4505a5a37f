// The add-in's end of the add-in service channel: how an add-in reaches its
// host editor.
//
// On MS-DOS the add-in's requests were interrupts into the editor (INT 21h
// with AX = 20CAh, INT 2Fh with AX = CACAh) and the editor's values lay in
// its own memory, reached through far addresses. Here the host starts the
// add-in as a child and hands it its end of the channel, named by the
// environment variable ADDIN_HOST_FD. Every interrupt becomes a request
// frame with the registers and the bytes that ES:DX points to, and every
// read or write through an address the host gave becomes a memory frame.
// The host answers each frame with the registers as the interrupt left
// them and any bytes it wrote, in the order the frames came. A request
// whose answer the add-in does not use may be carried ahead: it goes out
// with the next request that is waited for, and its answer is read and
// dropped before that one's. The host's end is addin_host_side.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/dos/addin_channel.h"

// How long, in milliseconds, the rest of an answer may take once its first
// byte has come; an answer cut off is a host that has gone. Tests may shorten it.
extern int addin_frame_rest_ms;  // 5000

// Test seam: the add-in's end of the channel is fd, for reading and
// writing, whatever ADDIN_HOST_FD says (-1: no host).
void addin_use_channel(int fd);

// Sends interrupt `number` (21h or 2Fh) with `regs`, and the `data_size`
// bytes at `data` as the text or buffer that ES:DX points to (none when 0).
// On return `regs` holds the registers the host gave back, and up to
// `reply_cap` bytes that the host wrote into the buffer are copied to
// `reply` (the rest of it stays as it was). Without a channel nobody answers:
// `regs` and `reply` are left as they were. When the host closes the
// channel, the add-in ends, as it could not outlive its editor.
void addin_interrupt(int number, AddinRegisters* regs, const void* data,
                     size_t data_size, void* reply, size_t reply_cap);

// The most frames carried ahead before their answers are read: with the
// answers this bounds what either end holds unread (a pipe holds 64 KiB).
constexpr int ADDIN_AHEAD_MAX = 32;

// Sends interrupt `number` with `regs` and its data, as addin_interrupt
// does, for a request whose answer the add-in does not use: it is carried
// ahead and goes out, at the latest, with the next request that waits.
void addin_interrupt_ahead(int number, const AddinRegisters* regs, const void* data, size_t data_size);

// Sends whatever is carried ahead and reads its answers; before the add-in
// ends, so that the host has served everything it sent.
void addin_settle();

// Reads `n` bytes at the host's address segment:offset into `dst` (zeros
// without a channel).
void addin_read_memory(uint16_t segment, uint16_t offset, void* dst, size_t n);

// Writes `n` bytes from `src` at the host's address segment:offset.
void addin_write_memory(uint16_t segment, uint16_t offset, const void* src, size_t n);
