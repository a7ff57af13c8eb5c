#!/usr/bin/env python3
"""Draws the agent package's two icons (assets/icon.png and
assets/icon-dark.png): the application's stacked-layers mark on a rounded
square, 256 pixels, four-times supersampled. Standard library only.

Usage: tools/make-agent-package-icons.py [package folder]
"""
import os
import struct
import sys
import zlib

SIZE = 256
SAMPLES = 4
SCALE = SIZE / 64.0  # the mark is drawn on the 64-unit grid of the application icon


def inside_rounded_square(x, y):
    left, top, right, bottom, radius = 2, 2, 62, 62, 14
    if not (left <= x <= right and top <= y <= bottom):
        return False
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def inside_diamond(x, y):
    # The top layer: 32,12 - 52,22 - 32,32 - 12,22.
    return abs(x - 32) / 20.0 + abs(y - 22) / 10.0 <= 1.0


def near_segment(x, y, a, b, half_width):
    (ax, ay), (bx, by) = a, b
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
    px, py = ax + t * dx, ay + t * dy
    return (x - px) ** 2 + (y - py) ** 2 <= half_width ** 2


def on_chevrons(x, y):
    for top in (31, 40):
        if near_segment(x, y, (12, top), (32, top + 10), 2) or near_segment(x, y, (32, top + 10), (52, top), 2):
            return True
    return False


def draw(background, mark):
    rows = []
    for py in range(SIZE):
        row = bytearray([0])  # no filter
        for px in range(SIZE):
            bg = fg = 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = (px + (sx + 0.5) / SAMPLES) / SCALE
                    y = (py + (sy + 0.5) / SAMPLES) / SCALE
                    if inside_rounded_square(x, y):
                        if inside_diamond(x, y) or on_chevrons(x, y):
                            fg += 1
                        else:
                            bg += 1
            total = SAMPLES * SAMPLES
            alpha = (bg + fg) / total
            if bg + fg == 0:
                row += bytes(4)
                continue
            colour = [(background[i] * bg + mark[i] * fg) / (bg + fg) for i in range(3)]
            row += bytes(round(c) for c in colour) + bytes([round(alpha * 255)])
        rows.append(bytes(row))
    return png(b"".join(rows))


def png(raw):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "resources", "ChatGPT-culling-plugin")
    assets = os.path.join(folder, "assets")
    os.makedirs(assets, exist_ok=True)
    with open(os.path.join(assets, "icon.png"), "wb") as out:
        out.write(draw((0xF4, 0xF0, 0xE9), (0x98, 0x51, 0x3B)))
    with open(os.path.join(assets, "icon-dark.png"), "wb") as out:
        out.write(draw((0x2B, 0x26, 0x22), (0xE3, 0xA8, 0x90)))


if __name__ == "__main__":
    main()
