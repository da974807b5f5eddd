"""The smallest terminal that plays, in tmux: at 80x24 every text row of hunchlot's title, game,
play-again question and final score screen shows, in order, as in the headless dump, and promo
draws with its banner's words in characters. Smaller, one line names both sizes and Ctrl+C,
follows the size, and the keys typed while it shows are dropped; with --keep-ctrl-c, Ctrl+C
there still ends the run.

Usage: small_test.py BUILD_DIR
"""
import os
import re
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tmuxlib import Session, fail, headless, picture_text_differences  # noqa: E402

build = os.path.abspath(sys.argv[1])
work = tempfile.mkdtemp(prefix="small-test-")
hunchlot = os.path.join(build, "hunchlot")
promo = os.path.join(build, "promo")
sessions = []


def session(name, width, height):
    s = Session(work, name, width, height,
                {"COLORTERM": "truecolor", "PROMPT_COMMAND": "echo EXIT=$?"})
    sessions.append(s)
    return s


def exits(s):
    return [int(l[5:]) for l in s.text().splitlines() if re.match(r"EXIT=\d+$", l)]


def shows(s, keys, what, mask=""):
    """Waits until the pane shows every text row of the headless dump for `keys`, in order;
    characters in `mask` are taken as blank on both sides."""
    dump, _ = headless(build, "hunchlot", keys, work, "dump")
    dump["text"] = ["".join(" " if ch in mask else ch for ch in row) for row in dump["text"]]
    last = []

    def matches():
        grid = [[(" " if ch in mask else ch, fg, bg) for ch, fg, bg in row] for row in s.capture()]
        last[:] = picture_text_differences(grid, dump)
        return not last

    try:
        s.wait_for(matches, what + " at 80x24", timeout=30)
    except SystemExit:
        print("\n".join(last[:20]), file=sys.stderr)
        raise


def size_line(columns, rows):
    return "enlarge the terminal to 80x24 (now %dx%d) or press Ctrl+C to end" % (columns, rows)


try:
    # Too small at the start: the line, following the size; keys typed meanwhile are dropped.
    s = session("game", 70, 20)
    s.line(hunchlot + " --terminal --speed instant")
    s.wait_for(lambda: size_line(70, 20) in s.text(), "the size line at 70x20")
    s.literal("x5")
    s.resize(79, 23)
    s.wait_for(lambda: size_line(79, 23) in s.text(), "the size line at 79x23")
    s.resize(80, 24)
    s.wait_for(lambda: "PRESS A KEY" in s.text(), "the title after the enlargement")
    # The title's frame of dollar signs moves on in real time: its rows are not compared.
    shows(s, "{wait 10}", "the title", mask="$")
    s.literal("x")
    s.wait_for(lambda: "What is your guess" in s.text(), "the first guess")
    s.literal("7")
    # Only the 7 typed now: the x and 5 typed while the size line showed are gone.
    s.wait_for(lambda: re.search(r"^\? 7\s*$", s.text(), re.M), "'? 7' on the input line")
    s.keys("Enter")
    shows(s, "{wait 10}x7{Enter}", "'Guess higher.'")
    s.literal("97")
    s.keys("Enter")
    shows(s, "{wait 10}x7{Enter}97{Enter}", "the play-again question")
    s.literal("N")
    s.keys("Enter")
    shows(s, "{wait 10}x7{Enter}97{Enter}N{Enter}", "the final score screen")
    s.keys("Space")
    s.wait_for(lambda: exits(s), "hunchlot's end")
    if exits(s)[-1] != 0:
        fail("hunchlot ended with status %d" % exits(s)[-1])

    # A longer game: the text screen scrolls with every row but its last holding text.
    s = session("long", 80, 24)
    s.line(hunchlot + " --terminal --speed instant")
    s.wait_for(lambda: "PRESS A KEY" in s.text(), "the title")
    s.literal("x")
    keys = "{wait 10}x"
    for guess in ("10", "20", "30", "40", "50", "60", "70"):
        s.wait_for(lambda: re.search(r"^\?\s*$", s.text(), re.M), "the input line")
        s.literal(guess)
        s.keys("Enter")
        keys += guess + "{Enter}"
    shows(s, keys, "seven guesses")

    # promo draws at 80x24 (no size line) and its banner, two cells a letter, reads as
    # characters; with --keep-ctrl-c, Ctrl+C ends it at the size line.
    s = session("promo", 80, 24)
    s.line(promo + " --terminal --speed instant --keep-ctrl-c")
    s.wait_for(lambda: len({c for row in s.capture() for _, fg, bg in row for c in (fg, bg)}) > 4,
               "promo's picture")
    if "enlarge" in s.text():
        fail("promo at 80x24 shows the size line")
    s.wait_for(lambda: any("KICKS ASS" in "".join(ch for ch, _, _ in row)[p::2]
                           for row in s.capture() for p in (0, 1)),
               "promo's banner in characters at 80x24")
    s.resize(60, 20)
    s.wait_for(lambda: size_line(60, 20)[:60] in s.text(), "the size line at 60x20")
    seen = len(exits(s))
    s.keys("C-c")
    s.wait_for(lambda: len(exits(s)) > seen, "promo's end on Ctrl+C")
    if exits(s)[-1] != 130:
        fail("Ctrl+C at the size line: status %d, wanted 130" % exits(s)[-1])
finally:
    for s in sessions:
        s.close()
print("small terminal tests passed")
