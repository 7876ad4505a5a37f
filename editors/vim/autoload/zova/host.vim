vim9script
# The Vim host of the zova add-in: starts it as a job with the add-in
# channel on its standard input and output (ADDIN_HOST_FD=0,1, as a Vim job
# gets no other descriptor), and serves its requests as the editor.
#
# Vim strings hold no NUL, so the frames are read as Blobs with
# ch_readblob(): right after each answer the next frame is read at once,
# for a short while, and while a frame is still to come a timer looks
# again. A frame that is cut off, of an unknown kind or too long ends the
# add-in with a message, and so does a frame whose rest has not come five
# seconds after its first byte. Answers go out whole, in one write. The
# add-in's texts are Shift-JIS and Vim's UTF-8; zova/sjis.vim converts at
# the boundary.
import './codes.vim'
import './editor.vim'
import './frame.vim'
import './keys.vim' as fkeys
import './sjis.vim'

const VERSION_MAJOR = 1
const VERSION_MINOR = 0
# The answer to the query "IZ": above 2, so the add-in hands over its macro text.
const QUERY_IZ = 3
# Once its first byte has come, the rest of a frame must follow within this.
const FRAME_REST_MS = 5000
# How long the host waits for the add-in's first frame, for the next frame
# right after an answer, and between looks while a frame is still to come.
const START_WAIT_MS = 2000
const NEXT_WAIT_MS = 50
const POLL_MS = 10
# How long an ending add-in gets before it is stopped with a signal.
const END_WAIT_MS = 2000
# Keys pressed while the add-in is busy, kept for its next wait.
const KEY_QUEUE_MAX = 8
const LABEL_SIZE = 8  # 7 bytes and NUL

# Where the editor's values live for the add-in: one segment, a word each.
const VALUE_SEGMENT = 0x2000
const VALUE_BASE = 0x0100
const MI_AT = 0
const CT_AT = 2
const CL_AT = 4
const CE_AT = 6
const VALUE_BYTES = 8

const MODES = ['n', 'i']

var state: dict<any> = {}    # the running add-in, or {}
var last: dict<any> = {}     # the add-in started last
var ending: list<dict<any>> = []  # add-ins told to end that have not ended yet

def Notify(text: string, level = '')
  if level == 'error'
    echohl ErrorMsg
  elseif level == 'warn'
    echohl WarningMsg
  endif
  echomsg 'ZOVA: ' .. text
  echohl None
enddef

# ---- Keys -------------------------------------------------------------------

def DefaultLabel(n: number, variant: number): string
  return (variant == 1 ? 'S-F' : 'F') .. n
enddef

def LabelOf(n: number, variant: number): string
  return get(get(state.labels, string(n), {}), string(variant), DefaultLabel(n, variant))
enddef

def LabelOfCode(code: number): string
  var [n, variant] = fkeys.Of(code)
  return LabelOf(n, variant == fkeys.SHIFTED ? 1 : 0)
enddef

# ---- Answers ----------------------------------------------------------------

def Send(r: dict<number>, data: list<number>)
  if empty(state) || state.ended
    return
  endif
  try
    ch_sendraw(state.ch, frame.Answer(r, data))
  catch
    Finish('the channel failed: ' .. v:exception, 'error')
  endtry
enddef

# Answers the request the user was asked about, and goes on with the next.
def AnswerPending(Set: func(dict<number>))
  var p = state.pending
  state.pending = {}
  Set(p.regs)
  Send(p.regs, [])
  Serve(NEXT_WAIT_MS)
enddef

# ---- Mappings ---------------------------------------------------------------

# The user's own global mapping of lhs in mode, to be given back later, or {}.
def UserMapping(lhs: string, mode: string): dict<any>
  var m = maparg(lhs, mode, false, true)
  if empty(m) || get(m, 'buffer', 0) != 0
    return {}
  endif
  return m
enddef

