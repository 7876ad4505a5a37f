-- The plugin's conversions at the channel's boundary, as a table of cases
-- run inside `nvim --headless -u NONE`. Writes "fail ..." for every case
-- that comes out wrong, then "done", to the file named by ZOVA_TEST_OUT.
local sjis = require('zova.sjis')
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

table.insert(out, 'done')
vim.fn.writefile(out, os.getenv('ZOVA_TEST_OUT'))
vim.cmd('qall!')
