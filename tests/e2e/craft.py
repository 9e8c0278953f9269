#!/usr/bin/env python3
"""Writes self-extractors with hand-made archives: the cases a normal archiver never writes
(damaged data, broken header checks, hostile names, impossible sizes).

    craft.py CASE STUB OUT

The archive is appended to a copy of STUB; OUT is made executable.
"""

import os
import stat
import struct
import sys
import zlib

# "Vok!" 0x1A 0x07 0x00, spelled as numbers.
SIGNATURE = bytes([0x56, 0x6F, 0x6B, 0x21, 0x1A, 0x07, 0x00])
FILE_ALWAYS = 0x8000
FILE_LARGE = 0x0100
FILE_FOLDER = 0x00E0
DOS_TIME = (45 << 25) | (6 << 21) | (15 << 16) | (12 << 11) | (30 << 5)  # 2025-06-15 12:30:00


def seal(block_type, flags, body, break_check=False):
    size = 7 + len(body)
    rest = struct.pack("<BHH", block_type, flags, size) + body
    check = zlib.crc32(rest) & 0xFFFF
    if break_check:
        check ^= 0x5555
    return struct.pack("<H", check) + rest


def entry(name, data=b"", attributes=0x20, folder=False, wrong_crc=False, break_check=False,
          packed=None, unpacked=None):
    raw = name.encode("latin-1") if isinstance(name, str) else name
    flags = FILE_ALWAYS | (FILE_FOLDER if folder else 0)
    packed = len(data) if packed is None else packed
    unpacked = len(data) if unpacked is None else unpacked
    large = packed > 0xFFFFFFFF or unpacked > 0xFFFFFFFF
    if large:
        flags |= FILE_LARGE
    crc = zlib.crc32(data) ^ (1 if wrong_crc else 0)
    body = struct.pack("<IIBIIBBHI", packed & 0xFFFFFFFF, unpacked & 0xFFFFFFFF, 2, crc, DOS_TIME,
                       29, 0x30, len(raw), attributes)
    if large:
        body += struct.pack("<II", packed >> 32, unpacked >> 32)
    return seal(0x74, flags, body + raw, break_check) + data


def archive(*entries):
    main = seal(0x73, 0, bytes(6))
    end = seal(0x7B, 0, b"")
    return SIGNATURE + main + b"".join(entries) + end


CASES = {
    # A CRC mismatch: the damaged file is removed, the next entry still extracts (exit 3).
    "crc": lambda: archive(entry("damaged.txt", b"D" * 1000, wrong_crc=True),
                           entry("intact.txt", b"I" * 1000)),
    # A file header that fails its check: message 104, the entry is still extracted (exit 1).
    "header": lambda: archive(entry("checked.txt", b"C" * 100, break_check=True)),
    # A data area that ends far beyond any file: the move to the next block fails (exit 2).
    "seek": lambda: archive(entry("far.bin", b"F" * 10, packed=1 << 62, unpacked=10)),
    # One file, to collide with a file that already exists in the destination.
    "existing": lambda: archive(entry("taken.txt", b"new")),
    # A file whose folder is taken by a file: it cannot be created (exit 9).
    "blocked": lambda: archive(entry("blocker\\inner.txt", b"x"), entry("free.txt", b"free")),
    # No entries at all: nothing is extracted (exit 1).
    "empty": lambda: archive(),
    # Names that try to leave the destination, and names the file system may refuse.
    "hostile": lambda: archive(
        entry("..\\..\\up2.txt", b"1"),
        entry("C:\\drive.txt", b"2"),
        entry("\\\\srv\\share\\d\\unc.txt", b"3"),
        entry("/.\\./dots.txt", b"4"),
        entry("a\\..\\..\\back.txt", b"5"),
        entry("..", b"6"),
        entry("colon:name.txt", b"7"),
        entry("star*name.txt", b"8"),
        entry("ctl\x01name.txt", b"9"),
        entry("/abs/path.txt", b"10"),
    ),
}


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in CASES:
        sys.exit("usage: craft.py {" + ",".join(CASES) + "} STUB OUT")
    _, case, stub, out = sys.argv
    with open(stub, "rb") as f:
        image = f.read()
    with open(out, "wb") as f:
        f.write(image + CASES[case]())
    os.chmod(out, os.stat(out).st_mode | stat.S_IXUSR | stat.S_IXGRP | stat.S_IXOTH)


if __name__ == "__main__":
    main()
