#!/usr/bin/env python3
"""Draws the mask templates of the image library: white images whose alpha is the mask.

    python3 make_default_masks.py [output folder]   (default: this script's folder)

Each template is "<name>@2x.png", 200 x 200 pixels (100 x 100 points at 2x). Shapes are
drawn from signed distances: a one-pixel soft edge for the plain shapes, a wide one for the
"blur" variants; "inverse" variants swap inside and outside. Only the standard library is
used, so the output is the same on every machine.
"""
import math
import os
import struct
import sys
import zlib

SIZE = 200
SHARP_EDGE = 1.0
BLUR_EDGE = 0.14 * SIZE


def png_bytes(width, height, rgba_rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + bytes(row) for row in rgba_rows)
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def smoothstep(t):
    t = min(1.0, max(0.0, t))
    return t * t * (3.0 - 2.0 * t)


def circle_distance(x, y):
    return math.hypot(x, y) - 0.42 * SIZE


def square_distance(x, y):
    half = 0.38 * SIZE
    qx, qy = abs(x) - half, abs(y) - half
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    return outside + min(max(qx, qy), 0.0)


def star_points():
    outer, inner = 0.46 * SIZE, 0.19 * SIZE
    points = []
    for i in range(10):
        radius = outer if i % 2 == 0 else inner
        angle = -math.pi / 2 + i * math.pi / 5
        points.append((radius * math.cos(angle), radius * math.sin(angle)))
    return points


STAR = star_points()


def segment_distance(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - ax - t * dx, py - ay - t * dy)


def star_distance(x, y):
    inside = False
    nearest = float("inf")
    for i in range(len(STAR)):
        ax, ay = STAR[i]
        bx, by = STAR[(i + 1) % len(STAR)]
        nearest = min(nearest, segment_distance(x, y, ax, ay, bx, by))
        if (ay > y) != (by > y) and x < ax + (y - ay) * (bx - ax) / (by - ay):
            inside = not inside
    return -nearest if inside else nearest


def shape_alpha(distance, edge, inverse):
    def alpha(x, y):
        coverage = smoothstep(0.5 - distance(x, y) / edge)
        return 1.0 - coverage if inverse else coverage
    return alpha


def render(alpha):
    rows = []
    for row in range(SIZE):
        line = []
        y = row + 0.5 - SIZE / 2
        for column in range(SIZE):
            x = column + 0.5 - SIZE / 2
            line += [255, 255, 255, int(round(255 * alpha(x, y, row, column)))]
        rows.append(line)
    return rows


def templates():
    yield "gradient1", lambda x, y, row, column: 1.0 - row / (SIZE - 1)
    yield "gradient2", lambda x, y, row, column: 1.0 - min(1.0, math.hypot(x, y) / (SIZE / 2))
    shapes = {"circle": circle_distance, "square": square_distance, "star": star_distance}
    variants = [("", SHARP_EDGE, False), (" blur", BLUR_EDGE, False),
                (" inverse", SHARP_EDGE, True), (" inverse blur", BLUR_EDGE, True)]
    for suffix, edge, inverse in variants:
        for shape, distance in shapes.items():
            alpha = shape_alpha(distance, edge, inverse)
            yield shape + suffix, (lambda a: lambda x, y, row, column: a(x, y))(alpha)


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    for name, alpha in templates():
        with open(os.path.join(folder, name + "@2x.png"), "wb") as output:
            output.write(png_bytes(SIZE, SIZE, render(alpha)))


if __name__ == "__main__":
    main()
