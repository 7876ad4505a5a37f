vim9script
# The Vim plugin's conversions at the channel's boundary and its key codes,
# the same tables as nvim_tables_check.lua, run inside `vim -Nu NONE -es`.
# Writes "fail ..." for every case that comes out wrong, then "done", to
# the file named by ZOVA_TEST_OUT.
import autoload 'zova/sjis.vim'
import autoload 'zova/keys.vim' as fkeys
import autoload 'zova/frame.vim'

var out: list<string> = []
def Check(what: string, got: any, want: any)
  if type(got) != type(want) || got != want
    out->add(printf('fail %s: got %s, want %s', what, string(got), string(want)))
  endif
enddef

# UTF-8 to Shift-JIS and back; what Shift-JIS lacks, and bytes that begin
# no character, become "〓" (81ACh) each.
const texts = [
  ['abc', 'abc'],
  ['日本語', "\x93\xfa\x96\x7b\x8c\xea"],
  ['ﾍﾟ', "\xcd\xdf"],
  ['a😀b', "a\x81\xacb"],
  ['a?b😀?', "a?b\x81\xac?"],
  ["x\xffy", "x\x81\xacy"],
  ['', ''],
]
for [utf8, want] in texts
  Check('ToSjis ' .. utf8, sjis.ToSjis(utf8), want)
endfor
Check('ToUtf8', sjis.ToUtf8("\x93\xfa\x96\x7b"), '日本')
Check('ToUtf8 a lone lead byte', sjis.ToUtf8("a\x81"), 'a〓')
Check('ToUtf8 a byte of no character', sjis.ToUtf8("\xa0z"), '〓z')
Check('ToUtf8 a real ?', sjis.ToUtf8("?\x93\xfa"), '?日')

# Columns: the add-in's (Shift-JIS bytes from 1) and Vim's (UTF-8 bytes from 0).
const columns = [
  ['abc', 0, 1], ['abc', 3, 4], ['日本語', 3, 3], ['日本語', 9, 7], ['aﾍﾟb', 7, 4], ['a😀b', 5, 4],
]
for [line, col, column] in columns
  Check('ColumnOf ' .. line .. ' ' .. col, sjis.ColumnOf(line, col), column)
  Check('ByteColumn ' .. line .. ' ' .. column, sjis.ByteColumn(line, column), col)
endfor
Check('ByteColumn inside', sjis.ByteColumn('日本語', 4), 3)
Check('ByteColumn past the end', sjis.ByteColumn('日本', 9), 6)

# Key codes both ways, and Vim's names for them.
const codes = [
  [1, fkeys.PLAIN, 0x3BFF, '<F1>'], [10, fkeys.PLAIN, 0x44FF, '<F10>'], [10, fkeys.SHIFTED, 0x4440, '<S-F10>'],
  [11, fkeys.PLAIN, 0x8FFF, '<F11>'], [12, fkeys.SHIFTED, 0x9040, '<S-F12>'],
]
for [n, variant, code, name] in codes
  Check('Code ' .. name, fkeys.Code(n, variant), code)
  Check('Of ' .. name, fkeys.Of(code), [n, variant])
  Check('Name ' .. name, fkeys.Name(code), name)
endfor
for code in [0x3AFF, 0x45FF, 0x8EFF, 0x91FF, 0x4400, 0x0000]
  Check(printf('no function key %04X', code), fkeys.Of(code), [])
endfor

# Key lists, read up to the first entry that is none.
const lists = [
  ['#F0\F0', [0x4440, 0x44FF]], ['\F-#F+', [0x8FFF, 0x9040]], ['\F7', [0x41FF]],
  ['\F7xF1\F2', [0x41FF]], ['\F', []], ['', []],
]
for [list, want] in lists
  Check('list ' .. list, fkeys.ParseList(list), want)
endfor

# Frames: a whole one cut out, the rest left; broken ones named.
var whole = 0z4921 + 0z00000000000000000000 + 0z0300 + 0z616200 + 0z52
var taken = frame.Take(whole)
Check('frame data', taken[0].data, 0z616200)
Check('frame rest', taken[1], 0z52)
Check('frame text', frame.Text(taken[0].data), 'ab')
Check('frame not yet', frame.Take(whole[: 5])[0], {})
Check('frame unknown', frame.Take(0z58)[2], 'a frame of unknown kind 58h')
Check('frame too long', frame.Take(0z4921 + 0z00000000000000000000 + 0z8813)[2], 'a frame of 5000 data bytes')
Check('answer', frame.Answer({ax: 0x20CA, bx: 1, cx: 2, dx: 3, es: 4}, [7]),
  0z4100CA2001000200030004000100 + 0z07)

out->add('done')
writefile(out, $ZOVA_TEST_OUT)
qall!
