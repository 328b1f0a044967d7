#!/usr/bin/env python3
"""Decodes a truecolour PNG with zlib alone and prints width, height and the
pixels as hex RRGGBB, one row per line; exits 1 on any malformed structure."""
import struct
import sys
import zlib


def main(path):
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        sys.exit("bad signature")
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        (crc,) = struct.unpack(">I", data[pos + 8 + length:pos + 12 + length])
        if zlib.crc32(kind + body) != crc:
            sys.exit("bad CRC in " + kind.decode())
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, colour = header[:4]
    if (depth, colour) != (8, 2):
        sys.exit("not 8-bit RGB")
    raw = zlib.decompress(idat)
    print(width, height)
    stride = width * 3 + 1
    for y in range(height):
        row = raw[y * stride:(y + 1) * stride]
        if row[0] != 0:
            sys.exit("filtered row")
        print(" ".join(row[1 + 3 * x:4 + 3 * x].hex() for x in range(width)))


main(sys.argv[1])
