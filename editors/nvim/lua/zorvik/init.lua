-- zorvik from Neovim: :Zorvik runs it on the current buffer's file and the
-- cursor's line in a terminal window of its own tab (it needs a terminal,
-- which :! does not give), then comes back to the log.
--
--   require('zorvik').setup{ program = 'zorvik', settings = '~/zorvik/Zorvik.CFG' }
--
-- Without settings zorvik finds its own ($ZORVIK_CONFIG, else
-- ~/.config/zorvik/Zorvik.CFG). zorvik runs in the log's folder, as from
-- less. The sample editor batch zorvik_e, started inside :Zorvik, hands the
-- upload scripts to this Neovim (their names in the file ZORVIK_E_NVIM
-- names) instead of starting an editor of its own; the newest, the reply
-- just written, then opens here in Shift-JIS with CR LF. Another batch runs
-- in the terminal as it would anywhere. A run that does not end with
-- status 0 leaves its terminal open, so that its message can be read.
local M = {}

local options = { program = 'zorvik', settings = nil }

function M.setup(opts)
  opts = opts or {}
  vim.validate({
    program = { opts.program, 'string', true },
    settings = { opts.settings, 'string', true },
  })
  options.program = opts.program or 'zorvik'
  options.settings = opts.settings and vim.fn.expand(opts.settings) or nil
end

local function notify(text, level)
  vim.notify('zorvik: ' .. text, level or vim.log.levels.INFO)
end

local function read_lines(path)
  local ok, lines = pcall(vim.fn.readfile, path)
  if not ok then
    return {}
  end
  return lines
end

-- A name as an absolute path in the folder zorvik ran in, "\" as "/".
local function absolute(name, folder)
  name = name:gsub('\\', '/')
  if name:sub(1, 1) ~= '/' then
    name = folder .. '/' .. name
  end
  return name
end

-- The script's name after the tidy step: zorvik closes gaps in the
-- numbering after the editor batch and says "rename FROM TO complete.".
local function after_renames(script, terminal, folder)
  for _, line in ipairs(vim.api.nvim_buf_get_lines(terminal, 0, -1, false)) do
    local from, to = line:match('^rename (.-) (.-) complete%.')
    if from and absolute(from, folder) == script then
      script = absolute(to, folder)
    end
  end
  return script
end

local function finish(run, status)
  local scripts = read_lines(run.handoff)
  os.remove(run.handoff)
  if status ~= 0 then
    notify('ended with status ' .. status .. ' (its terminal stays open)', vim.log.levels.WARN)
    return
  end
  local newest = scripts[1] and after_renames(scripts[1], run.terminal, run.folder)
  if vim.api.nvim_tabpage_is_valid(run.tab) and #vim.api.nvim_list_tabpages() > 1 then
    vim.api.nvim_set_current_tabpage(run.tab)
    vim.cmd('tabclose')
  end
  if vim.api.nvim_buf_is_valid(run.terminal) then
    vim.api.nvim_buf_delete(run.terminal, { force = true })
  end
  if vim.api.nvim_win_is_valid(run.window) then
    vim.api.nvim_set_current_win(run.window)
  end
  if newest and vim.fn.filereadable(newest) == 1 then
    vim.cmd('split ++enc=cp932 ++ff=dos ' .. vim.fn.fnameescape(newest))
  end
end

function M.run()
  local log = vim.api.nvim_buf_get_name(0)
  if log == '' or vim.fn.filereadable(log) ~= 1 then
    notify('the buffer is no file on disk', vim.log.levels.ERROR)
    return
  end
  log = vim.fn.fnamemodify(log, ':p')
  local run = {
    window = vim.api.nvim_get_current_win(),
    folder = vim.fn.fnamemodify(log, ':h'),
    handoff = vim.fn.tempname(),
  }
  local command = { options.program, log, tostring(vim.api.nvim_win_get_cursor(0)[1]) }
  if options.settings then
    table.insert(command, options.settings)
  end
  vim.cmd('tabnew')
  run.tab = vim.api.nvim_get_current_tabpage()
  run.terminal = vim.api.nvim_get_current_buf()
  local job = vim.fn.termopen(command, {
    cwd = run.folder,
    env = { ZORVIK_E_NVIM = run.handoff },
    on_exit = function(_, status)
      vim.schedule(function()
        finish(run, status)
      end)
    end,
  })
  if job <= 0 then
    vim.cmd('tabclose')
    notify('cannot start ' .. options.program, vim.log.levels.ERROR)
    return
  end
  vim.cmd('startinsert')
end

return M
