#!/usr/bin/env python3
"""Helpers for the window tests under a private X server, with the standard library only.

  xtool.py match WINDOW PNG SCALE [--dump JSON] [--rows A-B] [--columns A-B] [--timeout S]
                [--save FILE]
      Waits until the window shows the picture of an indexed PNG (as the headless host writes
      it) with square pixels at a whole SCALE: every SCALExSCALE block has the colour of its
      pixel. With --dump, the text cursor's cell is left out and the margin around the picture
      must show the border colour; --rows and --columns compare only those text rows and columns
      (1-based, 16 pixel rows and 8 pixel columns each). Exit 0 on a match, 1 after the timeout
      (--save keeps the last screenshot).
  xtool.py close WINDOW
      Asks the window to close, as a window manager's close button does (WM_DELETE_WINDOW).
  xtool.py fullscreen-requests WINDOW SECONDS
      Prints "on" or "off" for each request of the window to the window manager to enter or
      leave full screen (_NET_WM_STATE) during SECONDS, as soon as it comes. Without a window
      manager nobody grants them, but the window's asking is what a full-screen key does.
  xtool.py pixel WINDOW X Y
      Prints the colour of the window's pixel at X, Y as "R G B".
  xtool.py tone RAWFILE RATE
      Finds the tone in signed 16-bit mono samples and prints its frequency and length.
"""
import argparse
import ctypes
import json
import os
import struct
import subprocess
import sys
import time
import zlib

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../support"))
from indexed_png import read_indexed_png  # noqa: E402


# ---- pictures ----

def read_png(path):
    """An 8-bit indexed PNG: (width, height, rows of indices, palette of (r, g, b))."""
    return read_indexed_png(path)


def write_png(path, width, height, rgb_rows):
    """Writes an RGB PNG, for looking at a failed screenshot."""
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(
            ">I", zlib.crc32(kind + body) & 0xFFFFFFFF)
    raw = b"".join(b"\0" + bytes(row) for row in rgb_rows)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw)))
        f.write(chunk(b"IEND", b""))


def screenshot(window):
    """The window's contents: (width, height, rows of bytes r, g, b, r, g, b, ...)."""
    data = subprocess.run(["xwd", "-silent", "-id", str(window)], check=True,
                          stdout=subprocess.PIPE).stdout
    header = struct.unpack(">25I", data[:100])
    (header_size, _version, _format, _depth, width, height, _xoffset, byte_order, _unit,
     _bit_order, _pad, bits_per_pixel, bytes_per_line, _class, red_mask, green_mask, blue_mask,
     _bits_rgb, _entries, ncolours) = header[:20]
    if bits_per_pixel != 32:
        raise ValueError(f"screenshot with {bits_per_pixel} bits per pixel; run Xvfb at depth 24")
    start = header_size + 12 * ncolours

    def byte_of(mask):
        # Which byte of a 32-bit pixel holds this 8-bit channel.
        shift = (mask & -mask).bit_length() - 1
        if mask >> shift != 0xFF or shift % 8:
            raise ValueError("screenshot colour channels are not whole bytes")
        return shift // 8 if byte_order == 0 else 3 - shift // 8

    channels = [byte_of(m) for m in (red_mask, green_mask, blue_mask)]
    rows = []
    for y in range(height):
        line = data[start + y * bytes_per_line:start + y * bytes_per_line + 4 * width]
        row = bytearray(3 * width)
        for i, b in enumerate(channels):
            row[i::3] = line[b::4]
        rows.append(row)
    return width, height, rows


