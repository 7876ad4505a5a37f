-- The add-in's view of the editor: the cursor, the values it reads by name,
-- its commands, the paste, the text it inserts, and the editing bracket
-- that makes one undo step of a paste.
--
-- Columns here are 0-based UTF-8 byte columns, as Neovim counts; the add-in's
-- Shift-JIS columns are made from them in zova.sjis. The cursor is kept here
-- as well as in the window, because the add-in may put it just behind the
-- last character of a line, where Normal mode cannot show it: the window
-- gets the nearest place, and while the window's cursor stays where it was
-- put, the kept one counts.
local sjis = require('zova.sjis')
local codes = require('zova.codes')

local M = {}

-- The window the add-in works in: the one where its key was pressed.
M.win = nil

local kept = nil -- { win, line, col }: the cursor as the add-in left it
local placed = nil -- where the window's cursor went when it was kept
local unsynced = false -- the kept cursor is ahead of the window's
local edit_depth = 0 -- open editing brackets
local changed_in_bracket = false

local function window()
  if M.win and vim.api.nvim_win_is_valid(M.win) then
    return M.win
  end
  return vim.api.nvim_get_current_win()
end

local function buffer()
  return vim.api.nvim_win_get_buf(window())
end

-- Text put into single lines and not yet into the buffer: the line's
-- number to the line as it is to be. The add-in marks lines one at a time;
-- they go into the buffer together once the requests in hand are served
-- (M.flush), one nvim_buf_set_lines for each run of neighbouring lines.
local held = {}
local held_any = false
local held_buffer = nil

local function line_text(line)
  if held_any then
    local text = held[line]
    if text then
      return text
    end
  end
  return vim.api.nvim_buf_get_lines(buffer(), line - 1, line, false)[1] or ''
end

local function line_count()
  return vim.api.nvim_buf_line_count(buffer())
end

-- The start of the character that holds byte column col (never inside one).
local function char_start(s, col)
  local i = 1
  while i <= #s do
    local n = sjis.utf8_length(s, i)
    if i - 1 + n > col then
      return i - 1
    end
    i = i + n
  end
  return #s
end

