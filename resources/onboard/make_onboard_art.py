#!/usr/bin/python3
"""Draws the welcome window's artwork: thirteen PNG bitmaps at twice their point size.

Pure Python (zlib only): each image is a small scene of filled shapes, evaluated per pixel with
2 x 2 supersampling. Run it again after changing a drawing: python3 make_onboard_art.py [image names]
"""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SCALE = 2

# A 5 x 7 pixel font for the few letters the artwork writes.
GLYPHS = {
    "A": ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    "C": ["01111", "10000", "10000", "10000", "10000", "10000", "01111"],
    "E": ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    "I": ["11111", "00100", "00100", "00100", "00100", "00100", "11111"],
    "L": ["10000", "10000", "10000", "10000", "10000", "10000", "11111"],
    "M": ["10001", "11011", "10101", "10101", "10001", "10001", "10001"],
    "N": ["10001", "11001", "10101", "10011", "10001", "10001", "10001"],
    "O": ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    "R": ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    "T": ["11111", "00100", "00100", "00100", "00100", "00100", "00100"],
    "W": ["10001", "10001", "10001", "10101", "10101", "11011", "10001"],
    "Y": ["10001", "10001", "01010", "00100", "00100", "00100", "00100"],
    " ": ["00000"] * 7,
}


def png(width, height, pixels):
    """Encodes rows of (r, g, b, a) tuples as an RGBA PNG."""
    raw = bytearray()
    for row in pixels:
        raw.append(0)
        for r, g, b, a in row:
            raw.extend((r, g, b, a))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(raw), 9))
            + chunk(b"IEND", b""))


def render(width, height, shapes):
    """shapes: list of (inside(x, y) -> bool, (r, g, b, a)) in points; later shapes lie on top."""
    w, h = width * SCALE, height * SCALE
    samples = ((0.25, 0.25), (0.75, 0.25), (0.25, 0.75), (0.75, 0.75))
    rows = []
    for py in range(h):
        row = []
        for px in range(w):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sx, sy in samples:
                x, y = (px + sx) / SCALE, (py + sy) / SCALE
                color = (0, 0, 0, 0)
                for inside, fill in shapes:
                    if inside(x, y):
                        color = fill
                alpha = color[3] / 255.0
                acc[0] += color[0] * alpha
                acc[1] += color[1] * alpha
                acc[2] += color[2] * alpha
                acc[3] += alpha
            a = acc[3] / 4.0
            if a == 0:
                row.append((0, 0, 0, 0))
            else:
                row.append((round(acc[0] / acc[3]), round(acc[1] / acc[3]), round(acc[2] / acc[3]), round(a * 255)))
        rows.append(row)
    return png(w, h, rows)


def ellipse(cx, cy, rx, ry):
    return lambda x, y: ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1.0


def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x < x1 and y0 <= y < y1


def ring(cx, cy, r, width):
    return lambda x, y: abs(math.hypot(x - cx, y - cy) - r) <= width / 2


def segment(ax, ay, bx, by, width):
    def inside(x, y):
        dx, dy = bx - ax, by - ay
        t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
        return math.hypot(x - (ax + t * dx), y - (ay + t * dy)) <= width / 2
    return inside


def triangle(a, b, c):
    def side(p, q, x, y):
        return (q[0] - p[0]) * (y - p[1]) - (q[1] - p[1]) * (x - p[0])

    def inside(x, y):
        s1, s2, s3 = side(a, b, x, y), side(b, c, x, y), side(c, a, x, y)
        return (s1 >= 0 and s2 >= 0 and s3 >= 0) or (s1 <= 0 and s2 <= 0 and s3 <= 0)
    return inside


