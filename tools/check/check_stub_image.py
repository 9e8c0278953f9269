#!/usr/bin/env python3
"""Checks a built self-extractor stub the way it ships.

The stub finds its joined archive by searching its own file for the archive signature, and the
search window is the first 512 KiB of the file, of which the message block also needs a share.
So the image must not contain the signature's first six bytes anywhere, must stay below the size
limit, must import only the libraries we expect, and must not carry any archiver (pack/) code.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

# "Vok!" 0x1A 0x07, spelled as numbers so that this file itself never holds the sequence.
SIGNATURE_HEAD = bytes([0x56, 0x6F, 0x6B, 0x21, 0x1A, 0x07])

DEFAULT_IMPORTS = {
    "win32": ["kernel32.dll", "user32.dll", "gdi32.dll", "comctl32.dll", "comdlg32.dll",
              "shell32.dll", "shlwapi.dll", "advapi32.dll", "ole32.dll", "oleaut32.dll",
              "msvcrt.dll"],
    "linux": ["libc.so.6", "libm.so.6", "libgcc_s.so.1", "libstdc++.so.6",
              "ld-linux-x86-64.so.2"],
}


def imports_of(image, objdump):
    out = subprocess.run([objdump, "-p", image], check=True, capture_output=True,
                         text=True).stdout
    names = re.findall(r"DLL Name:\s*(\S+)", out)
    names += re.findall(r"^\s*NEEDED\s+(\S+)", out, re.MULTILINE)
    return sorted({n.lower() for n in names})


def defined_symbols(path, nm):
    result = subprocess.run([nm, "--defined-only", "-g", path], capture_output=True, text=True)
    if result.returncode != 0:
        return set()
    symbols = set()
    for line in result.stdout.splitlines():
        parts = line.split()
        if len(parts) == 3 and parts[1] in "TtDdBbRr":
            symbols.add(parts[2])
    return symbols


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("image")
    parser.add_argument("--kind", choices=sorted(DEFAULT_IMPORTS), required=True)
    parser.add_argument("--max-size", type=int, default=384 * 1024,
                        help="largest accepted image in bytes (default 384 KiB)")
    parser.add_argument("--objdump", default="objdump")
    parser.add_argument("--nm", default="nm")
    parser.add_argument("--pack-lib", help="the archiver library whose symbols must be absent")
    parser.add_argument("--allow-import", action="append", default=[],
                        help="an extra library the image may import")
    parser.add_argument("--strip", metavar="TOOL",
                        help="check the image as TOOL strips it (the form vok sfx ships)")
    args = parser.parse_args()

    image = args.image
    with tempfile.TemporaryDirectory() as scratch:
        if args.strip:
            image = os.path.join(scratch, os.path.basename(args.image))
            shutil.copyfile(args.image, image)
            subprocess.run([args.strip, image], check=True)
        return check(args, image)


def check(args, image):
    with open(image, "rb") as f:
        data = f.read()
    size = len(data)
    failures = []
    print(f"stub {os.path.basename(args.image)} ({args.kind}): {size} bytes "
          f"(limit {args.max_size})")

    at = data.find(SIGNATURE_HEAD)
    if at >= 0:
        failures.append(f"signature bytes at offset {at}")
    if size > args.max_size:
        failures.append(f"image is {size} bytes, above the limit of {args.max_size}")

    allowed = {n.lower() for n in DEFAULT_IMPORTS[args.kind] + args.allow_import}
    imports = imports_of(image, args.objdump)
    print("imports: " + (", ".join(imports) if imports else "(none)"))
    unexpected = [n for n in imports if n not in allowed]
    if unexpected:
        failures.append("unexpected imports: " + ", ".join(unexpected))

    if args.pack_lib and os.path.exists(args.pack_lib):
        # On the image as built: a stripped copy has no symbols left to compare.
        stub_symbols = defined_symbols(args.image, args.nm)
        leaked = sorted(stub_symbols & defined_symbols(args.pack_lib, args.nm))
        if leaked:
            failures.append("archiver code linked in: " + ", ".join(leaked[:5]))

    for failure in failures:
        print("FAIL: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
