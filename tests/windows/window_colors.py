#!/usr/bin/env python3
"""Counts a window's pixels near given colours in a screenshot.

  window_colors.py SHOT.ppm X Y W H RRGGBB[:TOL]...

Prints one line per colour, "RRGGBB N" (pixels within TOL on every channel,
8 by default), then "total N". Reads binary PPM (P6), as ImageMagick's
`convert shot.png shot.ppm` writes it.
"""
import sys


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    fields, at = [], 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        if data[at:at + 1] == b"#":
            at = data.index(b"\n", at) + 1
            continue
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    if fields[0] != b"P6" or int(fields[3]) != 255:
        raise SystemExit(f"{path}: no es un PPM P6 de 8 bits")
    return int(fields[1]), int(fields[2]), data[at + 1:]


def main(argv):
    path, x, y, w, h = argv[1], *map(int, argv[2:6])
    width, height, pixels = read_ppm(path)
    wanted = []
    for spec in argv[6:]:
        hexa, _, tol = spec.partition(":")
        rgb = tuple(int(hexa[i:i + 2], 16) for i in (0, 2, 4))
        wanted.append((hexa, rgb, int(tol or 8), [0]))
    x0, y0 = max(0, x), max(0, y)
    x1, y1 = min(width, x + w), min(height, y + h)
    for row in range(y0, y1):
        line = pixels[(row * width + x0) * 3:(row * width + x1) * 3]
        for i in range(0, len(line), 3):
            r, g, b = line[i], line[i + 1], line[i + 2]
            for _, (wr, wg, wb), tol, count in wanted:
                if abs(r - wr) <= tol and abs(g - wg) <= tol and abs(b - wb) <= tol:
                    count[0] += 1
    for hexa, _, _, count in wanted:
        print(f"{hexa} {count[0]}")
    print(f"total {max(0, x1 - x0) * max(0, y1 - y0)}")


if __name__ == "__main__":
    main(sys.argv)
