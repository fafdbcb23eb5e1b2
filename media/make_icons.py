#!/usr/bin/env python3
"""Writes the demo medium's program icons (32x32 PNG, plain colours) into the given folder."""
import struct
import sys
import zlib

ICONS = {
    "pcsuite": (0x1F, 0x6F, 0xB5), "driver": (0x55, 0x55, 0x60), "photostudio": (0xD0, 0x60, 0x20),
}


def png(path, rgb, badge):
    w = h = 32
    rows = []
    for y in range(h):
        row = bytearray([0])
        for x in range(w):
            inside = 3 <= x < 29 and 3 <= y < 29
            tick = badge and 18 <= x < 30 and 18 <= y < 30
            if tick:
                row += bytes((0x20, 0xA0, 0x40, 255))
            elif inside:
                row += bytes(rgb) + b"\xff"
            else:
                row += b"\x00\x00\x00\x00"
        rows.append(bytes(row))
    raw = b"".join(rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    out = sys.argv[1]
    for name, rgb in ICONS.items():
        png(f"{out}/{name}.png", rgb, False)
        png(f"{out}/{name}_installed.png", rgb, True)
    # A program without icons of its own shows the medium's default pair.
    png(f"{out}/icon_default_normal.png", (0x8A, 0x90, 0x99), False)
    png(f"{out}/icon_default_installed.png", (0x8A, 0x90, 0x99), True)
