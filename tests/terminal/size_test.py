"""What a player's window size costs: promo in pseudo-terminals resized to 4000x2000 and
20000x20000 cells (and a sixel terminal claiming 65535x65535 pixels) runs side by side with one
of 80x25, and its peak memory and processor time stay within a small multiple of that one's;
the drawing sits in the middle of the large window.

Usage: size_test.py BUILD_DIR
"""
import fcntl
import os
import pty
import resource
import select
import struct
import sys
import termios
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../support"))
from testlib import fail  # noqa: E402

build = os.path.abspath(sys.argv[1])
promo = os.path.join(build, "promo")
SECONDS = 3.0
with open(promo, "rb") as f:
    SANITIZED = b"__asan_init" in f.read()


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def peak_kb(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


class Run:
    """promo --terminal in a pseudo-terminal of 80x25 that is resized to `size` at once."""

    def __init__(self, name, size, pixels=(0, 0), sixel=False):
        self.name, self.size, self.pixels, self.sixel = name, size, pixels, sixel
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.environ["TERM"] = "xterm-256color"
            os.environ["COLORTERM"] = "truecolor"
            if not SANITIZED:
                # A host that allocates by the window size fails here instead of taking the machine.
                resource.setrlimit(resource.RLIMIT_AS, (1 << 30, 1 << 30))
            os.execv(promo, [promo, "--terminal"])
        self.head = b""
        self.answered = False
        self.resized = False
        self.alive = True

    def resize(self):
        columns, rows = self.size
        fcntl.ioctl(self.fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, *self.pixels))
        self.resized = True
        self.cpu0, self.t0 = cpu_seconds(self.pid), time.time()

    def read(self):
        try:
            data = os.read(self.fd, 1 << 20)
        except OSError:
            data = b""
        if not data:
            self.alive = False
        if len(self.head) < 1 << 20:
            self.head += data
        if not self.answered and b"\x1b[c" in self.head:
            os.write(self.fd, b"\x1b[?62;4c" if self.sixel else b"\x1b[?62c")
            self.answered = True
            self.resize()

    def measure(self):
        if not self.alive or os.waitpid(self.pid, os.WNOHANG)[0]:
            fail("%s: promo ended early" % self.name)
        self.cpu = (cpu_seconds(self.pid) - self.cpu0) / (time.time() - self.t0)
        self.peak = peak_kb(self.pid)

    def finish(self):
        os.kill(self.pid, 15)
        end = time.time() + 20
        while time.time() < end:
            if select.select([self.fd], [], [], 0.1)[0]:
                self.read()
            done, status = os.waitpid(self.pid, os.WNOHANG)
            if done:
                os.close(self.fd)
                if not os.WIFSIGNALED(status) or os.WTERMSIG(status) != 15:
                    fail("%s: promo did not end by SIGTERM (%r)" % (self.name, status))
                return
        fail("%s: promo did not end on SIGTERM" % self.name)


runs = [
    Run("80x25", (80, 25)),
    Run("4000x2000", (4000, 2000)),
    Run("20000x20000", (20000, 20000)),
    Run("80x25 sixel", (80, 25), (640, 400), True),
    Run("20000x20000 sixel", (20000, 20000), (65535, 65535), True),
]
end = time.time() + SECONDS + 1
while time.time() < end:
    ready, _, _ = select.select([r.fd for r in runs if r.alive], [], [], 0.05)
    for r in runs:
        if r.fd in ready:
            r.read()
for r in runs:
    if not r.resized:
        fail("%s: no device attributes query" % r.name)
    r.measure()
    print("%-18s %.3f of a core, peak %d KB" % (r.name, r.cpu, r.peak))
for r in runs:
    r.finish()

base, base_sixel = runs[0], runs[3]
for r, against in ((runs[1], base), (runs[2], base), (runs[4], base_sixel)):
    if r.peak > 2 * against.peak:
        fail("%s: peak memory %d KB, against %d KB at 80x25" % (r.name, r.peak, against.peak))
    # Processor time: within a few times 80x25's, or a tenth of a core when that is tiny.
    if r.cpu > max(6 * against.cpu, 0.1 * (3 if SANITIZED else 1)):
        fail("%s: %.3f of a core, against %.3f at 80x25" % (r.name, r.cpu, against.cpu))
# The 320x100 cells drawn in the middle of 4000x2000: from row 951, column 1841.
if b"\x1b[951;1841H" not in runs[1].head:
    fail("4000x2000: the drawing is not in the middle of the window")
print("size tests passed")
