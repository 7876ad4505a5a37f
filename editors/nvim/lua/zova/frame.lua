-- Frames of the add-in channel: cutting the add-in's requests out of the
-- bytes read so far, and packing the answers. No I/O here.
--
-- A frame is a 14-byte header (kind, interrupt number, AX BX CX DX ES as
-- 16-bit little-endian words, and n) followed by n data bytes, at most 4096.
local codes = require('zova.codes')

local M = {}

M.HEADER_SIZE = codes.FRAME_HEADER_SIZE
M.DATA_MAX = codes.FRAME_DATA_MAX

-- Kinds the add-in sends; the host answers every one with an 'A' frame.
local REQUEST_KINDS = {
  [string.char(codes.FRAME_INTERRUPT)] = true,
  [string.char(codes.FRAME_READ)] = true,
  [string.char(codes.FRAME_WRITE)] = true,
}
local ANSWER = string.char(codes.FRAME_ANSWER)

local function word(s, at)
  local lo, hi = s:byte(at, at + 1)
  return lo + hi * 256
end

local function put_word(v)
  v = v % 65536
  return string.char(v % 256, math.floor(v / 256))
end

-- Cuts the first frame out of `bytes`. Returns the frame and the bytes
-- behind it; nil and `bytes` when the frame is not complete yet; or nil,
-- nil and a reason when the bytes cannot begin a frame.
function M.take(bytes)
  if #bytes == 0 then
    return nil, bytes
  end
  local kind = bytes:sub(1, 1)
  if not REQUEST_KINDS[kind] then
    return nil, nil, string.format('a frame of unknown kind %02Xh', kind:byte())
  end
  if #bytes < M.HEADER_SIZE then
    return nil, bytes
  end
  local size = word(bytes, 13)
  if size > M.DATA_MAX then
    return nil, nil, string.format('a frame of %d data bytes', size)
  end
  if #bytes < M.HEADER_SIZE + size then
    return nil, bytes
  end
  local frame = {
    kind = kind,
    number = bytes:byte(2),
    ax = word(bytes, 3),
    bx = word(bytes, 5),
    cx = word(bytes, 7),
    dx = word(bytes, 9),
    es = word(bytes, 11),
    data = bytes:sub(M.HEADER_SIZE + 1, M.HEADER_SIZE + size),
  }
  return frame, bytes:sub(M.HEADER_SIZE + size + 1)
end

-- The answer frame: the registers of `r` and `data` (cut to 4096 bytes).
function M.answer(r, data)
  data = (data or ''):sub(1, M.DATA_MAX)
  return ANSWER .. '\0' .. put_word(r.ax) .. put_word(r.bx) .. put_word(r.cx) .. put_word(r.dx)
    .. put_word(r.es) .. put_word(#data) .. data
end

-- The text at the start of `data`, up to its NUL (or all of it without one).
function M.text(data)
  local nul = data:find('\0', 1, true)
  return nul and data:sub(1, nul - 1) or data
end

return M
