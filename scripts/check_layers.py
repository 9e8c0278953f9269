#!/usr/bin/env python3
"""Fails on any include that points up the layer picture, or on a portable file that
includes a platform header. Prints file:line for each offence."""
import os
import re
import sys

# What each subsystem may include besides itself.
ALLOWED = {
    "base": set(),
    "fs": {"base"},
    "crypt": {"base"},
    "ppm": {"base"},
    "unpack": {"ppm", "base"},
    "archive": {"unpack", "ppm", "crypt", "fs", "base"},
    "extract": {"archive", "unpack", "ppm", "crypt", "fs", "base"},
    "ui": {"extract", "archive", "unpack", "ppm", "crypt", "fs", "base"},
    "driver": {"ui", "extract", "archive", "unpack", "ppm", "crypt", "fs", "base"},
    "pack": {"archive", "unpack", "ppm", "crypt", "fs", "base"},
}
PLATFORM_HEADERS = {"windows.h", "unistd.h", "fcntl.h", "sys/stat.h", "dirent.h", "shlobj.h"}
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^">]+)[">]')

root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src")
errors = 0
for sub in sorted(os.listdir(root)):
    base = os.path.join(root, sub)
    if not os.path.isdir(base):
        continue
    for folder, _, files in os.walk(base):
        portable = os.path.basename(folder) not in ("win32", "posix", "console")
        for name in files:
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.join(folder, name)
            with open(path, encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    target = m.group(1)
                    top = target.split("/")[0]
                    rel = os.path.relpath(path, os.path.join(root, ".."))
                    if top in ALLOWED and top != sub and top not in ALLOWED.get(sub, set()):
                        print(f"{rel}:{number}: {sub}/ must not include {target}")
                        errors += 1
                    if portable and target.lower() in PLATFORM_HEADERS:
                        print(f"{rel}:{number}: portable file includes {target}")
                        errors += 1
            with open(path, encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    if portable and re.search(r"#\s*if(def)?\b.*_WIN32", line):
                        rel = os.path.relpath(path, os.path.join(root, ".."))
                        print(f"{rel}:{number}: #ifdef _WIN32 in a portable file")
                        errors += 1
if errors:
    print(f"check_layers: {errors} problem(s)")
    sys.exit(1)
print("check_layers: ok")
