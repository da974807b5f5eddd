"""A private OpenSSH server set up by the README's recipe ("Serving hunchlot over SSH"), and ssh
clients on pseudo-terminals of their own, for the SSH tests and the door load benchmark.

A Door runs Debian's sshd in the foreground with its own config, host key, authorized keys and
pid file in a temporary directory, listening on a loopback address; its Match block is the
README's, for the current user and this build, and the account's login shell is the recipe's
/bin/sh where the server can be shown one (as root, in a mount namespace of its own). A Player is one `ssh -tt` client on a pty that
this process reads without blocking; `text()` is what it received with the terminal's control
sequences removed.
"""
import os
import pty
import pwd
import re
import shutil
import signal
import socket
import struct
import subprocess
import termios
import fcntl
import time

SSHD = "/usr/sbin/sshd"
SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
USER = pwd.getpwuid(os.getuid()).pw_name

# CSI, OSC/DCS strings (sixel included), charset selections and the short escapes.
_CONTROL = re.compile(rb"\x1b\[[0-?]*[ -/]*[@-~]|\x1b[P\]].*?(?:\x07|\x1b\\)|\x1b[()][0-9A-Za-z]"
                      rb"|\x1b[=>78DEHM]|[\x00-\x08\x0b-\x1f]", re.S)


def recipe(build, program="hunchlot", options=None, unused_timeout=None):
    """The README's Match block for this user, running PROGRAM of BUILD (with other options
    than the recipe's if OPTIONS is given, and a shorter UnusedConnectionTimeout if
    UNUSED_TIMEOUT is)."""
    lines = open(os.path.join(SOURCE, "README.md")).read().splitlines()
    start = lines.index("       Match User hunchlot")
    block = [lines[start].strip()]
    for line in lines[start + 1:]:
        if not line.startswith("           "):
            break
        block.append("    " + line.strip())
    text = "\n".join(block) + "\n"
    text = text.replace("Match User hunchlot", "Match User " + USER)
    command = re.search(r"ForceCommand (/usr/local/bin/hunchlot)(.*)", text)
    if command is None:
        raise SystemExit("FAIL: no ForceCommand /usr/local/bin/hunchlot in the README's recipe")
    if unused_timeout is not None:
        text, found = re.subn(r"UnusedConnectionTimeout \S+",
                              "UnusedConnectionTimeout %d" % unused_timeout, text)
        if found != 1:
            raise SystemExit("FAIL: no UnusedConnectionTimeout in the README's recipe")
    arguments = command.group(2) if options is None else " " + options
    return text.replace(command.group(0),
                        "ForceCommand " + os.path.join(build, program) + arguments)


def free_port(addresses=("127.0.0.1",)):
    """A TCP port free on every one of ADDRESSES."""
    for _ in range(100):
        with socket.socket() as s:
            s.bind((addresses[0], 0))
            port = s.getsockname()[1]
        try:
            for address in addresses[1:]:
                with socket.socket() as s:
                    s.bind((address, port))
            return port
        except OSError:
            continue
    raise SystemExit("FAIL: no free port on %s" % ", ".join(addresses))


def make_key(path):
    subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", path], check=True)
    return path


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


def wait_listening(address, port, timeout=5, log=None):
    end = time.time() + timeout
    while time.time() < end:
        try:
            socket.create_connection((address, port), timeout=1).close()
            return
        except OSError:
            time.sleep(0.05)
    raise SystemExit("FAIL: nothing listens on %s:%d%s" %
                     (address, port, ": " + open(log).read() if log else ""))


class Keys:
    """The host key every door presents and the player's key, in WORK."""

    def __init__(self, work):
        self.work = work
        self.host = make_key(os.path.join(work, "host_key"))
        self.client = make_key(os.path.join(work, "client_key"))
        # The player's key with the README's restrictions.
        self.authorized = os.path.join(work, "authorized_keys")
        with open(self.authorized, "w") as f:
            f.write("restrict,pty " + open(self.client + ".pub").read())
        os.chmod(self.authorized, 0o644)

    def known_hosts(self, address, port):
        """A known_hosts file naming the host key for ADDRESS:PORT, so clients check it."""
        path = os.path.join(self.work, "known_hosts-%s-%d" % (address, port))
        with open(path, "w") as f:
            f.write("[%s]:%d %s" % (address, port, open(self.host + ".pub").read()))
        return path


