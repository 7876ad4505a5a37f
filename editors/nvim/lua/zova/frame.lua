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
local ANSWER_KIND = codes.FRAME_ANSWER

-- Cuts the frame that begins at byte `at` (default 1) out of `bytes`,
-- without copying what lies behind it. Returns the frame and the position
-- behind it; nil and `at` when the frame is not complete yet; or nil, nil
-- and a reason when the bytes there cannot begin a frame.
function M.take(bytes, at)
  at = at or 1
  if #bytes < at then
    return nil, at
  end
  local kind = bytes:sub(at, at)
  if not REQUEST_KINDS[kind] then
    return nil, nil, string.format('a frame of unknown kind %02Xh', kind:byte())
  end
  if #bytes < at + M.HEADER_SIZE - 1 then
    return nil, at
  end
  local k, number, a1, a2, b1, b2, c1, c2, d1, d2, e1, e2, n1, n2 = bytes:byte(at, at + 13)
  local size = n1 + n2 * 256
  if size > M.DATA_MAX then
    return nil, nil, string.format('a frame of %d data bytes', size)
  end
  local after = at + M.HEADER_SIZE + size
  if #bytes < after - 1 then
    return nil, at
  end
  local frame = {
    kind = kind,
    number = number,
    ax = a1 + a2 * 256,
    bx = b1 + b2 * 256,
    cx = c1 + c2 * 256,
    dx = d1 + d2 * 256,
    es = e1 + e2 * 256,
    data = size > 0 and bytes:sub(at + M.HEADER_SIZE, after - 1) or '',
  }
  return frame, after
end

-- The answer frame: the registers of `r` and `data` (cut to 4096 bytes).
function M.answer(r, data)
  data = data or ''
  if #data > M.DATA_MAX then
    data = data:sub(1, M.DATA_MAX)
  end
  local ax, bx, cx, dx, es = r.ax % 65536, r.bx % 65536, r.cx % 65536, r.dx % 65536, r.es % 65536
  local floor = math.floor
  return string.char(ANSWER_KIND, 0, ax % 256, floor(ax / 256), bx % 256, floor(bx / 256), cx % 256,
    floor(cx / 256), dx % 256, floor(dx / 256), es % 256, floor(es / 256), #data % 256, floor(#data / 256))
    .. data
end

-- The text at the start of `data`, up to its NUL (or all of it without one).
function M.text(data)
  local nul = data:find('\0', 1, true)
  return nul and data:sub(1, nul - 1) or data
end

return M
