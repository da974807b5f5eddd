"""hunchlot and promo with --terminal in tmux: every cell of hunchlot's text screens equals the
headless dump for the same keys, the graphics screen's half blocks equal the headless PNG
scaled down by the majority rule, a too small terminal pauses the program and a resize back
resumes it, and the terminal is given back as it was after each way of ending.

Usage: play_test.py BUILD_DIR
"""
import os
import re
import signal
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tmuxlib import (check_restored, exits, fail, headless, mark,  # noqa: E402
                     picture_text_differences, shell_session, start, status, text_differences)

build = os.path.abspath(sys.argv[1])
work = tempfile.mkdtemp(prefix="terminal-test-")
sessions = []


def session(name, width=80, height=25, env=None):
    s = shell_session(work, name, width, height, env)
    sessions.append(s)
    return s


def same_text(s, dump, what, left=0, top=0):
    s.wait_for_no_differences(lambda grid: text_differences(grid, dump, left, top), what, 15)


def same_picture_text(s, dump, what):
    s.wait_for_no_differences(lambda grid: picture_text_differences(grid, dump), what, 30)


hunchlot = os.path.join(build, "hunchlot")
promo = os.path.join(build, "promo")

try:
    # A whole game at 80x25 in 24-bit colour, screen by screen against the headless host.
    s = session("game", env={"COLORTERM": "truecolor"})
    start(s, hunchlot + " --terminal")
    s.wait_for(lambda: "PRESS A KEY" in s.text(), "the title screen")
    s.literal("x")
    dump, _ = headless(build, "hunchlot", "{wait 10}x", work, "rules")
    same_text(s, dump, "the first guess's screen")
    s.literal("50")
    s.keys("Enter")
    dump, _ = headless(build, "hunchlot", "{wait 10}x50{Enter}", work, "higher")
    same_text(s, dump, "'Guess higher.'")
    if s.flag("cursor_flag") != "1":
        fail("no cursor during line input")
    s.literal("97")
    s.keys("Enter")
    dump, _ = headless(build, "hunchlot", "{wait 10}x50{Enter}97{Enter}", work, "win")
    same_text(s, dump, "the win and the play-again question")
    if s.flag("cursor_flag") != "1":
        fail("no cursor during line input")
    s.literal("N")
    s.keys("Enter")
    dump, _ = headless(build, "hunchlot", "{wait 10}x50{Enter}97{Enter}N{Enter}", work, "final")
    # Console text on 640x480 in 80x25 cells: every text row shown, blank rows merged.
    same_picture_text(s, dump, "the final screen in blocks")
    if s.flag("cursor_flag") != "0":
        fail("the cursor shows outside line input")

    # Too small: one line and a pause; back to size: the same picture again.
    s.resize(60, 20)
    s.wait_for(lambda: "enlarge the terminal to 80x24 (now 60x20)" in s.text(), "the size line")
    s.resize(80, 25)
    same_picture_text(s, dump, "the final screen after the resize")

    s.keys("Space")
    if status(s, "game") != 0:
        fail("hunchlot's normal end: exit status is not 0")
    check_restored(s, "game")

    # A larger terminal in 256 colours: the text screen in the middle, the border around it.
    # The command alone on its line: a stopped job lets the rest of a list go on.
    s = session("large", 100, 30, env={"TERM": "xterm-256color"})
    start(s, hunchlot + " --terminal")
    s.wait_for(lambda: "PRESS A KEY" in s.text(), "the title screen (100x30)")
    s.literal("x")
    s.wait_for(lambda: "What is your guess" in s.text(), "the first guess (100x30)")
    grid = s.capture()
    if not any(fg is not None and fg > 255 or bg is not None and bg > 255
               for row in grid for _, fg, bg in row):
        fail("no colour in 256-colour mode")
    rows = s.text().splitlines()
    if not rows[2].startswith(" " * 10 + "HUNCHLOT"):
        fail("the text screen is not centred in 100x30: %r" % rows[2])
    # Suspend with Ctrl+Z: the shell's prompt on the main screen; fg: the game again.
    s.keys("C-z")
    s.wait_for(lambda: "Stopped" in s.text(), "the job to stop")
    if status(s, "Ctrl+Z") != 128 + signal.SIGTSTP:
        fail("Ctrl+Z did not stop the program")
    if s.flag("alternate_on") != "0" or s.flag("cursor_flag") != "1":
        fail("suspended, but the terminal is not given back")
    mark(s)
    s.line("fg")
    s.wait_for(lambda: "What is your guess" in s.text(), "the game after fg")
    if s.flag("alternate_on") != "1":
        fail("continued, but not on the alternate screen")
    s.literal("97")
    s.keys("Enter")
    s.wait_for(lambda: "PLAY AGAIN" in s.text(), "the win after fg")
    os.kill(s.program_pid(), signal.SIGTERM)
    code = status(s, "large")
    if code != 128 + signal.SIGTERM:
        fail("SIGTERM: exit status %d, not %d" % (code, 128 + signal.SIGTERM))
    check_restored(s, "large")

    # promo in 16 colours: blocks on the screen, each stop signal restores the terminal.
    for number in (signal.SIGINT, signal.SIGHUP):
        tag = "promo%d" % number
        s = session(tag, env={"TERM": "xterm"})
        start(s, promo + " --terminal --terminal-graphics=blocks")
        s.wait_for(lambda: "\u2580" in s.text(), "promo's picture in blocks")
        os.kill(s.program_pid(), number)
        code = status(s, tag)
        if code != 128 + number:
            fail("%s: exit status %d, not %d" % (tag, code, 128 + number))
        check_restored(s, tag)

    # Any key ends promo normally (once its drawing, here at once, reaches the animation).
    s = session("promokey")
    # It also records what the terminal showed.
    start(s, promo + " --terminal --speed instant --record %s/promo.gif" % work)
    s.wait_for(lambda: "\u2580" in s.text(), "promo's picture")
    time.sleep(0.5)
    s.literal("q")
    if status(s, "promokey") != 0:
        fail("promo's normal end: exit status is not 0")
    check_restored(s, "promokey")
    gif = open(work + "/promo.gif", "rb").read()
    if not gif.startswith(b"GIF89a") or not gif.endswith(b";") or gif.count(b"\x21\xf9\x04") < 2:
        fail("--record did not leave an animated GIF")
    start(s, promo + " --terminal --record %s/no-such-dir/promo.gif" % work)
    if status(s, "record into a missing directory") != 2:
        fail("--record into a missing directory: exit status is not 2")

    # An execution error: the report stays on the main screen above the prompt, status 1, and
    # standard error has it as one line.
    probe = os.path.join(build, "obj", "tests", "terminal_error_probe")
    s = session("error")
    start(s, probe + " --terminal 2>%s/error.err" % work)
    code = status(s, "error")
    if code != 1:
        fail("execution error: exit status %d, not 1" % code)
    check_restored(s, "error")
    report = open(work + "/error.err").read()
    if report.count("\n") != 1 or "Error 6" not in report:
        fail("standard error after an execution error: %r" % report)
    if report.strip() not in s.text():
        fail("the report is not left visible:\n" + s.text())
    # Standard error on the terminal: the report once, on the main screen.
    s.line("clear")
    s.wait_for(lambda: len(exits(s)) == 1 and "Error" not in s.text(), "a cleared screen")
    start(s, probe + " --terminal")
    if status(s, "error on the terminal") != 1:
        fail("execution error: exit status is not 1")
    check_restored(s, "error on the terminal")
    if s.text().count(report.strip()) != 1:
        fail("the report is not shown once:\n" + s.text())

    # The terminal goes away under the program (its window closed): the program ends.
    s = session("lost")
    start(s, hunchlot + " --terminal")
    s.wait_for(lambda: "PRESS A KEY" in s.text(), "the title screen (lost)")
    pid = s.program_pid()
    s.tmux("kill-session", "-t", "lost")
    end = time.time() + 10
    while os.path.exists("/proc/%d" % pid) and time.time() < end:
        time.sleep(0.1)
    if os.path.exists("/proc/%d" % pid):
        fail("the program outlived its terminal")
finally:
    for s in sessions:
        s.close()

print("terminal tests passed")