# Makes the mapped keys exactly `wanted`: the others go, a mapping of the
# user's own on a key comes back when the add-in lets the key go.
def MapKeys(wanted: list<number>)
  for [code, saved] in items(state.mapped)
    if index(wanted, str2nr(code)) < 0
      var lhs = fkeys.Name(str2nr(code))
      for mode in MODES
        execute 'silent! ' .. mode .. 'unmap ' .. lhs
        if !empty(saved[mode])
          mapset(mode, false, saved[mode])
        endif
      endfor
      remove(state.mapped, code)
    endif
  endfor
  for code in wanted
    if !has_key(state.mapped, string(code))
      var lhs = fkeys.Name(code)
      var saved = {}
      for mode in MODES
        saved[mode] = UserMapping(lhs, mode)
        execute mode .. 'noremap <silent> ' .. lhs .. ' <Cmd>call zova#host#Pressed(' .. code .. ')<CR>'
      endfor
      state.mapped[string(code)] = saved
    endif
  endfor
enddef

# The labels of the mapped keys, in the message area; cut to what fits
# there, so that a narrow window asks no "Press ENTER". While Vim starts
# they wait until it has drawn its screen, for the same reason.
def ShowLabels()
  if empty(state)
    return
  endif
  if !v:vim_did_enter
    autocmd VimEnter * ++once timer_start(0, (_) => ShowLabels())
    return
  endif
  var shown: list<string> = []
  for code in sort(mapnew(keys(state.mapped), (_, c) => str2nr(c)), 'n')
    shown->add(fkeys.Name(code) .. ' ' .. sjis.ToUtf8(LabelOfCode(code)))
  endfor
  if !empty(shown)
    var text = 'ZOVA: ' .. join(shown, '  ')
    var room = max([v:echospace, 1])
    while strdisplaywidth(text) > room
      text = strcharpart(text, 0, strchars(text) - 1)
    endwhile
    echo text
  endif
enddef

# A key of the add-in's: the answer to its wait, or kept for the next one.
export def Pressed(code: number)
  if empty(state) || state.ended
    return
  endif
  var p = state.pending
  editor.UseWindow(0)
  if get(p, 'what', '') == 'wait'
    var i = index(p.codes, code)
    if i >= 0
      AnswerPending((r) => {
        r.bx = i + 1
      })
    endif
  elseif get(p, 'what', '') == 'key'
    AnswerPending((r) => {
      r.dx = code
    })
  elseif empty(p) && len(state.queue) < KEY_QUEUE_MAX
    state.queue->add(code)
  endif
enddef

# ---- Requests ---------------------------------------------------------------

def ValueAt(offset: number): number
  var line = editor.Line()
  var row = editor.Row()
  var column = editor.Column()
  var bytes = {
    [MI_AT]: state.mi,
    [CT_AT]: row % 256, [CT_AT + 1]: (row / 256) % 256,
    [CL_AT]: line % 256, [CL_AT + 1]: (line / 256) % 256,
    [CE_AT]: column % 256, [CE_AT + 1]: (column / 256) % 256,
  }
  return get(bytes, string(offset), 0)
enddef

# `R`: CX bytes at ES:BX; zeros where the editor has no value.
def ReadMemory(r: dict<number>): list<number>
  var out: list<number> = []
  for i in range(min([r.cx, frame.DATA_MAX]))
    var at = r.bx + i - VALUE_BASE
    out->add(r.es == VALUE_SEGMENT && at >= 0 && at < VALUE_BYTES ? ValueAt(at) : 0)
  endfor
  return out
enddef

# `W`: only MI is the add-in's to change; the cursor's words are the editor's.
def WriteMemory(r: dict<number>, data: blob)
  for i in range(len(data))
    if r.es == VALUE_SEGMENT && r.bx + i == VALUE_BASE + MI_AT
      state.mi = data[i]
    endif
  endfor
enddef

