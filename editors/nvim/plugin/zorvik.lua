-- :Zorvik runs zorvik on the current buffer's log at the cursor's line, in
-- a terminal window; see lua/zorvik/init.lua. Nothing else is done at load.
if vim.g.loaded_zorvik then
  return
end
vim.g.loaded_zorvik = true

vim.api.nvim_create_user_command('Zorvik', function()
  require('zorvik').run()
end, { desc = 'zorvik on the message at the cursor' })
