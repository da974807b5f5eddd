#!/usr/bin/env python3
"""Hosting the door at scale: N concurrent players over SSH on loopback, through the README's
recipe on a private OpenSSH server (its own config, host key and ForceCommand in a temporary
directory, as tests/terminal/ssh_test.py sets it up).

    bench/door_load.py [BUILD_DIR] [-n PLAYERS] [--seconds S] [--max-startups START[:RATE:FULL]]
                       [--size COLUMNSxROWS]

N ssh clients (`ssh -tt`, each on a pty of its own, 80x25 or --size) connect in one burst and each plays
a game of hunchlot: the title, a guess, the prompt, the win. Then N connections watch promo's
animation (promo reaches it at once: `--speed instant`). Reported:
  - latency under the burst, from starting the client to its first screen (the game's first
    output) and to the complete title ("PRESS A KEY", which the game draws at its own pace,
    about 1.5 s), as median, 90th percentile and maximum; and the server's CPU time to set up
    one connection;
  - memory per player: PSS (/proc/PID/smaps_rollup) of the game, of the connection's sshd
    processes and of a shell if one stays between them;
  - CPU per player (share of one core, /proc/PID/schedstat) waiting at the guess prompt and
    watching promo's animation, and the bytes a viewer receives a second;
  - players per machine: what this machine's memory and cores hold at those costs.
The clients and this script run on the same machine and take CPU of their own; sshd's
settings for the burst: `MaxStartups` (default N+10:30:2N+20, so no connection of the burst is
dropped) and the recipe's `MaxSessions 1`. A benchmark, not a test: not run by the test
command. Exits 1 when a connection fails or a game does not end in a win.
"""
import argparse
import os
import selectors
import shutil
import signal
import statistics
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../tests/terminal"))
from doorlib import SSHD, Door, Keys, Player, ssh_arguments  # noqa: E402

MAX_PLAYERS = 200


def arguments():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build", nargs="?", default="build")
    parser.add_argument("-n", "--players", type=int, default=20,
                        help="concurrent players, 1..%d (default 20)" % MAX_PLAYERS)
    parser.add_argument("--seconds", type=float, default=10,
                        help="length of each CPU measurement (default 10)")
    parser.add_argument("--max-startups", default=None,
                        help="sshd's MaxStartups (default N+10:30:2N+20)")
    parser.add_argument("--size", default="80x25",
                        help="each client's terminal, COLUMNSxROWS (default 80x25)")
    args = parser.parse_args()
    columns, _, rows = args.size.partition("x")
    if not (columns.isdigit() and rows.isdigit() and 80 <= int(columns) <= 1000
            and 25 <= int(rows) <= 1000):
        parser.error("--size is COLUMNSxROWS, 80..1000 by 25..1000")
    args.columns, args.rows = int(columns), int(rows)
    if not 1 <= args.players <= MAX_PLAYERS:
        parser.error("--players must be 1..%d" % MAX_PLAYERS)
    if not 1 <= args.seconds <= 120:
        parser.error("--seconds must be 1..120")
    if args.max_startups is not None and not all(
            part.isdigit() for part in args.max_startups.split(":")):
        parser.error("--max-startups is START[:RATE:FULL], numbers")
    return args


def read_fields(pid):
    with open("/proc/%d/stat" % pid) as f:
        return f.read().rsplit(")", 1)[1].split()


def run_ns(pid):
    """Time on a CPU so far, in nanoseconds (0 once the process has gone)."""
    try:
        with open("/proc/%d/schedstat" % pid) as f:
            return int(f.read().split()[0])
    except (OSError, ValueError):
        return 0


def ticks_with_children(pid):
    """CPU time of the process and of its children it has waited for, in clock ticks."""
    try:
        fields = read_fields(pid)
    except OSError:
        return 0
    return sum(int(fields[i]) for i in (11, 12, 13, 14))


