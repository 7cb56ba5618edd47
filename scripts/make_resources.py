#!/usr/bin/env python3
"""Draws the plug-in's own icons and brush patterns and writes them as PNG files under resources/.

The images are committed; run this again only to change them. Icons are 32 x 32 RGBA, patterns
128 x 128 greyscale alphas; both are drawn from simple formulas, so the output is reproducible.
"""
import math
import os
import struct
import zlib

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources")


def write_png(path, width, height, rows, colour_type):
    """rows: list of bytes objects, one per row, top row first."""
    def chunk(tag, data):
        body = tag + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    raw = b"".join(b"\x00" + r for r in rows)
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def icon(name, inside):
    """A 32 x 32 icon: a rounded dark tile with the shape that inside(x, y) marks drawn light."""
    rows = []
    for y in range(32):
        row = bytearray()
        for x in range(32):
            cx, cy = x - 15.5, y - 15.5
            corner = max(abs(cx) - 11.5, 0) ** 2 + max(abs(cy) - 11.5, 0) ** 2
            if corner > 16:
                row += bytes((0, 0, 0, 0))
            elif inside(cx, cy):
                row += bytes((236, 214, 150, 255))
            else:
                row += bytes((52, 64, 82, 255))
        rows.append(bytes(row))
    write_png(os.path.join(ROOT, "icons", name), 32, 32, rows, 6)


def arrows(cx, cy):
    """Four arrows from the centre: the move tool."""
    ax, ay = abs(cx), abs(cy)
    shaft = (ax < 1.6 and ay < 10) or (ay < 1.6 and ax < 10)
    head_v = ay >= 7 and ay < 12 and ax < 12 - ay
    head_h = ax >= 7 and ax < 12 and ay < 12 - ax
    return shaft or head_v or head_h


def brush(cx, cy):
    """A soft dab with a ring: the sculpt brush."""
    r = math.hypot(cx, cy)
    return r < 5 or 8.5 < r < 10.5


def smooth(cx, cy):
    """Three waves: smoothing."""
    for k in (-6, 0, 6):
        if abs(cy - k - 2.5 * math.sin(cx / 2.5)) < 1.3 and abs(cx) < 11:
            return True
    return False


def pin(cx, cy):
    """A pin head with a needle: masking."""
    return math.hypot(cx + 3, cy + 4) < 5 or (abs(cx - cy - 1) < 1.3 and -2 < cx < 10)


def pattern(name, alpha):
    """A 128 x 128 greyscale pattern from alpha(u, v), u and v in -1 .. 1."""
    rows = []
    for y in range(128):
        row = bytearray()
        for x in range(128):
            u, v = (x + 0.5) / 64 - 1, (y + 0.5) / 64 - 1
            a = max(0.0, min(1.0, alpha(u, v)))
            row.append(int(round(a * 255)))
        rows.append(bytes(row))
    write_png(os.path.join(ROOT, "patterns", name), 128, 128, rows, 0)


def soft_round(u, v):
    r = math.hypot(u, v)
    return 0.5 + 0.5 * math.cos(math.pi * min(r, 1.0))


def ring(u, v):
    r = math.hypot(u, v)
    return math.exp(-((r - 0.6) / 0.15) ** 2)


def stripes(u, v):
    fade = max(0.0, 1 - math.hypot(u, v))
    return fade * (0.5 + 0.5 * math.cos(u * 6 * math.pi))


def grain(u, v):
    # A fixed hash per cell, so the pattern is the same on every run.
    cx, cy = int((u + 1) * 16), int((v + 1) * 16)
    h = (cx * 73856093 ^ cy * 19349663) & 0xFFFF
    fade = max(0.0, 1 - math.hypot(u, v))
    return fade * (h / 65535.0)


PATTERNS = [("softRound", "mvpat_softround.png", soft_round), ("ring", "mvpat_ring.png", ring),
            ("stripes", "mvpat_stripes.png", stripes), ("grain", "mvpat_grain.png", grain)]


def main():
    os.makedirs(os.path.join(ROOT, "icons"), exist_ok=True)
    os.makedirs(os.path.join(ROOT, "patterns"), exist_ok=True)
    icon("mvmove.png", arrows)
    icon("mvsculpt.png", brush)
    icon("mvsmooth.png", smooth)
    icon("mvmask.png", pin)
    for _, file_name, fn in PATTERNS:
        pattern(file_name, fn)
    with open(os.path.join(ROOT, "patterns", "patterns.cfg"), "w") as f:
        f.write("[%s] %i [/%s] \n" % ("num_patterns", len(PATTERNS), "num_patterns"))
        for name, file_name, _ in PATTERNS:
            f.write("[%s] %s %s %s [/%s] \n" % ("pattern", name, "###", file_name, "pattern"))


if __name__ == "__main__":
    main()