class Door:
    """A private sshd on ADDRESS:PORT serving the recipe's ForceCommand."""

    def __init__(self, work, name, keys, build, address="127.0.0.1", port=None,
                 program="hunchlot", options=None, settings="", unused_timeout=None):
        self.dir = os.path.join(work, name)
        os.makedirs(self.dir)
        self.address, self.port = address, port or free_port((address,))
        self.config = os.path.join(self.dir, "sshd_config")
        self.log = os.path.join(self.dir, "sshd.log")
        with open(self.config, "w") as f:
            f.write("""ListenAddress %s
Port %d
HostKey %s
PidFile %s/sshd.pid
AuthorizedKeysFile %s
StrictModes no
UsePAM no
PasswordAuthentication no
KbdInteractiveAuthentication no
PubkeyAuthentication yes
PermitRootLogin prohibit-password
""" % (self.address, self.port, keys.host, self.dir, keys.authorized) + settings +
                    recipe(build, program, options, unused_timeout))
        self.process = None

    def start(self):
        # The server's privilege separation directory, which the service would otherwise
        # create.
        if os.getuid() == 0:
            os.makedirs("/run/sshd", mode=0o755, exist_ok=True)
        command = [SSHD, "-D", "-e", "-f", self.config]
        if self.shell_passwd():
            # In a mount namespace of its own, the server sees the account's login shell as
            # the recipe's /bin/sh, whatever this user's own shell reads at the start.
            command = ["unshare", "--mount", "--propagation", "private", "sh", "-c",
                       'mount --bind "$1" /etc/passwd && shift && exec "$@"', "sh",
                       self.shell_passwd()] + command
        self.process = subprocess.Popen(command, stderr=open(self.log, "w"))
        try:
            wait_listening(self.address, self.port, log=self.log)
        except SystemExit:
            self.stop()
            raise
        return self

    def shell_passwd(self):
        """A copy of /etc/passwd with /bin/sh as this user's shell, where a private mount
        namespace can show it to the server (as root); None elsewhere."""
        if os.getuid() != 0 or not shutil.which("unshare") or subprocess.run(
                ["unshare", "--mount", "true"], stderr=subprocess.DEVNULL).returncode != 0:
            return None
        path = os.path.join(self.dir, "passwd")
        if not os.path.exists(path):
            with open("/etc/passwd") as f:
                entries = f.read().splitlines()
            with open(path, "w") as f:
                for entry in entries:
                    fields = entry.split(":")
                    if len(fields) == 7 and fields[0] == USER:
                        fields[6] = "/bin/sh"
                    f.write(":".join(fields) + "\n")
            os.chmod(path, 0o644)
        return path

    def stop(self):
        """Ends the listener (sessions it started go on, as with a real server)."""
        if self.process and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()

    def sessions(self):
        """The per-connection processes (pid lists) under the listener, by connection."""
        try:
            with open("/proc/%d/task/%d/children" % (self.process.pid, self.process.pid)) as f:
                monitors = [int(c) for c in f.read().split()]
        except OSError:
            return []
        return [[m] + descendants(m) for m in monitors]


def ssh_arguments(key, known_hosts, address, port):
    return ["ssh", "-F", "/dev/null", "-tt", "-i", key, "-p", str(port),
            "-o", "IdentitiesOnly=yes", "-o", "BatchMode=yes",
            "-o", "StrictHostKeyChecking=yes", "-o", "UserKnownHostsFile=" + known_hosts,
            "-o", "LogLevel=ERROR", "-o", "ConnectTimeout=20", "%s@%s" % (USER, address)]


class Player:
    """One ssh client on a pty of COLS x ROWS; KEEP bounds what is kept of its output."""

    def __init__(self, arguments, cols=80, rows=25, keep=1 << 20):
        self.keep = keep
        self.started = time.monotonic()
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.environ["TERM"] = "xterm-256color"
            try:
                os.execvp(arguments[0], arguments)
            finally:
                os._exit(127)
        fcntl.ioctl(self.fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))
        os.set_blocking(self.fd, False)
        self.data = bytearray()
        self.received = 0
        self.first_output = None  # when the first byte came
        self.closed = False
        self.status = None

    def pump(self):
        """Reads what is there; False once the connection has ended."""
        while not self.closed:
            try:
                chunk = os.read(self.fd, 65536)
            except BlockingIOError:
                return True
            except OSError:  # EIO: the client has gone
                chunk = b""
            if not chunk:
                self.closed = True
                break
            if self.first_output is None:
                self.first_output = time.monotonic()
            self.received += len(chunk)
            if len(self.data) < self.keep:
                self.data += chunk[:self.keep - len(self.data)]
        return False

    def text(self, since=0):
        return _CONTROL.sub(b"", bytes(self.data[since:])).decode("utf-8", "replace")

    def send(self, data):
        os.write(self.fd, data)

    def wait_for(self, needle, timeout=20, since=0):
        """Waits until NEEDLE shows in the text received after byte SINCE."""
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            self.pump()
            if needle in self.text(since):
                return True
            if self.closed:
                break
            time.sleep(0.02)
        raise SystemExit("FAIL: %r did not show over ssh; it showed:\n%s" %
                         (needle, self.text()[-1500:]))

    def play(self, timeout=20):
        """The first game of the faithful sequence (97 first): title, a hint, the win. The door must
        run the game without --shuffle (the raw stream holds only the cells that changed, too
        little to follow hints on a shuffled secret)."""
        self.wait_for("PRESS A KEY", timeout)
        mark = len(self.data)
        self.send(b"x")
        self.wait_for("What is your guess", timeout, mark)
        mark = len(self.data)
        self.send(b"50\r")
        self.wait_for("Guess higher.", timeout, mark)
        mark = len(self.data)
        self.send(b"97\r")
        self.wait_for("PLAY AGAIN", timeout, mark)
        if "You win!  It took  2  guesses." not in self.text(mark):
            raise SystemExit("FAIL: no win line over ssh:\n" + self.text(mark))

    def close(self, timeout=5):
        """Hangs up: the client gets SIGHUP as when its terminal closes."""
        if self.status is None:
            for sig in (signal.SIGHUP, signal.SIGKILL):
                try:
                    os.kill(self.pid, sig)
                except ProcessLookupError:
                    pass
                end = time.monotonic() + timeout
                while time.monotonic() < end:
                    pid, status = os.waitpid(self.pid, os.WNOHANG)
                    if pid:
                        self.status = status
                        break
                    time.sleep(0.02)
                if self.status is not None:
                    break
        if self.fd >= 0:
            os.close(self.fd)
            self.fd = -1
