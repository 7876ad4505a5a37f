#!/bin/sh
# zorvik on a slow link: a relay between a terminal emulator and the
# program that delays every byte by D ms each way (a user on ssh to a far
# host), against `vim -u NONE` on the same log over the same link. Not a
# test.
#
#   bench/console_relay.sh [build folder] [delays in ms...]
#       (defaults: build, then 0 50 150)
#
# The emulator is libvterm (through ctypes): it draws what arrives and
# answers what a terminal answers (the position query ESC [ 6 n, the device
# attributes). Printed for each D:
#   ready     ms from the start until the emulator shows the program
#             waiting for keys: zorvik's title prompt with its mode
#             indicator, vim's log with its file message
#   queries   position queries the program sent before it was ready, and
#             in how many round trips (a query sent while none was waiting
#             for its answer starts one)
#   ratio     zorvik's ready over vim's
# Then, at D = 0, what a whole reply costs in queries (F1 F3 Enter, Enter
# for the menu, a template line, the editor batch, the tidy step), and what
# the terminal gets for 60 characters typed into the title in one burst and
# one at a time: write calls of the program (counted with strace when it is
# installed) and bytes.
#
# Needs python3 and libvterm (the library the tests use); vim and strace
# where installed. Everything runs in a scratch copy of examples/ that is
# removed at the end.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
[ $# -gt 0 ] && shift
delays=${*:-0 50 150}
zorvik="$build/zorvik"
case $zorvik in /*) ;; *) zorvik="$PWD/$zorvik" ;; esac
if [ ! -x "$zorvik" ]; then
  echo "no program at $zorvik; build the target zorvik first" >&2
  exit 1
fi
scratch=$(mktemp -d "${TMPDIR:-/tmp}/zorvik_relay.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
cp -r "$here/examples/." "$scratch/"

exec python3 - "$zorvik" "$scratch" $delays <<'PYTHON'
import ctypes, fcntl, os, pty, select, shutil, signal, struct, sys, termios, time

ZORVIK, SCRATCH = sys.argv[1], sys.argv[2]
DELAYS = [int(d) for d in sys.argv[3:]]
ROWS, COLS = 25, 80
QUIET = 1.0       # seconds of silence that mean "waiting for keys"
TIMEOUT = 20.0
QUERY = b"\x1b[6n"

vt_lib = ctypes.CDLL("libvterm.so.0")
OUTPUT_CB = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_size_t, ctypes.c_void_p)
class Rect(ctypes.Structure):
    _fields_ = [("start_row", ctypes.c_int), ("end_row", ctypes.c_int),
                ("start_col", ctypes.c_int), ("end_col", ctypes.c_int)]
vt_lib.vterm_new.restype = ctypes.c_void_p
vt_lib.vterm_new.argtypes = [ctypes.c_int, ctypes.c_int]
vt_lib.vterm_set_utf8.argtypes = [ctypes.c_void_p, ctypes.c_int]
vt_lib.vterm_output_set_callback.argtypes = [ctypes.c_void_p, OUTPUT_CB, ctypes.c_void_p]
vt_lib.vterm_obtain_screen.restype = ctypes.c_void_p
vt_lib.vterm_obtain_screen.argtypes = [ctypes.c_void_p]
vt_lib.vterm_screen_reset.argtypes = [ctypes.c_void_p, ctypes.c_int]
vt_lib.vterm_screen_enable_altscreen.argtypes = [ctypes.c_void_p, ctypes.c_int]
vt_lib.vterm_input_write.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_size_t]
vt_lib.vterm_screen_get_text.restype = ctypes.c_size_t
vt_lib.vterm_screen_get_text.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_size_t, Rect]
vt_lib.vterm_free.argtypes = [ctypes.c_void_p]

class Emulator:
    def __init__(self):
        self.vt = vt_lib.vterm_new(ROWS, COLS)
        vt_lib.vterm_set_utf8(self.vt, 1)
        self.answers = bytearray()
        self.cb = OUTPUT_CB(lambda s, n, u: self.answers.extend(ctypes.string_at(s, n)))
        vt_lib.vterm_output_set_callback(self.vt, self.cb, None)
        self.screen = vt_lib.vterm_obtain_screen(self.vt)
        vt_lib.vterm_screen_enable_altscreen(self.screen, 1)
        vt_lib.vterm_screen_reset(self.screen, 1)
    def feed(self, data):
        vt_lib.vterm_input_write(self.vt, bytes(data), len(data))
        out = bytes(self.answers)
        self.answers.clear()
        return out
    def text(self):
        buf = ctypes.create_string_buffer(ROWS * COLS * 8)
        n = vt_lib.vterm_screen_get_text(self.screen, buf, len(buf), Rect(0, ROWS, 0, COLS))
        return buf.raw[:n].decode("utf-8", "replace")
    def close(self):
        vt_lib.vterm_free(self.vt)

class Relay:
    """The program on a pseudo-terminal; every byte reaches the other side D ms later."""
    def __init__(self, argv, delay_ms, env, strace_to=None):
        self.delay = delay_ms / 1000.0
        self.emu = Emulator()
        self.to_screen = []    # (due, bytes)
        self.to_program = []
        self.out = bytearray()      # everything the program wrote
        self.screen_times = []      # (time, bytes delivered to the emulator)
        self.queries = 0
        self.round_trips = 0
        self.waiting = 0            # queries sent whose answers have not reached the program
        self.start = time.monotonic()
        self.last_output = self.start
        if strace_to and shutil.which("strace"):
            argv = ["strace", "-f", "-qq", "-ttt", "-e", "trace=write", "-e", "signal=none",
                    "-o", strace_to] + argv
        pid, fd = pty.fork()
        if pid == 0:
            os.chdir(SCRATCH)
            os.environ.clear()
            os.environ.update(env)
            os.execvp(argv[0], argv)
        fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLS, 0, 0))
        self.pid, self.fd, self.ended = pid, fd, False

    def step(self, timeout):
        now = time.monotonic()
        dues = [item[0] for item in self.to_screen[:1] + self.to_program[:1]]
        wait = min([timeout] + [max(0.0, d - now) for d in dues])
        ready = [] if self.ended else select.select([self.fd], [], [], wait)[0]
        if self.ended and wait > 0:
            time.sleep(wait)
        now = time.monotonic()
        if ready:
            try:
                chunk = os.read(self.fd, 65536)
            except OSError:
                chunk = b""
            if not chunk:
                self.ended = True
            else:
                self.out.extend(chunk)
                self.last_output = now
                n = chunk.count(QUERY)
                if n:
                    if self.waiting == 0:
                        self.round_trips += 1
                    self.waiting += n
                    self.queries += n
                self.to_screen.append((now + self.delay, chunk))
        while self.to_screen and self.to_screen[0][0] <= now:
            _, data = self.to_screen.pop(0)
            self.screen_times.append((now, data))
            answer = self.emu.feed(data)
            if answer:
                self.to_program.append((now + self.delay, answer, answer.count(b"R")))
        while self.to_program and self.to_program[0][0] <= now:
            item = self.to_program.pop(0)
            if not self.ended:
                try:
                    os.write(self.fd, item[1])
                except OSError:
                    pass
            if len(item) > 2:
                self.waiting = max(0, self.waiting - item[2])

    def type(self, data):
        self.to_program.append((time.monotonic() + self.delay, data))
        self.last_output = time.monotonic() + self.delay  # the quiet starts after it arrives

    def settle(self, must_show=None):
        """Runs until nothing arrives for QUIET seconds with must_show on the screen;
        returns when must_show first appeared there (else the last delivery)."""
        deadline = time.monotonic() + TIMEOUT
        shown = None
        while True:
            self.step(0.05)
            now = time.monotonic()
            if must_show is not None and shown is None and must_show in self.emu.text():
                shown = now
            idle = not self.to_screen and not self.to_program and now - self.last_output > QUIET
            if idle and (must_show is None or shown is not None):
                if shown is not None:
                    return shown
                return self.screen_times[-1][0] if self.screen_times else now
            if self.ended and not self.to_screen and not self.to_program:
                return None
            if now > deadline:
                sys.exit("no quiet screen within %d s; screen:\n%s" % (TIMEOUT, self.emu.text()))

    def finish(self):
        try:
            os.kill(self.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        os.waitpid(self.pid, 0)
        os.close(self.fd)
        self.emu.close()

BASE_ENV = {"PATH": SCRATCH + ":" + os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": SCRATCH, "LANG": "C.UTF-8", "TERM": "xterm-256color", "EDITOR": "true"}

def fresh_folder():
    for name in ("handle.dat", "handle.bak", "handle.tmp"):
        try:
            os.remove(os.path.join(SCRATCH, name))
        except FileNotFoundError:
            pass
    for name in os.listdir(SCRATCH):
        if name.endswith(".up"):
            os.remove(os.path.join(SCRATCH, name))

ZORVIK_ARGV = [ZORVIK, "pcvan_board.log", "3", "Zorvik.CFG"]
PROMPT = "タイトル入力>"
READY = "<挿入>"   # drawn with the key help, once the prompt waits for keys

def zorvik_ready(delay):
    fresh_folder()
    r = Relay(ZORVIK_ARGV, delay, BASE_ENV)
    t = r.settle(READY)
    result = ((t - r.start) * 1000, r.queries, r.round_trips)
    r.finish()
    return result

def vim_ready(delay):
    env = dict(BASE_ENV)
    r = Relay(["vim", "-u", "NONE", "-N", "-i", "NONE", "pcvan_board.log"], delay, env)
    t = r.settle('"pcvan_board.log"')
    result = ((t - r.start) * 1000, r.queries, r.round_trips)
    r.finish()
    return result

have_vim = shutil.which("vim") is not None
print("time to ready, and position queries (round trips) before it; %dx%d, UTF-8" % (COLS, ROWS))
print("%6s  %10s %14s  %10s %14s  %6s" % ("D ms", "zorvik ms", "queries", "vim ms", "queries", "ratio"))
for d in DELAYS:
    zt, zq, zr = zorvik_ready(d)
    if have_vim:
        vt, vq, vr = vim_ready(d)
        print("%6d  %10.0f %8d (%3d)  %10.0f %8d (%3d)  %6.1f" % (d, zt, zq, zr, vt, vq, vr, zt / vt))
    else:
        print("%6d  %10.0f %8d (%3d)  %10s" % (d, zt, zq, zr, "no vim"))

# A whole reply at D = 0: every query the run sends, the children included.
fresh_folder()
r = Relay(ZORVIK_ARGV, 0, BASE_ENV)
r.settle(PROMPT)
before = (r.queries, r.round_trips)
for keys, wait_for in ((b"\x1bOP\x1bOR\r", "Cancel"), (b"\r", ">たなかさん,"), (b"hello\r", None)):
    r.type(keys)
    r.settle(wait_for)
deadline = time.monotonic() + TIMEOUT
while not r.ended and time.monotonic() < deadline:
    r.step(0.1)
if not r.ended:
    sys.exit("the reply did not end; screen:\n" + r.emu.text())
print("whole reply at D = 0: %d queries in %d round trips (%d in %d before the title prompt)"
      % (r.queries, r.round_trips, before[0], before[1]))
r.finish()

# The title field: 60 characters at once, then 60 one at a time.
TEXT = b"the quick brown fox jumps over the lazy dog 0123456789 okay!"[:60]
def typing(burst):
    fresh_folder()
    trace = os.path.join(SCRATCH, "strace.out")
    r = Relay(ZORVIK_ARGV, 0, BASE_ENV, strace_to=trace)
    r.settle(PROMPT)
    start_bytes, t0 = len(r.out), time.time()
    if burst:
        r.type(TEXT)
        r.settle()
    else:
        for c in TEXT:
            r.type(bytes([c]))
            deadline = time.monotonic() + 0.15
            while time.monotonic() < deadline:
                r.step(0.02)
        r.settle()
    t1 = time.time()
    r.finish()
    nbytes = len(r.out) - start_bytes
    writes = None
    if os.path.exists(trace):
        writes = 0
        with open(trace) as f:
            for line in f:
                parts = line.split(None, 2)
                if len(parts) == 3 and parts[2].startswith("write(1,") and t0 <= float(parts[1]) <= t1:
                    writes += 1
        os.remove(trace)
    return writes, nbytes

for label, burst in (("60 characters in one burst", True), ("60 characters one at a time", False)):
    writes, nbytes = typing(burst)
    w = "%d writes" % writes if writes is not None else "writes n/a (no strace)"
    print("%-28s %s, %d bytes (%.1f a key)" % (label + ":", w, nbytes, nbytes / 60.0))
PYTHON
