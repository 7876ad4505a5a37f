vim9script
# The add-in's key codes and key lists, and the names Vim gives the same
# keys. No I/O here.
#
# Function key n has 3Ah + n (84h + n above 10) in the high byte, FFh in
# the low byte for the plain key and 40h for the shifted one.
import './codes.vim'

export const FUNCTION_KEYS = 12
export const PLAIN = codes.KEY_PLAIN
export const SHIFTED = codes.KEY_SHIFTED

# The code of function key n (1 to 12) in the given variant.
export def Code(n: number, variant: number): number
  var high = n <= 10 ? 0x3A + n : 0x84 + n
  return high * 256 + variant
enddef

# [key number, variant] of a function key's code, or [] for none.
export def Of(code: number): list<number>
  var high = code / 256
  var variant = code % 256
  if variant != PLAIN && variant != SHIFTED
    return []
  endif
  var n = high <= 0x44 ? high - 0x3A : high - 0x84
  if n < 1 || n > FUNCTION_KEYS || Code(n, variant) != code
    return []
  endif
  return [n, variant]
enddef

# Vim's name of a function key's code: "<F10>", "<S-F10>".
export def Name(code: number): string
  var [n, variant] = Of(code)
  return (variant == SHIFTED ? '<S-F' : '<F') .. n .. '>'
enddef

# The add-in's key list: entries "\Fc" (plain) or "#Fc" (shifted) with
# c = 1 to 9, 0 for F10, - for F11, + for F12. The codes in order; the
# list ends at the first entry that is none of these.
const KEY_CHARACTERS = {'0': 10, '-': 11, '+': 12}
export def ParseList(list: string): list<number>
  var found: list<number> = []
  var i = 0
  while i + 2 < len(list)
    var prefix = strpart(list, i, 1)
    var f = strpart(list, i + 1, 1)
    var c = strpart(list, i + 2, 1)
    var n = get(KEY_CHARACTERS, c, c =~ '^\d$' ? str2nr(c) : 0)
    if f != 'F' || (prefix != '\' && prefix != '#') || n < 1
      break
    endif
    found->add(Code(n, prefix == '#' ? SHIFTED : PLAIN))
    i += 3
  endwhile
  return found
enddef
