"""Drives programs in tmux and reads back what the terminal shows, cell by cell.

A session runs an interactive bash (job control, a prompt) in a detached tmux server of its
own; `capture()` turns `capture-pane -p -e -N` into a grid of (character, foreground,
background) with colours as 0xRRGGBB (None for the terminal's default).
"""
import json
import os
import re
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../support"))
from indexed_png import read_indexed_png  # noqa: E402
from testlib import fail, skip  # noqa: E402,F401  (the scripts import fail from here too)

if subprocess.run(["sh", "-c", "command -v tmux"], stdout=subprocess.DEVNULL).returncode != 0:
    skip("tmux is missing (scripts/setup.sh installs it)")

UPPER_HALF = "\u2580"

# The 16 ANSI colours as the xterm palette shows them, for SGR 30..37, 90..97.
_ANSI = [0x000000, 0xCD0000, 0x00CD00, 0xCDCD00, 0x0000EE, 0xCD00CD, 0x00CDCD, 0xE5E5E5,
         0x7F7F7F, 0xFF0000, 0x00FF00, 0xFFFF00, 0x5C5CFF, 0xFF00FF, 0x00FFFF, 0xFFFFFF]


class Session:
    def __init__(self, work, name, width, height, env=None):
        self.socket = os.path.join(work, "tmux-" + name)
        self.name = name
        environment = {"PS1": "$ ", "HISTFILE": "/dev/null"}
        environment.update(env or {})
        assignments = ["%s=%s" % kv for kv in environment.items()]
        self.tmux("-f", "/dev/null", "new-session", "-d", "-s", name, "-x", str(width), "-y",
                  str(height), "env", *assignments, "bash", "--norc", "--noprofile", "-i")
        self.tmux("set-option", "-g", "status", "off")
        self.wait_for(lambda: "$" in self.text(), "the shell's prompt")

    def tmux(self, *args, check=True):
        result = subprocess.run(["tmux", "-S", self.socket, *args], capture_output=True,
                                text=True)
        if check and result.returncode != 0:
            fail("tmux %s: %s" % (" ".join(args), result.stderr.strip()))
        return result.stdout

    def close(self):
        self.tmux("kill-server", check=False)

    def line(self, command):
        """Types a command line into the shell."""
        self.tmux("send-keys", "-t", self.name, "-l", command)
        self.tmux("send-keys", "-t", self.name, "Enter")

    def keys(self, *keys):
        self.tmux("send-keys", "-t", self.name, *keys)

    def literal(self, text):
        self.tmux("send-keys", "-t", self.name, "-l", text)

    def resize(self, width, height):
        self.tmux("resize-window", "-t", self.name, "-x", str(width), "-y", str(height))

    def flag(self, name):
        return self.tmux("display-message", "-p", "-t", self.name, "#{%s}" % name).strip()

    def pane_pid(self):
        return int(self.flag("pane_pid"))

    def text(self):
        return self.tmux("capture-pane", "-p", "-t", self.name)

    def capture(self):
        raw = self.tmux("capture-pane", "-p", "-e", "-N", "-t", self.name)
        return parse_capture(raw)

    def wait_for(self, predicate, what, timeout=20):
        end = time.time() + timeout
        while True:
            if predicate():
                return
            if time.time() > end:
                fail("waited %d s for %s; the terminal shows:\n%s" % (timeout, what, self.text()))
            time.sleep(0.1)

    def wait_for_no_differences(self, differences, what, timeout=20):
        """Waits until differences(grid) lists none for the captured grid; prints the last
        ones when it gives up."""
        last = []

        def matches():
            last[:] = differences(self.capture())
            return not last

        try:
            self.wait_for(matches, what, timeout=timeout)
        except SystemExit:
            print("\n".join(last[:20]), file=sys.stderr)
            raise

    def program_pid(self):
        """The shell's one child: the program it runs in the foreground."""
        shell = self.pane_pid()
        with open("/proc/%d/task/%d/children" % (shell, shell)) as f:
            children = f.read().split()
        return int(children[0]) if children else None


