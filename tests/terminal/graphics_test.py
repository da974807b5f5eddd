"""How the terminal host draws promo's 320x200 screen, through a pseudo-terminal that plays the
terminal's part: sixel images when the device attributes answer lists 4 (or
--terminal-graphics=sixel says so), half blocks otherwise, also when no answer comes; each run
ends on a key with status 0 and the main screen restored. In sixel, hunchlot's final score
screen at 80x24 cells of 6x13 pixels writes its text as characters, not in a scaled image.

Usage: graphics_test.py BUILD_DIR
"""
import fcntl
import json
import os
import pty
import re
import select
import struct
import subprocess
import sys
import tempfile
import termios
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../support"))
from testlib import fail, skip  # noqa: E402

# The terminal model for the text beside the images is pyte's (Debian's python3-pyte), in
# Debian's python3 where the first python3 lacks it.
try:
    import pyte
except ImportError:
    if os.path.realpath(sys.executable) != os.path.realpath("/usr/bin/python3") and \
            os.path.exists("/usr/bin/python3"):
        os.execv("/usr/bin/python3", ["/usr/bin/python3", *sys.argv])
    skip("no python3 with pyte (python3-pyte)")

build = os.path.abspath(sys.argv[1])
promo = os.path.join(build, "promo")
hunchlot = os.path.join(build, "hunchlot")


def wait_end(pid, fd, what):
    """Reads FD until the program PID ends, 20 s at most; returns what it wrote meanwhile and
    its exit status."""
    out = b""
    end = time.time() + 20
    while time.time() < end:
        done, status = os.waitpid(pid, os.WNOHANG)
        if done:
            break
        if select.select([fd], [], [], 0.1)[0]:
            try:
                out += os.read(fd, 1 << 16)
            except OSError:
                pass
    else:
        os.kill(pid, 9)
        fail("%s did not end on a key" % what)
    while select.select([fd], [], [], 0.1)[0]:
        try:
            data = os.read(fd, 1 << 16)
        except OSError:
            break
        if not data:
            break
        out += data
    os.close(fd)
    return out, status


def run(answer, *options):
    """promo in a pseudo-terminal that answers the attributes query with `answer` (None: no
    answer). Returns everything it wrote and its exit status."""
    pid, fd = pty.fork()
    if pid == 0:
        os.environ["TERM"] = "xterm"
        os.environ.pop("COLORTERM", None)
        os.execv(promo, [promo, "--terminal", "--speed", "instant", *options])
    out = b""
    answered = False
    end = time.time() + 10

    def read(timeout):
        nonlocal out
        ready, _, _ = select.select([fd], [], [], timeout)
        if ready:
            try:
                out += os.read(fd, 1 << 16)
            except OSError:
                return False
        return True

    # Until a picture has been drawn: a whole sixel image, or a row of half blocks.
    while time.time() < end:
        if not read(0.1):
            break
        if answer is not None and not answered and b"\x1b[c" in out:
            os.write(fd, answer)
            answered = True
        if re.search(rb"\x1bPq.*?\x1b\\", out, re.S) or out.count("\u2580".encode()) > 500:
            break
    os.write(fd, b"q")
    # The rest of the output, up to the end of the program.
    rest, status = wait_end(pid, fd, "promo")
    return out + rest, status


cases = [
    ("sixel listed", b"\x1b[?62;4;22c", (), True),
    ("no sixel listed", b"\x1b[?62;22c", (), False),
    ("no answer", None, (), False),
    ("sixel asked for", None, ("--terminal-graphics=sixel",), True),
    ("blocks asked for", b"\x1b[?62;4c", ("--terminal-graphics", "blocks"), False),
]
for name, answer, options, sixel in cases:
    out, status = run(answer, *options)
    if not os.WIFEXITED(status) or os.WEXITSTATUS(status) != 0:
        fail("%s: promo did not end normally (%r)" % (name, status))
    image = re.search(rb'\x1bPq"1;1;(\d+);(\d+)((?:#\d+;2;\d+;\d+;\d+)+)', out)
    if sixel:
        if not image:
            fail("%s: no sixel image" % name)
        width, height = int(image.group(1)), int(image.group(2))
        if width * 3 != height * 4:
            fail("%s: the sixel image is %dx%d, not 4:3" % (name, width, height))
        if image.group(3).count(b"#") != 16:
            fail("%s: the image does not define the 16 colours" % name)
    elif image or b"\x1bP" in out:
        fail("%s: a sixel image, where half blocks were wanted" % name)
    elif out.count("\u2580".encode()) < 500:
        fail("%s: no half-block picture" % name)
    if b"\x1b[?1049h" not in out or out.rfind(b"\x1b[?1049l") < out.rfind(b"\x1b[?1049h"):
        fail("%s: the main screen is not restored at the end" % name)


