"""The terminal host and signals, through a pseudo-terminal this script holds:

- output nobody reads (the master side never read): SIGTERM, SIGINT and SIGHUP still end promo
  within a second, it dies of the signal and the terminal settings are back; its memory does
  not grow while the frames wait; once the output is read again the run goes on and ends
  normally with the screen given back;
- every other catchable signal that would end the process, at hunchlot's title: the terminal
  gets its settings, main screen and cursor back, then the process dies of that signal.

Usage: signals_test.py BUILD_DIR
"""
import fcntl
import os
import resource
import select
import signal
import struct
import subprocess
import sys
import termios
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../support"))
from testlib import fail  # noqa: E402

build = os.path.abspath(sys.argv[1])
hunchlot = os.path.join(build, "hunchlot")
promo = os.path.join(build, "promo")

ENTER, LEAVE, CURSOR_SHOWN = b"\x1b[?1049h", b"\x1b[?1049l", b"\x1b[?25h"
# The signals that end a run in order, besides INT, TERM and HUP.
FATAL = ["QUIT", "USR1", "USR2", "ALRM", "VTALRM", "PROF", "XCPU", "XFSZ", "PIPE", "IO",
         "PWR", "STKFLT"]


def number_of(name):
    return int(getattr(signal, "SIG" + name))


class Run:
    """A program on a fresh pseudo-terminal of `columns` x `rows` cells (8x16 pixels each)."""

    def __init__(self, argv, columns, rows):
        self.master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ,
                    struct.pack("HHHH", rows, columns, columns * 8, rows * 16))
        self.settings = termios.tcgetattr(slave)
        self.slave = slave
        env = dict(os.environ, TERM="xterm-256color")
        env.pop("COLORTERM", None)

        def child():
            # Default actions for every signal the test sends, no core files, own session.
            for name in ["INT", "TERM", "HUP"] + FATAL:
                signal.signal(number_of(name), signal.SIG_DFL)
            resource.setrlimit(resource.RLIMIT_CORE, (0, 0))

        self.process = subprocess.Popen(argv, stdin=slave, stdout=slave, stderr=slave, env=env,
                                        preexec_fn=child, start_new_session=True)
        self.output = b""

    def read(self, timeout):
        """Reads what the program wrote within `timeout` seconds; False when nothing came."""
        ready, _, _ = select.select([self.master], [], [], timeout)
        if not ready:
            return False
        try:
            data = os.read(self.master, 65536)
        except OSError:
            return False
        self.output += data
        return bool(data)

    def read_until(self, text, timeout=10):
        end = time.time() + timeout
        while text not in self.output:
            if time.time() > end or self.process.poll() is not None:
                fail("no %r from %s" % (text, self.process.args[0]))
            self.read(0.1)

    def pending(self):
        """Bytes written by the program and not read yet."""
        return struct.unpack("i", fcntl.ioctl(self.master, termios.FIONREAD, b"\0\0\0\0"))[0]

    def written(self):
        """Bytes the program has written so far."""
        with open("/proc/%d/io" % self.process.pid) as f:
            for line in f:
                if line.startswith("wchar:"):
                    return int(line.split()[1])
        return 0

    def rss(self):
        with open("/proc/%d/status" % self.process.pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
        return 0

    def ended_within(self, seconds, reading):
        """The exit status once the program has ended, None if it did not within `seconds`."""
        end = time.time() + seconds
        while time.time() < end:
            if reading:
                self.read(0.01)
            if self.process.poll() is not None:
                return self.process.returncode
            if not reading:
                time.sleep(0.01)
        return None

    def check_settings(self, what):
        if termios.tcgetattr(self.slave) != self.settings:
            fail("%s: the terminal settings are not given back (still raw)" % what)

    def check_screen_back(self, what):
        last = self.output.rfind(ENTER)
        if last < 0:
            fail("%s: the program never entered the alternate screen" % what)
        rest = self.output[last:]
        if LEAVE not in rest or CURSOR_SHOWN not in rest:
            fail("%s: the main screen and the cursor are not given back" % what)

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        os.close(self.master)
        os.close(self.slave)


def start_blocked(columns=200, rows=60):
    """promo drawing sixel images into a terminal nobody reads."""
    return Run([promo, "--terminal", "--terminal-graphics=sixel", "--speed", "instant"],
               columns, rows)


def wait_stuck(run):
    """Waits until the terminal holds a lot that is not read, and the program writes no more."""
    end = time.time() + 10
    last = -1
    while True:
        time.sleep(0.3)
        now = run.written()
        if now == last and run.pending() > 2048:
            return run
        if time.time() > end or run.process.poll() is not None:
            fail("promo's output never filled the terminal (%d bytes written)" % now)
        last = now


runs = []
try:
    # A stop signal while the output is stuck ends the run within a second.
    stuck = {name: start_blocked() for name in ("TERM", "INT", "HUP")}
    runs += stuck.values()
    for name, run in stuck.items():
        wait_stuck(run)
        start = time.time()
        run.process.send_signal(number_of(name))
        status = run.ended_within(1.0, reading=False)
        if status is None:
            fail("SIG%s while the output is stuck: promo still runs after a second" % name)
        if status != -number_of(name):
            fail("SIG%s while the output is stuck: status %d, not death by the signal"
                 % (name, status))
        run.check_settings("SIG%s while the output is stuck" % name)
        print("SIG%s with the output stuck: ended in %.2f s" % (name, time.time() - start))

    # Frames that cannot be written are dropped, not queued: the memory stays as it was.
    run = wait_stuck(start_blocked())
    runs.append(run)
    before = run.rss()
    time.sleep(2)
    grown = run.rss() - before
    if grown > 2048:
        fail("promo grew by %d KiB while its output was stuck" % grown)
    # Read again: promo goes on drawing, a key ends it normally, the screen is given back.
    mark = len(run.output)
    end = time.time() + 10
    while len(run.output) - mark < 1000:
        if time.time() > end:
            fail("promo drew nothing once its output was read again")
        run.read(0.1)
    # Keys count once promo's drawing has reached the animation.
    status = None
    end = time.time() + 30
    while status is None and time.time() < end:
        os.write(run.master, b"q")
        status = run.ended_within(0.5, reading=True)
    while run.read(0.1):
        pass
    if status != 0:
        fail("a key after the output was stuck: status %s, not 0" % status)
    run.check_settings("a key after the output was stuck")
    run.check_screen_back("a key after the output was stuck")
    print("output stuck for 2 s: memory +%d KiB, drawing resumed, normal end" % grown)

    # The other signals that would end the process: the terminal is given back first.
    titles = {name: Run([hunchlot, "--terminal", "--terminal-graphics=blocks"], 80, 25)
              for name in FATAL + ["TERM"] if hasattr(signal, "SIG" + name)}
    runs += titles.values()
    for name, run in titles.items():
        run.read_until(b"PRESS A KEY")
        run.process.send_signal(number_of(name))
        status = run.ended_within(5, reading=True)
        while run.read(0.05):
            pass
        if status != -number_of(name):
            fail("SIG%s at the title: status %s, not death by the signal (%d)"
                 % (name, status, 128 + number_of(name)))
        run.check_settings("SIG%s at the title" % name)
        run.check_screen_back("SIG%s at the title" % name)
    print("every signal at the title gave the terminal back and ended with 128+N")
finally:
    for run in runs:
        run.close()

print("terminal signal tests passed")