def _colour(params, i):
    """The colour an SGR 38/48 sub-sequence at params[i] names and the index after it."""
    if params[i] == 2:
        r, g, b = params[i + 1:i + 4]
        return (r << 16) | (g << 8) | b, i + 4
    if params[i] == 5:
        n = params[i + 1]
        if n < 16:
            return _ANSI[n], i + 2
        if n < 232:
            n -= 16
            levels = [0, 95, 135, 175, 215, 255]
            return (levels[n // 36] << 16) | (levels[n // 6 % 6] << 8) | levels[n % 6], i + 2
        v = 8 + 10 * (n - 232)
        return (v << 16) | (v << 8) | v, i + 2
    raise ValueError("unknown colour form %r" % params)


def parse_capture(raw):
    rows = []
    fg = bg = None
    reverse = False  # reverse video: the colours shown swapped
    for line in raw.split("\n"):
        cells = []
        for m in re.finditer(r"\x1b\[([0-9;:]*)m|\x1b[^\[]|(.)", line, re.S):
            if m.group(2) is not None:
                cells.append((m.group(2), bg, fg) if reverse else (m.group(2), fg, bg))
                continue
            if m.group(1) is None:
                continue
            params = [int(p) if p else 0 for p in re.split("[;:]", m.group(1))]
            i = 0
            while i < len(params):
                p = params[i]
                if p == 0:
                    fg = bg = None
                    reverse = False
                elif p in (7, 27):
                    reverse = p == 7
                elif p == 39:
                    fg = None
                elif p == 49:
                    bg = None
                elif 30 <= p <= 37:
                    fg = _ANSI[p - 30]
                elif 90 <= p <= 97:
                    fg = _ANSI[p - 90 + 8]
                elif 40 <= p <= 47:
                    bg = _ANSI[p - 40]
                elif 100 <= p <= 107:
                    bg = _ANSI[p - 100 + 8]
                elif p in (38, 48):
                    colour, i = _colour(params, i + 1)
                    if p == 38:
                        fg = colour
                    else:
                        bg = colour
                    continue
                i += 1
        rows.append(cells)
    return rows


def eight(v):
    return (min(v, 63) * 255 + 31) // 63


def dac_colour(dump, register):
    r, g, b = dump["dac"][register]
    return (eight(r) << 16) | (eight(g) << 8) | eight(b)


def expected_text(dump):
    """The text screen of a headless dump: rows of (character, fg, bg, blinks)."""
    colours = [dac_colour(dump, dump["palette"][i]) for i in range(16)]
    rows = []
    for text, attrs in zip(dump["text"], dump["attributes"]):
        row = []
        for column, ch in enumerate(text):
            a = int(attrs[2 * column:2 * column + 2], 16)
            row.append((ch, colours[a & 15], colours[(a >> 4) & 7], bool(a & 0x80)))
        rows.append(row)
    return rows


def text_differences(grid, dump, left=0, top=0):
    """Cells where the terminal differs from the dump's text screen, as readable lines."""
    border = dac_colour(dump, dump["palette"][16])
    want = expected_text(dump)
    out = []
    for r, row in enumerate(grid[:-1] if grid and not grid[-1] else grid):
        for c, (ch, fg, bg) in enumerate(row):
            inside = top <= r < top + len(want) and left <= c < left + len(want[0])
            if not inside:
                if bg != border:
                    out.append("border cell %d,%d: background %s" % (r, c, _hex(bg)))
                continue
            wch, wfg, wbg, blinks = want[r - top][c - left]
            if wch == "\u0000":
                wch = " "
            if bg != wbg:
                out.append("cell %d,%d %r: background %s, wanted %s" % (r, c, ch, _hex(bg),
                                                                       _hex(wbg)))
            elif ch != wch and not (blinks and ch == " "):
                out.append("cell %d,%d: %r, wanted %r" % (r, c, ch, wch))
            elif ch != " " and fg != wfg:
                out.append("cell %d,%d %r: foreground %s, wanted %s" % (r, c, ch, _hex(fg),
                                                                       _hex(wfg)))
    return out


def _hex(c):
    return "none" if c is None else "#%06x" % c


def read_png(path):
    """An 8-bit indexed PNG: (width, height, indices row-major, palette as 0xRRGGBB)."""
    try:
        width, height, rows, palette = read_indexed_png(path)
    except ValueError as e:
        fail(str(e))
    return width, height, b"".join(rows), [(r << 16) | (g << 8) | b for r, g, b in palette]


def majority_downscale(width, height, pixels, palette, out_width, out_height):
    """Each output pixel: the colour covering most of its source rectangle (equal colours
    count together; a tie goes to the colour of the lowest index)."""
    out = []
    for j in range(out_height):
        ya, yb = j * height // out_height, max((j + 1) * height // out_height, j * height // out_height + 1)
        for i in range(out_width):
            xa, xb = i * width // out_width, max((i + 1) * width // out_width, i * width // out_width + 1)
            count = {}
            for y in range(ya, yb):
                base = y * width
                for x in range(xa, xb):
                    colour = palette[pixels[base + x]]
                    count[colour] = count.get(colour, 0) + 1
            best = max(count.values())
            first = min(k for k, c in enumerate(palette[:16]) if count.get(c, 0) == best)
            out.append(palette[first])
    return out


def block_differences(grid, png_path, area, border, skip=()):
    """Cells where the terminal's half-block picture differs from the PNG scaled down, but for
    the (row, column) cells in `skip`."""
    width, height, pixels, palette = read_png(png_path)
    left, top, cells_wide, half_rows = area
    scaled = majority_downscale(width, height, pixels, palette, cells_wide, half_rows)
    out = []
    for r, row in enumerate(grid):
        for c, (ch, fg, bg) in enumerate(row):
            half = 2 * (r - top)
            if (r, c) in skip:
                continue
            if left <= c < left + cells_wide and 0 <= half < half_rows:
                upper = scaled[half * cells_wide + c - left]
                lower = scaled[(half + 1) * cells_wide + c - left] if half + 1 < half_rows else border
                shown = {" ": (bg, bg), "\u2588": (fg, fg), UPPER_HALF: (fg, bg),
                         "\u2584": (bg, fg)}.get(ch)
                if shown != (upper, lower):
                    out.append("cell %d,%d %r: %s/%s, wanted %s/%s" % (
                        r, c, ch, _hex(fg), _hex(bg), _hex(upper), _hex(lower)))
            elif r < len(grid) and bg != border and row:
                out.append("border cell %d,%d: background %s" % (r, c, _hex(bg)))
    return out


def headless(build, program, keys, work, name):
    """Runs `program` headless with `keys`; returns its dump and the path of its PNG."""
    dump, png = os.path.join(work, name + ".json"), os.path.join(work, name + ".png")
    subprocess.run([os.path.join(build, program), "--headless", "--keys", keys, "--dump", dump,
                    "--png", png], check=False, capture_output=True)
    with open(dump) as f:
        return json.load(f), png


def _shows_row(cells, text, left):
    """Whether a captured row shows a text row: its characters where the text has some, in a
    colour of their own; picture cells (half or full blocks, spaces) where it has none."""
    if len(cells) < left + len(text):
        return False
    for c, want in enumerate(text):
        ch, fg, bg = cells[left + c]
        if want not in (" ", "\u0000"):
            if ch != want or (want != "\u2588" and fg == bg):
                return False
        elif ch not in (" ", UPPER_HALF, "\u2584", "\u2588"):
            return False
    return True


def picture_text_differences(grid, dump, left=0, same_rows=False):
    """The non-blank text rows of a graphics screen's dump that the terminal does not show
    cell for cell, each on a row of its own and in order; with `same_rows`, each on its own
    row number."""
    out = []
    r = 0
    for i, text in enumerate(dump["text"]):
        if not text.strip(" \u0000"):
            continue
        if same_rows:
            if i >= len(grid) or not _shows_row(grid[i], text, left):
                out.append("text row %d %r: the terminal shows %r" % (
                    i, text, "".join(ch for ch, _, _ in grid[i]) if i < len(grid) else ""))
            continue
        while r < len(grid) and not _shows_row(grid[r], text, left):
            r += 1
        if r == len(grid):
            out.append("text row %d %r: not shown below the rows before it" % (i, text))
            return out
        r += 1
    return out


def shell_session(work, name, width=80, height=25, env=None):
    """A session whose shell notes the terminal settings and shows the last exit status
    (EXIT=N) before every prompt; returned once the first prompt is there."""
    environment = {"PROMPT_COMMAND": "s=$?; stty -g > %s/%s.stty; echo EXIT=$s" % (work, name)}
    environment.update(env or {})
    s = Session(work, name, width, height, environment)
    s.settings = "%s/%s.stty" % (work, name)
    s.wait_for(lambda: exits(s), "the first prompt")
    mark(s)
    return s


def exits(s):
    """The exit statuses the shell of a shell_session has shown so far."""
    return [int(l[5:]) for l in s.text().splitlines() if re.match(r"EXIT=\d+$", l)]


def start(s, command):
    """Runs `command` in the session's shell, noting the terminal settings before it."""
    s.before = open(s.settings).read()
    mark(s)
    s.line(command)


def mark(s):
    s.seen = len(exits(s))


def ended(s):
    """Whether a prompt came after the last mark."""
    return len(exits(s)) > s.seen


def status(s, what):
    """The exit status at the next prompt after the last mark."""
    s.wait_for(lambda: ended(s), "the program's end (%s)" % what)
    time.sleep(0.1)
    return exits(s)[-1]


def check_restored(s, what):
    """Main screen, cursor shown, the same terminal settings as before the program."""
    after = open(s.settings).read()
    if s.before != after:
        fail("%s: terminal settings changed: %s -> %s" % (what, s.before.strip(), after.strip()))
    for flag, want in (("alternate_on", "0"), ("cursor_flag", "1"), ("wrap_flag", "1"),
                       ("insert_flag", "0"), ("keypad_cursor_flag", "0")):
        got = s.flag(flag)
        if got != want:
            fail("%s: after the end %s is %s, wanted %s" % (what, flag, got, want))
