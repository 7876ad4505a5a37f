vim9script
# Frames of the add-in channel: cutting the add-in's requests out of the
# bytes read so far (a Blob, as Vim strings hold no NUL), and packing the
# answers. No I/O here.
#
# A frame is a 14-byte header (kind, interrupt number, AX BX CX DX ES as
# 16-bit little-endian words, and n) followed by n data bytes, at most 4096.
import './codes.vim'
import './sjis.vim'

export const HEADER_SIZE = codes.FRAME_HEADER_SIZE
export const DATA_MAX = codes.FRAME_DATA_MAX

# Kinds the add-in sends; the host answers every one with an 'A' frame.
const REQUEST_KINDS = [codes.FRAME_INTERRUPT, codes.FRAME_READ, codes.FRAME_WRITE]

def Word(b: blob, at: number): number
  return b[at] + b[at + 1] * 256
enddef

def PutWord(v: number): list<number>
  var w = v % 65536
  return [w % 256, w / 256]
enddef

# The bytes of b from offset `from` on.
export def Rest(b: blob, from: number): blob
  return from >= len(b) ? 0z : b[from :]
enddef

# Cuts the first frame out of `bytes`. Returns [frame, rest]: the frame (a
# Dictionary) and the bytes behind it; [{}, bytes] when the frame is not
# complete yet; or [{}, 0z, reason] when the bytes cannot begin a frame.
export def Take(bytes: blob): list<any>
  if len(bytes) == 0
    return [{}, bytes]
  endif
  var kind = bytes[0]
  if index(REQUEST_KINDS, kind) < 0
    return [{}, 0z, printf('a frame of unknown kind %02Xh', kind)]
  endif
  if len(bytes) < HEADER_SIZE
    return [{}, bytes]
  endif
  var size = Word(bytes, 12)
  if size > DATA_MAX
    return [{}, 0z, printf('a frame of %d data bytes', size)]
  endif
  if len(bytes) < HEADER_SIZE + size
    return [{}, bytes]
  endif
  var f = {
    kind: kind,
    number: bytes[1],
    ax: Word(bytes, 2),
    bx: Word(bytes, 4),
    cx: Word(bytes, 6),
    dx: Word(bytes, 8),
    es: Word(bytes, 10),
    data: size == 0 ? 0z : bytes[HEADER_SIZE : HEADER_SIZE + size - 1],
  }
  return [f, Rest(bytes, HEADER_SIZE + size)]
enddef

# The answer frame: the registers of `r` and `data` (a list of byte
# numbers, cut to 4096).
export def Answer(r: dict<number>, data: list<number>): blob
  var d = slice(data, 0, DATA_MAX)
  return list2blob([codes.FRAME_ANSWER, 0] + PutWord(r.ax) + PutWord(r.bx) + PutWord(r.cx)
    + PutWord(r.dx) + PutWord(r.es) + PutWord(len(d)) + d)
enddef

# The text at the start of `data`, up to its NUL (or all of it without one).
export def Text(data: blob): string
  var bytes = blob2list(data)
  var nul = index(bytes, 0)
  return sjis.FromBytes(nul < 0 ? bytes : slice(bytes, 0, nul))
enddef
