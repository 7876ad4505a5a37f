-- Shift-JIS on the add-in's side of the channel, UTF-8 in Neovim: the
-- conversions between them and the add-in's byte columns.
--
-- A character that Shift-JIS lacks, and a byte that begins no character,
-- becomes "〓" for the add-in; the buffer itself keeps what it holds, so
-- nothing the user sees is lost. The code page is CP932, as the add-in's.
local M = {}

M.GETA_UTF8 = '〓'
M.GETA_SJIS = '\129\172' -- 81ACh

local function count_questions(s)
  local _, n = s:gsub('%?', '')
  return n
end

-- Byte length of the UTF-8 character at byte i of s, and whether it is
-- well formed; a malformed one counts as one byte.
function M.utf8_length(s, i)
  local b = s:byte(i)
  local need
  if b < 0x80 then
    return 1, true
  elseif b >= 0xC2 and b <= 0xDF then
    need = 2
  elseif b >= 0xE0 and b <= 0xEF then
    need = 3
  elseif b >= 0xF0 and b <= 0xF4 then
    need = 4
  else
    return 1, false
  end
  for k = i + 1, i + need - 1 do
    local c = s:byte(k)
    if c == nil or c < 0x80 or c > 0xBF then
      return 1, false
    end
  end
  return need, true
end

-- Length of the Shift-JIS character at byte i of s: a lead byte (81h-9Fh,
-- E0h-FCh) with a byte behind it is two.
function M.sjis_length(s, i)
  local b = s:byte(i)
  if ((b >= 0x81 and b <= 0x9F) or (b >= 0xE0 and b <= 0xFC)) and i < #s then
    return 2
  end
  return 1
end

-- Converts character by character: `step` cuts the next character,
-- `one` converts it or gives nil. Used where the whole text did not convert.
local function by_character(s, step, one, geta)
  local out = {}
  local i = 1
  while i <= #s do
    local n, ok = step(s, i)
    local ch = s:sub(i, i + n - 1)
    local converted = nil
    if ch:byte() < 0x80 then
      converted = ch
    elseif ok ~= false then
      converted = one(ch)
    end
    table.insert(out, converted or geta)
    i = i + n
  end
  return table.concat(out)
end

-- vim.fn.iconv puts "?" where a character does not convert; a result with
-- more "?" than its source is done again character by character.
local function convert(s, from, to, step, geta)
  if s == '' then
    return ''
  end
  local whole = vim.fn.iconv(s, from, to)
  if whole ~= '' and count_questions(whole) == count_questions(s) then
    return whole
  end
  return by_character(s, step, function(ch)
    local c = vim.fn.iconv(ch, from, to)
    if c == '' or c:find('?', 1, true) then
      return nil
    end
    return c
  end, geta)
end

-- Texts converted lately, each way: the add-in sends the same mark for
-- every line, and the lines around the cursor are asked for again and again.
local REMEMBERED_MAX = 256
local remembered = { sjis = {}, utf8 = {} }
local remembered_count = 0

local function remember(kind, s, converted)
  if remembered_count >= REMEMBERED_MAX then
    remembered = { sjis = {}, utf8 = {} }
    remembered_count = 0
  end
  remembered[kind][s] = converted
  remembered_count = remembered_count + 1
  return converted
end

-- UTF-8 (Neovim's text) to Shift-JIS (the add-in's). ASCII is both.
function M.to_sjis(utf8)
  if not utf8:find('[\128-\255]') then
    return utf8
  end
  return remembered.sjis[utf8]
    or remember('sjis', utf8, convert(utf8, 'utf-8', 'cp932', M.utf8_length, M.GETA_SJIS))
end

-- Shift-JIS (the add-in's text) to UTF-8.
function M.to_utf8(sjis)
  if not sjis:find('[\128-\255]') then
    return sjis
  end
  return remembered.utf8[sjis]
    or remember('utf8', sjis, convert(sjis, 'cp932', 'utf-8', M.sjis_length, M.GETA_UTF8))
end

-- The add-in's column (1-based, in Shift-JIS bytes) of the UTF-8 byte
-- column `col` (0-based) of `line`.
function M.column_of(line, col)
  return #M.to_sjis(line:sub(1, col)) + 1
end

-- The other way: the UTF-8 byte column of the character of `line` that
-- holds the add-in's column `column`; behind the line's end, its end.
function M.byte_column(line, column)
  if not line:find('[\128-\255]') then
    return math.max(0, math.min(column - 1, #line))
  end
  local i, at = 1, 1
  while i <= #line do
    local n = M.utf8_length(line, i)
    local width = #M.to_sjis(line:sub(i, i + n - 1))
    if at + width > column then
      return i - 1
    end
    at = at + width
    i = i + n
  end
  return #line
end

return M
