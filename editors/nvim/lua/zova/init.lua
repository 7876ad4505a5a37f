-- The Neovim host of the zova add-in: starts it as a child with the add-in
-- channel on its descriptor 3, and serves its requests as the editor.
--
--   require('zova').setup{ program = 'zova' }   -- autostart = false: :ZovaStart
--
-- Every read is asynchronous; a frame from the add-in that is cut off,
-- of an unknown kind or too long ends the add-in with a message, and so
-- does a frame whose rest has not come five seconds after its first byte.
-- Answers go out whole, in one write. The add-in's texts are Shift-JIS
-- and Neovim's UTF-8; zova.sjis converts at the boundary.
local frame = require('zova.frame')
local sjis = require('zova.sjis')
local editor = require('zova.editor')
local keys = require('zova.keys')
local codes = require('zova.codes')

local uv = vim.uv or vim.loop
local M = {}

local VERSION_MAJOR, VERSION_MINOR = 1, 0
-- The answer to the query "IZ": above 2, so the add-in hands over its macro text.
local QUERY_IZ = 3
-- Once its first byte has come, the rest of a frame must follow within this.
local FRAME_REST_MS = 5000
-- How long setup waits for the add-in to take its key, and an ending add-in
-- gets before it is stopped with a signal.
local START_WAIT_MS = 2000
local END_WAIT_MS = 2000
-- The frames read are served in slices of at most this long, between
-- which Neovim handles the user's keys and redraws: an add-in that sends
-- many frames ahead cannot hold Neovim up. Bytes read and not yet served,
-- and answers not yet written, are held to these many; past them the
-- channel is not read until they are down again, and the add-in waits.
local SLICE_NS = 10 * 1000 * 1000
local HELD_MAX = 256 * 1024
local ANSWERS_MAX = 256 * 1024
-- The add-in's console output is shown a line at a time; a longer line, in
-- pieces of this many bytes.
local CONSOLE_LINE_MAX = 4096
-- Keys pressed while the add-in is busy, kept for its next wait.
local KEY_QUEUE_MAX = 8
local FUNCTION_KEYS = keys.FUNCTION_KEYS
local LABEL_SIZE = 8 -- 7 bytes and NUL
local PLAIN, SHIFTED = keys.PLAIN, keys.SHIFTED
local FRAME_READ, FRAME_WRITE = string.char(codes.FRAME_READ), string.char(codes.FRAME_WRITE)

-- Where the editor's values live for the add-in: one segment, a word each.
local VALUE_SEGMENT = 0x2000
local VALUE_BASE = 0x0100
local MI_AT, CT_AT, CL_AT, CE_AT, VALUE_BYTES = 0, 2, 4, 6, 8


local options = { program = 'zova', args = {} }
local state = nil -- the running add-in, or nil
local ending = {} -- add-ins told to end that have not ended yet
local last = nil -- the add-in started last

-- Control bytes in what the add-in gives (an ESC would reach the terminal)
-- are shown as "?".
local function notify(text, level)
  vim.notify('ZOVA: ' .. text:gsub('[%z\1-\31\127]', '?'), level or vim.log.levels.INFO)
end

-- ---- Keys -------------------------------------------------------------------

local key_code, key_of, key_name = keys.code, keys.of, keys.name
local parse_key_list = keys.parse_list

local function default_label(n, variant)
  return (variant == 1 and 'S-F' or 'F') .. n
end

local function label_of(n, variant)
  return (state.labels[n] or {})[variant] or default_label(n, variant)
end

-- The first `cap` bytes of a Shift-JIS text, never half a character.
local function sjis_cut(s, cap)
  local i = 1
  while i <= #s do
    local n = sjis.sjis_length(s, i)
    if i + n - 1 > cap then
      break
    end
    i = i + n
  end
  return s:sub(1, i - 1)
end

-- ---- Answers ----------------------------------------------------------------

local finish

