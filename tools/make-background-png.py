#!/usr/bin/env python3
"""Draws resources/background.png: a soft diagonal gradient from mist blue to sage with a faint glow,
the calm backdrop of the blocked page. Pure standard library, so anyone can redraw it."""
import math
import struct
import sys
import zlib

WIDTH, HEIGHT = 1280, 800
TOP_LEFT = (226, 236, 244)      # mist blue
BOTTOM_RIGHT = (214, 232, 219)  # sage
GLOW = (248, 244, 233)          # warm light
GLOW_CENTRE = (0.68, 0.30)
GLOW_RADIUS = 0.55


def pixel(x, y):
    t = (x / WIDTH + y / HEIGHT) / 2
    base = [a + (b - a) * t for a, b in zip(TOP_LEFT, BOTTOM_RIGHT)]
    dx, dy = x / WIDTH - GLOW_CENTRE[0], (y / HEIGHT - GLOW_CENTRE[1]) * HEIGHT / WIDTH
    glow = max(0.0, 1 - math.hypot(dx, dy) / GLOW_RADIUS) ** 2 * 0.6
    return bytes(round(c + (g - c) * glow) for c, g in zip(base, GLOW))


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def main(path):
    rows = b"".join(b"\x00" + b"".join(pixel(x, y) for x in range(WIDTH)) for y in range(HEIGHT))
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(rows, 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as out:
        out.write(png)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "resources/background.png")
