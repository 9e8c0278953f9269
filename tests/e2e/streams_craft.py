#!/usr/bin/env python3
"""Writes self-extractors whose entries carry "ACL" and "STM" sub-blocks: good streams and
descriptors, and the damaged and hostile ones an archiver never writes.

    streams_craft.py CASE STUB OUT
    streams_craft.py descriptor good|no-owner|truncated OUT    (the bytes alone)

The archive is appended to a copy of STUB; OUT is made executable.
"""

import os
import stat
import struct
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from craft import DOS_TIME, FILE_ALWAYS, archive, entry, seal  # noqa: E402

SUB_BLOCK = 0x7A
FILE_WIDE_NAME = 0x0200


def sub_block(name, data, extra=b"", wrong_crc=False):
    crc = zlib.crc32(data) ^ (1 if wrong_crc else 0)
    body = struct.pack("<IIBIIBBHI", len(data), len(data), 2, crc, 0, 20, 0x30, len(name), 0)
    return seal(SUB_BLOCK, FILE_ALWAYS, body + name + extra) + data


def wide_entry(name, data):
    """A file entry whose name field is UTF-8 with the wide-name flag: the stub then uses the
    wide system calls, which take paths beyond 260 characters."""
    raw = name.encode("utf-8")
    body = struct.pack("<IIBIIBBHI", len(data), len(data), 2, zlib.crc32(data), DOS_TIME, 29,
                       0x30, len(raw), 0x20)
    return seal(0x74, FILE_ALWAYS | FILE_WIDE_NAME, body + raw) + data


def stream(name, data):
    return sub_block(b"STM", data, name.encode("utf-16-le"))


def security(descriptor):
    return sub_block(b"ACL", descriptor)


def sid(authority, *parts):
    return struct.pack("<BB", 1, len(parts)) + bytes([0, 0, 0, 0, 0, authority]) + b"".join(
        struct.pack("<I", p) for p in parts)


def acl(*aces):
    body = b"".join(aces)
    return struct.pack("<BBHHH", 2, 0, 8 + len(body), len(aces), 0) + body


def allowed(mask, who):
    return struct.pack("<BBHI", 0, 0, 8 + len(who), mask) + who


GENERIC_READ = 0x80000000
GENERIC_ALL = 0x10000000


def descriptor(kind):
    """Self-relative: owner Administrators, group SYSTEM, a list granting Everyone read."""
    owner = sid(5, 32, 544)
    group = sid(5, 18)
    dacl = acl(allowed(GENERIC_READ if kind != "all" else GENERIC_ALL, sid(1, 0)))
    control = 0x8000 | 0x0004
    at_owner = 20
    at_group = at_owner + len(owner)
    at_dacl = at_group + len(group)
    if kind == "no-owner":
        at_owner = 0
    header = struct.pack("<BBHIIII", 1, 0, control, at_owner, at_group, 0, at_dacl)
    body = header + owner + group + dacl
    if kind == "truncated":
        # The list says two entries but holds one.
        body = bytearray(body)
        struct.pack_into("<H", body, at_dacl + 4, 2)
        body = bytes(body)
    return body


RO = 0x21  # read-only and archive

CASES = {
    # Streams of a plain file, of a one-letter file and of a read-only file.
    "streams": lambda: archive(
        entry("data.txt", b"main data"), stream(":note", b"hello"),
        stream(":second:$DATA", b"typed"),
        entry("a", b"one letter"), stream(":s", b"for a"),
        entry("ro.txt", b"read-only", attributes=RO), stream(":s", b"kept read-only"),
    ),
    # A descriptor the system takes, then one of a well-formed shape that it refuses (no
    # owner although the owner is set): applied on NT, read past elsewhere.
    "security": lambda: archive(
        entry("readable.txt", b"r"), security(descriptor("good")),
        entry("no-owner.txt", b"n"), security(descriptor("no-owner")),
    ),
    # A malformed descriptor never reaches the system: a warning on NT only.
    "bad-security": lambda: archive(
        entry("bad.txt", b"b"), security(descriptor("truncated")),
        entry("after.txt", b"a"),
    ),
    # The host's path and the stream's name together reach 1026 units: exit 3, no message.
    "too-long": lambda: archive(
        wide_entry("\\".join(c * 100 for c in "abcdefghi") + "\\" + "f" * 91, b"deep"),
        stream(":" + "s" * 25, b"never"),
        entry("after.txt", b"a"),
    ),
    # The stream of a read-only file that cannot be created (the test puts a folder of the
    # stream's name in the way): "Cannot create", exit 9, the host keeps attribute and time.
    "blocked": lambda: archive(
        entry("host.txt", b"host", attributes=RO), stream(":s", b"blocked"),
        entry("after.txt", b"a"),
    ),
    # Names that would address other files once the system resolves the path.
    "hostile": lambda: archive(
        entry("deep\\er\\x", b"x"),
        stream(":x\\..\\..\\e1.exe", b"1"), stream(":..\\e2.exe", b"2"),
        stream("\\..\\e3.exe", b"3"), stream("::$INDEX_ALLOCATION", b"4"),
        stream(":a/b", b"5"), stream("::$DATA", b"6"),
    ),
}


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "descriptor":
        with open(sys.argv[3], "wb") as f:
            f.write(descriptor(sys.argv[2]))
        return
    if len(sys.argv) != 4 or sys.argv[1] not in CASES:
        sys.exit("usage: streams_craft.py {" + ",".join(CASES) + "} STUB OUT")
    _, case, stub, out = sys.argv
    with open(stub, "rb") as f:
        image = f.read()
    with open(out, "wb") as f:
        f.write(image + CASES[case]())
    os.chmod(out, os.stat(out).st_mode | stat.S_IXUSR | stat.S_IXGRP | stat.S_IXOTH)


if __name__ == "__main__":
    main()
