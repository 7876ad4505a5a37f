#!/bin/sh
# Bytes that the line editor writes to the terminal for 60 characters typed
# in one burst (a paste, a fast typist) against the same 60 typed one at a
# time with a pause after each, so that the editor goes idle and repaints.
#
#   bench/editor_burst.sh [build folder]     (default: build)
#
# The driver runs on a pseudo-terminal of a small helper, which answers the
# console's position queries (always the same answer: the byte count of the
# editor does not depend on the position, since every position is written
# with two digits per number). Counted: every byte the terminal receives
# from the first key typed to the idle screen before Enter. Not a test.
set -eu
build=${1:-build}
driver="$build/tests/assistant/console/line_editor_driver"
if [ ! -x "$driver" ]; then
  echo "no driver at $driver; build the target line_editor_driver first" >&2
  exit 1
fi

exec python3 - "$driver" <<'PYTHON'
import fcntl, os, pty, select, struct, sys, termios, time

DRIVER = sys.argv[1]
TEXT = b"Re: the quick brown fox jumps over the lazy dog 0123456789 ok"[:60]
QUERY = b"\x1b[6n"
ANSWER = b"\x1b[05;01R"
IDLE = 0.15    # seconds without output that count as idle
TIMEOUT = 20.0

def run(burst):
    pid, fd = pty.fork()
    if pid == 0:
        os.environ.update(LANG="C.UTF-8", TERM="xterm-256color", LINES="25", COLUMNS="80")
        os.execv(DRIVER, [DRIVER, "--hw", "DV", "--capacity", "79", "--prompt", ">"])
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    out = bytearray()
    answered = 0

    def pump(timeout):
        """Reads what is there within `timeout`; answers new position queries."""
        nonlocal answered
        ready, _, _ = select.select([fd], [], [], timeout)
        if not ready:
            return False
        try:
            chunk = os.read(fd, 65536)
        except OSError:
            chunk = b""
        if not chunk:
            raise EOFError
        out.extend(chunk)
        queries = out.count(QUERY)
        while answered < queries:
            os.write(fd, ANSWER)
            answered += 1
        return True

    def settle():
        deadline = time.monotonic() + TIMEOUT
        while pump(IDLE):
            if time.monotonic() > deadline:
                sys.exit("the editor never went idle")

    def wait_for(text):
        deadline = time.monotonic() + TIMEOUT
        while text not in out:
            if time.monotonic() > deadline:
                sys.exit("the editor never showed %r" % text)
            pump(0.1)

    wait_for("挿入".encode())
    settle()
    start = len(out)
    if burst:
        os.write(fd, TEXT)
    else:
        for c in TEXT:
            os.write(fd, bytes([c]))
            settle()
    settle()
    typed = len(out) - start
    os.write(fd, b"\r")
    wait_for(b"RESULT ")
    try:
        while True:
            pump(1.0)
    except EOFError:
        pass
    os.waitpid(pid, 0)
    result = out[out.index(b"RESULT "):].split(b"\r\n")[0].decode()
    if not result.startswith("RESULT 60 "):
        sys.exit("unexpected result: " + result)
    return typed

burst = run(True)
single = run(False)
print("60 characters in one burst:     %6d bytes to the terminal" % burst)
print("60 characters one at a time:    %6d bytes to the terminal" % single)
PYTHON
