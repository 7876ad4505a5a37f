-- The zova add-in's host for Neovim: the commands only. Nothing runs until
--   require('zova').setup{ program = 'zova' }
-- (or :ZovaStart) starts the add-in; see :help zova and lua/zova/init.lua.
if vim.g.loaded_zova then
  return
end
vim.g.loaded_zova = true

local function command(name, fn, desc)
  vim.api.nvim_create_user_command(name, function()
    require('zova')[fn]()
  end, { desc = 'ZOVA: ' .. desc })
end

command('ZovaStart', 'start', 'start the add-in')
command('ZovaStop', 'stop', 'end the add-in')
command('ZovaPaste', 'paste', 'the quote paste')
command('ZovaMenu', 'menu', "the add-in's menu")
