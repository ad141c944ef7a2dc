#!/usr/bin/env python3
"""Reads the dump files with Python's own means and prints what the tests
compare.

  dump_read.py bmp FILE    "W H" and then one line of RRGGBB hex per pixel
                           row, top row first (24- or 32-bit, either row order)
  dump_read.py crc FILE    the zlib CRC-32 of the file as 0x%08X
  dump_read.py json FILE   "ok" when the file is one strict JSON value
Exit status 1 (with the reason) when a file does not read."""
import json
import struct
import sys
import zlib


def bmp(path):
    data = open(path, "rb").read()
    if data[:2] != b"BM":
        sys.exit("not a BMP")
    size, _, offset, info, width, height, planes, bits, compression, image = struct.unpack_from(
        "<IIIIiiHHII", data, 2)
    if size != len(data) or info != 40 or planes != 1 or bits not in (24, 32) or compression != 0:
        sys.exit("bad header")
    rows = abs(height)
    stride = (width * bits // 8 + 3) & ~3
    if image != stride * rows or offset + image != len(data):
        sys.exit("bad image size")
    step = bits // 8
    out = ["%d %d" % (width, rows)]
    for y in range(rows):
        stored = y if height < 0 else rows - 1 - y
        row = data[offset + stored * stride: offset + stored * stride + width * step]
        out.append("".join("%02x%02x%02x" % (row[x + 2], row[x + 1], row[x]) for x in range(0, len(row), step)))
    print("\n".join(out))


def main():
    what, path = sys.argv[1], sys.argv[2]
    if what == "bmp":
        bmp(path)
    elif what == "crc":
        print("0x%08X" % (zlib.crc32(open(path, "rb").read()) & 0xFFFFFFFF))
    elif what == "json":
        json.loads(open(path, "rb").read().decode("utf-8"))
        print("ok")


main()
