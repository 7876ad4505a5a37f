#!/bin/sh
# The quote paste in Neovim against Neovim's own `p`, from the key to the
# last change of the buffer. Not a test.
#
#   bench/nvim_paste.sh [build folder] [runs] [sizes...]
#       (defaults: build, 5, then 10 10000 40000)
#
# For each size a linewise register of that many lines is pasted into a
# one-line buffer, `runs` times each way, in turns, in one headless Neovim
# (nvim -u NONE) with the plugin of editors/nvim and the built zova:
#   zova   F10, the add-in's key: its paste and a quote mark on every line
#   p      `p` on the same register
# The time of each is from the key to the last change the buffer reports
# (nvim_buf_attach), undone before the next run. Printed: the medians in ms,
# the ratio zova / p (aims: 10,000 lines at most 1,000 x; 10 lines at most
# 20 x `p` + 5 ms), and what became of the paste: "quoted" when every line
# has its mark, "refused" when the buffer is as it was and the add-in said
# why (its time then runs to the add-in's next wait), else "WRONG". The
# add-in counts lines in 16 bits, so a paste past line 32,767 is refused.
#
# Most of a long paste's time is one round trip a line between Neovim and
# the add-in (the add-in reads the cursor's line after every mark): on a
# loaded machine the round trip alone, two processes on a socket pair,
# can take 15 to 50 us.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
runs=${2:-5}
[ $# -gt 0 ] && shift
[ $# -gt 0 ] && shift
sizes=${*:-10 10000 40000}
zova="$build/addin/zova"
case $zova in /*) ;; *) zova="$PWD/$zova" ;; esac
if [ ! -x "$zova" ]; then
  echo "no program at $zova; build the target zova first" >&2
  exit 1
fi
command -v nvim > /dev/null || { echo "this needs nvim" >&2; exit 1; }

scratch=$(mktemp -d "${TMPDIR:-/tmp}/zova_paste.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
cat > "$scratch/bench.lua" <<'LUA'
local zova_program, runs, out = os.getenv('BENCH_ZOVA'), tonumber(os.getenv('BENCH_RUNS')), os.getenv('BENCH_OUT')
local sizes = vim.split(os.getenv('BENCH_SIZES'), ' ', { trimempty = true })
local WAIT_MS = 120000
local lines_out = {}
local function say(s)
  table.insert(lines_out, s)
  vim.fn.writefile(lines_out, out)
end

vim.o.undolevels = 1000
local messages = {}
vim.notify = function(msg)
  table.insert(messages, msg)
end
vim.api.nvim_buf_set_lines(0, 0, -1, true, { 'end' })
local zova = require('zova')
zova.setup({ program = zova_program })
if not zova.status().waiting then
  say('fail the add-in did not start')
  vim.cmd('cquit')
end

local last_change = 0
vim.api.nvim_buf_attach(0, false, {
  on_lines = function()
    last_change = vim.loop.hrtime()
  end,
})

local function settled()
  local s = zova.status()
  return not s.running or s.waiting
end

-- One paste from the key; ms to the last change, and the lines after.
local function one(keys)
  vim.api.nvim_win_set_cursor(0, { 1, 0 })
  local tick = vim.api.nvim_buf_get_changedtick(0)
  last_change = 0
  local start = vim.loop.hrtime()
  vim.api.nvim_feedkeys(vim.api.nvim_replace_termcodes(keys, true, false, true), 'mx', false)
  if not vim.wait(WAIT_MS, settled, 1) then
    say('fail no end of the paste')
  end
  -- Nothing changed (a paste refused): the time to the add-in's next wait.
  local ms = ((last_change > 0 and last_change or vim.loop.hrtime()) - start) / 1e6
  local lines = vim.api.nvim_buf_get_lines(0, 0, -1, true)
  if vim.api.nvim_buf_get_changedtick(0) ~= tick then
    vim.cmd('silent undo')
  end
  return ms, lines
end

local function median(t)
  table.sort(t)
  local n = #t
  return n % 2 == 1 and t[(n + 1) / 2] or (t[n / 2] + t[n / 2 + 1]) / 2
end

for _, size in ipairs(sizes) do
  local n = tonumber(size)
  local register = {}
  for i = 1, n do
    register[i] = 'line ' .. i .. ' of the register'
  end
  vim.fn.setreg('"', register, 'V')
  local times = { zova = {}, p = {} }
  local outcome = 'quoted'
  messages = {}
  for _ = 1, runs do
    local ms, after = one('<F10>')
    table.insert(times.zova, ms)
    local quoted = #after == n + 1
    for i = 1, n do
      quoted = quoted and after[i] == '》' .. register[i]
    end
    if not quoted then
      local unchanged = #after == 1 and after[1] == 'end'
      outcome = (unchanged and #messages > 0) and 'refused' or 'WRONG'
    end
    ms = one('p')
    table.insert(times.p, ms)
  end
  local z, p = median(times.zova), median(times.p)
  say(string.format('%6d lines  zova %9.2f ms  p %7.2f ms  ratio %7.0f x  %s%s', n, z, p,
    p > 0 and z / p or 0, outcome, outcome == 'refused' and (': ' .. messages[1]) or ''))
end
zova.stop()
vim.cmd('qall!')
LUA

BENCH_ZOVA=$zova BENCH_RUNS=$runs BENCH_SIZES=$sizes BENCH_OUT=$scratch/out.txt \
  HOME=$scratch XDG_STATE_HOME=$scratch XDG_DATA_HOME=$scratch NVIM_LOG_FILE=$scratch/nvim.log \
  nvim --headless -u NONE -i NONE -n --cmd "set runtimepath^=$here/editors/nvim" \
  -S "$scratch/bench.lua" -c cquit < /dev/null > /dev/null 2>&1 || true
if [ -s "$scratch/out.txt" ]; then
  cat "$scratch/out.txt"
else
  echo "the bench did not run" >&2
  exit 1
fi
