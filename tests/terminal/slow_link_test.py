"""hunchlot --terminal behind a slow link: a relay reads the pseudo-terminal at once (as sshd
does into the client's window) and hands the bytes to a terminal model at RATE bytes a second,
LATENCY seconds late, each way. The model answers "CSI 5 n". After WAIT seconds of the title a
key is pressed; the game's first screen must be shown within LIMIT seconds of it, where
without a bound on the bytes in flight it waited behind every title frame written meanwhile.

Usage: slow_link_test.py BUILD_DIR [WAIT]
"""
import fcntl
import os
import select
import struct
import subprocess
import sys
import termios
import time

import pyte

RATE, LATENCY, LIMIT = 2048, 0.15, 8.0
build = os.path.abspath(sys.argv[1])
wait = float(sys.argv[2]) if len(sys.argv) > 2 else 20.0
GAME = "What is your guess?"


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


class Terminal(pyte.Screen):
    """The far end: a screen whose answers go back through the link."""

    def __init__(self, link):
        super().__init__(80, 25)
        self.link = link

    def write_process_input(self, data):
        self.link.send_back(data.encode())


class Link:
    def __init__(self, master):
        self.master = master
        self.ahead = []  # (arrival, bytes) read from the pty, not yet delivered
        self.back = []  # (due, bytes) for the pty
        self.delivered = 0
        self.clock = time.monotonic()
        self.credit = 0.0
        self.screen = Terminal(self)
        self.stream = pyte.ByteStream(self.screen)

    def send_back(self, data):
        self.back.append((time.monotonic() + LATENCY, data))

    def text(self):
        return "\n".join(self.screen.display)

    def run_for(self, seconds):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            ready, _, _ = select.select([self.master], [], [], 0.01)
            now = time.monotonic()
            if ready:
                try:
                    data = os.read(self.master, 65536)
                except OSError:
                    data = b""
                if not data:
                    fail("the program ended")
                self.ahead.append((now, data))
            # What the link carries by now, at its rate and no sooner than its latency (a
            # quarter second of it at most in one go, so that a slow turn of this loop on a
            # loaded machine does not slow the link).
            self.credit = min(self.credit + (now - self.clock) * RATE, RATE * 0.25)
            self.clock = now
            while self.ahead and self.ahead[0][0] + LATENCY <= now and self.credit >= 1:
                at, data = self.ahead[0]
                take = int(min(len(data), self.credit))
                self.stream.feed(data[:take])
                self.delivered += take
                self.credit -= take
                if take < len(data):
                    self.ahead[0] = (at, data[take:])
                else:
                    self.ahead.pop(0)
            while self.back and self.back[0][0] <= now:
                os.write(self.master, self.back.pop(0)[1])

    def in_flight(self):
        return sum(len(d) for _, d in self.ahead)


master, slave = os.openpty()
fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 640, 400))
env = dict(os.environ, TERM="xterm-256color")
env.pop("COLORTERM", None)
program = subprocess.Popen([os.path.join(build, "hunchlot"), "--terminal"], stdin=slave,
                           stdout=slave, stderr=slave, env=env, start_new_session=True)
os.close(slave)
link = Link(master)
try:
    link.run_for(wait)
    if "HUNCHLOT" not in link.text():
        fail("no title after %.0f s:\n%s" % (wait, link.text()))
    backlog = link.in_flight()
    link.send_back(b"a")
    pressed = time.monotonic()
    while GAME not in link.text():
        if time.monotonic() - pressed > LIMIT * 4:
            break
        link.run_for(0.05)
    took = time.monotonic() - pressed
    print("key after %.0f s of the title: %d bytes in flight, the game's screen %.1f s later"
          % (wait, backlog, took))
    if took > LIMIT:
        fail("the game's screen took %.1f s (at most %.0f)" % (took, LIMIT))
finally:
    program.kill()
    program.wait()
