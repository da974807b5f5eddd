"""The terminal host's cell painting replayed in an independent terminal emulator (pyte): after
every paint each cell shows what it should (a block's two halves in their colours, another
character in its colours), whatever forms and colour codes the painter chose to get there.

Usage: replay_test.py BUILD_DIR PROGRAM COLUMNS ROWS COLOURS PAINTS
"""
import os
import subprocess
import sys
import tempfile

import pyte
from pyte import graphics

build = os.path.abspath(sys.argv[1])
program, columns, rows, colours, paints = sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), \
    sys.argv[5], sys.argv[6]
what = "%s at %dx%d in %s colours" % (program, columns, rows, colours)
BLOCKS = {" ", "\u2580", "\u2584", "\u2588"}
ANSI = {name: str(i) for i, name in enumerate(
    ["black", "red", "green", "brown", "blue", "magenta", "cyan", "white"])}


def fail(message):
    print("FAIL: %s: %s" % (what, message), file=sys.stderr)
    sys.exit(1)


def colour(value):
    """A pyte colour as painted_frames names it."""
    if value in ANSI:
        return ANSI[value]
    if len(value) == 6:
        return value
    fail("a colour the painter never sets: %r" % value)


def look(char):
    fg, bg = colour(char.fg), colour(char.bg)
    if char.reverse:
        fg, bg = bg, fg
    ch = char.data
    if ch == " ":
        return "U:%s:%s" % (bg, bg)
    if ch == "\u2588":
        return "U:%s:%s" % (fg, fg)
    if ch == "\u2580":
        return "U:%s:%s" % (fg, bg)
    if ch == "\u2584":
        return "U:%s:%s" % (bg, fg)
    return "%d:%s:%s" % (ord(ch), fg, bg)


with tempfile.TemporaryDirectory(prefix="replay-test-") as work:
    recorded = os.path.join(work, "paints")
    subprocess.run([os.path.join(build, "obj", "tests", "painted_frames"), program, str(columns),
                    str(rows), colours, paints, recorded], check=True)
    with open(recorded, "rb") as f:
        data = f.read()

screen = pyte.Screen(columns, rows)
stream = pyte.ByteStream(screen)
# The host turns autowrap off before it paints.
stream.feed(b"\x1b[?7l")
at, count = 0, 0
wanted = [None] * rows  # each row's look at the paint before
while at < len(data):
    line_end = data.index(b"\n", at)
    header = data[at:line_end].split()
    if header[0] != b"bytes":
        fail("unreadable record at %d" % at)
    size = int(header[1])
    stream.feed(data[line_end + 1:line_end + 1 + size])
    at = line_end + 1 + size
    if data[at:at + 5] != b"look\n":
        fail("no look after paint %d" % count)
    at += 5
    for row in range(rows):
        line_end = data.index(b"\n", at)
        want = data[at:line_end].decode()
        at = line_end + 1
        # A row the paint did not write to and that should look as before does.
        if row not in screen.dirty and want == wanted[row]:
            continue
        wanted[row] = want
        shown = screen.buffer[row]
        got = [look(shown[column]) for column in range(columns)]
        if " ".join(got) != want:
            for column, (g, w) in enumerate(zip(got, want.split(" "))):
                if g != w:
                    fail("paint %d, row %d column %d shows %s, not %s" % (count, row, column, g, w))
    screen.dirty.clear()
    count += 1
if count == 0:
    fail("nothing painted")
print("%s: %d paints replayed, every cell as it should be" % (what, count))
