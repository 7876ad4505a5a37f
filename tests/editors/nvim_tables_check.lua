-- The plugin's conversions at the channel's boundary and its key codes, as
-- tables of cases run inside `nvim --headless -u NONE`. Writes "fail ..."
-- for every case that comes out wrong, then "done", to the file named by
-- ZOVA_TEST_OUT.
local sjis = require('zova.sjis')
local keys = require('zova.keys')
local out = {}
local function check(what, got, want)
  if got ~= want then
    table.insert(out, string.format('fail %s: got %q, want %q', what, tostring(got), tostring(want)))
  end
end

-- UTF-8 to Shift-JIS and back; what Shift-JIS lacks, and bytes that begin
-- no character, become "〓" (81ACh) each.
local texts = {
  { 'abc', 'abc' },
  { '日本語', '\147\250\150\123\140\234' },
  { 'ﾍﾟ', '\205\223' }, -- half-width katakana: one byte each
  { 'a😀b', 'a\129\172b' },
  { 'a?b😀?', 'a?b\129\172?' }, -- a real "?" stays one
  { 'x\255y', 'x\129\172y' }, -- a byte that is no UTF-8
  { '', '' },
}
for _, c in ipairs(texts) do
  check('to_sjis ' .. c[1], sjis.to_sjis(c[1]), c[2])
end
check('to_utf8', sjis.to_utf8('\147\250\150\123'), '日本')
check('to_utf8 a lone lead byte', sjis.to_utf8('a\129'), 'a〓')
check('to_utf8 a byte of no character', sjis.to_utf8('\160z'), '〓z')
check('to_utf8 a real ?', sjis.to_utf8('?\147\250'), '?日')

-- Columns: the add-in's (Shift-JIS bytes from 1) and Neovim's (UTF-8 bytes from 0).
local columns = {
  -- line, UTF-8 column, Shift-JIS column
  { 'abc', 0, 1 },
  { 'abc', 3, 4 },
  { '日本語', 3, 3 },
  { '日本語', 9, 7 },
  { 'aﾍﾟb', 7, 4 },
  { 'a😀b', 5, 4 },
}
for _, c in ipairs(columns) do
  check('column_of ' .. c[1] .. ' ' .. c[2], sjis.column_of(c[1], c[2]), c[3])
  check('byte_column ' .. c[1] .. ' ' .. c[3], sjis.byte_column(c[1], c[3]), c[2])
end
-- A column inside a two-byte character means that character; past the end, the end.
check('byte_column inside', sjis.byte_column('日本語', 4), 3)
check('byte_column past the end', sjis.byte_column('日本', 9), 6)

-- Key codes both ways, and Neovim's names for them.
local codes = {
  { 1, keys.PLAIN, 0x3BFF, '<F1>' },
  { 10, keys.PLAIN, 0x44FF, '<F10>' },
  { 10, keys.SHIFTED, 0x4440, '<S-F10>' },
  { 11, keys.PLAIN, 0x8FFF, '<F11>' },
  { 12, keys.SHIFTED, 0x9040, '<S-F12>' },
}
for _, c in ipairs(codes) do
  check('code ' .. c[4], keys.code(c[1], c[2]), c[3])
  local n, variant = keys.of(c[3])
  check('of ' .. c[4], n, c[1])
  check('variant ' .. c[4], variant, c[2])
  check('name ' .. c[4], keys.name(c[3]), c[4])
end
for _, code in ipairs({ 0x3AFF, 0x45FF, 0x8EFF, 0x91FF, 0x4400, 0x0000 }) do
  check(string.format('no function key %04X', code), keys.of(code), nil)
end

-- Key lists, read up to the first entry that is none.
local lists = {
  { '#F0\\F0', { 0x4440, 0x44FF } },
  { '\\F-#F+', { 0x8FFF, 0x9040 } },
  { '\\F7', { 0x41FF } },
  { '\\F7xF1\\F2', { 0x41FF } },
  { '\\F', {} },
  { '', {} },
}
for _, c in ipairs(lists) do
  local got = keys.parse_list(c[1])
  check('list ' .. c[1], table.concat(got, ','), table.concat(c[2], ','))
end

table.insert(out, 'done')
vim.fn.writefile(out, os.getenv('ZOVA_TEST_OUT'))
vim.cmd('qall!')
