#!/usr/bin/env python3
"""Points of a screenshot (binary PPM) of the canvas with every element selected, for the gestures
of all, nearest the middle of the region LEFT TOP RIGHT BOTTOM. Prints three lines:
  body X Y    inside an element's picture with no handle near: a press there drags
  handle X Y  the middle of a drawn scale handle (a white square in a black frame)
  band X Y    beside the elements, nothing drawn near but an element within the rotation band
A point not in sight is printed as "NAME none" (a group's handles may lie outside the pane).
The pictures are those of the large bench projects (one opaque blue); BODY=R,G,B in the
environment names another colour to press on: the ink of the text projects' glyphs."""
import os
import sys

BLUE = (40, 120, 220)
BODY = tuple(int(c) for c in os.environ["BODY"].split(",")) if os.environ.get("BODY") else BLUE
WHITE = (255, 255, 255)
BLACK = (0, 0, 0)
CHECKER = ((255, 255, 255), (204, 204, 204))


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    fields, at = [], 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        if data[at:at + 1] == b"#":
            at = data.index(b"\n", at)
            continue
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    if fields[0] != b"P6":
        sys.exit("expected a binary PPM")
    return int(fields[1]), int(fields[2]), data[at + 1:]


class Shot:
    def __init__(self, path):
        self.width, self.height, self.pixels = read_ppm(path)

    def colour(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.pixels[i:i + 3])

    def near(self, x, y, colour, tolerance=12):
        return all(abs(a - b) <= tolerance for a, b in zip(self.colour(x, y), colour))

    def checker(self, x, y):
        return any(self.near(x, y, c, 2) for c in CHECKER)


def square(reach, step=1):
    return [(dx, dy) for dx in range(-reach, reach + 1, step) for dy in range(-reach, reach + 1, step)]


def is_body(shot, x, y):
    # The picture around the point, with no handle (white or black) within 3 pixels: a selection
    # border's line may cross near it, as it is not a handle. A glyph's stroke is dark itself and
    # lies on the canvas: no handle within 8 pixels.
    if BODY != BLUE:
        return all(shot.near(x + dx, y + dy, BODY) for dx, dy in square(1)) and not any(
            is_handle(shot, x + dx, y + dy) for dx, dy in square(8, 2))
    if not all(shot.near(x + dx, y + dy, BLUE) for dx, dy in square(2)):
        return False
    return not any(shot.near(x + dx, y + dy, WHITE, 40) or shot.near(x + dx, y + dy, BLACK, 40) for dx, dy in square(3))


def is_handle(shot, x, y):
    # White in the middle, a black frame within a few pixels on each of the four sides.
    if not all(shot.near(x + dx, y + dy, WHITE, 2) for dx, dy in square(1)):
        return False
    for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)):
        if not any(shot.near(x + dx * d, y + dy * d, BLACK, 40) for d in range(2, 6)):
            return False
    return True


def is_band(shot, x, y):
    # Nothing but the transparent canvas within 10 pixels, something drawn within 16.
    if not all(shot.checker(x + dx, y + dy) for dx, dy in square(10, 2)):
        return False
    return not all(shot.checker(x + dx, y + dy) for dx, dy in square(16, 4))


def nearest(shot, region, test):
    left, top, right, bottom = region
    middle = ((left + right) // 2, (top + bottom) // 2)
    points = [(x, y) for y in range(top + 17, bottom - 17) for x in range(left + 17, right - 17)]
    points.sort(key=lambda p: abs(p[0] - middle[0]) + abs(p[1] - middle[1]))
    return next(((x, y) for x, y in points if test(shot, x, y)), None)


def main():
    if len(sys.argv) != 6:
        sys.exit(__doc__)
    shot = Shot(sys.argv[1])
    region = tuple(map(int, sys.argv[2:6]))
    for name, test in (("body", is_body), ("handle", is_handle), ("band", is_band)):
        found = nearest(shot, region, test)
        print(name, *(found or ["none"]))


if __name__ == "__main__":
    main()
