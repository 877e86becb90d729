#!/usr/bin/env python3
"""Draws the application icons (the logo mark of the window icon, larger) as PNG files.

Run from this folder: python3 make_icons.py. Linux needs only PNG icons; the .icns and
.ico files of other systems are not made.
"""
import struct
import zlib

NAVY = (0x0B, 0x12, 0x20, 0xFF)
ACCENT = (0x25, 0x63, 0xEB, 0xFF)
LIGHT = (0xF8, 0xFA, 0xFC, 0xFF)
CLEAR = (0, 0, 0, 0)


def pixel(x, y, size):
    # Work in sixteenths of the side, as the 16 x 16 window icon does.
    u, v = (x + 0.5) * 16 / size, (y + 0.5) * 16 / size
    r = 3.0  # corner radius
    cx, cy = min(max(u, r), 16 - r), min(max(v, r), 16 - r)
    if (u - cx) ** 2 + (v - cy) ** 2 > r * r:
        return CLEAR
    left, right = 3 <= u < 7, 9 <= u < 13
    top, bottom = 3 <= v < 7, 9 <= v < 13
    if (left and top) or (right and bottom):
        return ACCENT
    if (right and top) or (left and bottom):
        return LIGHT
    return NAVY


def png(size):
    rows = b"".join(
        b"\x00" + b"".join(bytes(pixel(x, y, size)) for x in range(size)) for y in range(size)
    )

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


for name, size in (("32x32.png", 32), ("128x128.png", 128), ("128x128@2x.png", 256)):
    with open(name, "wb") as f:
        f.write(png(size))
