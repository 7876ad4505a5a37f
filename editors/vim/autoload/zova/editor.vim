vim9script
# The add-in's view of the editor: the cursor, the values it reads by name,
# its commands, the paste, the text it inserts, and the editing bracket
# that makes one undo step of a paste.
#
# Columns here are 0-based UTF-8 byte offsets; the add-in's Shift-JIS
# columns are made from them in zova/sjis.vim. The cursor is kept here as
# well as in the window, because the add-in may put it just behind the last
# character of a line, where Normal mode cannot show it: the window gets the
# nearest place, and while the window's cursor stays where it was put, the
# kept one counts. Everything works in the add-in's window, which is made
# the current one while the add-in is served.
import './codes.vim'
import './sjis.vim'

var win = 0         # the window the add-in works in: the one where its key was pressed
var kept: dict<number> = {}    # {win, line, col}: the cursor as the add-in left it
var placed: list<number> = []  # where the window's cursor went when it was kept
var edit_depth = 0  # open editing brackets
var changed_in_bracket = false

# Makes `w` the add-in's window (0: the current one).
export def UseWindow(w: number)
  win = w == 0 ? win_getid() : w
enddef

# Makes the add-in's window current, if it is still there.
export def Enter()
  if win != 0 && win != win_getid() && win_id2win(win) > 0
    win_gotoid(win)
  endif
enddef

def LineText(line: number): string
  return get(getline(line, line), 0, '')
enddef

def Now(): list<number>
  return [line('.'), col('.') - 1]
enddef

# The cursor as [line (1-based), byte offset (0-based)].
export def Cursor(): list<number>
  var now = Now()
  if !empty(kept) && kept.win == win_getid() && now == placed
    return [kept.line, min([kept.col, len(LineText(kept.line))])]
  endif
  return now
enddef

def Place(line: number, col: number)
  cursor(line, col + 1)
  kept = {win: win_getid(), line: line, col: col}
  placed = Now()
enddef

# Forgets the kept cursor (the add-in has ended).
export def Reset()
  kept = {}
  placed = []
  win = 0
  edit_depth = 0
  changed_in_bracket = false
enddef

# ---- Values by name ---------------------------------------------------------

# "CT": the cursor's row in the window, from 1.
export def Row(): number
  return winline()
enddef

# "CL": the cursor's line, from 1.
export def Line(): number
  return Cursor()[0]
enddef

# "CE": the cursor's column in the add-in's Shift-JIS bytes, from 1.
export def Column(): number
  var [line, col] = Cursor()
  return sjis.ColumnOf(LineText(line), col)
enddef

# ---- Commands ---------------------------------------------------------------

# The start of the character that holds byte offset col (never inside one).
def CharStart(s: string, col: number): number
  var i = 0
  while i < len(s)
    var n = sjis.Utf8Length(s, i)[0]
    if i + n > col
      return i
    endif
    i += n
  endwhile
  return len(s)
enddef

# A line move keeps the add-in's column where the line allows, as a
# Shift-JIS editor would, and never stops inside a character.
def MoveLine(by: number)
  var [line, col] = Cursor()
  var target = line + by
  if target >= 1 && target <= line('$')
    var column = sjis.ColumnOf(LineText(line), col)
    Place(target, sjis.ByteColumn(LineText(target), column))
  endif
enddef

def LineUp()
  MoveLine(-1)
enddef

def LineDown()
  MoveLine(1)
enddef

def ColumnLeft()
  var [line, col] = Cursor()
  if col > 0
    Place(line, CharStart(LineText(line), col - 1))
  endif
enddef

def ColumnRight()
  var [line, col] = Cursor()
  var s = LineText(line)
  if col < len(s)
    Place(line, col + sjis.Utf8Length(s, col)[0])
  endif
enddef

def StartOfLine()
  Place(Cursor()[0], 0)
enddef

# Runs `Change`. Inside an editing bracket the first change begins an undo
# step of its own (setting 'undolevels' breaks the step before it) and
# every later one joins it. A change Vim refuses throws "cannot change the
# buffer: ...".
def Change(Fn: func())
  if edit_depth > 0
    if changed_in_bracket
      try
        undojoin
      catch
      endtry
    else
      &undolevels = &undolevels
    endif
    changed_in_bracket = true
  endif
  try
    Fn()
  catch
    throw 'cannot change the buffer: ' .. substitute(v:exception, '^Vim\%((\a\+)\)\=:E\d\+: ', '', '')
  endtry
enddef

# Puts `lines` into the line at the cursor, before the cursor, which ends
# behind them.
def PutCharacters(lines: list<string>)
  var [line, col] = Cursor()
  var text = LineText(line)
  var before = strpart(text, 0, col)
  var after = strpart(text, col)
  var last = len(lines) - 1
  var new = copy(lines)
  new[0] = before .. new[0]
  new[last] = new[last] .. after
  Change(() => {
    if setline(line, new[0]) != 0
      throw "E21: Cannot make changes, 'modifiable' is off"
    endif
    if last > 0
      append(line, new[1 :])
    endif
  })
  if last == 0
    Place(line, col + len(lines[0]))
  else
    Place(line + last, len(lines[last]))
  endif
enddef

# Puts whole lines above the cursor's line; the cursor ends at the start
# of the line below them.
def PutLines(lines: list<string>)
  var line = Cursor()[0]
  Change(() => {
    if append(line - 1, lines) != 0
      throw "E21: Cannot make changes, 'modifiable' is off"
    endif
  })
  Place(line + len(lines), 0)
enddef

# The paste: the unnamed register, a linewise (or blockwise) one above the
# cursor's line, a characterwise one before the cursor. An empty register
# changes nothing.
def Paste()
  var lines = getreg('"', 1, true)
  var kind = getregtype('"')
  if len(lines) == 0 || (len(lines) == 1 && lines[0] == '' && kind == 'v')
    return
  endif
  # The add-in counts lines in 16 bits: a paste that would take the cursor
  # past the last line it counts is refused whole, before anything changes.
  var added = kind == 'v' ? len(lines) - 1 : len(lines)
  if added > 0 && Cursor()[0] + added > codes.LINE_MAX
    throw printf('the paste of %d lines is refused: the add-in counts lines to %d',
      len(lines), codes.LINE_MAX)
  endif
  if kind == 'v'
    PutCharacters(lines)
  else
    PutLines(lines)
  endif
enddef

const COMMANDS = {
  [codes.LINE_UP]: LineUp,
  [codes.LINE_DOWN]: LineDown,
  [codes.COLUMN_LEFT]: ColumnLeft,
  [codes.COLUMN_RIGHT]: ColumnRight,
  [codes.START_OF_LINE]: StartOfLine,
  [codes.PASTE]: Paste,
}

# Runs command `code` `count` times; false for a code it does not know.
export def Command(code: number, count: number): bool
  if !has_key(COMMANDS, string(code))
    return false
  endif
  var Step = COMMANDS[string(code)]
  for _ in range(count)
    Step()
  endfor
  return true
enddef

# Inserts UTF-8 text at the cursor (a LF begins a new line); the cursor
# ends behind it.
export def Insert(text: string)
  if text == ''
    return
  endif
  var lines = split(text, "\n", true)
  for i in range(len(lines) - 1)
    lines[i] = substitute(lines[i], "\r$", '', '')
  endfor
  PutCharacters(lines)
enddef

# ---- The editing bracket ----------------------------------------------------

export def EditBegin()
  if edit_depth == 0
    changed_in_bracket = false
  endif
  edit_depth += 1
enddef

export def EditEnd()
  if edit_depth > 0
    edit_depth -= 1
  endif
enddef
