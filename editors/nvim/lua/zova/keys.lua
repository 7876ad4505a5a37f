-- The add-in's key codes and key lists, and the names Neovim gives the
-- same keys. No I/O here.
--
-- Function key n has 3Ah + n (84h + n above 10) in the high byte, FFh in
-- the low byte for the plain key and 40h for the shifted one.
local codes = require('zova.codes')

local M = {}

M.FUNCTION_KEYS = 12
M.PLAIN, M.SHIFTED = codes.KEY_PLAIN, codes.KEY_SHIFTED

-- The code of function key n (1 to 12) in the given variant.
function M.code(n, variant)
  local high = n <= 10 and 0x3A + n or 0x84 + n
  return high * 256 + variant
end

-- The key number and variant of a function key's code, or nil.
function M.of(code)
  local high, variant = math.floor(code / 256), code % 256
  if variant ~= M.PLAIN and variant ~= M.SHIFTED then
    return nil
  end
  local n = high <= 0x44 and high - 0x3A or high - 0x84
  if n < 1 or n > M.FUNCTION_KEYS or M.code(n, variant) ~= code then
    return nil
  end
  return n, variant
end

-- Neovim's name of a function key's code: "<F10>", "<S-F10>".
function M.name(code)
  local n, variant = M.of(code)
  return (variant == M.SHIFTED and '<S-F' or '<F') .. n .. '>'
end

-- The add-in's key list: entries "\Fc" (plain) or "#Fc" (shifted) with
-- c = 1 to 9, 0 for F10, - for F11, + for F12. The codes in order; the
-- list ends at the first entry that is none of these.
local KEY_CHARACTERS = { ['0'] = 10, ['-'] = 11, ['+'] = 12 }
function M.parse_list(list)
  local codes = {}
  for i = 1, #list - 2, 3 do
    local prefix, f, c = list:sub(i, i), list:sub(i + 1, i + 1), list:sub(i + 2, i + 2)
    local n = KEY_CHARACTERS[c] or tonumber(c)
    if f ~= 'F' or (prefix ~= '\\' and prefix ~= '#') or not n or n < 1 then
      break
    end
    table.insert(codes, M.code(n, prefix == '#' and M.SHIFTED or M.PLAIN))
  end
  return codes
end

return M
