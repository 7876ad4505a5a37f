" Sets up one case of the Vim host tests inside `vim -Nu NONE` on a
" pseudo-terminal: the text, the register and the cursor, then starts the
" add-in through the plugin. The test then types its keys on the terminal;
" Ctrl-T waits until the add-in has done its part (it waits again, or has
" ended), and :call ZovaTestEnd() writes what came of it and quits. The case
" is the Vim script named by ZOVA_TEST_CASE, which sets g:case; every wait
" has a timeout.
"
" The result, one item a line: "line TEXT", "cursor LINE COL ROW" (COL a
" 0-based UTF-8 byte column), "running 0|1", "pid N", "mapped MODE LHS RHS",
" "undo TEXT" (the lines after one undo, when the case asks for it),
" "message TEXT" (the message history), "fail WHAT".
execute 'source ' . fnameescape($ZOVA_TEST_CASE)
let s:out = []
let s:wait_ms = 5000

" What the run is doing, for the watchdog's report.
let s:doing = 'taking the keys'

" Should anything hang, the run still ends, with the reason written: what
" it was doing and how the add-in stood then.
function! s:watchdog(timer) abort
  let s = zova#status()
  call add(s:out, printf('fail the run hung while %s (running %d, ending %d)',
        \ s:doing, s.running ? 1 : 0, get(s, 'ending', 0) ? 1 : 0))
  call writefile(s:out, g:case.out)
  cquit!
endfunction
let s:watchdog_timer = timer_start(20000, function('s:watchdog'))

" The milliseconds since `start` by the clock: on a loaded machine every
" sleep takes longer than asked, so the waits count time, not rounds.
function! s:ms_since(start) abort
  return float2nr(reltimefloat(reltime(a:start)) * 1000)
endfunction

set cmdheight=3 noswapfile
let &virtualedit = get(g:case, 'virtualedit', '')
" The text comes from a file, so that no undo step takes it away.
let s:text_file = fnamemodify(g:case.out, ':h') . '/text.txt'
call writefile(g:case.text, s:text_file)
execute 'edit ' . fnameescape(s:text_file)
if has_key(g:case, 'paste')
  call setreg('"', g:case.paste.lines, g:case.paste.type)
endif
if has_key(g:case, 'window')
  execute 'resize ' . g:case.window
endif
let [s:line, s:col] = g:case.cursor
call winrestview({'topline': s:line - get(g:case, 'row', 1) + 1, 'lnum': s:line, 'col': s:col})
call cursor(s:line, s:col + 1)
for s:command in get(g:case, 'commands', [])
  execute s:command
endfor

function! s:settled() abort
  let s = zova#status()
  return !s.running || s.waiting
endfunction

" Waits until the add-in has done its part; timers and the channel run meanwhile.
function! ZovaTestSettle() abort
  let start = reltime()
  while !s:settled() && s:ms_since(start) < s:wait_ms
    sleep 10m
  endwhile
  if !s:settled()
    call add(s:out, 'fail the add-in did not wait again')
  endif
endfunction
nnoremap <C-T> <Cmd>call ZovaTestSettle()<CR>
inoremap <C-T> <Cmd>call ZovaTestSettle()<CR>

" With settle_ms, waits that long at most for the add-in to end instead.
" From here the run has END_SLACK_MS more to quit, the host's own wait for
" an ending add-in included; the test waits longer than that.
let s:END_SLACK_MS = 8000
function! ZovaTestEnd() abort
  let settle_ms = get(g:case, 'settle_ms', 0)
  call timer_stop(s:watchdog_timer)
  let s:watchdog_timer = timer_start((settle_ms > 0 ? settle_ms : s:wait_ms) + s:END_SLACK_MS,
        \ function('s:watchdog'))
  let s:doing = 'settling'
  if settle_ms == 0
    call ZovaTestSettle()
  endif
  let s:doing = 'waiting for the add-in to end'
  let start = reltime()
  while s:ms_since(start) < settle_ms && (zova#status().running || zova#status().ending)
    sleep 10m
  endwhile
  let s:doing = 'writing the result'
  for l in getline(1, '$')
    call add(s:out, 'line ' . l)
  endfor
  call add(s:out, printf('cursor %d %d %d', line('.'), col('.') - 1, winline()))
  let s = zova#status()
  call add(s:out, 'running ' . (s.running ? 1 : 0))
  if has_key(s, 'pid')
    call add(s:out, 'pid ' . s.pid)
  endif
  for mode in ['n', 'i']
    for n in range(1, 12)
      for lhs in ['<F' . n . '>', '<S-F' . n . '>']
        let m = maparg(lhs, mode, 0, 1)
        if !empty(m) && lhs !=# '<C-T>'
          call add(s:out, 'mapped ' . mode . ' ' . lhs . ' ' . m.rhs)
        endif
      endfor
    endfor
  endfor
  if get(g:case, 'undo', 0)
    undo
    for l in getline(1, '$')
      call add(s:out, 'undo ' . l)
    endfor
  endif
  for l in split(execute('messages'), "\n")
    if l =~# '^ZOVA: '
      call add(s:out, 'message ' . l)
    endif
  endfor
  call writefile(s:out, g:case.out)
  let s:doing = 'quitting'
  qall!
endfunction

if get(g:case, 'by_command', 0)
  let g:zova_program = g:case.program
  ZovaStart
else
  call zova#start({'program': g:case.program})
endif
