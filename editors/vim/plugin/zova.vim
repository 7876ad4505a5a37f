" The zova add-in's host for Vim: the commands only. Nothing runs until
" :ZovaStart (or zova#start()) starts the add-in; see :help zova.
if exists('g:loaded_zova') || v:version < 900
  finish
endif
let g:loaded_zova = 1

command! -bar ZovaStart call zova#start()
command! -bar ZovaStop call zova#stop()
command! -bar ZovaPaste call zova#paste()
command! -bar ZovaMenu call zova#menu()