def final_screen_text():
    """hunchlot's final score screen in sixel, in 80x24 cells of 6x13 pixels (xterm's default
    font): every text row of the headless dump arrives as characters, in order, as an emulator
    that leaves the images out shows them."""
    work = tempfile.mkdtemp(prefix="graphics-test-")
    dump_path = os.path.join(work, "final.json")
    subprocess.run([hunchlot, "--headless", "--keys", "{wait 10}x7{Enter}97{Enter}N{Enter}X",
                    "--dump", dump_path], check=True, capture_output=True)
    with open(dump_path) as f:
        rows = [r.replace("\u0000", " ").rstrip() for r in json.load(f)["text"]]
    rows = [r for r in rows if r]
    if not rows:
        fail("the headless final screen has no text")
    pid, fd = pty.fork()
    if pid == 0:
        os.environ["TERM"] = "xterm"
        os.environ.pop("COLORTERM", None)
        os.execv(hunchlot, [hunchlot, "--terminal", "--speed", "instant"])
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 80, 480, 312))
    screen = pyte.Screen(80, 24)
    stream = pyte.ByteStream(screen)
    out = b""

    def shown():
        """The rows the dump holds that the screen does not show, in order."""
        lines = [line.rstrip() for line in screen.display]
        at = 0
        for i, row in enumerate(rows):
            while at < len(lines) and lines[at] != row:
                at += 1
            if at == len(lines):
                return rows[i:]
            at += 1
        return []

    def until(done, what):
        """Reads until done() holds; `what` names what is waited for (a function for a name
        made at the failure)."""
        nonlocal out
        end = time.time() + 20
        while not done():
            if time.time() > end:
                os.kill(pid, 9)
                fail("hunchlot in sixel: no %s" % (what() if callable(what) else what))
            if select.select([fd], [], [], 0.1)[0]:
                out += os.read(fd, 1 << 16)
            if b"\x1b[c" in out:
                os.write(fd, b"\x1b[?62;4c")
                out = out.replace(b"\x1b[c", b"")
            # The emulator gets all but an image still open; images are counted, not drawn.
            start = out.rfind(b"\x1bP")
            cut = start if start > out.rfind(b"\x1b\\") else len(out)
            head, out = out[:cut], out[cut:]
            images.append(head.count(b"\x1bP"))
            stream.feed(re.sub(rb"\x1bP.*?\x1b\\", b"", head, flags=re.S))

    images = []
    # Any key, a winning game, no more games; the shower cut short.
    for wanted, keys in (("PRESS A KEY", b"x"), ("What is your guess", b"7\r"),
                         ("Guess higher", b"97\r"), ("PLAY AGAIN", b"N\r")):
        until(lambda: any(wanted in line for line in screen.display), repr(wanted))
        os.write(fd, keys)
    until(lambda: sum(images) > 0, "sixel image of the shower")
    os.write(fd, b"X")
    last = []

    def final():
        last[:] = shown()
        return not last

    until(final, lambda: "final score screen in characters; not shown: %r" % last)
    os.write(fd, b" ")
    _, status = wait_end(pid, fd, "hunchlot in sixel")
    if not os.WIFEXITED(status) or os.WEXITSTATUS(status) != 0:
        fail("hunchlot in sixel did not end normally (%r)" % status)


final_screen_text()
print("graphics tests passed")
