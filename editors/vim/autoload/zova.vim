" The zova add-in's host for Vim, as its users call it. The work is done in
" autoload/zova/host.vim (Vim9 script); these are the names the plugin's
" commands and a user's vimrc call.

" Starts the add-in: zova#start({'program': 'zova', 'args': []}); without a
" program, g:zova_program (default "zova") and g:zova_args.
function! zova#start(...) abort
  call zova#host#Start(a:0 ? a:1 : {})
endfunction

" Ends the add-in and waits a little until it is gone.
function! zova#stop() abort
  call zova#host#Stop()
endfunction

" The first variant of the add-in's key: the quote paste.
function! zova#paste() abort
  call zova#host#Paste()
endfunction

" The second variant: the add-in's menu.
function! zova#menu() abort
  call zova#host#Menu()
endfunction

" What the add-in is doing: {'running': 0/1, 'pid', 'waiting', 'mapped'}.
function! zova#status() abort
  return zova#host#Status()
endfunction
