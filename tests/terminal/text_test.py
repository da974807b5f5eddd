"""hunchlot --terminal --terminal-text on a pseudo-terminal: two whole games played by keys, the
lines written compared with what a listener must hear, and every byte written checked for
escape sequences and other control characters. promo says what it shows once, not its ticker's
letters, and ends on a key.

Usage: text_test.py BUILD_DIR
"""
import os
import pty
import select
import signal
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../support"))
from testlib import fail  # noqa: E402

build = os.path.abspath(sys.argv[1])


def written_lines(transcript):
    """The lines a terminal writes of what a listener hears (a transcript in tests/support):
    each line input once, in its last form, and a picture by its name."""
    lines = []
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "../support", transcript)) as f:
        for line in f.read().splitlines():
            if line.startswith("#"):
                continue
            if line.startswith("input: "):
                lines[-1] = line[len("input: "):]
            else:
                for kind in ("new input: ", "picture: "):
                    line = line[len(kind):] if line.startswith(kind) else line
                lines.append(line)
    return lines


class Run:
    """A program on a pseudo-terminal of its own, everything it writes kept as bytes."""

    def __init__(self, *args):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.environ["TERM"] = "xterm-256color"  # a terminal with every escape sequence
            os.environ["COLORTERM"] = "truecolor"
            os.execv(args[0], list(args))
        self.out = b""
        self.status = None

    def read(self, timeout):
        ready, _, _ = select.select([self.fd], [], [], timeout)
        if ready:
            try:
                data = os.read(self.fd, 65536)
            except OSError:
                data = b""
            if not data:
                return False
            self.out += data
        return True

    def wait_for(self, text, what, timeout=20, then=None):
        end = time.time() + timeout
        while text.encode() not in self.out.replace(b"\r\n", b"\n"):
            if time.time() > end:
                fail("no %s in:\n%s" % (what, self.out.decode(errors="replace")))
            if not self.read(0.1):
                fail("the program ended before %s:\n%s" % (what, self.out.decode(errors="replace")))
            if then:
                then()

    def type(self, text):
        os.write(self.fd, text.encode())

    def end(self, timeout=10):
        end = time.time() + timeout
        while time.time() < end:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                while self.read(0.05):
                    pass
                self.status = os.waitstatus_to_exitcode(status)
                return self.status
            self.read(0.05)
        os.kill(self.pid, signal.SIGKILL)
        os.waitpid(self.pid, 0)
        fail("the program did not end:\n" + self.out.decode(errors="replace"))


def check_plain(run, name):
    """Printable UTF-8 text, line ends and the bell only: no cursor addressing, no colour."""
    for i, byte in enumerate(run.out):
        if byte < 0x20 and byte not in (0x0A, 0x0D, 0x07) or byte == 0x7F:
            fail("%s wrote control byte 0x%02x at %d: %r" % (name, byte, i, run.out[i - 20:i + 20]))
    try:
        run.out.decode("utf-8")
    except UnicodeDecodeError as e:
        fail("%s wrote no UTF-8: %s" % (name, e))


game = Run(os.path.join(build, "hunchlot"), "--terminal", "--terminal-text")
game.wait_for("PRESS A KEY TO START GAME.", "the title")
# The title takes one key poll after its last line; a key that came before it is the poll's,
# and the frame waits for the next.
started = time.time()


def press_again():
    global started
    if time.time() - started > 1:
        game.type("x")
        started = time.time()


game.type("x")
game.wait_for("HUNCHLOT\n", "the rules", then=press_again)
game.wait_for("OK. What is your guess?\n?", "the first prompt")
game.type("5")
game.wait_for("? 5", "the echo of the first digit")
game.type("0\r")
game.wait_for("TRIES = 2\nOK. What is your guess?\n?", "the second prompt")
game.type("97\r")
game.wait_for("PLAY AGAIN Y/N:?", "the question")
game.type("Y")
game.wait_for("PLAY AGAIN Y/N:? Y", "the answer's echo")
game.type("\r")
# The second game's screen is the first one's written anew: it is heard again.
game.wait_for("PLAY AGAIN Y/N:? Y\nHUNCHLOT\n", "the second game")
game.wait_for("TRIES = 1\nOK. What is your guess?\n?", "the second game's prompt")
game.type("21\r")
game.wait_for("It took 1 guesses.\nPLAY AGAIN Y/N:?", "the second question")
game.type("N")
game.wait_for("PLAY AGAIN Y/N:? N", "the second answer's echo")
game.type("\r")
game.wait_for("PRESS SPACEBAR TO END\n", "the final screen")
game.type(" ")
status = game.end()
if status != 0:
    fail("hunchlot ended with status %s" % status)
check_plain(game, "hunchlot")

text = game.out.decode().replace("\r\n", "\n").replace("\a", "")
lines = text.split("\n")
expected = written_lines("hunchlot_two_games.txt") + [""]
if lines != expected:
    fail("the games' lines differ:\n%s\nexpected:\n%s" % ("\n".join(lines), "\n".join(expected)))
if "$" in text:
    fail("the frame of marks was read out:\n" + text)

# promo: what it shows, once; its ticker (about nine letters a second) adds nothing. Then a key
# ends it.
promo = Run(os.path.join(build, "promo"), "--terminal", "--terminal-text", "--speed", "instant")
promo.wait_for("MORV ENTERTAINMENT 555-010-4321", "promo's advertisement line")
end = time.time() + 2
while time.time() < end:
    promo.read(0.1)
promo.type("x")
status = promo.end()
if status != 0:
    fail("promo ended with status %s" % status)
check_plain(promo, "promo")
said = [line for line in promo.out.decode().replace("\r\n", "\n").split("\n") if line]
if said != ["picture 320x200", "MORV KICKS ASS! MORV", "MORV ENTERTAINMENT 555-010-4321"]:
    fail("promo said more or less than what it shows:\n" + "\n".join(said))

print("terminal text test passed")
