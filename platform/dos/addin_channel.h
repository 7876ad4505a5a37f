// What both ends of the add-in channel know: the frame's layout, the
// registers, and every code of the editor's add-in service, each named once.
//
// The add-in's end is platform/dos/addin_host.h, the host's end
// platform/dos/addin_host_side.h; platform/dos/addin_host.md describes the
// channel for other hosts. The list of codes below is kept in step with the
// table in addin_host.md, editors/nvim/lua/zova/codes.lua and
// editors/vim/autoload/zova/codes.vim (tests/platform/dos/addin_codes_test.cc
// compares the four): a code is a `constexpr` line of its own here.
#pragma once

#include <cstddef>
#include <cstdint>

// The variable that names the add-in's end of the channel: a decimal
// descriptor (a socket), or "IN,OUT", the descriptor it reads and the one it
// writes (a pair of pipes, its standard input and output for a host that can
// give it nothing else).
constexpr const char* ADDIN_HOST_FD_VARIABLE = "ADDIN_HOST_FD";

// The registers a request passes and an answer gives back.
struct AddinRegisters {
  uint16_t ax, bx, cx, dx, es;
};

// ---- The frame -------------------------------------------------------------

// The fixed part of every frame: kind, interrupt number, AX BX CX DX ES, count.
constexpr int ADDIN_FRAME_HEADER_SIZE = 14;
// The most data bytes one frame carries.
constexpr int ADDIN_FRAME_DATA_MAX = 4096;

// Frame kinds.
constexpr char ADDIN_FRAME_INTERRUPT = 'I';  // an interrupt with its registers
constexpr char ADDIN_FRAME_READ = 'R';       // read CX bytes at ES:BX
constexpr char ADDIN_FRAME_WRITE = 'W';      // write the data bytes at ES:BX
constexpr char ADDIN_FRAME_ANSWER = 'A';     // the host's answer to any of them

// ---- The service -----------------------------------------------------------

// Every request is INT 21h with this AX; the key hand-back begins with
// INT 2Fh and AX = CACAh; the presence test and the key hand-back carry the
// signature in CX, and the presence answer gives it back in AX.
constexpr int ADDIN_SERVICE_INTERRUPT = 0x21;
constexpr int ADDIN_PASS_KEY_INTERRUPT = 0x2F;
constexpr uint16_t ADDIN_SERVICE_AX = 0x20CA;
constexpr uint16_t ADDIN_PASS_KEY_AX = 0xCACA;
constexpr uint16_t ADDIN_SIGNATURE = 0x454C;

// The requests as BX carries them: the group in BL, the function in BH.
constexpr uint16_t ADDIN_REQUEST_PRESENCE = 0x0000;     // 0, with CX = the signature
constexpr uint16_t ADDIN_REQUEST_BYTE_VALUE = 0x0001;   // 1/0
constexpr uint16_t ADDIN_REQUEST_WORD_VALUE = 0x0201;   // 1/2
constexpr uint16_t ADDIN_REQUEST_QUERY = 0x0301;        // 1/3
constexpr uint16_t ADDIN_REQUEST_COMMAND = 0x0002;      // 2
constexpr uint16_t ADDIN_REQUEST_EDIT_BEGIN = 0x0203;   // 3/2
constexpr uint16_t ADDIN_REQUEST_EDIT_END = 0x0303;     // 3/3
constexpr uint16_t ADDIN_REQUEST_CHANGED = 0x0104;      // 4/1
constexpr uint16_t ADDIN_REQUEST_INSERT = 0x0204;       // 4/2
constexpr uint16_t ADDIN_REQUEST_MACRO = 0x0804;        // 4/8
constexpr uint16_t ADDIN_REQUEST_GET_LABEL = 0x0E04;    // 4/0Eh
constexpr uint16_t ADDIN_REQUEST_SET_LABEL = 0x0F04;    // 4/0Fh
constexpr uint16_t ADDIN_REQUEST_MESSAGE = 0x1004;      // 4/10h
constexpr uint16_t ADDIN_REQUEST_WAIT_KEYS = 0x1204;    // 4/12h
constexpr uint16_t ADDIN_REQUEST_MENU = 0x1504;         // 4/15h
constexpr uint16_t ADDIN_REQUEST_GET_KEY = 0x1604;      // 4/16h
constexpr uint16_t ADDIN_REQUEST_PASS_KEY = 0x1704;     // 4/17h, after INT 2Fh

// The editor's values by their two-letter names, first letter in the high byte.
constexpr uint16_t ADDIN_NAME_MI = 0x4D49;  // "MI", a byte: a mode of the editor
constexpr uint16_t ADDIN_NAME_CT = 0x4354;  // "CT", a word: the cursor's row in the window
constexpr uint16_t ADDIN_NAME_CL = 0x434C;  // "CL", a word: its line
constexpr uint16_t ADDIN_NAME_CE = 0x4345;  // "CE", a word: its column
constexpr uint16_t ADDIN_NAME_IZ = 0x495A;  // "IZ", the item request 1/3 asks about

// Command codes of request 2.
constexpr uint16_t ADDIN_LINE_UP = 0x0143;
constexpr uint16_t ADDIN_LINE_DOWN = 0x0443;
constexpr uint16_t ADDIN_COLUMN_LEFT = 0x0243;
constexpr uint16_t ADDIN_COLUMN_RIGHT = 0x0343;
constexpr uint16_t ADDIN_START_OF_LINE = 0x0743;
constexpr uint16_t ADDIN_PASTE = 0x0542;  // the cursor ends behind the pasted text

// The last line the add-in's signed 16-bit line values count: a host
// refuses a paste that would take the cursor's line past it.
constexpr int ADDIN_LINE_MAX = 32767;

// The low byte of a function key's code: the plain key, or with Shift.
constexpr uint8_t ADDIN_KEY_PLAIN = 0xFF;
constexpr uint8_t ADDIN_KEY_SHIFTED = 0x40;

// Answers: BX of 4/17h when the add-in is to end, and when it goes on.
constexpr uint16_t ADDIN_PASS_KEY_END = 0xFFFF;
constexpr uint16_t ADDIN_PASS_KEY_GO_ON = 0x0000;

// The code of function key n (1 to 12): 3Ah + n (84h + n above 10) in the
// high byte, `variant` in the low byte.
uint16_t addin_function_key(int n, uint8_t variant);

// ---- Frames on the wire ----------------------------------------------------

// Sends one frame whole: the header, then `size` data bytes. False when the
// other end has gone.
bool addin_send_frame(int fd, char kind, int number, const AddinRegisters* r,
                      const void* data, size_t size);

// Writes a frame's header (ADDIN_FRAME_HEADER_SIZE bytes) at h.
void addin_write_header(unsigned char* h, char kind, int number, const AddinRegisters* r, size_t size);

// The registers and the data count of a received header.
void addin_read_header(const unsigned char* header, AddinRegisters* r, size_t* size);
