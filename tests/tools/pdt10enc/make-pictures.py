#!/usr/bin/env python3
"""Writes the input pictures of the pdt10enc comparison into a folder: PNG files of every colour
type and bit depth (with and without tRNS, one interlaced), written here with zlib alone so that
each chunk is exactly what its name says, and a 24-bit BMP with padded rows; and a PNG cut off inside its pixel data.

    make-pictures.py FOLDER
"""
import struct
import sys
import zlib
from pathlib import Path

W, H = 37, 23  # odd width: BMP rows padded, PNG rows of every filter length


def sample(x, y, c, bits):
    """Smooth ramps with a few flat patches and noise, so both copies and literals occur."""
    top = (1 << bits) - 1
    if 5 <= x < 15 and 4 <= y < 12:
        return (top * (c + 1)) // 5
    if bits == 16:
        # Every low byte occurs, so cutting to the high byte and rounding give different pictures.
        return sample(x, y, c, 8) << 8 | (x * 37 + y * 11 + c * 5) & 0xFF
    return (x * 7 + y * 13 + c * 29 + (x * y * 31 + c) % 11) % (top + 1)


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def pack_row(values, bits):
    if bits == 16:
        return b"".join(struct.pack(">H", v) for v in values)
    if bits == 8:
        return bytes(values)
    out, acc, n = bytearray(), 0, 0
    for v in values:
        acc = acc << bits | v
        n += bits
        if n == 8:
            out.append(acc)
            acc, n = 0, 0
    if n:
        out.append(acc << (8 - n))
    return bytes(out)


def png(colour_type, bits, trns=None, palette=None, interlace=False):
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour_type]

    def pixel(x, y):
        if colour_type == 3:
            return [(x // 3 + y) % len(palette)]
        vals = [sample(x, y, c, bits) for c in range(channels)]
        if trns is not None and (x + y) % 5 == 0:
            vals = list(trns)  # the key colour itself, so the key is seen to apply
        return vals

    def rows(xs, ys):
        raw = b""
        for y in ys:
            vals = []
            for x in xs:
                vals += pixel(x, y)
            raw += b"\x00" + pack_row(vals, bits)
        return raw

    if interlace:
        passes = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]
        raw = b""
        for x0, y0, dx, dy in passes:
            xs, ys = range(x0, W, dx), range(y0, H, dy)
            if len(xs) and len(ys):
                raw += rows(xs, ys)
    else:
        raw = rows(range(W), range(H))
    out = b"\x89PNG\r\n\x1a\n"
    out += chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, bits, colour_type, 0, 0, 1 if interlace else 0))
    if palette:
        out += chunk(b"PLTE", b"".join(bytes(p[:3]) for p in palette))
        if any(len(p) == 4 for p in palette):
            out += chunk(b"tRNS", bytes(p[3] if len(p) == 4 else 255 for p in palette))
    elif trns is not None:
        out += chunk(b"tRNS", b"".join(struct.pack(">H", v) for v in trns))
    out += chunk(b"IDAT", zlib.compress(raw, 9))
    out += chunk(b"IEND", b"")
    return out


def bmp24():
    stride = (W * 3 + 3) & ~3
    pixels = bytearray()
    for y in reversed(range(H)):
        row = bytearray()
        for x in range(W):
            r, g, b = (sample(x, y, c, 8) for c in range(3))
            row += bytes((b, g, r))
        pixels += row + b"\x00" * (stride - len(row))
    header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, W, H, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    return header + info + pixels


def main():
    folder = Path(sys.argv[1])
    folder.mkdir(parents=True, exist_ok=True)
    palette = [(i * 40 % 256, i * 90 % 256, i * 150 % 256, (i * 60) % 256) for i in range(6)]
    pictures = {
        "rgba8.png": png(6, 8),
        "rgb8.png": png(2, 8),
        "bmp24.bmp": bmp24(),
        "rgb8-interlaced.png": png(2, 8, interlace=True),
        "grey8.png": png(0, 8),
        "grey-alpha8.png": png(4, 8),
        "palette-trns.png": png(3, 8, palette=palette),
        "palette4.png": png(3, 4, palette=[p[:3] for p in palette]),
        "rgb8-key.png": png(2, 8, trns=(7, 13, 29)),
        "grey4-key.png": png(0, 4, trns=(9,)),
        "rgb16.png": png(2, 16),
        "rgba16.png": png(6, 16),
        "grey16-key.png": png(0, 16, trns=(4242,)),
    }
    pictures["cut.png"] = pictures["rgb8.png"][: len(pictures["rgb8.png"]) // 2]  # ends inside its IDAT
    for name, data in pictures.items():
        (folder / name).write_bytes(data)


if __name__ == "__main__":
    main()
