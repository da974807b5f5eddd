"""dist/haproxy/hunchlot.cfg in front of two doors: HAProxy (TCP mode, health checks) on
127.0.0.1 and two private sshds with the README's recipe on 127.0.0.2 and 127.0.0.3, both with
the same host key. A player plays a game through the balancer while another one is sent to the
other door; one door's server is stopped, and new players reach the other one, checked against
the host key as before; the stopped door is reported down.

Usage: haproxy_test.py BUILD_DIR
"""
import os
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


def fail(message):
    raise SystemExit("FAIL: " + message)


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
    doors = [Door(work, name, keys, build, address=address, port=port)
             for name, address in (("door1", "127.0.0.2"), ("door2", "127.0.0.3"))]
    for door in doors:
        door.start()

    # The example as shipped, but on this test's ports and paths, with quicker checks and
    # within the file descriptors allowed here.
    front = free_port()
    sock = os.path.join(work, "haproxy.sock")
    config = open(os.path.join(SOURCE, "dist/haproxy/hunchlot.cfg")).read()
    for old, new in (("bind :22\n", "bind 127.0.0.1:%d\n" % front),
                     (":2222 ", ":%d " % port),
                     ("/run/haproxy/hunchlot.sock", sock),
                     ("inter 2s fall 2 rise 2", "inter 200ms fall 2 rise 1"),
                     ("maxconn 20000\n", "maxconn 100\n")):
        if old not in config:
            fail("no %r in dist/haproxy/hunchlot.cfg" % old)
        config = config.replace(old, new)
    with open(os.path.join(work, "haproxy.cfg"), "w") as f:
        f.write(config)
    log = os.path.join(work, "haproxy.log")
    balancer = subprocess.Popen([haproxy, "-db", "-f", os.path.join(work, "haproxy.cfg")],
                                stdout=open(log, "w"), stderr=subprocess.STDOUT)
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

    # Two players: the fewest connections get the next one, so one on each door.
    first = Player(client)
    players.append(first)
    first.wait_for("PRESS A KEY")
    second = Player(client)
    players.append(second)
    second.wait_for("PRESS A KEY")
    wait_sessions([1, 1])
    first.play()

    # The first door's server goes away; its players' sessions go on.
    kept = [pid for session in doors[0].sessions() for pid in session]
    doors[0].stop()
    # At once, before the health check has seen it: the refused connection goes to door2.
    third = Player(client)
    players.append(third)
    third.play()
    wait_state(sock, {"door1": "DOWN", "door2": "UP"})
    fourth = Player(client)
    players.append(fourth)
    fourth.play()
    second.play()
    wait_sessions([0, 3])
    if not all(os.path.exists("/proc/%d" % pid) for pid in kept):
        fail("stopping door1's server ended its sessions")

    for player in players:
        player.close()
    wait_sessions([0, 0])
    end = time.time() + 10
    while time.time() < end and any(os.path.exists("/proc/%d" % pid) for pid in kept):
        time.sleep(0.05)
    if any(os.path.exists("/proc/%d" % pid) for pid in kept):
        fail("door1's session outlived its player's hang-up")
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
