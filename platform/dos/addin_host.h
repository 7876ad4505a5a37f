// The add-in service channel: how an add-in reaches its host editor.
//
// On MS-DOS the add-in's requests were interrupts into the editor (INT 21h
// with AX = 20CAh, INT 2Fh with AX = CACAh) and the editor's values lay in
// its own memory, reached through far addresses. Here the host starts the
// add-in as a child and hands it one end of a socket pair; the environment
// variable ADDIN_HOST_FD names the descriptor. Every interrupt becomes a
// request frame with the registers and the bytes that ES:DX points to, and
// every read or write through an address the host gave becomes a memory
// frame. The host answers each frame with the registers as the interrupt
// left them and any bytes it wrote. platform/dos/addin_host.md is the
// description for other hosts.
#pragma once

#include <cstddef>
#include <cstdint>

// The variable that names the add-in's end of the channel (a decimal descriptor).
constexpr const char* ADDIN_HOST_FD_VARIABLE = "ADDIN_HOST_FD";

// The most data bytes one frame carries.
constexpr int ADDIN_FRAME_DATA_MAX = 4096;
// The fixed part of every frame: kind, interrupt number, AX BX CX DX ES, count.
constexpr int ADDIN_FRAME_HEADER_SIZE = 14;

// Frame kinds.
constexpr char ADDIN_FRAME_INTERRUPT = 'I';  // an interrupt with its registers
constexpr char ADDIN_FRAME_READ = 'R';       // read CX bytes at ES:BX
constexpr char ADDIN_FRAME_WRITE = 'W';      // write the data bytes at ES:BX
constexpr char ADDIN_FRAME_ANSWER = 'A';     // the host's answer to any of them

// The registers a request passes and an answer gives back.
struct AddinRegisters {
  uint16_t ax, bx, cx, dx, es;
};

// ---- The editor's service, as both ends know it ----------------------------

// Every request is INT 21h with this AX; the key hand-back begins with
// INT 2Fh and AX = CACAh; the presence test and the key hand-back carry the
// signature in CX, and the presence answer gives it back in AX.
constexpr int ADDIN_SERVICE_INTERRUPT = 0x21;
constexpr int ADDIN_PASS_KEY_INTERRUPT = 0x2F;
constexpr uint16_t ADDIN_SERVICE_AX = 0x20CA;
constexpr uint16_t ADDIN_PASS_KEY_AX = 0xCACA;
constexpr uint16_t ADDIN_SIGNATURE = 0x454C;

// Command codes of request 2.
constexpr uint16_t ADDIN_LINE_UP = 0x0143;
constexpr uint16_t ADDIN_LINE_DOWN = 0x0443;
constexpr uint16_t ADDIN_COLUMN_LEFT = 0x0243;
constexpr uint16_t ADDIN_COLUMN_RIGHT = 0x0343;
constexpr uint16_t ADDIN_START_OF_LINE = 0x0743;
constexpr uint16_t ADDIN_PASTE = 0x0542;  // the cursor ends behind the pasted text

// The low byte of a function key's code: the plain key, or with Shift.
constexpr uint8_t ADDIN_KEY_PLAIN = 0xFF;
constexpr uint8_t ADDIN_KEY_SHIFTED = 0x40;

// The code of function key n (1 to 12): 3Ah + n (84h + n above 10) in the
// high byte, `variant` in the low byte.
uint16_t addin_function_key(int n, uint8_t variant);

// ---- The add-in's end ------------------------------------------------------

// How long, in milliseconds, the rest of an answer may take once its first
// byte has come; an answer cut off is a host that has gone. Tests may shorten it.
extern int addin_frame_rest_ms;  // 5000

// Test seam: the add-in's end of the channel is fd, whatever ADDIN_HOST_FD
// says (-1: no host).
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

// Reads `n` bytes at the host's address segment:offset into `dst` (zeros
// without a channel).
void addin_read_memory(uint16_t segment, uint16_t offset, void* dst, size_t n);

// Writes `n` bytes from `src` at the host's address segment:offset.
void addin_write_memory(uint16_t segment, uint16_t offset, const void* src, size_t n);

// ---- The host's end --------------------------------------------------------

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

// Closes the channel and waits up to `timeout_ms` for the add-in to end; an
// add-in still running then is killed. Returns its exit status, 128 + the
// signal number when a signal ended it, or -1 when it had to be killed.
int addin_host_finish(int fd, int pid, int timeout_ms);
