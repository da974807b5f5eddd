"""The firewall example dist/nftables/hunchlot.nft, loaded into a network namespace of its own:
one source holds at most 10 connections to port 22 at a time, the 11th is refused, and a
closed connection frees its place.

Usage: nftables_test.py (in a network namespace of its own: unshare -n)
"""
import os
import socket
import subprocess
import sys
import time

EXAMPLE = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(
    os.path.abspath(__file__)))), "dist", "nftables", "hunchlot.nft")


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def connect():
    c = socket.socket()
    c.settimeout(5)
    try:
        c.connect(("127.0.0.1", 22))
        return c
    except OSError:
        c.close()
        return None


subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
subprocess.run(["nft", "-f", EXAMPLE], check=True)
server = socket.socket()
server.bind(("127.0.0.1", 22))
server.listen(64)
held = [connect() for _ in range(10)]
if None in held:
    fail("a connection within the limit was refused")
if connect() is not None:
    fail("an 11th connection from one address was let through")
# Closed on both sides, a connection no longer counts.
server.settimeout(1)
accepted = [server.accept()[0] for _ in range(10)]
held[0].close()
accepted[0].close()
end = time.time() + 5
while True:
    again = connect()
    if again is not None:
        break
    if time.time() > end:
        fail("a closed connection still counts")
    time.sleep(0.1)
print("nftables test passed")