# The menu block: width, item count, then the title and the items, each
# ending in NUL.
def ParseMenu(data: blob): list<any>
  var count = len(data) >= 2 ? data[1] : 0
  var parts: list<string> = []
  var at = 2
  while len(parts) <= count && at < len(data)
    var text = frame.Text(frame.Rest(data, at))
    parts->add(sjis.ToUtf8(text))
    at += len(text) + 1
  endwhile
  var title = empty(parts) ? '' : remove(parts, 0)
  return [title, parts]
enddef

# A digit chooses its item at once; the rest as in any popup menu.
def MenuFilter(count: number, id: number, key: string): bool
  if key =~ '^[1-9]$' && str2nr(key) <= count
    popup_close(id, str2nr(key))
    return true
  endif
  return popup_filter_menu(id, key)
enddef

def OpenMenu(r: dict<number>, data: blob): bool
  var [title, items] = ParseMenu(data)
  if empty(items)
    r.bx = 0
    return true
  endif
  var p = {what: 'menu', regs: r}
  state.pending = p
  var s = state
  var Chosen = (choice: number) => {
    if state is s && s.pending is p
      AnswerPending((regs) => {
        regs.bx = choice > 0 ? choice : 0
      })
    endif
  }
  if exists('*popup_menu')
    var id = popup_menu(items, {
      title: ' ' .. title .. ' ',
      filter: function(MenuFilter, [len(items)]),
      callback: (_, result) => Chosen(result),
    })
    var first = r.cx % 256
    if first >= 1 && first <= len(items)
      win_execute(id, 'call cursor(' .. first .. ', 1)')
    endif
  else
    var lines = [title] + mapnew(items, (i, item) => (i + 1) .. '. ' .. item)
    Chosen(inputlist(lines))
  endif
  return false
enddef

# The keys the add-in reads itself in its second loop: both variants of
# every key it has labelled.
def LabelledKeys(): list<number>
  var found: list<number> = []
  for n in keys(state.labels)
    found += [fkeys.Code(str2nr(n), fkeys.PLAIN), fkeys.Code(str2nr(n), fkeys.SHIFTED)]
  endfor
  return found
enddef

def WaitForKey(r: dict<number>, what: string, wanted: list<number> = [])
  state.pending = {what: what, regs: r, codes: wanted}
  MapKeys(what == 'wait' ? wanted : LabelledKeys())
  if !state.labels_shown
    state.labels_shown = true
    ShowLabels()
  endif
  while !empty(state) && !empty(state.queue)
    var code = remove(state.queue, 0)
    Pressed(code)
    if empty(state) || empty(state.pending)
      return
    endif
  endwhile
enddef

