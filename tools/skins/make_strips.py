#!/usr/bin/env python3
"""Writes the ball skins' colour strips (assets/skins/*.png) from the colour stops
below: 32 x 4 pixels, each column one colour blended between its neighbouring stops.
The trail stretches a strip along its length; the ball takes column 2's colour.
Run it again after changing a stop; the output is the same bytes for the same stops."""
import struct
import sys
import zlib
from pathlib import Path

WIDTH, HEIGHT = 32, 4

STRIPS = {
    "sunset": ["#FFD166", "#F78C6B", "#EF476F", "#8E3B8F"],
    "lagoon": ["#B8F2E6", "#5EC2C6", "#2F7FB7", "#23407A"],
    "aurora": ["#A6FFCB", "#12D8FA", "#1FA2FF", "#7B4DFF"],
    "ember": ["#FFF3B0", "#FFB347", "#FF6B35", "#B81D24"],
    "candy": ["#FFC8DD", "#FFAFCC", "#BDE0FE", "#A2D2FF"],
    "forest": ["#E9F5DB", "#97C26A", "#4A8C3A", "#1E4D2B"],
    "prism": ["#FF5E5B", "#FFED66", "#38E4AE", "#3D7BFF", "#B14AED"],
}


def rgb(hex_colour):
    h = hex_colour.lstrip("#")
    return [int(h[i : i + 2], 16) for i in (0, 2, 4)]


def column_colour(stops, x):
    t = x / (WIDTH - 1) * (len(stops) - 1)
    i = min(int(t), len(stops) - 2)
    f = t - i
    a, b = rgb(stops[i]), rgb(stops[i + 1])
    return [round(a[k] + (b[k] - a[k]) * f) for k in range(3)]


def png(pixels):
    raw = b"".join(b"\x00" + bytes(c for px in row for c in px + [255]) for row in pixels)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def main():
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parents[2] / "assets" / "skins"
    for name, stops in STRIPS.items():
        row = [column_colour(stops, x) for x in range(WIDTH)]
        (out / f"{name}.png").write_bytes(png([row] * HEIGHT))
        print(f"{out / name}.png")


if __name__ == "__main__":
    main()
