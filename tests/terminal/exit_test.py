"""The ways out of --terminal in tmux: Ctrl+C ends the program as SIGINT does (status 130) at
the guess prompt and on the final screen, Ctrl+\\ as SIGQUIT does (131), the terminal given
back each time; with --keep-ctrl-c both are keys typed into the guess line; and a key pressed
while promo draws at the period pace ends it at once.

Usage: exit_test.py BUILD_DIR
"""
import os
import re
import signal
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tmuxlib import check_restored, ended, exits, fail, shell_session, start, status  # noqa: E402

build = os.path.abspath(sys.argv[1])
work = tempfile.mkdtemp(prefix="terminal-exit-test-")
hunchlot = os.path.join(build, "hunchlot")
promo = os.path.join(build, "promo")
with open(promo, "rb") as f:
    SANITIZED = b"__asan_init" in f.read()
sessions = []


def session(name):
    s = shell_session(work, name)
    sessions.append(s)
    s.line("ulimit -c 0")  # no core file from SIGQUIT
    s.wait_for(lambda: ended(s), "the prompt after ulimit")
    return s


def to_guess(s, options=""):
    start(s, hunchlot + " --terminal" + options)
    s.wait_for(lambda: "PRESS A KEY" in s.text(), "the title screen")
    s.literal("x")
    s.wait_for(lambda: "What is your guess" in s.text(), "the first guess")


try:
    s = session("exit")
    # Ctrl+C at the guess prompt, with a guess half typed.
    to_guess(s)
    s.literal("5")
    s.keys("C-c")
    code = status(s, "Ctrl+C at the guess")
    if code != 128 + signal.SIGINT:
        fail("Ctrl+C at the guess prompt: exit status %d, not 130" % code)
    check_restored(s, "Ctrl+C at the guess prompt")

    # Ctrl+C on the final screen, which otherwise only Space ends.
    to_guess(s)
    s.literal("97")
    s.keys("Enter")
    s.wait_for(lambda: "PLAY AGAIN" in s.text(), "the win")
    s.literal("N")
    s.keys("Enter")
    s.wait_for(lambda: "\u2580" in s.text() or "\u2584" in s.text(), "the final screen")
    s.keys("C-c")
    code = status(s, "Ctrl+C on the final screen")
    if code != 128 + signal.SIGINT:
        fail("Ctrl+C on the final screen: exit status %d, not 130" % code)
    check_restored(s, "Ctrl+C on the final screen")

    # Ctrl+\ on the title screen.
    start(s, hunchlot + " --terminal")
    s.wait_for(lambda: "PRESS A KEY" in s.text(), "the title screen")
    s.keys("C-\\")
    code = status(s, "Ctrl+\\")
    if code != 128 + signal.SIGQUIT:
        fail("Ctrl+\\ on the title screen: exit status %d, not 131" % code)
    check_restored(s, "Ctrl+\\")

    # --keep-ctrl-c: both are keys for the program, as on the PC (codes 3 and 28).
    to_guess(s, " --keep-ctrl-c")
    s.keys("C-c", "C-c", "C-\\")
    s.wait_for(lambda: "? \u2665\u2665\u221f" in s.text(), "the keys in the guess line")
    if ended(s):
        fail("--keep-ctrl-c: Ctrl+C ended the program")
    os.kill(s.program_pid(), signal.SIGINT)
    code = status(s, "SIGINT with --keep-ctrl-c")
    if code != 128 + signal.SIGINT:
        fail("SIGINT with --keep-ctrl-c: exit status %d, not 130" % code)
    check_restored(s, "--keep-ctrl-c")

    # promo at the period pace, a key a second into its drawing: it ends at once, normally.
    start(s, promo + " --terminal --terminal-graphics=blocks")
    s.wait_for(lambda: "\u2580" in s.text(), "promo's picture")
    time.sleep(1)
    s.literal("q")
    pressed = time.time()
    s.wait_for(lambda: ended(s), "promo's end after the key", timeout=10)
    took = time.time() - pressed
    limit = 1.5 if SANITIZED else 0.5
    if took > limit:
        fail("promo ended %.2f s after a key during its drawing (at most %.1f s)" % (took, limit))
    if exits(s)[-1] != 0:
        fail("promo's end after a key: exit status %d, not 0" % exits(s)[-1])
    check_restored(s, "promo")
    print("promo ended %.3f s after the key" % took)
finally:
    for s in sessions:
        s.close()

print("terminal exit tests passed")
