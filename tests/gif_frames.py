#!/usr/bin/env python3
"""A GIF's frames as an independent decoder sees them, for the recording tests.

The GIF is decoded by giflib-tools' gifbuild -d (pixels as text); the frames are composed
here as a viewer composes them: each image drawn over the canvas, its transparent pixels
leaving what was there.

  gif_frames.py summary GIF            prints the canvas size, then each frame's delay
  gif_frames.py shape GIF              prints the canvas size and its pixel aspect byte; fails
                                       when an image lies outside the canvas
  gif_frames.py compare GIF TICK_PNGS  checks that the picture shown at every tick equals
                                       TICK_PNGS % tick (a headless --png of that moment)
"""
import os
import subprocess
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "support"))
from indexed_png import read_indexed_png  # noqa: E402

DIGITS = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"


def dump(path):
    """gifbuild's text of the GIF, line by line."""
    return subprocess.run(["gifbuild", "-d", path], check=True, capture_output=True,
                          text=True).stdout.splitlines()


def parse(path):
    """(width, height, [(delay, left, top, w, h, transparent, colours, rows)])."""
    text = dump(path)
    width = height = 0
    screen_map, images = {}, []
    control = {"delay": 0, "transparent": -1}
    i = 0
    while i < len(text):
        line = text[i].strip()
        if line.startswith("screen width"):
            width = int(line.split()[2])
        elif line.startswith("screen height"):
            height = int(line.split()[2])
        elif line in ("screen map", "image map"):
            table = {}
            i += 1
            while text[i].strip() != "end":
                parts = text[i].split()
                if parts[0] == "rgb":
                    table[parts[5]] = (int(parts[1]), int(parts[2]), int(parts[3]))
                i += 1
            if line == "screen map":
                screen_map = table
            else:
                images[-1]["colours"] = table
        elif line == "graphics control":
            control = {"delay": 0, "transparent": -1}
            i += 1
            while text[i].strip() != "end":
                parts = text[i].split()
                if parts[0] == "delay":
                    control["delay"] = int(parts[1])
                elif parts[0] == "transparent":
                    control["transparent"] = int(parts[2])
                i += 1
        elif line.startswith("image # "):
            image = dict(control, colours=None)
            control = {"delay": 0, "transparent": -1}
            i += 1
            while not text[i].startswith("image bits"):
                parts = text[i].split()
                if parts[:2] == ["image", "left"]:
                    image["left"] = int(parts[2])
                elif parts[:2] == ["image", "top"]:
                    image["top"] = int(parts[2])
                i += 1
            parts = text[i].split()
            image["w"], image["h"] = int(parts[2]), int(parts[4])
            images.append(image)
            rows = []
            while len(rows) < image["h"]:
                i += 1
                row = text[i].strip()
                if row == "image map":
                    i -= 1
                    break
                if len(row) == image["w"] and all(c in DIGITS for c in row):
                    rows.append(row)
            image["rows"] = rows
        i += 1
    for image in images:
        if image["colours"] is None:
            image["colours"] = screen_map
    return width, height, images


def frames(path):
    """(width, height, [(delay, canvas as rows of (r, g, b))]) after each image."""
    width, height, images = parse(path)
    canvas = [[(0, 0, 0)] * width for _ in range(height)]
    out = []
    for image in images:
        transparent = DIGITS[image["transparent"]] if image["transparent"] >= 0 else None
        for dy, row in enumerate(image["rows"]):
            line = canvas[image["top"] + dy]
            for dx, c in enumerate(row):
                if c != transparent:
                    line[image["left"] + dx] = image["colours"][c]
        out.append((image["delay"], [list(r) for r in canvas]))
    return width, height, out


def read_png(path):
    """An 8-bit indexed PNG as rows of (r, g, b)."""
    width, height, rows, palette = read_indexed_png(path)
    return width, height, [[palette[v] for v in row] for row in rows]


def hundredths(ticks):
    """The moment of a tick in hundredths of a second, rounded as the recorder rounds."""
    return (ticks * 65536 * 100 * 2 + 1193180) // (1193180 * 2)


def main():
    if sys.argv[1] == "summary":
        width, height, images = parse(sys.argv[2])
        print(width, height)
        for image in images:
            print(image["delay"])
        return 0
    if sys.argv[1] == "shape":
        width, height, images = parse(sys.argv[2])
        aspect = next(int(line.split()[3]) for line in dump(sys.argv[2])
                      if line.startswith("pixel aspect byte"))
        print(width, height, aspect)
        for number, image in enumerate(images):
            if image["left"] + image["w"] > width or image["top"] + image["h"] > height:
                print(f"image {number + 1} ({image['w']}x{image['h']} at {image['left']},"
                      f"{image['top']}) lies outside the {width}x{height} canvas")
                return 1
        return 0
    # compare GIF PATTERN
    width, height, shown = frames(sys.argv[2])
    start, tick = 0, 0
    for number, (delay, canvas) in enumerate(shown):
        if number > 0 and canvas == shown[number - 1][1]:
            print(f"frame {number + 1} shows no change")
            return 1
        end = start + delay
        while hundredths(tick) < end:
            w, h, png = read_png(sys.argv[3] % tick)
            if (w, h) != (width, height):
                print(f"tick {tick}: PNG is {w}x{h}, the GIF {width}x{height}")
                return 1
            if png != canvas:
                bad = sum(a != b for pr, cr in zip(png, canvas) for a, b in zip(pr, cr))
                print(f"tick {tick}: frame {number + 1} differs from the PNG in {bad} pixels")
                return 1
            tick += 1
        start = end
    print(f"{len(shown)} frames match the pictures of ticks 0..{tick - 1}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
