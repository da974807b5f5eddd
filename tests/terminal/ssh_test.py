"""The README's recipe for serving hunchlot over SSH, on Debian's OpenSSH server listening on
127.0.0.1 with a temporary host key: the ssh client in tmux plays a game, Ctrl+Z is ignored
there; Ctrl+C and closing the connection end the program and leave no process behind.

Usage: ssh_test.py BUILD_DIR
"""
import os
import pwd
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tmuxlib import Session, fail  # noqa: E402

build = os.path.abspath(sys.argv[1])
source = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
work = tempfile.mkdtemp(prefix="ssh-test-")
os.chmod(work, 0o755)
user = pwd.getpwuid(os.getuid()).pw_name
sshd_binary = "/usr/sbin/sshd"
if not os.path.exists(sshd_binary):
    fail("no %s (Debian's openssh-server)" % sshd_binary)


def recipe():
    """The README's Match block, for this user and this build."""
    lines = open(os.path.join(source, "README.md")).read().splitlines()
    start = lines.index("       Match User hunchlot")
    block = [lines[start].strip()]
    for line in lines[start + 1:]:
        if not line.startswith("           "):
            break
        block.append("    " + line.strip())
    text = "\n".join(block) + "\n"
    return (text.replace("Match User hunchlot", "Match User " + user)
            .replace("/usr/local/bin/hunchlot", os.path.join(build, "hunchlot")))


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def descendants(pid):
    out, todo = [], [pid]
    while todo:
        p = todo.pop()
        try:
            with open("/proc/%d/task/%d/children" % (p, p)) as f:
                children = [int(c) for c in f.read().split()]
        except OSError:
            continue
        out += children
        todo += children
    return out


def exe(pid):
    try:
        return os.readlink("/proc/%d/exe" % pid)
    except OSError:
        return ""


subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", work + "/host_key"],
               check=True)
subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", work + "/client_key"],
               check=True)
# The player's key with the README's restrictions.
with open(work + "/authorized_keys", "w") as f:
    f.write("restrict,pty " + open(work + "/client_key.pub").read())
os.chmod(work + "/authorized_keys", 0o644)
port = free_port()
with open(work + "/sshd_config", "w") as f:
    f.write("""ListenAddress 127.0.0.1
Port %d
HostKey %s/host_key
PidFile %s/sshd.pid
AuthorizedKeysFile %s/authorized_keys
StrictModes no
UsePAM no
PasswordAuthentication no
KbdInteractiveAuthentication no
PubkeyAuthentication yes
PermitRootLogin prohibit-password
""" % (port, work, work, work) + recipe())
# The server's privilege separation directory, which the service would otherwise create.
if os.getuid() == 0:
    os.makedirs("/run/sshd", mode=0o755, exist_ok=True)
sshd = subprocess.Popen([sshd_binary, "-D", "-e", "-f", work + "/sshd_config"],
                        stderr=open(work + "/sshd.log", "w"))
session = None
try:
    for _ in range(50):
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            break
        except OSError:
            time.sleep(0.1)
    else:
        fail("sshd did not start: " + open(work + "/sshd.log").read())

    def connect(name):
        """A player's ssh client in a tmux session of its own, on the game's title screen."""
        s = Session(work, name, 80, 25, {"PROMPT_COMMAND": "echo EXIT=$?"})
        s.line("ssh -F /dev/null -t -i %s/client_key -p %d -o IdentitiesOnly=yes "
               "-o StrictHostKeyChecking=no -o UserKnownHostsFile=%s/known_hosts "
               "-o LogLevel=ERROR %s@127.0.0.1" % (work, port, work, user))
        try:
            s.wait_for(lambda: "PRESS A KEY" in s.text(), "the title screen over SSH")
        except SystemExit:
            print(open(work + "/sshd.log").read(), file=sys.stderr)
            raise
        return s

    def none_left(what):
        end = time.time() + 15
        while time.time() < end and descendants(sshd.pid):
            time.sleep(0.1)
        left = descendants(sshd.pid)
        if left or any(os.path.exists("/proc/%d" % p) and exe(p) for p in games):
            fail("processes left after %s: %s" % (what, left))

    # Ctrl+C ends the game and with it the connection: the client is back at the shell.
    session = connect("ssh-ctrl-c")
    games = [p for p in descendants(sshd.pid) if exe(p) == os.path.join(build, "hunchlot")]
    session.keys("C-c")
    if not games:
        fail("no hunchlot under sshd")
    session.wait_for(lambda: session.text().count("EXIT=") == 2,
                     "the ssh client's end after Ctrl+C")
    none_left("Ctrl+C")
    session.close()

    session = connect("ssh")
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
    none_left("the connection closed")
finally:
    if session:
        session.close()
    sshd.terminate()
    sshd.wait()

print("ssh test passed")