-- The cursor as line (1-based) and byte column (0-based).
function M.cursor()
  local win = window()
  if kept and kept.win == win and unsynced then
    return kept.line, math.min(kept.col, #line_text(kept.line))
  end
  local now = vim.api.nvim_win_get_cursor(win)
  if kept and placed and kept.win == win and now[1] == placed[1] and now[2] == placed[2] then
    local col = math.min(kept.col, #line_text(kept.line))
    return kept.line, col
  end
  return now[1], now[2]
end

-- The add-in's moves are kept here and given to the window once a run of
-- requests is served (M.sync): placing the window's cursor costs more than
-- all the rest of a step.
local function place(line, col)
  kept = { win = window(), line = line, col = col }
  unsynced = true
end

-- Puts the window's cursor where the add-in left it, or as near as the
-- window allows.
function M.sync()
  if not unsynced then
    return
  end
  unsynced = false
  local win = kept.win
  if not vim.api.nvim_win_is_valid(win) then
    return
  end
  local line = math.min(kept.line, vim.api.nvim_buf_line_count(vim.api.nvim_win_get_buf(win)))
  vim.api.nvim_win_set_cursor(win, { line, kept.col })
  placed = vim.api.nvim_win_get_cursor(win)
end

-- Forgets the kept cursor (the add-in has ended).
function M.reset()
  pcall(M.flush)
  M.sync()
  held, held_any, held_buffer = {}, false, nil
  kept, placed, M.win, unsynced = nil, nil, nil, false
  edit_depth, changed_in_bracket = 0, false
end

-- ---- Values by name -------------------------------------------------------

-- "CT": the cursor's row in the window, from 1.
function M.row()
  M.flush()
  M.sync()
  return vim.api.nvim_win_call(window(), function()
    return vim.fn.winline()
  end)
end

-- "CL": the cursor's line, from 1.
function M.line()
  local line = M.cursor()
  return line
end

-- "CE": the cursor's column in the add-in's Shift-JIS bytes, from 1.
function M.column()
  local line, col = M.cursor()
  return sjis.column_of(line_text(line), col)
end

-- ---- Commands -------------------------------------------------------------

-- A line move keeps the add-in's column where the line allows, as a
-- Shift-JIS editor would, and never stops inside a character; `count`
-- moves are made as that many single ones, each from where the last one
-- left the column, and the cursor is placed once.
local function move_lines(by, count)
  local line, col = M.cursor()
  local last = line_count()
  local target = math.max(1, math.min(last, line + by * count))
  if target == line then
    return
  end
  if col > 0 then
    local text = line_text(line)
    while line ~= target do
      local column = sjis.column_of(text, col)
      line = line + by
      text = line_text(line)
      col = sjis.byte_column(text, column)
    end
  end
  place(target, col)
end

local function line_up(count)
  move_lines(-1, count)
end

local function line_down(count)
  move_lines(1, count)
end

local function column_left()
  local line, col = M.cursor()
  if col > 0 then
    place(line, char_start(line_text(line), col - 1))
  end
end

local function column_right()
  local line, col = M.cursor()
  local s = line_text(line)
  if col < #s then
    place(line, col + sjis.utf8_length(s, col + 1))
  end
end

local function start_of_line()
  local line = M.cursor()
  place(line, 0)
end

-- Runs fn in window win (at once when it is the current window).
local function in_window(win, fn)
  if win == vim.api.nvim_get_current_win() then
    fn()
  else
    vim.api.nvim_win_call(win, fn)
  end
end

-- Runs `change` in the add-in's window. Inside an editing bracket the first
-- change begins an undo step of its own (setting 'undolevels' breaks the
-- step before it) and every later one joins it.
-- A change Neovim refuses raises "cannot change the buffer: ...".
local function change(fn)
  local ok, err = true, nil
  in_window(window(), function()
    if edit_depth > 0 then
      if changed_in_bracket then
        pcall(vim.cmd, 'undojoin')
      else
        vim.go.undolevels = vim.go.undolevels
      end
      changed_in_bracket = true
    end
    ok, err = pcall(fn)
  end)
  if not ok then
    error('cannot change the buffer: ' .. tostring(err):gsub('^[^\n]-:%d+: ', ''), 0)
  end
end

-- Puts the held lines into the buffer.
function M.flush()
  if not held_any then
    return
  end
  local buf, lines = held_buffer, held
  held, held_any, held_buffer = {}, false, nil
  if not vim.api.nvim_buf_is_valid(buf) then
    return
  end
  local numbers = vim.tbl_keys(lines)
  table.sort(numbers)
  local i = 1
  while i <= #numbers do
    local first, texts = numbers[i], { lines[numbers[i]] }
    while numbers[i + 1] == numbers[i] + 1 do
      i = i + 1
      texts[#texts + 1] = lines[numbers[i]]
    end
    change(function()
      vim.api.nvim_buf_set_lines(buf, first - 1, first - 1 + #texts, true, texts)
    end)
    i = i + 1
  end
end

-- Puts `text` (no line end in it) into the line at the cursor, before the
-- cursor, which ends behind it; held until M.flush. Whether the buffer may
-- change is asked once for a run of them.
local function put_in_line(text)
  local line, col = M.cursor()
  local buf = buffer()
  if held_buffer ~= buf then
    M.flush()
    if not vim.api.nvim_buf_get_option(buf, 'modifiable') then
      error("cannot change the buffer: Buffer is not 'modifiable'", 0)
    end
    held_buffer = buf
  end
  local now = line_text(line)
  held[line] = now:sub(1, col) .. text .. now:sub(col + 1)
  held_any = true
  place(line, col + #text)
end

-- Puts `lines` into the line at the cursor, before the cursor, which ends
-- behind them.
local function put_characters(lines)
  if #lines == 1 then
    put_in_line(lines[1])
    return
  end
  M.flush()
  local line, col = M.cursor()
  change(function()
    vim.api.nvim_buf_set_text(buffer(), line - 1, col, line - 1, col, lines)
  end)
  if #lines == 1 then
    place(line, col + #lines[1])
  else
    place(line + #lines - 1, #lines[#lines])
  end
end

-- Puts whole lines above the cursor's line; the cursor ends at the start
-- of the line below them.
local function put_lines(lines)
  M.flush()
  local line = M.cursor()
  change(function()
    vim.api.nvim_buf_set_lines(buffer(), line - 1, line - 1, true, lines)
  end)
  place(line + #lines, 0)
end

-- The paste: the unnamed register, a linewise (or blockwise) one above the
-- cursor's line, a characterwise one before the cursor. An empty register
-- changes nothing.
local function paste()
  local lines = vim.fn.getreg('"', 1, true)
  local kind = vim.fn.getregtype('"')
  if #lines == 0 or (#lines == 1 and lines[1] == '' and kind == 'v') then
    return
  end
  -- The add-in counts lines in 16 bits: a paste that would take the cursor
  -- past the last line it counts is refused whole, before anything changes.
  local added = kind == 'v' and #lines - 1 or #lines
  if added > 0 and M.cursor() + added > codes.LINE_MAX then
    error(string.format('the paste of %d lines is refused: the add-in counts lines to %d',
      #lines, codes.LINE_MAX), 0)
  end
  if kind == 'v' then
    put_characters(lines)
  else
    put_lines(lines)
  end
end

local COMMANDS = {
  [codes.LINE_UP] = line_up,
  [codes.LINE_DOWN] = line_down,
  [codes.COLUMN_LEFT] = column_left,
  [codes.COLUMN_RIGHT] = column_right,
  [codes.START_OF_LINE] = start_of_line,
  [codes.PASTE] = paste,
}

-- Commands that take their count in one go.
local COUNTED = { [codes.LINE_UP] = true, [codes.LINE_DOWN] = true }

-- Runs command `code` `count` times; false for a code it does not know.
function M.command(code, count)
  local step = COMMANDS[code]
  if not step then
    return false
  end
  if COUNTED[code] then
    step(count)
    return true
  end
  for _ = 1, count do
    step()
  end
  return true
end

-- Inserts UTF-8 text at the cursor (a LF begins a new line); the cursor
-- ends behind it.
function M.insert(text)
  if text == '' then
    return
  end
  if not text:find('\n', 1, true) then
    put_characters({ text })
    return
  end
  local lines = vim.split(text, '\n', { plain = true })
  for i = 1, #lines - 1 do
    lines[i] = lines[i]:gsub('\r$', '')
  end
  put_characters(lines)
end

-- ---- The editing bracket --------------------------------------------------

function M.edit_begin()
  if edit_depth == 0 then
    changed_in_bracket = false
  end
  edit_depth = edit_depth + 1
end

-- Whether an editing bracket is open: the add-in is in the middle of an
-- operation and its next requests are about to come.
function M.editing()
  return edit_depth > 0
end

function M.edit_end()
  if edit_depth > 0 then
    edit_depth = edit_depth - 1
  end
end

return M
