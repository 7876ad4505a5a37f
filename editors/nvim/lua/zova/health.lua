-- :checkhealth zova: the add-in's program found and runnable, its version,
-- its settings file, and the add-in speaking on its channel. The program
-- is the one setup was given (else "zova" on PATH).
local codes = require('zova.codes')

local uv = vim.uv or vim.loop
local health = vim.health or require('health')
local report = {
  start = health.start or health.report_start,
  ok = health.ok or health.report_ok,
  info = health.info or health.report_info,
  warn = health.warn or health.report_warn,
  error = health.error or health.report_error,
}

local M = {}

-- How long the add-in gets to answer --version and to send its first frame.
local WAIT_MS = 3000

-- The first line the program writes for `--version`, or nil. An add-in
-- that knows no --version writes its no-editor line instead, which is no version.
local function version_of(path)
  local ok, lines = pcall(vim.fn.systemlist, { path, '--version' }, '')
  if not ok or vim.v.shell_error ~= 0 or type(lines) ~= 'table' then
    return nil
  end
  local first = lines[1] or ''
  if first:match('%d+%.%d+') and not first:match('Elis') then
    return first
  end
  return nil
end

-- `file` in `dir`, found whatever its case, as the add-in finds it: the
-- name and whether it is there.
local function find_blind(dir, file)
  local wanted = file:lower()
  for _, found in ipairs(vim.fn.isdirectory(dir) == 1 and vim.fn.readdir(dir) or {}) do
    if found:lower() == wanted then
      return dir .. '/' .. found, true
    end
  end
  return dir .. '/' .. file, false
end

-- The add-in's settings file, looked for as the add-in does: $ZOVA_CONFIG,
-- else zorvik/ZOVA.CFG in the user's configuration folder ($XDG_CONFIG_HOME
-- when absolute, else ~/.config) when it is there, else beside its
-- program's real path, its file name cut before the first ".", with ".CFG".
local function settings_file(path)
  local named = vim.env.ZOVA_CONFIG
  if named and named ~= '' then
    return find_blind(vim.fn.fnamemodify(named, ':h'), vim.fn.fnamemodify(named, ':t'))
  end
  local config = vim.env.XDG_CONFIG_HOME
  if not (config and config:sub(1, 1) == '/') then
    config = (vim.env.HOME and vim.env.HOME ~= '') and vim.env.HOME .. '/.config' or nil
  end
  if config then
    local file, found = find_blind(config .. '/zorvik', 'ZOVA.CFG')
    if found then
      return file, true
    end
  end
  local real = vim.fn.resolve(path)
  return find_blind(vim.fn.fnamemodify(real, ':h'), vim.fn.fnamemodify(real, ':t'):match('^[^.]*') .. '.CFG')
end

-- Starts the add-in with its channel, as the host does, and reads its
-- first frame: the presence test. Returns true, or false and what went wrong.
local function channel_works(path)
  local chan = uv.new_pipe(false)
  local bytes, closed = '', false
  local env = { 'ADDIN_HOST_FD=3' }
  for name, value in pairs(vim.fn.environ()) do
    if name ~= 'ADDIN_HOST_FD' then
      table.insert(env, name .. '=' .. value)
    end
  end
  local process, pid = uv.spawn(path, { args = {}, env = env, stdio = { nil, nil, nil, chan } }, function() end)
  if not process then
    chan:close()
    return false, 'it could not be started: ' .. tostring(pid)
  end
  chan:read_start(function(_, data)
    if data then
      bytes = bytes .. data
    else
      closed = true
    end
  end)
  vim.wait(WAIT_MS, function()
    return closed or #bytes >= codes.FRAME_HEADER_SIZE
  end, 10)
  -- Closing the channel ends the add-in; one that stays is stopped.
  chan:read_stop()
  chan:close()
  vim.wait(WAIT_MS, function()
    return not process:is_active()
  end, 10)
  if process:is_active() then
    process:kill('sigkill')
  end
  process:close()
  if #bytes < codes.FRAME_HEADER_SIZE then
    return false, 'no request came on the channel within ' .. WAIT_MS .. ' ms'
  end
  local kind, number = bytes:byte(1), bytes:byte(2)
  local ax = bytes:byte(3) + bytes:byte(4) * 256
  local cx = bytes:byte(7) + bytes:byte(8) * 256
  if kind ~= codes.FRAME_INTERRUPT or number ~= codes.SERVICE_INTERRUPT or ax ~= codes.SERVICE_AX
    or cx ~= codes.SIGNATURE then
    return false, 'its first frame was no presence test'
  end
  return true
end

function M.check()
  report.start('zova')
  if vim.fn.has('nvim-0.7') == 0 then
    report.error('the plugin needs Neovim 0.7 or newer')
    return
  end
  local options = require('zova').options()
  local program = vim.fn.expand(options.program)
  local path = vim.fn.exepath(program)
  if path == '' then
    report.error('the add-in ' .. program .. ' was not found or is not executable', {
      "give its path: require('zova').setup{ program = '/path/to/zova' }",
      'or put its folder on $PATH',
    })
    return
  end
  report.ok('the add-in: ' .. path)
  local version = version_of(path)
  if version then
    report.ok('its version: ' .. version)
  else
    report.warn('it tells no version (zova --version)')
  end
  local file, found = settings_file(path)
  if found then
    report.ok('its settings file: ' .. file)
  else
    report.info('no settings file ' .. file .. ': F10 and the mark 》 are in force')
  end
  local ok, why = channel_works(path)
  if ok then
    report.ok('the add-in speaks on its channel')
  else
    report.error('the channel does not work: ' .. why)
  end
end

return M
