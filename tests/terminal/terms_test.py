"""The terminal types players arrive with, in a pseudo-terminal of 80x25: under TERM=dumb
hunchlot plays a whole game as lines with no escape byte; under TERM=linux and TERM=vt100 it
sends no colour those lack (no bright backgrounds on the console, no colour at all on the
VT100) and no alternate screen, and clears the screen at the end; in every case the cursor
ends at the bottom left. Ctrl+\\ with core files allowed ends the run without a core dump.
Sixel asked for where the terminal's answer has none: the game in cells and one line saying
so at the end.

Usage: terms_test.py BUILD_DIR
"""
import os
import pty
import re
import resource
import signal
import subprocess
import select
import struct
import sys
import termios
import threading
import fcntl
import time

build = os.path.abspath(sys.argv[1])
hunchlot = os.path.join(build, "hunchlot")


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


class Run:
    def __init__(self, term, options=()):
        self.term = term
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            env = {k: v for k, v in os.environ.items() if k not in ("COLORTERM", "TERM_PROGRAM")}
            env["TERM"] = term
            # Core files allowed: a key that ends the run must still write none.
            hard = resource.getrlimit(resource.RLIMIT_CORE)[1]
            resource.setrlimit(resource.RLIMIT_CORE, (hard, hard))
            os.execve(hunchlot, [hunchlot, "--terminal", "--speed", "instant", *options], env)
        fcntl.ioctl(self.fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        self.out = b""
        self.answered = False

    def read(self, timeout):
        if select.select([self.fd], [], [], timeout)[0]:
            try:
                data = os.read(self.fd, 1 << 16)
            except OSError:
                data = b""
            self.out += data
            if not self.answered and b"\x1b[c" in self.out:
                os.write(self.fd, b"\x1b[?1;2c")  # a VT100 with the advanced video option
                self.answered = True
            return bool(data)
        return True

    def wait_for(self, text, timeout=20):
        end = time.time() + timeout
        start = len(self.out)
        while text.encode() not in self.out[start - 200 if start > 200 else 0:]:
            if time.time() > end or not self.read(0.1):
                fail("%s: waited for %r; the output ends %r" % (self.term, text, self.out[-300:]))

    def key(self, keys):
        os.write(self.fd, keys.encode())

    def finish(self):
        end = time.time() + 20
        while time.time() < end:
            if not self.read(0.1):
                break
        _, status = os.waitpid(self.pid, 0)
        os.close(self.fd)
        if not os.WIFEXITED(status) or os.WEXITSTATUS(status) != 0:
            fail("%s: hunchlot ended with %r" % (self.term, status))
        return self.out


def play(term):
    r = Run(term)
    r.wait_for("PRESS A KEY")
    r.key("x")
    r.wait_for("What is your guess")
    r.key("50\r")
    r.wait_for("Guess higher")
    r.key("97\r")
    r.wait_for("PLAY AGAIN")
    r.key("N\r")
    r.wait_for("SPACEBAR")
    r.key(" ")
    return r.finish()


def sgr_parameters(out):
    return {int(p) for m in re.finditer(rb"\x1b\[([0-9;]*)m", out)
            for p in m.group(1).split(b";") if p}


def quit_key():
    """Ctrl+\\ ends the run as SIGQUIT does, without a core dump."""
    r = Run("xterm-256color")
    r.wait_for("PRESS A KEY")
    r.key("\x1c")
    end = time.time() + 20
    while time.time() < end and r.read(0.1):
        pass
    _, status = os.waitpid(r.pid, 0)
    os.close(r.fd)
    if not os.WIFSIGNALED(status) or os.WTERMSIG(status) != signal.SIGQUIT:
        fail("Ctrl+\\: hunchlot ended with %r, not by SIGQUIT" % status)
    if os.WCOREDUMP(status):
        fail("Ctrl+\\ dumped core")
    outs["quit"] = b""


def forced_sixel():
    """Sixel asked for where the answer has none: drawn in cells, said after the end."""
    r = Run("xterm-256color", ("--terminal-graphics", "sixel"))
    r.wait_for("PRESS A KEY")
    r.key("x")
    r.wait_for("What is your guess")
    r.key("\x03")
    end = time.time() + 20
    while time.time() < end and r.read(0.1):
        pass
    os.waitpid(r.pid, 0)
    os.close(r.fd)
    if b"\x1bP" in r.out:
        fail("forced sixel: a sixel image sent to a terminal without them")
    tail = r.out[r.out.rfind(b"\x1b[?1049l"):]
    if b"the terminal does not show sixel images: drawn with half blocks instead" not in tail:
        fail("forced sixel: no line after the end: %r" % tail[-200:])
    outs["sixel"] = b""


# Over SSH without a terminal, the player is told how to connect, not the host's option.
no_terminal = subprocess.run([hunchlot, "--terminal"], stdin=subprocess.DEVNULL,
                             capture_output=True, text=True,
                             env=dict(os.environ, SSH_CONNECTION="192.0.2.1 50000 192.0.2.2 22"))
if no_terminal.returncode != 2 or \
        "this game needs a terminal: connect with ssh -t" not in no_terminal.stderr:
    fail("without a terminal over SSH: status %d, %r" % (no_terminal.returncode,
                                                         no_terminal.stderr))

# The runs side by side: each waits for the states it checks, not for the others.
outs = {}
threads = [threading.Thread(target=lambda t=t: outs.__setitem__(t, play(t)))
           for t in ("dumb", "linux", "vt100", "xterm-256color")]
threads.append(threading.Thread(target=quit_key))
threads.append(threading.Thread(target=forced_sixel))
for t in threads:
    t.start()
for t in threads:
    t.join()
if len(outs) != 6:
    sys.exit(1)  # a run failed and said why

out = outs["dumb"]
if b"\x1b" in out:
    i = out.index(b"\x1b")
    fail("dumb: an escape byte in the output: %r" % out[max(0, i - 40):i + 40])
if not out.startswith(b"TERM=dumb cannot move the cursor"):
    fail("dumb: the first line does not say so: %r" % out[:120])
for wanted in (b"Guess higher.", b"You win!", b"PRESS SPACEBAR TO END"):
    if wanted not in out:
        fail("dumb: %r is not written" % wanted)

for term, allowed in (("linux", set(range(0, 50)) | set(range(90, 98))), ("vt100", {0, 7})):
    out = outs[term]
    sent = sgr_parameters(out)
    if sent - allowed:
        fail("%s: SGR parameters it does not have: %s" % (term, sorted(sent - allowed)))
    if b"\x1b[?1049" in out:
        fail("%s: the alternate screen is used" % term)
    # Given back: cleared, then the cursor on the last row's first column.
    if not re.search(rb"\x1b\[H\x1b\[2J\x1b\[25;1H[^\x1b]*(\x1b\[[?0-9;]*[a-zA-Z])*$", out[-60:]):
        fail("%s: the screen is not given back cleared: %r" % (term, out[-60:]))

out = outs["xterm-256color"]
if not re.search(rb"\x1b\[25;1H(\x1b\[[?0-9;]*[a-zA-Z])*\x1b\[\?1049l", out[-60:]):
    fail("xterm-256color: the cursor is not at the bottom left on leaving: %r" % out[-60:])
print("terminal type tests passed")
