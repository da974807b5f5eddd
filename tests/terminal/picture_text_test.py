"""Console text on graphics screens in tmux: hunchlot's final score screen in half blocks shows
every text row of the headless dump cell for cell at 80x30 and, with blank rows merged, at
80x25; promo's banner and an advertisement line read as characters in blocks and sextants.

Usage: picture_text_test.py BUILD_DIR
"""
import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tmuxlib import (Session, block_differences, dac_colour, fail, headless,  # noqa: E402
                     picture_text_differences)

build = os.path.abspath(sys.argv[1])
work = tempfile.mkdtemp(prefix="picture-text-test-")
hunchlot = os.path.join(build, "hunchlot")
promo = os.path.join(build, "promo")
sessions = []


def session(name, width, height, env=None):
    s = Session(work, name, width, height, env)
    sessions.append(s)
    return s


try:
    dump, png = headless(build, "hunchlot", "{wait 10}x50{Enter}97{Enter}N{Enter}", work, "final")
    if not any(row.strip() for row in dump["text"]):
        fail("the headless final screen has no text")
    for width, height, same_rows in ((80, 30, True), (80, 25, False)):
        what = "the final screen at %dx%d" % (width, height)
        s = session("final%d" % height, width, height, {"COLORTERM": "truecolor"})
        s.line(hunchlot + " --terminal --speed instant --terminal-graphics blocks")
        s.wait_for(lambda: "PRESS A KEY" in s.text(), "the title screen")
        s.literal("x")
        s.wait_for(lambda: "What is your guess" in s.text(), "the first guess")
        for keys in ("50", "97", "N"):
            s.literal(keys)
            s.keys("Enter")
            time.sleep(0.2)
        s.wait_for_no_differences(
            lambda grid: picture_text_differences(grid, dump, 0, same_rows), what, timeout=30)
        if same_rows:
            # One cell a character cell: around the text, the picture's 8x8 pixel squares.
            text = {(r, c) for r, row in enumerate(dump["text"]) for c, ch in enumerate(row)
                    if ch not in (" ", "\u0000")}
            border = dac_colour(dump, dump["palette"][16])
            s.wait_for_no_differences(
                lambda grid: block_differences(grid[:height], png, (0, 0, 80, 60), border, text),
                what + " (blocks)")
        s.keys("Space")

    # promo's banner (moved by pixels as it swings) and ticker are 40-column console text: two
    # cells a character, the character in the first, in blocks and in sextants alike.
    for shape in ("blocks", "sextants"):
        s = session("promo-" + shape, 80, 25, {"COLORTERM": "truecolor"})
        s.line(promo + " --terminal --speed instant --terminal-graphics " + shape)

        def shows(text, row):
            line = "".join(ch for ch, _, _ in s.capture()[row])
            # Nothing but characters: no block element or sextant.
            letters = not any(0x2580 <= ord(ch) <= 0x259F or ord(ch) >= 0x1FB00 for ch in line)
            return letters and any(text in line[p::2] for p in (0, 1))

        s.wait_for(lambda: shows("MORV KICKS ASS!", 0), "the banner in " + shape)
        # The ticker's 39 columns, all characters, showing the line that begins the text.
        s.wait_for(lambda: shows("Morv Entertainment Presents 555", 23),
                   "an advertisement line in " + shape)
        s.keys("x")
finally:
    for s in sessions:
        s.close()