def pss_kb(pid):
    try:
        with open("/proc/%d/smaps_rollup" % pid) as f:
            for line in f:
                if line.startswith("Pss:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def kind(pid, game):
    try:
        path = os.readlink("/proc/%d/exe" % pid)
    except OSError:
        return None
    if path == SSHD:
        return "sshd"
    return "game" if path == game else "shell"


class Crowd:
    """N players of one door, pumped together."""

    def __init__(self, door, keys, players, program, keep, size):
        self.door, self.program = door, program
        self.selector = selectors.DefaultSelector()
        arguments = ssh_arguments(keys.client, keys.known_hosts(door.address, door.port),
                                  door.address, door.port)
        self.players = []
        self.burst_start = time.monotonic()
        for _ in range(players):
            player = Player(arguments, cols=size[0], rows=size[1], keep=keep)
            player.mark = 0
            player.shown = None
            self.players.append(player)
            self.selector.register(player.fd, selectors.EVENT_READ, player)
        self.burst_end = time.monotonic()

    def pump(self, seconds):
        end = time.monotonic() + seconds
        while True:
            left = end - time.monotonic()
            if left <= 0:
                return
            for key, _ in self.selector.select(min(left, 0.05)):
                player = key.data
                if not player.pump():
                    self.selector.unregister(player.fd)

    def wait_all(self, needle, timeout, record=False):
        """Waits until every player shows NEEDLE after its mark; names the ones that do not."""
        end = time.monotonic() + timeout
        waiting = list(self.players)
        seen = {}
        while waiting and time.monotonic() < end:
            self.pump(0.05)
            still = []
            for player in waiting:
                if seen.get(player) == len(player.data):  # nothing new to look at
                    still.append(player)
                    continue
                seen[player] = len(player.data)
                if needle in player.text(player.mark):
                    if record:
                        player.shown = time.monotonic()
                elif not player.closed:
                    still.append(player)
            waiting = still
        failed = [p for p in self.players if needle not in p.text(p.mark)]
        if failed:
            sample = failed[0].text()[-600:] or "(nothing)"
            raise SystemExit("FAIL: %d of %d players did not reach %r; one showed:\n%s" %
                             (len(failed), len(self.players), needle, sample))

    def send_all(self, data):
        for player in self.players:
            player.mark = len(player.data)
            player.send(data)

    def processes(self):
        """Per connection, {kind: [pids]}."""
        game = os.path.join(os.path.abspath(args.build), self.program)
        out = []
        for session in self.door.sessions():
            kinds = {}
            for pid in session:
                k = kind(pid, game)
                if k:
                    kinds.setdefault(k, []).append(pid)
            out.append(kinds)
        return out

    def memory(self):
        """Median PSS in KB per connection, by kind and in total."""
        per = {"game": [], "sshd": [], "shell": [], "total": []}
        for connection in self.processes():
            total = 0
            for k in ("game", "sshd", "shell"):
                kb = sum(pss_kb(p) for p in connection.get(k, []))
                per[k].append(kb)
                total += kb
            per["total"].append(total)
        return {k: statistics.median(v) if v else 0 for k, v in per.items()}

    def cpu(self, seconds):
        """Share of one core per player, by kind, over SECONDS; and bytes received a second."""
        connections = self.processes()
        pids = [(k, p) for c in connections for k, ps in c.items() for p in ps]
        before = {p: run_ns(p) for _, p in pids}
        received = sum(p.received for p in self.players)
        t0 = time.monotonic()
        self.pump(seconds)
        elapsed = time.monotonic() - t0
        share = {"game": 0.0, "sshd": 0.0, "shell": 0.0}
        for k, p in pids:
            share[k] += max(run_ns(p) - before[p], 0)
        n = max(len(connections), 1)
        out = {k: 100 * v / 1e9 / elapsed / n for k, v in share.items()}
        out["total"] = sum(out.values())
        out["bytes"] = (sum(p.received for p in self.players) - received) / elapsed / n
        return out

    def close(self):
        for player in self.players:
            if player.status is None:
                os.kill(player.pid, signal.SIGHUP)
        for player in self.players:
            player.close()
        # The server ends each session once its client has gone.
        end = time.monotonic() + 30
        while self.door.sessions() and time.monotonic() < end:
            time.sleep(0.1)
        return len(self.door.sessions())


def report_memory(title, m):
    print("  %-34s game %6.0f KB, sshd %6.0f KB, shell %4.0f KB: %6.0f KB a player" %
          (title, m["game"], m["sshd"], m["shell"], m["total"]))


def report_cpu(title, c):
    print("  %-34s game %.3f %%, sshd %.3f %%, shell %.3f %%: %.3f %% of a core a player,"
          " %.0f bytes/s" % (title, c["game"], c["sshd"], c["shell"], c["total"], c["bytes"]))


def machine():
    with open("/proc/meminfo") as f:
        total = int(f.readline().split()[1])
    return total, os.cpu_count()


def play(work, keys):
    n = args.players
    startups = args.max_startups or "%d:30:%d" % (n + 10, 2 * n + 20)
    settings = "MaxStartups %s\nLoginGraceTime 60\n" % startups
    hunchlot = Door(work, "hunchlot", keys, os.path.abspath(args.build), settings=settings,
                    options="--terminal")  # the faithful secrets, which the players know
    promo = Door(work, "promo", keys, os.path.abspath(args.build), program="promo",
                 options="--terminal --speed instant", settings=settings)
    crowds = []
    try:
        hunchlot.start()
        listener = hunchlot.process.pid
        listener_before = ticks_with_children(listener)
        size = (args.columns, args.rows)
        crowd = Crowd(hunchlot, keys, n, "hunchlot", keep=1 << 16, size=size)
        crowds.append(crowd)
        crowd.wait_all("PRESS A KEY", 120, record=True)
        screens = sorted(p.first_output - p.started for p in crowd.players)
        titles = sorted(p.shown - p.started for p in crowd.players)
        hz = os.sysconf("SC_CLK_TCK")
        setup = [sum(ticks_with_children(pid) for pid in c.get("sshd", []))
                 for c in crowd.processes()]
        listener_cpu = ticks_with_children(listener) - listener_before
        print("hunchlot, %d players over ssh at %s (MaxStartups %s)" % (n, args.size, startups))
        print("  burst: %d clients started in %.2f s" % (n, crowd.burst_end - crowd.burst_start))
        for title, times in (("first screen", screens), ("title complete", titles)):
            print("  %-14s after %5.2f s median, %5.2f s at the 90th percentile, %5.2f s at most"
                  % (title, statistics.median(times), times[int(0.9 * (n - 1))], times[-1]))
        print("  set-up: %.3f CPU-seconds of sshd a connection (%.2f s of the listener in all)"
              % ((sum(setup) / hz) / n, listener_cpu / hz))
        crowd.send_all(b"x")
        crowd.wait_all("What is your guess", 60)
        crowd.pump(1)
        prompt_memory = crowd.memory()
        prompt_cpu = crowd.cpu(args.seconds)
        report_memory("memory at the guess prompt:", prompt_memory)
        report_cpu("CPU at the guess prompt:", prompt_cpu)
        crowd.send_all(b"50\r")
        crowd.wait_all("Guess higher.", 60)
        crowd.send_all(b"97\r")
        crowd.wait_all("You win!  It took  2  guesses.", 60)
        print("  %d games won" % n, flush=True)
        left = crowd.close()
        if left:
            raise SystemExit("FAIL: %d sessions still open after their clients hung up" % left)
        # Every session process has been waited for: the listener's children's time is all of it.
        print("  whole connections, sshd and game from connect to hang-up: %.3f CPU-seconds each"
              % ((ticks_with_children(listener) - listener_before) / hz / n))
        hunchlot.stop()

        promo.start()
        viewers = Crowd(promo, keys, n, "promo", keep=1 << 14, size=size)
        crowds.append(viewers)
        end = time.monotonic() + 120
        while any(p.first_output is None and not p.closed for p in viewers.players) and \
                time.monotonic() < end:
            viewers.pump(0.1)
        viewers.pump(3)  # the animation running in every one
        cut = [p for p in viewers.players if p.received == 0 or p.closed]
        if cut:
            raise SystemExit("FAIL: %d promo viewers got nothing or were cut off; one got:\n%s"
                             % (len(cut), cut[0].text()[-600:]))
        promo_memory = viewers.memory()
        promo_cpu = viewers.cpu(args.seconds)
        print("promo's animation, %d viewers over ssh at %s" % (n, args.size))
        report_memory("memory:", promo_memory)
        report_cpu("CPU:", promo_cpu)
        left = viewers.close()
        if left:
            raise SystemExit("FAIL: %d sessions still open after their clients hung up" % left)
    finally:
        for crowd in crowds:
            crowd.close()
        hunchlot.stop()
        promo.stop()

    memory_kb, cores = machine()
    print("players per machine (%d cores, %.1f GiB), by memory / by CPU:" %
          (cores, memory_kb / 1024 / 1024))
    for title, m, c in (("at the guess prompt", prompt_memory, prompt_cpu),
                        ("watching promo", promo_memory, promo_cpu)):
        by_memory = memory_kb / m["total"] if m["total"] else float("inf")
        by_cpu = cores * 100 / c["total"] if c["total"] else float("inf")
        print("  %-34s %8.0f / %8.0f" % (title, by_memory, by_cpu))


def main():
    global args
    args = arguments()
    for tool in (SSHD, shutil.which("ssh")):
        if not tool or not os.path.exists(tool):
            print("door_load: sshd and ssh are needed (scripts/setup.sh installs them)",
                  file=sys.stderr)
            return 2
    if not os.access(os.path.join(args.build, "hunchlot"), os.X_OK):
        print("door_load: no %s/hunchlot (build first)" % args.build, file=sys.stderr)
        return 2
    # Every stop signal ends the run through the clean-up below.
    for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(sig, lambda *_: sys.exit(130))
    work = tempfile.mkdtemp(prefix="door-load-")
    os.chmod(work, 0o755)
    try:
        play(work, Keys(work))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
