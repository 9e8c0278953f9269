#!/usr/bin/env python3
"""The sample tree of the end-to-end tests, and the comparison of an extracted tree with it.

    tree.py make DIR        writes the sample tree into DIR (which must not exist)
    tree.py compare A B     exit 0 when B reproduces A: the same files and folders, the same
                            bytes, modification times of files to 1 microsecond, and the same
                            read-only state
    tree.py snapshot DIR    prints one line per path below DIR (for before/after checks)
"""

import hashlib
import os
import random
import stat
import sys

# Fractions of a second below 100 ns cannot be stored; the sample times have none.
BASE_TIME_NS = 1_600_000_000_123_456_700

FILES = [
    ("plain.txt", b"A plain text file.\n" * 20),
    ("name with spaces.txt", b"spaces in the name\n"),
    ("Gr\u00fc\u00dfe/\u65e5\u672c\u8a9e \u30d5\u30a1\u30a4\u30eb.txt", "\u3053\u3093\u306b\u3061\u306f\n".encode()),
    ("Gr\u00fc\u00dfe/\u0444\u0430\u0439\u043b.txt", "\u043f\u0440\u0438\u0432\u0435\u0442\n".encode()),
    ("empty.txt", b""),
    ("readonly.txt", b"do not change me\n"),
    ("nested/a/b/c/deep.txt", b"deep down\n"),
    ("nested/a/sibling.bin", bytes(range(256)) * 4),
]
BIG_FILE = "big.bin"
BIG_SIZE = 10 * 1024 * 1024
EMPTY_FOLDERS = ["empty folder", "nested/a/b/empty"]
READ_ONLY = {"readonly.txt"}


def make(root):
    os.makedirs(root)
    files = list(FILES) + [(BIG_FILE, random.Random(7).randbytes(BIG_SIZE))]
    for i, (name, data) in enumerate(files):
        path = os.path.join(root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        t = BASE_TIME_NS + i * 3_601_000_000_000 + i * 100
        os.utime(path, ns=(t, t))
    for name in EMPTY_FOLDERS:
        os.makedirs(os.path.join(root, name), exist_ok=True)
    for name in READ_ONLY:
        path = os.path.join(root, name)
        os.chmod(path, os.stat(path).st_mode & ~0o222)


def walk(root):
    entries = {}
    for folder, dirs, files in os.walk(root):
        for name in dirs + files:
            path = os.path.join(folder, name)
            rel = os.path.relpath(path, root).replace(os.sep, "/")
            st = os.lstat(path)
            if stat.S_ISDIR(st.st_mode):
                entries[rel + "/"] = None
            else:
                with open(path, "rb") as f:
                    digest = hashlib.sha256(f.read()).hexdigest()
                entries[rel] = (digest, st.st_mtime_ns, bool(st.st_mode & stat.S_IWUSR))
    return entries


def compare(a, b):
    want, got = walk(a), walk(b)
    problems = []
    for rel in sorted(set(want) | set(got)):
        if rel not in got:
            problems.append(f"missing: {rel}")
        elif rel not in want:
            problems.append(f"unexpected: {rel}")
        elif want[rel] is not None:
            (wd, wt, ww), (gd, gt, gw) = want[rel], got[rel]
            if wd != gd:
                problems.append(f"content differs: {rel}")
            if abs(wt - gt) > 1000:
                problems.append(f"time differs: {rel}: {wt} != {gt} ({(gt - wt) / 1e9:+.7f} s)")
            if ww != gw:
                problems.append(f"read-only state differs: {rel}")
    for p in problems:
        print(p)
    print(f"compared {len(want)} paths: {len(problems)} problems")
    return 1 if problems else 0


def snapshot(root):
    for rel, value in sorted(walk(root).items()):
        print(rel, "" if value is None else value[0])


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "make":
        make(sys.argv[2])
    elif len(sys.argv) == 4 and sys.argv[1] == "compare":
        sys.exit(compare(sys.argv[2], sys.argv[3]))
    elif len(sys.argv) == 3 and sys.argv[1] == "snapshot":
        snapshot(sys.argv[2])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
