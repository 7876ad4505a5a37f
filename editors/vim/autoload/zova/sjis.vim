vim9script
# Shift-JIS on the add-in's side of the channel, UTF-8 in Vim: the
# conversions between them and the add-in's byte columns.
#
# A character that Shift-JIS lacks, and a byte that begins no character,
# becomes "〓" for the add-in; the buffer itself keeps what it holds, so
# nothing the user sees is lost. The code page is CP932, as the add-in's.
# Positions here are 0-based byte offsets; Vim script strings are bytes.

export const GETA_UTF8 = '〓'
export const GETA_SJIS = "\x81\xac"

# The byte at offset i of s.
export def Byte(s: string, i: number): number
  return char2nr(strpart(s, i, 1))
enddef

# The text of the bytes in `bytes` (a list of numbers, no NUL among them).
export def FromBytes(bytes: list<number>): string
  return join(mapnew(bytes, (_, b) => printf('%c', b)), '')
enddef

# The bytes of s as a list of numbers.
export def ToBytes(s: string): list<number>
  return mapnew(range(len(s)), (_, i) => Byte(s, i))
enddef

# Byte length of the UTF-8 character at offset i of s, and whether it is
# well formed; a malformed one counts as one byte.
export def Utf8Length(s: string, i: number): list<any>
  var b = Byte(s, i)
  var need = 0
  if b < 0x80
    return [1, true]
  elseif b >= 0xC2 && b <= 0xDF
    need = 2
  elseif b >= 0xE0 && b <= 0xEF
    need = 3
  elseif b >= 0xF0 && b <= 0xF4
    need = 4
  else
    return [1, false]
  endif
  for k in range(i + 1, i + need - 1)
    if k >= len(s)
      return [1, false]
    endif
    var c = Byte(s, k)
    if c < 0x80 || c > 0xBF
      return [1, false]
    endif
  endfor
  return [need, true]
enddef

# Length of the Shift-JIS character at offset i of s: a lead byte (81h-9Fh,
# E0h-FCh) with a byte behind it is two.
export def SjisLength(s: string, i: number): list<any>
  var b = Byte(s, i)
  if ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) && i + 1 < len(s)
    return [2, true]
  endif
  return [1, true]
enddef

# The first `cap` bytes of a Shift-JIS text, never half a character.
export def SjisCut(s: string, cap: number): string
  var i = 0
  while i < len(s)
    var n = SjisLength(s, i)[0]
    if i + n > cap
      break
    endif
    i += n
  endwhile
  return strpart(s, 0, i)
enddef

# Converts character by character: `Step` cuts the next character; what
# does not convert becomes `geta`. Used where the whole text did not convert.
def ByCharacter(s: string, from: string, to: string, Step: func(string, number): list<any>, geta: string): string
  var out: list<string> = []
  var i = 0
  while i < len(s)
    var [n, ok] = Step(s, i)
    var ch = strpart(s, i, n)
    var converted = ''
    if Byte(ch, 0) < 0x80
      converted = ch
    elseif ok
      converted = iconv(ch, from, to)
      if stridx(converted, '?') >= 0
        converted = ''
      endif
    endif
    out->add(converted == '' ? geta : converted)
    i += n
  endwhile
  return join(out, '')
enddef

# iconv() puts "?" where a character does not convert; a result with more
# "?" than its source is done again character by character.
def Convert(s: string, from: string, to: string, Step: func(string, number): list<any>, geta: string): string
  if s == ''
    return ''
  endif
  var whole = iconv(s, from, to)
  if whole != '' && count(whole, '?') == count(s, '?')
    return whole
  endif
  return ByCharacter(s, from, to, Step, geta)
enddef

# UTF-8 (Vim's text) to Shift-JIS (the add-in's).
export def ToSjis(utf8: string): string
  return Convert(utf8, 'utf-8', 'cp932', Utf8Length, GETA_SJIS)
enddef

# Shift-JIS (the add-in's text) to UTF-8.
export def ToUtf8(sjis: string): string
  return Convert(sjis, 'cp932', 'utf-8', SjisLength, GETA_UTF8)
enddef

# The add-in's column (1-based, in Shift-JIS bytes) of the UTF-8 byte
# offset `col` (0-based) of `line`.
export def ColumnOf(line: string, col: number): number
  return len(ToSjis(strpart(line, 0, col))) + 1
enddef

# The other way: the UTF-8 byte offset of the character of `line` that
# holds the add-in's column `column`; behind the line's end, its end.
export def ByteColumn(line: string, column: number): number
  var i = 0
  var at = 1
  while i < len(line)
    var n = Utf8Length(line, i)[0]
    var width = len(ToSjis(strpart(line, i, n)))
    if at + width > column
      return i
    endif
    at += width
    i += n
  endwhile
  return len(line)
enddef