# The editor hands a key back to itself: it does what the key does
# without the add-in's mapping.
def PassKey(code: number)
  if !empty(fkeys.Of(code))
    feedkeys(eval('"\' .. fkeys.Name(code) .. '"'), 'n')
  endif
enddef

# Serves one interrupt; the registers in r become the answer. Returns
# [false] when the answer waits for the user, else [true, the data for the
# add-in's buffer].
def ServeInterrupt(f: dict<any>, r: dict<number>): list<any>
  if f.number != codes.SERVICE_INTERRUPT || f.ax != codes.SERVICE_AX
    return [true, []]  # the first half of the key hand-back, or nothing of ours
  endif
  var text = frame.Text(f.data)
  var n = r.cx % 256
  var variant = r.cx / 256
  var key_ok = n >= 1 && n <= fkeys.FUNCTION_KEYS && (variant == 0 || variant == 1)
  var request = r.bx
  if request == codes.REQUEST_PRESENCE
    if r.cx == codes.SIGNATURE
      r.ax = codes.SIGNATURE
      r.bx = VERSION_MAJOR + VERSION_MINOR * 256
    endif
  elseif request == codes.REQUEST_BYTE_VALUE
    var known = r.dx == codes.NAME_MI
    r.es = known ? VALUE_SEGMENT : 0
    r.bx = known ? VALUE_BASE + MI_AT : 0
  elseif request == codes.REQUEST_WORD_VALUE
    var at = get({[codes.NAME_CT]: CT_AT, [codes.NAME_CL]: CL_AT, [codes.NAME_CE]: CE_AT}, string(r.dx), -1)
    r.es = at >= 0 ? VALUE_SEGMENT : 0
    r.bx = at >= 0 ? VALUE_BASE + at : 0
    r.cx = at >= 0 ? ValueAt(at) + ValueAt(at + 1) * 256 : 0
  elseif request == codes.REQUEST_QUERY
    if r.dx == codes.NAME_IZ
      r.dx = QUERY_IZ
    endif
  elseif request == codes.REQUEST_COMMAND
    editor.Command(r.dx, r.cx)
  elseif request == codes.REQUEST_EDIT_BEGIN
    editor.EditBegin()
  elseif request == codes.REQUEST_EDIT_END
    editor.EditEnd()
  elseif request == codes.REQUEST_INSERT
    editor.Insert(sjis.ToUtf8(text))
  elseif request == codes.REQUEST_MACRO
    if text != ''
      Notify('the macro ' .. sjis.ToUtf8(text) .. ' is not run here')
    endif
  elseif request == codes.REQUEST_GET_LABEL
    var size = min([len(f.data), LABEL_SIZE])
    if size == 0
      return [true, []]
    endif
    var label = key_ok ? sjis.SjisCut(LabelOf(n, variant), size - 1) : ''
    return [true, sjis.ToBytes(label) + repeat([0], size - len(label))]
  elseif request == codes.REQUEST_SET_LABEL
    if key_ok
      if !has_key(state.labels, string(n))
        state.labels[string(n)] = {}
      endif
      state.labels[string(n)][string(variant)] = sjis.SjisCut(text, LABEL_SIZE - 1)
      state.labels_shown = false
    endif
  elseif request == codes.REQUEST_MESSAGE
    Notify(sjis.ToUtf8(text))
  elseif request == codes.REQUEST_WAIT_KEYS
    WaitForKey(r, 'wait', fkeys.ParseList(text))
    return [false]
  elseif request == codes.REQUEST_MENU
    return [OpenMenu(r, f.data), []]
  elseif request == codes.REQUEST_GET_KEY
    WaitForKey(r, 'key')
    return [false]
  elseif request == codes.REQUEST_PASS_KEY
    PassKey(r.dx)
    r.bx = codes.PASS_KEY_GO_ON
  endif
  return [true, []]
enddef

# ---- Reading the channel ----------------------------------------------------

# What has come from the add-in within `wait_ms`; 0z when nothing has.
def Read(s: dict<any>, wait_ms: number): blob
  try
    return ch_readblob(s.ch, {timeout: wait_ms})
  catch
    return 0z
  endtry
enddef

def Closed(s: dict<any>): bool
  return ch_status(s.ch, {part: 'out'}) == 'closed'
enddef

def StartPolling(s: dict<any>)
  if s.poll == 0
    s.poll = timer_start(POLL_MS, (_) => {
      if state is s
        Serve(0)
      endif
    }, {repeat: -1})
  endif
enddef

def StopPolling(s: dict<any>)
  if s.poll != 0
    timer_stop(s.poll)
    s.poll = 0
  endif
enddef

# Serves the frames that have come, one at a time, until one waits for the
# user. The first read waits up to `wait_ms` for the add-in's next frame;
# when it has not come whole, the timer looks again.
def Serve(wait_ms: number)
  var s = state
  if empty(s)
    return
  endif
  var wait = wait_ms
  editor.Enter()
  while state is s && !s.ended && empty(s.pending)
    var taken = frame.Take(s.bytes)
    if len(taken) > 2
      Finish(taken[2] .. ' came from the add-in; it is ended', 'error')
      return
    endif
    var f = taken[0]
    if empty(f)
      var got = Read(s, wait)
      wait = 0
      if len(got) > 0
        s.bytes += got
        if empty(s.rest_since)
          s.rest_since = reltime()
        endif
        continue
      endif
      if Closed(s)
        if len(s.bytes) > 0
          Finish('a frame from the add-in was cut off; it is ended', 'error')
        else
          Finish('', '', 'the add-in has ended')
        endif
        return
      endif
      if len(s.bytes) > 0 && reltimefloat(reltime(s.rest_since)) * 1000 > FRAME_REST_MS
        Finish('a frame from the add-in was cut off; it is ended', 'error')
        return
      endif
      StartPolling(s)
      return
    endif
    s.bytes = taken[1]
    s.rest_since = len(s.bytes) > 0 ? reltime() : []
    var r: dict<number> = {ax: f.ax, bx: f.bx, cx: f.cx, dx: f.dx, es: f.es}
    if f.kind == codes.FRAME_READ
      Send(r, ReadMemory(r))
    elseif f.kind == codes.FRAME_WRITE
      WriteMemory(r, f.data)
      Send(r, [])
    else
      # A request Vim refuses (a buffer that may not be changed, say) is
      # named and answered with the registers as they came, so the add-in
      # goes on.
      var answer: list<any>
      try
        answer = ServeInterrupt(f, r)
      catch
        Notify(matchstr(v:exception, '^[^\n]*'), 'error')
        s.pending = {}
        r = {ax: f.ax, bx: f.bx, cx: f.cx, dx: f.dx, es: f.es}
        answer = [true, []]
      endtry
      if answer[0]
        Send(r, answer[1])
      endif
    endif
    wait = NEXT_WAIT_MS
  endwhile
  if !empty(s.pending) || s.ended
    StopPolling(s)
  endif
enddef

# ---- The add-in's life ------------------------------------------------------

# Shows a line of the add-in's console output: UTF-8 as it is, anything
# else taken as Shift-JIS.
def ShowConsole(line: string)
  var text = substitute(line, '[\r\n]\+$', '', '')
  if text == ''
    return
  endif
  var i = 0
  var valid = true
  while i < len(text) && valid
    var [n, ok] = sjis.Utf8Length(text, i)
    valid = ok
    i += n
  endwhile
  Notify(valid ? text : sjis.ToUtf8(text))
enddef

def Gone(s: dict<any>)
  s.exited = true
  var i = index(ending, s)
  if i >= 0
    remove(ending, i)
  endif
  if s.kill != 0
    timer_stop(s.kill)
    s.kill = 0
  endif
  if state is s
    Serve(0)  # what is still in the channel
  endif
  if state is s
    if len(s.bytes) > 0
      Finish('a frame from the add-in was cut off; it is ended', 'error')
    else
      Finish('', '', 'the add-in has ended')
    endif
  elseif s.end_note != ''
    Notify(s.end_note)
    s.end_note = ''
  endif
enddef

# Ends the add-in: closing the channel tells it to go, and one that does not
# go in time is stopped. The mappings go and the labels are given back.
# `reason` is shown at once; `note` once the add-in is gone.
def Finish(reason: string, level = '', note = '')
  var s = state
  if empty(s) || s.ended
    return
  endif
  s.ended = true
  s.pending = {}
  s.queue = []
  StopPolling(s)
  try
    ch_close(s.ch)
  catch
  endtry
  MapKeys([])
  s.labels = {}
  editor.Reset()
  state = {}
  if reason != ''
    Notify(reason, level)
  endif
  if job_status(s.job) != 'run'
    s.exited = true
  endif
  if s.exited
    if note != ''
      Notify(note)
    endif
  else
    s.end_note = note
    ending->add(s)
    s.kill = timer_start(END_WAIT_MS, (_) => {
      if job_status(s.job) == 'run'
        job_stop(s.job, 'kill')
      endif
    })
  endif
enddef

# Starts the add-in `program` (searched on PATH, "~" expanded) with `args`,
# and waits a moment until it has taken its key.
export def Start(options: dict<any> = {})
  if !empty(state)
    Notify('the add-in is running already', 'warn')
    return
  endif
  if !has('job') || !has('channel')
    Notify('the plugin needs a Vim with +job and +channel', 'error')
    return
  endif
  # The conversions at the channel are between Shift-JIS and UTF-8.
  if &encoding != 'utf-8'
    Notify("the plugin needs 'encoding' utf-8 (:set encoding=utf-8 in the vimrc)", 'error')
    return
  endif
  var program = expand(get(options, 'program', get(g:, 'zova_program', 'zova')))
  var args = get(options, 'args', get(g:, 'zova_args', []))
  if !executable(program)
    Notify('cannot start ' .. program .. ': no such program, or not executable', 'error')
    return
  endif
  var s: dict<any> = {
    bytes: 0z, labels: {}, mapped: {}, queue: [], pending: {}, mi: 0,
    ended: false, exited: false, labels_shown: false, rest_since: [],
    poll: 0, kill: 0, end_note: '',
  }
  s.job = job_start([program] + args, {
    in_mode: 'raw', out_mode: 'raw', err_mode: 'nl', drop: 'never',
    err_cb: (_, line) => ShowConsole(line),
    exit_cb: (_, _) => Gone(s),
    env: {ADDIN_HOST_FD: '0,1'},
    stoponexit: 'kill',
  })
  if job_status(s.job) == 'fail'
    Notify('cannot start ' .. program, 'error')
    return
  endif
  s.ch = job_getchannel(s.job)
  s.pid = job_info(s.job).process
  state = s
  last = s
  augroup zova
    autocmd!
    autocmd VimLeavePre * call zova#host#Stop()
  augroup END
  editor.UseWindow(0)
  Serve(START_WAIT_MS)
enddef

# Ends the add-in and waits, a little, until it is gone and reaped (when
# Vim quits); one that is still there then is killed.
export def Stop()
  Finish('')
  for round in range(2)
    # By the clock: on a loaded machine each sleep takes longer than asked.
    var since = reltime()
    while reltimefloat(reltime(since)) * 1000 < END_WAIT_MS
        && !empty(filter(copy(ending), (_, s) => job_status(s.job) == 'run'))
      sleep 10m
    endwhile
    for s in ending
      if job_status(s.job) == 'run'
        job_stop(s.job, 'kill')
      endif
    endfor
  endfor
enddef

# The add-in's own key of the given variant: from the list it waits on,
# else the key it has labelled.
def OwnKey(variant: number): number
  for code in get(state.pending, 'codes', [])
    if code % 256 == variant
      return code
    endif
  endfor
  for code in keys(state.mapped)
    if str2nr(code) % 256 == variant
      return str2nr(code)
    endif
  endfor
  return 0
enddef

def PressOwn(variant: number)
  if empty(state)
    Notify('the add-in is not running', 'warn')
    return
  endif
  var code = OwnKey(variant)
  if code != 0
    Pressed(code)
  endif
enddef

# :ZovaPaste, the first variant of the add-in's key.
export def Paste()
  PressOwn(fkeys.PLAIN)
enddef

# :ZovaMenu, the second variant.
export def Menu()
  PressOwn(fkeys.SHIFTED)
enddef

# What the add-in is doing, for a status line or a test.
export def Status(): dict<any>
  if empty(state)
    return {running: false, ending: !empty(last) && !last.exited}
  endif
  var mapped = sort(mapnew(keys(state.mapped), (_, c) => fkeys.Name(str2nr(c))))
  var p = state.pending
  return {
    running: true,
    pid: state.pid,
    waiting: !empty(p) && p.what != 'menu',
    mapped: mapped,
  }
enddef
