#!/usr/bin/python3
"""Draws the welcome window's artwork: thirteen PNG bitmaps at twice their point size.

Pure Python (zlib only): each image is a small scene of filled shapes, evaluated per pixel with
2 x 2 supersampling. Run it again after changing a drawing: python3 make_onboard_art.py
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


WHITE = (255, 255, 255, 255)
BAND = (250, 248, 244, 240)
INK = (68, 72, 80, 255)
GREEN = (104, 178, 76, 255)
LEAF = (62, 140, 58, 255)
ORANGE = (244, 142, 54, 255)
GREY = (190, 194, 200, 255)
BLUE = (0, 154, 244, 255)
SOIL = (58, 46, 40, 255)

IMAGES = {
    "frame": (803, 472, [(lambda x, y: x < 2 or y < 2 or x >= 801 or y >= 470, GREY)]),
    "stem_pome": (72, 207, [(segment(36, 60, 36, 207, 6), LEAF), (ellipse(50, 90, 14, 7), LEAF),
                            (ellipse(36, 34, 30, 32), GREEN), (ellipse(27, 24, 8, 10), (150, 210, 120, 255)),
                            (segment(36, 2, 40, 12, 3), SOIL)]),
    "x_cancel": (12, 12, [(segment(2, 2, 10, 10, 2), INK), (segment(10, 2, 2, 10, 2), INK)]),
    "play": (30, 29, [(ellipse(15, 14.5, 14, 14), BLUE), (triangle((11, 8), (11, 21), (22, 14.5)), WHITE)]),
    "line": (415, 1, [(rect(0, 0, 415, 1), GREY)]),
    "welcome": (131, 17, [(text("WELCOME", 2, 1.5, 2.1), INK)]),
    "cover_mask": (132, 134, [(rect(0, 20, 132, 134), SOIL), (ellipse(66, 22, 66, 12), (86, 68, 58, 255))]),
    "pomemini": (38, 39, [(ellipse(19, 21, 16, 16), GREEN), (segment(19, 1, 21, 7, 2.5), SOIL)]),
    "Pome3d": (462, 415, [(ellipse(231, 225, 180, 175), (220, 236, 214, 255)),
                          (ellipse(231, 225, 140, 136), (196, 224, 186, 255)),
                          (ring(231, 225, 180, 3), GREY)]),
    "checkbox": (11, 11, [(rect(0, 0, 11, 11), GREY), (rect(1, 1, 10, 10), WHITE)]),
    "check": (12, 9, [(segment(1, 4.5, 4.5, 8, 2), BLUE), (segment(4.5, 8, 11, 1, 2), BLUE)]),
    # The title lies across the soil mound: it gets a light band of its own and sits in its middle.
    "animator": (339, 19, [(pill(0, 0, 339, 19), BAND), (text("LAYER ANIMATION", centred("LAYER ANIMATION", 339, 2.2), 1.8, 2.2), ORANGE)]),
    "add": (31, 30, [(ellipse(15.5, 15, 14, 14), BLUE), (rect(14.5, 8, 16.5, 22), WHITE), (rect(8.5, 14, 22.5, 16), WHITE)]),
}


def main():
    for name, (width, height, shapes) in IMAGES.items():
        with open(os.path.join(HERE, name + ".png"), "wb") as out:
            out.write(render(width, height, shapes))


if __name__ == "__main__":
    main()
