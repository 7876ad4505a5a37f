-- Plays one case of the Neovim host tests inside `nvim --headless -u NONE`:
-- the text, the register and the cursor, then the steps (keys, commands,
-- menu answers), then writes what came of it. The case is the Lua file
-- named by ZOVA_TEST_CASE; every wait has a timeout. A step is a key name
-- ("F10"), an Ex command (":ZovaPaste"), a key in Insert mode
-- ("insert:F10") or the answer to the next menu ("menu:1").
--
-- The result, one item a line: "line TEXT", "cursor LINE COL ROW" (COL a
-- 0-based UTF-8 byte column), "running 0|1", "pid N", "mapped MODE LHS WHAT" (the description or right-hand side),
-- "menu PROMPT|ITEM|...", "undo TEXT" (the lines after one undo, when
-- the case asks for it),
-- "message TEXT" (the message history), "fail WHAT".
local case = dofile(os.getenv('ZOVA_TEST_CASE'))
-- The plugin's commands, as a Neovim that loads plugins has them.
vim.cmd('runtime plugin/zova.lua')
local WAIT_MS = 5000
local out = {}
local function put(s)
  table.insert(out, s)
end

local function finish_run()
  vim.fn.writefile(out, case.out)
end

-- Should anything hang, the run still ends, with the reason written.
local watchdog = vim.loop.new_timer()
watchdog:start(20000, 0, vim.schedule_wrap(function()
  put('fail the whole run took too long')
  finish_run()
  vim.cmd('cquit')
end))

vim.o.virtualedit = case.virtualedit or ''
-- The text comes from a file, so that no undo step takes it away.
local text_file = vim.fn.fnamemodify(case.out, ':h') .. '/text.txt'
vim.fn.writefile(case.text, text_file)
vim.cmd('edit ' .. vim.fn.fnameescape(text_file))
if case.paste then
  vim.fn.setreg('"', case.paste.lines, case.paste.type)
end
if case.window then
  vim.cmd('resize ' .. case.window)
end
local line, col = case.cursor[1], case.cursor[2]
vim.fn.winrestview({ topline = line - (case.row or 1) + 1, lnum = line, col = col })
vim.api.nvim_win_set_cursor(0, { line, col })

-- Messages as the plugin gives them (vim.notify), console output included.
local notify = vim.notify
vim.notify = function(msg, level, opts)
  put('message ' .. msg)
  return notify(msg, level, opts)
end

local menu_answers = {}
vim.ui.select = function(items, opts, on_choice)
  put('menu ' .. opts.prompt .. '|' .. table.concat(items, '|'))
  local n = table.remove(menu_answers, 1) or 0
  on_choice(items[n], n > 0 and n or nil)
end

for _, command in ipairs(case.commands or {}) do
  vim.cmd(command)
end

local zova = require('zova')
zova.setup({ program = case.program })

local function settled()
  local s = zova.status()
  return not s.running or s.waiting
end

for _, step in ipairs(case.steps or {}) do
  local answer = step:match('^menu:(%d+)$')
  if answer then
    table.insert(menu_answers, tonumber(answer))
  else
    if step:sub(1, 1) == ':' then
      vim.cmd(step:sub(2))
    elseif step:sub(1, 7) == 'insert:' then
      -- The key in Insert mode, which stays on until the add-in has done
      -- its part, as for a user typing.
      _G.zova_test_settle = function()
        vim.wait(WAIT_MS, settled, 10)
      end
      local keys = 'i<' .. step:sub(8) .. '><Cmd>lua zova_test_settle()<CR><Esc>'
      vim.api.nvim_feedkeys(vim.api.nvim_replace_termcodes(keys, true, false, true), 'mx', false)
    else
      vim.api.nvim_feedkeys(vim.api.nvim_replace_termcodes('<' .. step .. '>', true, false, true), 'mx', false)
    end
    -- The answer has gone; wait until the add-in waits again (or has ended).
    if not vim.wait(WAIT_MS, settled, 10) then
      put('fail no wait after ' .. step)
    end
    -- A key the add-in handed back is done now, so that its beep (a key
    -- Neovim has no use for) cannot throw away the next step's key.
    vim.api.nvim_feedkeys('', 'x', false)
  end
end
if case.settle_ms then
  vim.wait(case.settle_ms, function()
    local s = zova.status()
    return not s.running and not s.ending
  end, 10)
end

for _, l in ipairs(vim.api.nvim_buf_get_lines(0, 0, -1, true)) do
  put('line ' .. l)
end
local cursor = vim.api.nvim_win_get_cursor(0)
put(string.format('cursor %d %d %d', cursor[1], cursor[2], vim.fn.winline()))
local s = zova.status()
put('running ' .. (s.running and 1 or 0))
if s.pid then
  put('pid ' .. s.pid)
end
for _, mode in ipairs({ 'n', 'i' }) do
  for _, m in ipairs(vim.api.nvim_get_keymap(mode)) do
    if m.lhs:match('^<.*F%d+>$') then
      put('mapped ' .. mode .. ' ' .. m.lhs .. ' ' .. (m.desc or m.rhs or ''))
    end
  end
end
if case.undo then
  vim.cmd('undo')
  for _, l in ipairs(vim.api.nvim_buf_get_lines(0, 0, -1, true)) do
    put('undo ' .. l)
  end
end
finish_run()
vim.cmd('qall!')
