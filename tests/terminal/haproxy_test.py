"""dist/haproxy/hunchlot.cfg in front of two doors: HAProxy (TCP mode, health checks) on
127.0.0.1 and two private sshds with the README's recipe on 127.0.0.2 and 127.0.0.3, both with
the same host key. Players are spread over both doors and play through the balancer; one door's
server is stopped: a new player at once (refused there, sent on) and one after the health check
has reported the door down reach the other door, checked against the same host key; the stopped
door's player plays on, and hanging up ends every session.

Usage: haproxy_test.py BUILD_DIR
"""
import os
import resource
import shutil
import socket
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from doorlib import SOURCE, SSHD, Door, Keys, Player, free_port, ssh_arguments, \
    wait_listening  # noqa: E402
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../support"))
from testlib import fail  # noqa: E402

build = os.path.abspath(sys.argv[1])
haproxy = shutil.which("haproxy") or ("/usr/sbin/haproxy"
                                      if os.path.exists("/usr/sbin/haproxy") else None)
for tool, package in ((SSHD, "openssh-server"), (haproxy, "haproxy"),
                      (shutil.which("ssh"), "openssh-client")):
    if not tool or not os.path.exists(tool):
        print("SKIP: %s is missing (scripts/setup.sh installs it)" % package)
        sys.exit(77)
try:
    for address in ("127.0.0.2", "127.0.0.3"):
        with socket.socket() as s:
            s.bind((address, 0))
except OSError:
    print("SKIP: no loopback addresses besides 127.0.0.1 here")
    sys.exit(77)


def servers_state(sock):
    """{server: status} of the doors back end, from the balancer's stats socket."""
    with socket.socket(socket.AF_UNIX) as s:
        s.settimeout(2)
        s.connect(sock)
        s.sendall(b"show stat\n")
        data = b""
        while True:
            chunk = s.recv(65536)
            if not chunk:
                break
            data += chunk
    rows = data.decode().splitlines()
    header = rows[0].lstrip("# ").split(",")
    states = {}
    for row in rows[1:]:
        fields = dict(zip(header, row.split(",")))
        if fields.get("pxname") == "doors" and fields.get("svname") not in ("BACKEND", None):
            states[fields["svname"]] = fields["status"]
    return states


def wait_state(sock, wanted, timeout=10):
    end = time.time() + timeout
    while time.time() < end:
        try:
            if servers_state(sock) == wanted:
                return
        except OSError:
            pass
        time.sleep(0.1)
    fail("the doors are %s, not %s" % (servers_state(sock), wanted))


work = tempfile.mkdtemp(prefix="haproxy-test-")
os.chmod(work, 0o755)
players, doors, balancer = [], [], None
try:
    keys = Keys(work)  # one host key for both doors
    port = free_port(("127.0.0.2", "127.0.0.3"))
    doors = [Door(work, name, keys, build, address=address, port=port, options="--terminal")
             for name, address in (("door1", "127.0.0.2"), ("door2", "127.0.0.3"))]
    for door in doors:
        door.start()

    # The example as shipped (its checks and limits too), but on this test's ports and paths,
    # started under a limit of 20000 open files as a service gets by default.
    front = free_port()
    sock = os.path.join(work, "haproxy.sock")
    config = open(os.path.join(SOURCE, "dist/haproxy/hunchlot.cfg")).read()
    for old, new in (("bind :22\n", "bind 127.0.0.1:%d\n" % front),
                     (":2222 ", ":%d " % port),
                     ("/run/haproxy/hunchlot.sock", sock)):
        if old not in config:
            fail("no %r in dist/haproxy/hunchlot.cfg" % old)
        config = config.replace(old, new)
    with open(os.path.join(work, "haproxy.cfg"), "w") as f:
        f.write(config)
    log = os.path.join(work, "haproxy.log")
    hard = resource.getrlimit(resource.RLIMIT_NOFILE)[1]
    files = 20000 if hard == resource.RLIM_INFINITY or hard >= 20000 else hard

    def limited():
        resource.setrlimit(resource.RLIMIT_NOFILE, (files, files))

    checked = subprocess.run([haproxy, "-c", "-f", os.path.join(work, "haproxy.cfg")],
                             preexec_fn=limited, capture_output=True, text=True)
    if checked.returncode != 0:
        fail("haproxy -c: %s" % (checked.stdout + checked.stderr).strip())
    balancer = subprocess.Popen([haproxy, "-db", "-f", os.path.join(work, "haproxy.cfg")],
                                stdout=open(log, "w"), stderr=subprocess.STDOUT,
                                preexec_fn=limited)
    wait_listening("127.0.0.1", front, log=log)
    wait_state(sock, {"door1": "UP", "door2": "UP"})

    # Clients know the doors' one host key under the balancer's address only.
    client = ssh_arguments(keys.client, keys.known_hosts("127.0.0.1", front), "127.0.0.1", front)

    def sessions():
        return [len(door.sessions()) for door in doors]

    def wait_sessions(wanted, timeout=10):
        end = time.time() + timeout
        while time.time() < end and sessions() != wanted:
            time.sleep(0.05)
        if sessions() != wanted:
            fail("sessions on the doors: %s, not %s" % (sessions(), wanted))

    # The fewest connections get the next player: one on each door, the third on either.
    for _ in range(3):
        players.append(Player(client))
        players[-1].wait_for("PRESS A KEY")
    end = time.time() + 10
    while time.time() < end and sorted(sessions()) != [1, 2]:
        time.sleep(0.05)
    if sorted(sessions()) != [1, 2]:
        fail("three players on the doors as %s, not one and two" % sessions())
    players[0].play()

    # The door with one player, the next one's, stops; its player's session goes on.
    gone = sessions().index(1)
    other = 1 - gone
    kept = [pid for session in doors[gone].sessions() for pid in session]
    doors[gone].stop()
    # Before the health check has seen it: refused there, the connection goes to the other.
    players.append(Player(client))
    players[-1].play()
    wait_state(sock, {"door%d" % (gone + 1): "DOWN", "door%d" % (other + 1): "UP"})
    players.append(Player(client))
    players[-1].play()
    for player in players[1:3]:
        player.play()
    if len(doors[other].sessions()) != 4:
        fail("the other door has %d sessions, not 4" % len(doors[other].sessions()))
    if not all(os.path.exists("/proc/%d" % pid) for pid in kept):
        fail("stopping a door's server ended its sessions")

    for player in players:
        player.close()
    wait_sessions([0, 0])
    end = time.time() + 10
    while time.time() < end and any(os.path.exists("/proc/%d" % pid) for pid in kept):
        time.sleep(0.05)
    if any(os.path.exists("/proc/%d" % pid) for pid in kept):
        fail("the stopped door's session outlived its player's hang-up")
except SystemExit as error:
    if error.code not in (0, None):
        for name in ("haproxy.log", "door1/sshd.log", "door2/sshd.log"):
            path = os.path.join(work, name)
            if os.path.exists(path):
                print("--- %s\n%s" % (name, open(path).read()[-2000:]), file=sys.stderr)
    raise
finally:
    for player in players:
        player.close()
    if balancer:
        balancer.terminate()
        try:
            balancer.wait(5)
        except subprocess.TimeoutExpired:
            balancer.kill()
            balancer.wait()
    for door in doors:
        door.stop()
    shutil.rmtree(work, ignore_errors=True)

print("haproxy test passed")
