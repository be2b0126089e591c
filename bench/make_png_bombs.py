#!/usr/bin/env python3
"""Writes COUNT small PNG files of WIDTH x HEIGHT black RGBA pixels into FOLDER: a few kilobytes each on
disk, 400 MB each once decoded at 10000 x 10000. For measuring what a Small build of such files holds.

    bench/make_png_bombs.py FOLDER [COUNT=8] [WIDTH=10000] [HEIGHT=WIDTH]
    TINDREL_SMALL_BUILD_DIR=FOLDER TINDREL_SMALL_BUILD_THREADS=8 build/dev/tindrel_bench \\
        --benchmark_filter=SmallBuildFolder
"""
import os
import struct
import sys
import zlib


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def bomb(width, height):
    z = zlib.compressobj(9)
    row = b"\0" * (1 + 4 * width)
    idat = b"".join(z.compress(row) for _ in range(height)) + z.flush()
    ihdr = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", idat) + chunk(b"IEND", b"")


def main():
    folder = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 8
    width = int(sys.argv[3]) if len(sys.argv) > 3 else 10000
    height = int(sys.argv[4]) if len(sys.argv) > 4 else width
    os.makedirs(folder, exist_ok=True)
    data = bomb(width, height)
    for i in range(count):
        with open(os.path.join(folder, "bomb%02d.png" % i), "wb") as f:
            f.write(data)
    print("%d files of %d bytes" % (count, len(data)))


if __name__ == "__main__":
    main()