def compare(shot, picture, scale, skip_cell, rows_range, border, columns_range=None):
    """Mismatch descriptions (at most a few), empty when the screenshot shows the picture."""
    sw, sh, srows = shot
    pw, ph, prows, palette = picture
    if sw < pw * scale or sh < ph * scale:
        return [f"window {sw}x{sh} is smaller than {pw * scale}x{ph * scale}"]
    x0, y0 = (sw - pw * scale) // 2, (sh - ph * scale) // 2
    colours = [bytes(c) * scale for c in palette]
    problems = []
    first_y, last_y = 0, ph - 1
    if rows_range:
        first_y, last_y = (rows_range[0] - 1) * 16, rows_range[1] * 16 - 1
    for y in range(first_y, last_y + 1):
        want = bytearray(b"".join(colours[i] for i in prows[y]))
        skip = None
        if skip_cell and y // 16 == skip_cell[0] - 1:
            skip = (3 * scale * 8 * (skip_cell[1] - 1), 3 * scale * 8 * skip_cell[1])
        for dy in range(scale):
            got = srows[y0 + y * scale + dy][3 * x0:3 * (x0 + pw * scale)]
            if skip:
                want[skip[0]:skip[1]] = got[skip[0]:skip[1]]
            if columns_range:
                # Outside the columns compared, what the window shows counts as wanted.
                first, end = (3 * scale * 8 * (columns_range[0] - 1), 3 * scale * 8 * columns_range[1])
                want[:first], want[end:] = got[:first], got[end:]
            if got == want:
                continue
            at = next(i for i in range(len(want)) if got[i] != want[i]) // 3
            problems.append(f"picture pixel ({at // scale}, {y}) shows "
                            f"{tuple(got[3 * at:3 * at + 3])}, not {tuple(want[3 * at:3 * at + 3])}")
            if len(problems) >= 5:
                return problems
            break
    if border is not None and not rows_range:
        # The margin around the picture shows the border colour.
        for (x, y) in [(0, 0), (sw - 1, sh - 1), (x0 - 1, sh // 2), (sw // 2, y0 - 1)]:
            if 0 <= x < sw and 0 <= y < sh and (x < x0 or y < y0):
                got = tuple(srows[y][3 * x:3 * x + 3])
                if got != border:
                    problems.append(f"margin pixel ({x}, {y}) shows {got}, not {border}")
    return problems


def dac_colour(v):
    return round(v * 255 / 63)


def cmd_match(args):
    picture = read_png(args.png)
    skip_cell, border = None, None
    if args.dump:
        dump = json.load(open(args.dump))
        skip_cell = tuple(dump["cursor"])
        border = tuple(dac_colour(v) for v in dump["dac"][dump["palette"][16]])
    rows_range = tuple(int(v) for v in args.rows.split("-")) if args.rows else None
    columns_range = tuple(int(v) for v in args.columns.split("-")) if args.columns else None
    deadline = time.monotonic() + args.timeout
    while True:
        shot = screenshot(args.window)
        problems = compare(shot, picture, args.scale, skip_cell, rows_range, border, columns_range)
        if not problems:
            return 0
        if time.monotonic() > deadline:
            print("the window does not show the expected picture:", *problems, sep="\n  ")
            if args.save:
                write_png(args.save, *shot)
                print(f"  screenshot saved as {args.save}")
            return 1
        time.sleep(0.2)


# ---- closing a window ----

class XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class XEvent(ctypes.Union):
    _fields_ = [("xclient", XClientMessageEvent), ("pad", ctypes.c_long * 24)]


def xlib():
    x = ctypes.cdll.LoadLibrary("libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XInternAtom.restype = ctypes.c_ulong
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                             ctypes.POINTER(XEvent)]
    x.XFlush.argtypes = [ctypes.c_void_p]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    x.XDefaultRootWindow.restype = ctypes.c_ulong
    x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
    x.XPending.argtypes = [ctypes.c_void_p]
    x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(XEvent)]
    return x


def cmd_close(args):
    x = xlib()
    display = x.XOpenDisplay(None)
    if not display:
        print("cannot open the X display")
        return 1
    event = XEvent()
    event.xclient.type = 33  # ClientMessage
    event.xclient.window = args.window
    event.xclient.message_type = x.XInternAtom(display, b"WM_PROTOCOLS", 0)
    event.xclient.format = 32
    event.xclient.data[0] = x.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
    event.xclient.data[1] = 0  # CurrentTime
    x.XSendEvent(display, args.window, 0, 0, ctypes.byref(event))
    x.XFlush(display)
    x.XCloseDisplay(display)
    return 0


def cmd_fullscreen_requests(args):
    x = xlib()
    display = x.XOpenDisplay(None)
    if not display:
        print("cannot open the X display")
        return 1
    state = x.XInternAtom(display, b"_NET_WM_STATE", 0)
    fullscreen = x.XInternAtom(display, b"_NET_WM_STATE_FULLSCREEN", 0)
    # A request goes to the root window for the clients that redirect or watch its children.
    x.XSelectInput(display, x.XDefaultRootWindow(display), 1 << 19)  # SubstructureNotifyMask
    x.XFlush(display)
    print("watching", flush=True)
    end = time.monotonic() + args.seconds
    event = XEvent()
    while time.monotonic() < end:
        if not x.XPending(display):
            time.sleep(0.02)
            continue
        x.XNextEvent(display, ctypes.byref(event))
        m = event.xclient
        if (m.type == 33 and m.window == args.window and m.message_type == state
                and fullscreen in (m.data[1], m.data[2])):
            print({0: "off", 1: "on"}.get(m.data[0], "toggle"), flush=True)
    x.XCloseDisplay(display)
    return 0


# ---- sound ----

def cmd_pixel(args):
    width, height, rows = screenshot(args.window)
    if not (0 <= args.x < width and 0 <= args.y < height):
        print(f"{args.x},{args.y} is outside the {width}x{height} window", file=sys.stderr)
        return 1
    print(*rows[args.y][3 * args.x:3 * args.x + 3])
    return 0


def cmd_tone(args):
    data = open(args.raw, "rb").read()
    samples = struct.unpack(f"<{len(data) // 2}h", data[:len(data) // 2 * 2])
    loud = [i for i, s in enumerate(samples) if abs(s) > 1000]
    if not loud:
        print("no tone in the samples")
        return 1
    first, last = loud[0], loud[-1]
    tone = samples[first:last + 1]
    crossings = sum(1 for a, b in zip(tone, tone[1:]) if (a < 0) != (b < 0))
    seconds = len(tone) / args.rate
    frequency = crossings / 2 / seconds
    # A tone with a gap in it would be two beeps or a stutter.
    gaps = sum(1 for s in tone if abs(s) <= 1000)
    print(f"frequency {frequency:.1f} Hz, length {seconds:.3f} s, quiet samples inside {gaps}")
    return 0


def main():
    parser = argparse.ArgumentParser()
    sub = parser.add_subparsers(dest="command", required=True)
    p = sub.add_parser("match")
    p.add_argument("window", type=int)
    p.add_argument("png")
    p.add_argument("scale", type=int)
    p.add_argument("--dump")
    p.add_argument("--rows")
    p.add_argument("--columns")
    p.add_argument("--timeout", type=float, default=60)
    p.add_argument("--save")
    p = sub.add_parser("close")
    p.add_argument("window", type=int)
    p = sub.add_parser("fullscreen-requests")
    p.add_argument("window", type=int)
    p.add_argument("seconds", type=float)
    p = sub.add_parser("pixel")
    p.add_argument("window", type=int)
    p.add_argument("x", type=int)
    p.add_argument("y", type=int)
    p = sub.add_parser("tone")
    p.add_argument("raw")
    p.add_argument("rate", type=int)
    args = parser.parse_args()
    return {"match": cmd_match, "close": cmd_close,
            "fullscreen-requests": cmd_fullscreen_requests, "pixel": cmd_pixel,
            "tone": cmd_tone}[args.command](args)


if __name__ == "__main__":
    sys.exit(main())