-- Answers are gathered while a slice is served and written in one go.
local function send(r, data)
  if not state or state.ended then
    return
  end
  local a = state.answers
  a[#a + 1] = frame.answer(r, data)
end

local serve

-- Writes the answers gathered; one write for a slice's worth. The channel
-- is read again once the add-in has taken enough of them.
local function write_answers(s)
  if #s.answers == 0 or s.ended then
    return
  end
  local bytes = table.concat(s.answers)
  s.answers = {}
  -- Most often the channel takes it all at once; the rest is queued.
  if s.chan:get_write_queue_size() == 0 then
    local n = s.chan:try_write(bytes)
    if n == #bytes then
      return
    elseif n and n > 0 then
      bytes = bytes:sub(n + 1)
    end
  end
  s.chan:write(bytes, function(err)
    if err then
      vim.schedule(function()
        if state == s then
          finish('the channel failed: ' .. err)
        end
      end)
    elseif s.answers_full and s.chan:get_write_queue_size() < ANSWERS_MAX / 2 then
      s.answers_full = false
      vim.schedule(function()
        if state == s then
          serve()
        end
      end)
    end
  end)
  if s.chan:get_write_queue_size() >= ANSWERS_MAX then
    s.answers_full = true
  end
end

-- Answers the request the user was asked about, and goes on with the next.
local function answer_pending(set)
  local p = state.pending
  state.pending = nil
  set(p.regs)
  send(p.regs, '')
  serve()
end

-- ---- Mappings ---------------------------------------------------------------

local MODES = { 'n', 'i' }

local key_pressed

-- The user's own global mapping of lhs in mode, to be given back later, or
-- nil. maparg names a Lua callback by a number only; the function itself
-- comes from the mode's list of mappings.
local function user_mapping(lhs, mode)
  local m = vim.fn.maparg(lhs, mode, false, true)
  if m.buffer ~= 0 or not (m.rhs or m.callback) then
    return nil
  end
  if m.callback then
    m.callback = nil
    for _, k in ipairs(vim.api.nvim_get_keymap(mode)) do
      if k.lhs == m.lhs and type(k.callback) == 'function' then
        m.callback = k.callback
      end
    end
    if not m.callback then
      return nil
    end
  end
  return m
end

-- Makes the mapped keys exactly `codes`: the others go, a mapping of the
-- user's own on a key comes back when the add-in lets the key go.
local function map_keys(codes)
  local wanted = {}
  for _, code in ipairs(codes) do
    wanted[code] = true
  end
  for code, saved in pairs(state.mapped) do
    if not wanted[code] then
      local lhs = key_name(code)
      for _, mode in ipairs(MODES) do
        pcall(vim.keymap.del, mode, lhs)
        local m = saved[mode]
        if m then
          pcall(vim.api.nvim_set_keymap, mode, lhs, m.rhs or '', {
            callback = m.callback,
            noremap = m.noremap == 1,
            silent = m.silent == 1,
            expr = m.expr == 1,
            nowait = m.nowait == 1,
            script = m.script == 1,
            desc = m.desc,
          })
        end
      end
      state.mapped[code] = nil
    end
  end
  for code in pairs(wanted) do
    local n, variant = key_of(code)
    local lhs = key_name(code)
    local desc = 'ZOVA: ' .. sjis.to_utf8(label_of(n, variant == SHIFTED and 1 or 0))
    local saved = state.mapped[code]
    if not saved then
      saved = {}
      for _, mode in ipairs(MODES) do
        saved[mode] = user_mapping(lhs, mode)
      end
      state.mapped[code] = saved
    end
    if saved.desc ~= desc then
      saved.desc = desc
      vim.keymap.set(MODES, lhs, function()
        key_pressed(code)
      end, { desc = desc })
    end
  end
end

-- The labels of the mapped keys, in the message area; cut to what fits
-- there, so that a narrow window asks no "Press ENTER".
local function show_labels()
  local shown = {}
  local codes = vim.tbl_keys(state.mapped)
  table.sort(codes)
  for _, code in ipairs(codes) do
    local n, variant = key_of(code)
    table.insert(shown, key_name(code) .. ' ' .. sjis.to_utf8(label_of(n, variant == SHIFTED and 1 or 0)))
  end
  if #shown > 0 then
    local text = 'ZOVA: ' .. table.concat(shown, '  ')
    local room = math.max(vim.v.echospace, 1)
    while vim.fn.strdisplaywidth(text) > room do
      text = vim.fn.strcharpart(text, 0, vim.fn.strchars(text) - 1)
    end
    vim.api.nvim_echo({ { text } }, false, {})
  end
end

-- A key of the add-in's: the answer to its wait, or kept for the next one.
function key_pressed(code)
  if not state or state.ended then
    return
  end
  local p = state.pending
  editor.win = vim.api.nvim_get_current_win()
  if p and p.what == 'wait' then
    for i, c in ipairs(p.codes) do
      if c == code then
        answer_pending(function(r)
          r.bx = i
        end)
        return
      end
    end
  elseif p and p.what == 'key' then
    answer_pending(function(r)
      r.dx = code
    end)
    return
  elseif not p and #state.queue < KEY_QUEUE_MAX then
    table.insert(state.queue, code)
  end
end

-- ---- Requests ---------------------------------------------------------------

-- The byte at `offset` among the editor's values; only the value that
-- holds it is asked for.
local WORD_OF = { [CT_AT] = editor.row, [CL_AT] = editor.line, [CE_AT] = editor.column }
local function value_at(offset)
  if offset == MI_AT then
    return state.mi
  end
  local value = WORD_OF[offset - offset % 2]
  if not value then
    return 0
  end
  local v = value()
  return offset % 2 == 0 and v % 256 or math.floor(v / 256) % 256
end

local function word_at(offset)
  local value = WORD_OF[offset]
  return value and value() % 65536 or 0
end

-- `R`: CX bytes at ES:BX; zeros where the editor has no value.
local function read_memory(r)
  local out = {}
  local i, n = 0, math.min(r.cx, frame.DATA_MAX)
  while i < n do
    local at = r.bx + i - VALUE_BASE
    if r.es == VALUE_SEGMENT and at >= 0 and at < VALUE_BYTES then
      if at % 2 == 0 and at ~= MI_AT and i + 1 < n then
        -- A whole word: its value asked for once.
        local v = word_at(at)
        out[#out + 1] = string.char(v % 256, math.floor(v / 256))
        i = i + 1
      else
        out[#out + 1] = string.char(value_at(at))
      end
    else
      out[#out + 1] = '\0'
    end
    i = i + 1
  end
  return table.concat(out)
end

-- `W`: only MI is the add-in's to change; the cursor's words are the editor's.
local function write_memory(r, data)
  for i = 1, #data do
    if r.es == VALUE_SEGMENT and r.bx + i - 1 == VALUE_BASE + MI_AT then
      state.mi = data:byte(i)
    end
  end
end

-- The menu block: width, item count, then the title and the items, each
-- ending in NUL.
local function parse_menu(data)
  local count = data:byte(2) or 0
  local parts = {}
  local at = 3
  while #parts <= count and at <= #data do
    local nul = data:find('\0', at, true) or #data + 1
    table.insert(parts, sjis.to_utf8(data:sub(at, nul - 1)))
    at = nul + 1
  end
  local title = table.remove(parts, 1) or ''
  return title, parts
end

local function open_menu(r, data)
  local title, items = parse_menu(data)
  if #items == 0 then
    r.bx = 0
    return true
  end
  local p = { what = 'menu', regs = r }
  state.pending = p
  vim.ui.select(items, { prompt = title }, function(_, index)
    if state and state.pending == p then
      answer_pending(function(regs)
        regs.bx = index or 0
      end)
    end
  end)
  return false
end

-- The keys the add-in reads itself in its second loop: both variants of
-- every key it has labelled.
local function labelled_keys()
  local codes = {}
  for n in pairs(state.labels) do
    table.insert(codes, key_code(n, PLAIN))
    table.insert(codes, key_code(n, SHIFTED))
  end
  return codes
end

local function wait_for_key(r, what, codes)
  state.pending = { what = what, regs = r, codes = codes }
  map_keys(what == 'wait' and codes or labelled_keys())
  if not state.labels_shown then
    state.labels_shown = true
    show_labels()
  end
  while #state.queue > 0 do
    local code = table.remove(state.queue, 1)
    key_pressed(code)
    if not state.pending then
      return
    end
  end
end

-- The editor hands a key back to itself: it does what the key does
-- without the add-in's mapping.
local function pass_key(code)
  if key_of(code) then
    vim.api.nvim_feedkeys(vim.api.nvim_replace_termcodes(key_name(code), true, false, true), 'n', false)
  end
end

-- Serves one interrupt; the registers in r become the answer. Returns
-- false when the answer waits for the user, and the second result is the
-- data for the add-in's buffer.
local function serve_interrupt(f, r)
  if f.number ~= codes.SERVICE_INTERRUPT or f.ax ~= codes.SERVICE_AX then
    return true -- the first half of the key hand-back, or nothing of ours
  end
  local text = frame.text(f.data)
  local n, variant = r.cx % 256, math.floor(r.cx / 256)
  local key_ok = n >= 1 and n <= FUNCTION_KEYS and (variant == 0 or variant == 1)
  local request = r.bx
  if request == codes.REQUEST_PRESENCE then
    if r.cx == codes.SIGNATURE then
      r.ax = codes.SIGNATURE
      r.bx = VERSION_MAJOR + VERSION_MINOR * 256
    end
  elseif request == codes.REQUEST_BYTE_VALUE then
    local known = r.dx == codes.NAME_MI
    r.es = known and VALUE_SEGMENT or 0
    r.bx = known and VALUE_BASE + MI_AT or 0
  elseif request == codes.REQUEST_WORD_VALUE then
    local at = ({ [codes.NAME_CT] = CT_AT, [codes.NAME_CL] = CL_AT, [codes.NAME_CE] = CE_AT })[r.dx]
    r.es = at and VALUE_SEGMENT or 0
    r.bx = at and VALUE_BASE + at or 0
    r.cx = at and word_at(at) or 0
  elseif request == codes.REQUEST_QUERY then
    if r.dx == codes.NAME_IZ then
      r.dx = QUERY_IZ
    end
  elseif request == codes.REQUEST_COMMAND then
    editor.command(r.dx, r.cx)
  elseif request == codes.REQUEST_EDIT_BEGIN then
    editor.edit_begin()
  elseif request == codes.REQUEST_EDIT_END then
    editor.edit_end()
  elseif request == codes.REQUEST_INSERT then
    editor.insert(sjis.to_utf8(text))
  elseif request == codes.REQUEST_MACRO then
    if text ~= '' then
      notify('the macro ' .. sjis.to_utf8(text) .. ' is not run here')
    end
  elseif request == codes.REQUEST_GET_LABEL then
    local size = math.min(#f.data, LABEL_SIZE)
    if size == 0 then
      return true, ''
    end
    local label = key_ok and sjis_cut(label_of(n, variant), size - 1) or ''
    return true, label .. string.rep('\0', size - #label)
  elseif request == codes.REQUEST_SET_LABEL then
    if key_ok then
      state.labels[n] = state.labels[n] or {}
      state.labels[n][variant] = sjis_cut(text, LABEL_SIZE - 1)
      state.labels_shown = false
    end
  elseif request == codes.REQUEST_MESSAGE then
    notify(sjis.to_utf8(text))
  elseif request == codes.REQUEST_WAIT_KEYS then
    wait_for_key(r, 'wait', parse_key_list(text))
    return false
  elseif request == codes.REQUEST_MENU then
    return open_menu(r, f.data)
  elseif request == codes.REQUEST_GET_KEY then
    wait_for_key(r, 'key')
    return false
  elseif request == codes.REQUEST_PASS_KEY then
    pass_key(r.dx)
    r.bx = codes.PASS_KEY_GO_ON
  end
  return true
end

-- While the add-in is in the middle of an editing operation its next
-- requests follow its answers at once; rather than a turn of Neovim's loop
-- for each round trip, the slice waits for them a moment on the channel's
-- descriptor itself. Where LuaJIT's FFI gives no poll() and read(), each
-- block read is a turn of the loop, as at other times.
local NEXT_REQUESTS_MS = 2
local read_directly = nil
do
  local ok, ffi = pcall(require, 'ffi')
  ok = ok and pcall(ffi.cdef, [[
    struct zova_pollfd { int fd; short events; short revents; };
    int poll(struct zova_pollfd *fds, unsigned long nfds, int timeout);
    long read(int fd, void *buf, unsigned long count);
  ]])
  if ok then
    local POLLIN, SIZE = 1, 65536
    local pfd = ffi.new('struct zova_pollfd[1]')
    local buf = ffi.new('char[?]', SIZE)
    -- The bytes that come on fd within ms, or nil (nothing, the end, an
    -- error: all left to the loop's own reading).
    read_directly = function(fd, ms)
      pfd[0].fd, pfd[0].events, pfd[0].revents = fd, POLLIN, 0
      if ffi.C.poll(pfd, 1, ms) ~= 1 then
        return nil
      end
      local n = tonumber(ffi.C.read(fd, buf, SIZE))
      return n > 0 and ffi.string(buf, n) or nil
    end
  end
end

-- Waits a moment for the add-in's next requests, inside the slice; true
-- when they came.
local function next_requests(s, deadline)
  if not (read_directly and s.fd and editor.editing()) then
    return false
  end
  local left = math.floor((deadline - uv.hrtime()) / 1e6)
  if left < 1 or #s.bytes - s.at + 1 >= HELD_MAX then
    return false
  end
  write_answers(s)
  if s.answers_full then
    return false
  end
  local data = read_directly(s.fd, math.min(left, NEXT_REQUESTS_MS))
  if not data then
    return false
  end
  s.bytes = (s.at > 1 and s.bytes:sub(s.at) or s.bytes) .. data
  s.at = 1
  return true
end

-- Reads the channel again once the bytes held are few enough.
local function resume_reading(s)
  if s.reading_stopped and not s.ended and #s.bytes - s.at + 1 < HELD_MAX / 2 then
    s.reading_stopped = false
    s.chan:read_start(s.on_read)
  end
end

-- Serves the frames read so far, in order, until one waits for the user,
-- the bytes run out or the slice's time is up; the answers go out in one
-- write. What is left is served in the next slice, after Neovim has had
-- its turn.
function serve()
  local s = state
  if not s or s.ended or s.answers_full then
    return
  end
  local deadline = uv.hrtime() + SLICE_NS
  local served = 0
  while state == s and not s.ended and not s.pending do
    if served % 64 == 63 and uv.hrtime() > deadline then
      if not s.slice_timer:is_active() then
        s.slice_timer:start(0, 0, vim.schedule_wrap(serve))
      end
      break
    end
    local f, after, broken = frame.take(s.bytes, s.at)
    if broken then
      finish(broken .. ' came from the add-in; it is ended', vim.log.levels.ERROR)
      return
    end
    if not f and next_requests(s, deadline) then
      f, after, broken = frame.take(s.bytes, s.at)
      if broken then
        finish(broken .. ' came from the add-in; it is ended', vim.log.levels.ERROR)
        return
      end
    end
    if not f then
      if #s.bytes >= s.at and not s.rest_timer:is_active() then
        s.rest_timer:start(FRAME_REST_MS, 0, vim.schedule_wrap(function()
          if state == s and not s.ended and #s.bytes >= s.at then
            finish('a frame from the add-in was cut off; it is ended', vim.log.levels.ERROR)
          end
        end))
      end
      break
    end
    s.rest_timer:stop()
    s.at = after
    served = served + 1
    local r = { ax = f.ax, bx = f.bx, cx = f.cx, dx = f.dx, es = f.es }
    if f.kind == FRAME_READ then
      send(r, read_memory(r))
    elseif f.kind == FRAME_WRITE then
      write_memory(r, f.data)
      send(r, '')
    else
      -- A request Neovim refuses (a buffer that may not be changed, say) is
      -- named and answered with the registers as they came, so the add-in
      -- goes on.
      local ok, now, data = pcall(serve_interrupt, f, r)
      if not ok then
        notify(tostring(now):match('^[^%z\n]*'), vim.log.levels.ERROR)
        s.pending = nil
        r = { ax = f.ax, bx = f.bx, cx = f.cx, dx = f.dx, es = f.es }
        now, data = true, ''
      end
      if now then
        send(r, data)
      end
    end
    if s.answers_full then
      break
    end
    if #s.answers >= 256 then
      write_answers(s)
    end
  end
  if state == s and not s.ended then
    local ok, err = pcall(editor.flush)
    if not ok then
      notify(tostring(err):match('^[^%z\n]*'), vim.log.levels.ERROR)
    end
    editor.sync()
    write_answers(s)
    if s.at > 1 and s.at > #s.bytes then
      s.bytes, s.at = '', 1
    end
    resume_reading(s)
  end
end

-- ---- The add-in's life ------------------------------------------------------

local function close(handle)
  if handle and not handle:is_closing() then
    handle:close()
  end
end

-- Shows the add-in's console output: UTF-8 as it is, anything else taken as Shift-JIS.
local function show_console(text)
  text = text:gsub('[\r\n]+$', '')
  if text == '' then
    return
  end
  local i, valid = 1, true
  while i <= #text and valid do
    local n, ok = sjis.utf8_length(text, i)
    valid = ok
    i = i + n
  end
  notify(valid and text or sjis.to_utf8(text))
end

-- The add-in is gone once it has exited and its console output has ended;
-- the note of its end comes after that output.
local function one_gone(s)
  s.open = s.open - 1
  if s.open == 0 and s.end_note then
    notify(s.end_note)
  end
end

-- Where a piece of at most `cap` bytes of `text` ends, never inside a
-- character: UTF-8 where the text is that, else Shift-JIS.
local function piece_end(text, cap)
  local i, utf8 = 1, true
  while i <= cap do
    local n, ok = sjis.utf8_length(text, i)
    if not ok then
      utf8 = false
      break
    end
    if i + n - 1 > cap then
      return i - 1
    end
    i = i + n
  end
  if utf8 then
    return cap
  end
  i = 1
  while i <= cap do
    local n = sjis.sjis_length(text, i)
    if i + n - 1 > cap then
      return i - 1
    end
    i = i + n
  end
  return cap
end

-- Shows the held text's whole lines, and of a line longer than the cap its
-- pieces; returns what is left to wait for its line end. Only the new data
-- are searched for line ends, and what is held never grows past the cap.
local function show_console_lines(held, data)
  local from = 1
  local lf = data:find('\n', 1, true)
  while lf do
    local line = held .. data:sub(from, lf - 1)
    held = ''
    while #line > CONSOLE_LINE_MAX do
      local cut = math.max(piece_end(line, CONSOLE_LINE_MAX), 1)
      show_console(line:sub(1, cut))
      line = line:sub(cut + 1)
    end
    show_console(line)
    from = lf + 1
    lf = data:find('\n', from, true)
  end
  if from <= #data then
    held = held .. data:sub(from)
  end
  while #held > CONSOLE_LINE_MAX do
    local cut = math.max(piece_end(held, CONSOLE_LINE_MAX), 1)
    show_console(held:sub(1, cut))
    held = held:sub(cut + 1)
  end
  return held
end

local function read_console(s, pipe, index)
  pipe:read_start(vim.schedule_wrap(function(_, data)
    if data then
      s.console[index] = show_console_lines(s.console[index], data)
    else
      show_console(s.console[index])
      s.console[index] = ''
      close(pipe)
      one_gone(s)
    end
  end))
end

-- Ends the add-in: closing the channel tells it to go, and one that does not
-- go in time is stopped. The mappings go and the labels are given back.
-- `reason` is shown at once; `note` once the add-in is gone.
function finish(reason, level, note)
  local s = state
  if not s or s.ended then
    return
  end
  s.ended = true
  s.pending = nil
  s.queue = {}
  s.rest_timer:stop()
  close(s.rest_timer)
  s.slice_timer:stop()
  close(s.slice_timer)
  pcall(function()
    s.chan:read_stop()
  end)
  close(s.chan)
  map_keys({})
  s.labels = {}
  editor.reset()
  if reason then
    notify(reason, level)
  end
  s.end_note = note
  if s.open == 0 and note then
    notify(note)
  end
  if not s.exited then
    ending[s] = true
    s.kill_timer:start(END_WAIT_MS, 0, function()
      if not s.exited then
        s.process:kill('sigkill')
      end
    end)
  end
  state = nil
end

local function on_exit(s)
  return function()
    s.exited = true
    ending[s] = nil
    s.kill_timer:stop()
    close(s.kill_timer)
    close(s.process)
    vim.schedule(function()
      if state == s then
        finish(nil, nil, 'the add-in has ended')
      end
      one_gone(s)
    end)
  end
end

local function environment()
  local env = {}
  for name, value in pairs(vim.fn.environ()) do
    if name ~= 'ADDIN_HOST_FD' then
      table.insert(env, name .. '=' .. value)
    end
  end
  table.insert(env, 'ADDIN_HOST_FD=3')
  return env
end

local function start()
  local s = {
    chan = uv.new_pipe(false),
    out = uv.new_pipe(false),
    err = uv.new_pipe(false),
    rest_timer = uv.new_timer(),
    kill_timer = uv.new_timer(),
    slice_timer = uv.new_timer(),
    bytes = '',
    at = 1, -- where in `bytes` the next frame begins
    answers = {},
    labels = {},
    mapped = {},
    queue = {},
    console = { '', '' },
    open = 3, -- the process, its standard output and error
    mi = 0,
  }
  local args = vim.deepcopy(options.args or {})
  local program = vim.fn.expand(options.program) -- "~/bin/zova" too
  local process, pid = uv.spawn(program, {
    args = args,
    env = environment(),
    stdio = { nil, s.out, s.err, s.chan },
  }, on_exit(s))
  if not process then
    for _, h in ipairs({ s.chan, s.out, s.err, s.rest_timer, s.kill_timer, s.slice_timer }) do
      close(h)
    end
    notify('cannot start ' .. program .. ': ' .. tostring(pid), vim.log.levels.ERROR)
    return false
  end
  s.process, s.pid = process, pid
  s.fd = s.chan:fileno()
  state, last = s, s
  read_console(s, s.out, 1)
  read_console(s, s.err, 2)
  -- One scheduled callback for each block read.
  s.on_read = vim.schedule_wrap(function(err, data)
    if state ~= s or s.ended then
      return
    end
    if err then
      finish('the channel failed: ' .. err, vim.log.levels.ERROR)
    elseif not data then
      if #s.bytes >= s.at then
        finish('a frame from the add-in was cut off; it is ended', vim.log.levels.ERROR)
      else
        finish(nil, nil, 'the add-in has ended')
      end
    else
      s.bytes = (s.at > 1 and s.bytes:sub(s.at) or s.bytes) .. data
      s.at = 1
      if #s.bytes >= HELD_MAX and not s.reading_stopped then
        s.reading_stopped = true
        s.chan:read_stop()
      end
      serve()
    end
  end)
  s.chan:read_start(s.on_read)
  return true
end

-- Ends the add-in and waits, a little, until it is gone and reaped (when
-- Neovim quits); one that is still there then is killed.
function M.stop()
  finish(nil)
  local function gone()
    return next(ending) == nil
  end
  if not vim.wait(END_WAIT_MS, gone, 10) then
    for s in pairs(ending) do
      s.process:kill('sigkill')
    end
    vim.wait(END_WAIT_MS, gone, 10)
  end
end

-- The add-in's own key of the given variant: from the list it waits on,
-- else the key it has labelled.
local function own_key(variant)
  local p = state.pending
  for _, code in ipairs(p and p.codes or {}) do
    if code % 256 == variant then
      return code
    end
  end
  for code in pairs(state.mapped) do
    if code % 256 == variant then
      return code
    end
  end
  return nil
end

local function press_own(variant)
  if not state then
    notify('the add-in is not running', vim.log.levels.WARN)
    return
  end
  local code = own_key(variant)
  if code then
    key_pressed(code)
  end
end

-- :ZovaPaste, the first variant of the add-in's key.
function M.paste()
  press_own(PLAIN)
end

-- :ZovaMenu, the second variant.
function M.menu()
  press_own(SHIFTED)
end

-- What the add-in is doing, for a status line or a test.
function M.status()
  if not state then
    -- Ending: not yet exited, or its last output or note not yet shown.
    return { running = false, ending = last ~= nil and (not last.exited or last.open > 0) }
  end
  local labels, mapped = {}, {}
  for n, pair in pairs(state.labels) do
    labels[n] = { [0] = pair[0] and sjis.to_utf8(pair[0]), [1] = pair[1] and sjis.to_utf8(pair[1]) }
  end
  for code in pairs(state.mapped) do
    table.insert(mapped, key_name(code))
  end
  table.sort(mapped)
  local p = state.pending
  return {
    running = true,
    pid = state.pid,
    waiting = p ~= nil and p.what ~= 'menu',
    labels = labels,
    mapped = mapped,
  }
end

-- The options setup takes, with their types and whether they may be left out.
local OPTION_TYPES = {
  program = { 'string', false },
  args = { 'table', true },
  autostart = { 'boolean', true },
}

-- The options in force (a copy), for :checkhealth zova.
function M.options()
  return vim.deepcopy(options)
end

local autocmd_made = false

-- Starts the add-in (`program`, searched on PATH, with `args`), and waits
-- a moment until it has taken its key.
function M.start()
  if vim.fn.has('nvim-0.7') == 0 then
    vim.api.nvim_err_writeln('ZOVA: the plugin needs Neovim 0.7 or newer')
    return
  end
  if not autocmd_made then
    autocmd_made = true
    vim.api.nvim_create_autocmd('VimLeavePre', {
      group = vim.api.nvim_create_augroup('zova', { clear = true }),
      callback = M.stop,
    })
  end
  if state then
    notify('the add-in is running already', vim.log.levels.WARN)
    return
  end
  if start() then
    local s = state
    vim.wait(START_WAIT_MS, function()
      return s.ended or (s.pending ~= nil)
    end, 10)
  end
end

-- Takes the options (checked: a wrong one is named and nothing starts) and
-- starts the add-in unless `autostart` is false.
function M.setup(opts)
  opts = opts or {}
  local ok, err = pcall(function()
    vim.validate({ opts = { opts, 'table' } })
    local merged = vim.tbl_extend('force', options, opts)
    local checks = {}
    for name, value in pairs(opts) do
      if not OPTION_TYPES[name] then
        error(name .. ': not an option of zova (program, args, autostart)', 0)
      end
    end
    for name, t in pairs(OPTION_TYPES) do
      checks[name] = { merged[name], t[1], t[2] }
    end
    vim.validate(checks)
    for i, word in ipairs(merged.args or {}) do
      vim.validate({ ['args[' .. i .. ']'] = { word, 'string' } })
    end
    options = merged
  end)
  if not ok then
    notify('setup: ' .. tostring(err):gsub('^[^\n]-:%d+: ', ''), vim.log.levels.ERROR)
    return
  end
  if options.autostart ~= false then
    M.start()
  end
end

return M
