#!/usr/bin/env python3
"""Prints how each file entry of an archive (or of the archive inside a self-extractor) is
compressed, from its header and the first bytes of its data:

    entry_methods.py ARCHIVE

One line per file entry: its name (with "/" separators) and "stored", "lz", or "ppm ORDER MB"
(a PPM block that starts a new model), "ppm" (one that continues the model before it). An
entry of a solid archive that continues the stream is "solid": LZ data then carries on without
a block header, so its first bytes cannot tell. Archives with encrypted headers are not read.
"""

import struct
import sys

# "Vok!" 0x1A 0x07 0x00, spelled as numbers.
SIGNATURE = bytes([0x56, 0x6F, 0x6B, 0x21, 0x1A, 0x07, 0x00])
FILE_BLOCK, SUB_BLOCK, END_BLOCK = 0x74, 0x7A, 0x7B
DATA_SIZE_FLAG, FILE_LARGE, FILE_FOLDER, FILE_SOLID = 0x8000, 0x0100, 0x00E0, 0x0010
METHOD_STORED = 0x30
PPM_BLOCK, PPM_NEW_MODEL = 0x80, 0x20


def ppm_order(field):
    order = (field & 0x1F) + 1
    return 16 + (order - 16) * 3 if order > 16 else order


def describe(method, flags, data):
    if method == METHOD_STORED:
        return "stored"
    if flags & FILE_SOLID:
        return "solid"
    if not data or not data[0] & PPM_BLOCK:
        return "lz"
    if data[0] & PPM_NEW_MODEL:
        return "ppm %d %d" % (ppm_order(data[0]), data[1] + 1)
    return "ppm"


def main():
    blob = open(sys.argv[1], "rb").read()
    at = blob.find(SIGNATURE)
    if at < 0:
        sys.exit("no archive in " + sys.argv[1])
    at += len(SIGNATURE)
    while at + 7 <= len(blob):
        _check, kind, flags, size = struct.unpack_from("<HBHH", blob, at)
        if kind == END_BLOCK:
            return
        data_size = 0
        if kind in (FILE_BLOCK, SUB_BLOCK) or flags & DATA_SIZE_FLAG:
            data_size = struct.unpack_from("<I", blob, at + 7)[0]
        if kind in (FILE_BLOCK, SUB_BLOCK) and flags & FILE_LARGE:
            data_size |= struct.unpack_from("<I", blob, at + 32)[0] << 32
        if kind == FILE_BLOCK and flags & FILE_FOLDER != FILE_FOLDER:
            method = blob[at + 25]
            name_size = struct.unpack_from("<H", blob, at + 26)[0]
            name_at = at + 32 + (8 if flags & FILE_LARGE else 0)
            name = blob[name_at:name_at + name_size].split(b"\0")[0]
            data = blob[at + size:at + size + 2]
            print(name.decode("latin-1").replace("\\", "/"), describe(method, flags, data))
        at += size + data_size


main()
