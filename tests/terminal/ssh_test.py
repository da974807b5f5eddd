"""The README's recipe for serving hunchlot over SSH, on Debian's OpenSSH server listening on
127.0.0.1 with a temporary host key: a connection that opens no session (ssh -N) is closed
after the recipe's UnusedConnectionTimeout (shortened here); the ssh client in tmux plays a
game, Ctrl+Z is ignored there; Ctrl+C and closing the connection end the program and leave no
process behind. With
"text", the
recipe's plain text account: a game played in lines, with no escape sequence.

Usage: ssh_test.py BUILD_DIR [text]
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tmuxlib import Session, fail  # noqa: E402
from doorlib import SSHD, USER, Door, Keys, descendants, exe  # noqa: E402

build = os.path.abspath(sys.argv[1])
text_mode = sys.argv[2:] == ["text"]
UNUSED_TIMEOUT = 2  # seconds, for the recipe's UnusedConnectionTimeout


def text_account_options():
    """The options of the README's plain text account's ForceCommand."""
    lines = open(os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(
        os.path.abspath(__file__)))), "README.md")).read().splitlines()
    at = lines.index("       Match User hunchlot-text")
    command = re.search(r"ForceCommand /usr/local/bin/hunchlot(.*)", lines[at + 1])
    if command is None:
        fail("no ForceCommand under the README's text account")
    return command.group(1).strip()


def unused_connection_closed(door, keys):
    """An authenticated connection without a session is closed by the server in time."""
    accepted = open(door.log).read().count("Accepted publickey")
    client = subprocess.Popen(
        ["ssh", "-F", "/dev/null", "-N", "-i", keys.client, "-p", str(door.port),
         "-o", "IdentitiesOnly=yes", "-o", "BatchMode=yes", "-o", "StrictHostKeyChecking=yes",
         "-o", "UserKnownHostsFile=" + keys.known_hosts("127.0.0.1", door.port),
         "-o", "LogLevel=ERROR", "-o", "ServerAliveInterval=1", "%s@127.0.0.1" % USER],
        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        end = time.time() + 20
        while open(door.log).read().count("Accepted publickey") == accepted:
            if time.time() > end or client.poll() is not None:
                fail("ssh -N was not let in:\n" + open(door.log).read())
            time.sleep(0.02)
        authenticated = time.time()
        try:
            client.wait(UNUSED_TIMEOUT + 10)
        except subprocess.TimeoutExpired:
            fail("a connection without a session was still open %d s after it was let in"
                 % (UNUSED_TIMEOUT + 10))
        took = time.time() - authenticated
        if took < UNUSED_TIMEOUT - 0.5:
            fail("ssh -N ended after %.1f s, before the timeout (status %d)"
                 % (took, client.returncode))
    finally:
        if client.poll() is None:
            client.kill()
            client.wait()


def play_in_lines(session, shown):
    """A game in the plain text mode: lines on the client's terminal, the secret found by
    halving the range after each hint, then the end; no escape sequence in what was sent."""
    end = time.time() + 20
    while "OK. What is your guess?" not in session.text():
        if time.time() > end:
            fail("no game after the title:\n" + session.text())
        session.literal("x")  # the title's key poll takes one key, the frame the next
        time.sleep(0.5)
    low, high, tries = 1, 100, 0
    while True:
        if tries == 7 or low > high:
            fail("no secret number fits the hints in lines:\n" + session.text())
        guess = (low + high) // 2
        before = session.text()
        session.literal(str(guess))
        session.keys("Enter")
        tries += 1
        answers = ("Guess higher.", "Guess lower.", "PLAY AGAIN Y/N:?")
        session.wait_for(lambda: any(session.text().count(a) > before.count(a) for a in answers),
                         "the answer to %d in lines" % guess)
        text = session.text()
        if text.count("PLAY AGAIN Y/N:?") > before.count("PLAY AGAIN Y/N:?"):
            break
        if text.count("Guess higher.") > before.count("Guess higher."):
            low = guess + 1
        else:
            high = guess - 1
    if "You win! It took %d guesses." % tries not in session.text():
        fail("the win line is not among the lines:\n" + session.text())
    session.literal("N")
    session.keys("Enter")
    session.wait_for(lambda: "PRESS SPACEBAR TO END" in session.text(), "the final screen")
    session.literal(" ")
    session.wait_for(lambda: session.text().rstrip().endswith("$"), "the shell after the game")
    session.tmux("pipe-pane")
    data = open(shown, "rb").read()
    start = data.find(b"PCBOARD")
    stop = data.find(b"PRESS SPACEBAR TO END")
    if start < 0 or stop < 0 or b"\x1b" in data[start:stop]:
        fail("the game over SSH wrote escape sequences: %r" % data[start:stop + 30])


if not os.path.exists(SSHD):
    print("SKIP: no %s (Debian's openssh-server)" % SSHD)
    sys.exit(77)
work = tempfile.mkdtemp(prefix="ssh-test-")
os.chmod(work, 0o755)
keys = Keys(work)
door = Door(work, "door", keys, build, options=text_account_options() if text_mode else None,
            unused_timeout=UNUSED_TIMEOUT)
session = None
try:
    sshd = door.start().process
    if not text_mode:
        unused_connection_closed(door, keys)
        # Ctrl+C ends the game and with it the connection: the client is back at the shell.
        session = Session(work, "ssh-ctrl-c", 80, 25, {"PROMPT_COMMAND": "echo EXIT=$?"})
        session.line("ssh -F /dev/null -t -i %s -p %d -o IdentitiesOnly=yes "
                     "-o StrictHostKeyChecking=yes -o UserKnownHostsFile=%s "
                     "-o LogLevel=ERROR %s@127.0.0.1"
                     % (keys.client, door.port, keys.known_hosts("127.0.0.1", door.port), USER))
        session.wait_for(lambda: "PRESS A KEY" in session.text(), "the title screen over SSH")
        games = [p for p in descendants(sshd.pid) if exe(p) == os.path.join(build, "hunchlot")]
        if not games:
            fail("no hunchlot under sshd")
        session.keys("C-c")
        session.wait_for(lambda: session.text().count("EXIT=") == 2,
                         "the ssh client's end after Ctrl+C")
        end = time.time() + 15
        while time.time() < end and descendants(sshd.pid):
            time.sleep(0.1)
        if descendants(sshd.pid) or any(os.path.exists("/proc/%d" % p) and exe(p) for p in games):
            fail("processes left after Ctrl+C: %s" % descendants(sshd.pid))
        session.close()
    session = Session(work, "ssh", 80, 25)
    shown = work + "/shown"
    if text_mode:
        session.tmux("pipe-pane", "-o", "cat > " + shown)
    session.line("ssh -F /dev/null -t -i %s -p %d -o IdentitiesOnly=yes "
                 "-o StrictHostKeyChecking=yes -o UserKnownHostsFile=%s "
                 "-o LogLevel=ERROR %s@127.0.0.1"
                 % (keys.client, door.port, keys.known_hosts("127.0.0.1", door.port), USER))
    try:
        session.wait_for(lambda: "PRESS A KEY" in session.text(), "the title screen over SSH")
    except SystemExit:
        print(open(door.log).read(), file=sys.stderr)
        raise
    if text_mode:
        play_in_lines(session, shown)
        session.close()
        session = None
        print("ssh text test passed")
        sys.exit(0)
    games = [p for p in descendants(sshd.pid) if exe(p) == os.path.join(build, "hunchlot")]
    if len(games) != 1:
        fail("expected one hunchlot under sshd, found %d" % len(games))
    # Ctrl+Z: nothing over SSH could continue the game (no job control shell runs it), so it
    # is ignored: the game neither stops nor gives the terminal back and takes it again.
    shown = work + "/after-ctrl-z"
    session.tmux("pipe-pane", "-o", "cat > " + shown)
    session.keys("C-z")
    end = time.time() + 1
    while time.time() < end:
        with open("/proc/%d/stat" % games[0]) as f:
            if f.read().rsplit(")", 1)[1].split()[0] == "T":
                fail("Ctrl+Z stopped the game over SSH")
        time.sleep(0.02)
    session.tmux("pipe-pane")
    if b"\x1b[?1049l" in open(shown, "rb").read() or "PRESS A KEY" not in session.text():
        fail("Ctrl+Z over SSH left the game's screen")
    session.literal("x")
    session.wait_for(lambda: "What is your guess" in session.text(), "the first guess")
    # The recipe shuffles the secret numbers: found by halving the range after each hint.
    low, high, tries = 1, 100, 0
    while True:
        if tries == 7 or low > high:
            fail("no secret number fits the hints:\n" + session.text())
        guess = (low + high) // 2
        session.literal(str(guess))
        session.keys("Enter")
        tries += 1
        after = "TRIES = %d" % (tries + 1)
        session.wait_for(lambda: "PLAY AGAIN" in session.text() or after in session.text(),
                         "the answer to %d" % guess)
        text = session.text()
        if "PLAY AGAIN" in text:
            break
        if text.rfind("Guess higher.") > text.rfind("Guess lower."):
            low = guess + 1
        else:
            high = guess - 1
    if "You win!  It took  %d  guesses." % tries not in session.text():
        fail("the win line is not on the screen:\n" + session.text())

    # A closed connection: the client goes away with its terminal.
    session.close()
    session = None
    end = time.time() + 15
    while time.time() < end and descendants(sshd.pid):
        time.sleep(0.1)
    left = descendants(sshd.pid)
    if left or any(os.path.exists("/proc/%d" % p) and exe(p) for p in games):
        fail("processes left after the connection closed: %s" % left)
finally:
    if session:
        session.close()
    door.stop()
    shutil.rmtree(work, ignore_errors=True)

print("ssh test passed")