def text(message, x0, y0, cell):
    def inside(x, y):
        column = int((x - x0) // cell)
        line = int((y - y0) // cell)
        if line < 0 or line >= 7 or column < 0:
            return False
        letter, offset = divmod(column, 6)
        if letter >= len(message) or offset >= 5:
            return False
        return GLYPHS[message[letter]][line][offset] == "1"
    return inside


def pill(x0, y0, x1, y1):
    """A rectangle with round ends."""
    r = (y1 - y0) / 2
    return lambda x, y: (x0 + r <= x < x1 - r and y0 <= y < y1) or math.hypot(x - (x0 + r), y - (y0 + r)) <= r \
        or math.hypot(x - (x1 - r), y - (y0 + r)) <= r


def centred(message, width, cell):
    """The left edge that centres the message, written by text(), in a width."""
    return (width - (len(message) * 6 - 1) * cell) / 2


def arc(cx, cy, r, width, below):
    """A ring of a circle, only where y lies above `below` (an arc open at the bottom)."""
    return lambda x, y: y < below and abs(math.hypot(x - cx, y - cy) - r) <= width / 2


def diamond(cx, cy, r):
    return lambda x, y: abs(x - cx) + abs(y - cy) <= r


def trapezoid(x0_top, x1_top, x0_bottom, x1_bottom, y0, y1):
    """Straight sides from the top edge (y0) to the bottom edge (y1)."""
    def inside(x, y):
        if not y0 <= y < y1:
            return False
        t = (y - y0) / (y1 - y0)
        return x0_top + (x0_bottom - x0_top) * t <= x < x1_top + (x1_bottom - x1_top) * t
    return inside


# The colours read on the light window grey and on the dark one alike: every shape has a colour of
# its own and nothing relies on the window behind it.
WHITE = (255, 255, 255, 255)
INK = (68, 72, 80, 255)
TITLE = (0, 140, 230, 255)
RULE = (150, 160, 175, 255)
GREEN = (104, 178, 76, 255)
LEAF = (62, 140, 58, 255)
APPLE = (222, 64, 52, 255)
APPLE_LIGHT = (246, 128, 112, 255)
STALK = (120, 78, 46, 255)
CLAY = (196, 100, 62, 255)
CLAY_RIM = (216, 124, 84, 255)
CLAY_SHADE = (170, 84, 52, 255)
RIBBON = (0, 140, 230, 255)
ORANGE = (244, 142, 54, 255)
GREY = (190, 194, 200, 255)
BLUE = (0, 154, 244, 255)
SOIL = (58, 46, 40, 255)

# The composition's layers stand on one vertical axis, that of the stem (x 240 in the artwork):
# the title, the rule, the plant, its pot and the ribbon across the pot. Only the title's, rule's,
# ring's and ribbon's drawings are placed in their images to lie on it.
# - stem_pome: an apple on its stem; it sinks behind the pot and springs back up.
# - cover_mask: the clay pot that hides the sunk stem (it lies above the stem).
# - Pome3d: lies above stem and pot: a ring open at the bottom that frames the apple, with four
#   keyframe marks; it leaves the stem's path clear so the apple shows when it springs up.
# - animator: a ribbon across the pot with the product's line.
IMAGES = {
    "frame": (803, 472, [(lambda x, y: x < 2 or y < 2 or x >= 801 or y >= 470, GREY)]),
    "stem_pome": (72, 207, [(segment(36, 56, 36, 190, 6), LEAF), (ellipse(51, 92, 14, 6), LEAF),
                            (ellipse(36, 36, 29, 28), APPLE), (ellipse(26, 27, 7, 9), APPLE_LIGHT),
                            (segment(36, 3, 38, 12, 3), STALK), (ellipse(46, 8, 8, 4), LEAF)]),
    "x_cancel": (12, 12, [(segment(2, 2, 10, 10, 2), INK), (segment(10, 2, 2, 10, 2), INK)]),
    "play": (30, 29, [(ellipse(15, 14.5, 14, 14), BLUE), (triangle((11, 8), (11, 21), (22, 14.5)), WHITE)]),
    # 415 points wide from x 49.7: the drawn rule runs from x 80 to 400.
    "line": (415, 1, [(rect(30.3, 0, 350.3, 1), RULE)]),
    # 131 points wide from x 192: the word is centred on x 240.
    "welcome": (131, 17, [(text("WELCOME", 48 - (7 * 6 - 1) * 2.1 / 2, 1.5, 2.1), TITLE)]),
    "cover_mask": (132, 134, [(trapezoid(10, 122, 22, 110, 14, 134), CLAY),
                              (trapezoid(10, 20, 22, 30, 14, 134), CLAY_SHADE),
                              (rect(2, 0, 130, 16), CLAY_RIM), (rect(2, 14, 130, 17), CLAY_SHADE)]),
    "pomemini": (38, 39, [(ellipse(19, 21, 16, 16), GREEN), (segment(19, 1, 21, 7, 2.5), SOIL)]),
    # 462 x 415 from (80.6, 28.7): the ring's centre is (240, 250) in the artwork.
    "Pome3d": (462, 415, [(arc(159.4, 221.3, 150, 3, 282), RULE),
                          (diamond(159.4 - 150 * math.cos(math.radians(20)), 221.3 - 150 * math.sin(math.radians(20)), 7), ORANGE),
                          (diamond(159.4 - 150 * math.cos(math.radians(65)), 221.3 - 150 * math.sin(math.radians(65)), 7), TITLE),
                          (diamond(159.4 + 150 * math.cos(math.radians(65)), 221.3 - 150 * math.sin(math.radians(65)), 7), TITLE),
                          (diamond(159.4 + 150 * math.cos(math.radians(20)), 221.3 - 150 * math.sin(math.radians(20)), 7), ORANGE)]),
    "checkbox": (11, 11, [(rect(0, 0, 11, 11), GREY), (rect(1, 1, 10, 10), WHITE)]),
    "check": (12, 9, [(segment(1, 4.5, 4.5, 8, 2), BLUE), (segment(4.5, 8, 11, 1, 2), BLUE)]),
    # 339 points wide from x 92.5: the ribbon (x 130 to 350) and its words are centred on x 240.
    "animator": (339, 19, [(pill(37.5, 0, 257.5, 19), RIBBON),
                           (text("LAYER ANIMATION", 147.5 - (15 * 6 - 1) * 2.1 / 2, 2.15, 2.1), WHITE)]),
    "add": (31, 30, [(ellipse(15.5, 15, 14, 14), BLUE), (rect(14.5, 8, 16.5, 22), WHITE), (rect(8.5, 14, 22.5, 16), WHITE)]),
}


def main():
    """Draws every image, or only those named on the command line."""
    import sys
    wanted = set(sys.argv[1:])
    for name, (width, height, shapes) in IMAGES.items():
        if wanted and name not in wanted:
            continue
        with open(os.path.join(HERE, name + ".png"), "wb") as out:
            out.write(render(width, height, shapes))


if __name__ == "__main__":
    main()
