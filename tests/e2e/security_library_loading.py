#!/usr/bin/env python3
"""How the Windows stub loads libraries, checked on its sources and, when given, its image.

    security_library_loading.py SOURCE_DIR [--image voksfx.exe --objdump OBJDUMP]

- WinMain restricts the library search (SetDefaultDllDirectories with
  LOAD_LIBRARY_SEARCH_SYSTEM32) before anything else;
- every LoadLibrary call of the code that goes into the stub (src/ but the archiver's pack/)
  is in a function that builds its path from GetSystemDirectory;
- the image imports none of the libraries that planting attacks use, except comctl32, which
  its manifest redirects to the common controls 6.0 assembly.
"""

import argparse
import pathlib
import re
import subprocess
import sys

PLANTED = {"riched20", "riched32", "uxtheme", "version", "dwmapi", "cryptbase", "propsys",
           "urlmon", "ieframe", "oleacc", "userenv", "msimg32"}
LOAD_CALL = re.compile(r"\bLoadLibrary(?:Ex)?[AW]?\s*\(")


def function_around(text, position):
    """The text of the top-level function that contains POSITION (from its opening line)."""
    start = text.rfind("\n}", 0, position)
    return text[start + 2 if start >= 0 else 0:position]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("source")
    parser.add_argument("--image")
    parser.add_argument("--objdump", default="objdump")
    args = parser.parse_args()
    src = pathlib.Path(args.source) / "src"
    failures = []

    main_text = (src / "driver/win32/win_main.cpp").read_text()
    winmain = re.search(r"WinMain\s*\([^)]*\)\s*\{\s*(\w+)\s*\(", main_text)
    if winmain is None or winmain.group(1) != "RestrictLibraryLoading":
        failures.append("WinMain does not call RestrictLibraryLoading first")
    restrict = re.search(r"void RestrictLibraryLoading\(\) \{(.*?)\n\}", main_text, re.S)
    if restrict is None or not re.search(r"SetDefault\w*\(LOAD_LIBRARY_SEARCH_SYSTEM32\)",
                                         restrict.group(1)):
        failures.append("RestrictLibraryLoading does not ask for LOAD_LIBRARY_SEARCH_SYSTEM32")
    elif "\"SetDefaultDllDirectories\"" not in restrict.group(1):
        failures.append("RestrictLibraryLoading does not look up SetDefaultDllDirectories")

    calls = 0
    for path in sorted(src.rglob("*.cpp")):
        if "pack" in path.relative_to(src).parts[:1]:
            continue
        text = path.read_text()
        for match in LOAD_CALL.finditer(text):
            calls += 1
            if "GetSystemDirectory" not in function_around(text, match.start()):
                line = text.count("\n", 0, match.start()) + 1
                failures.append("%s:%d: LoadLibrary without a system-folder path"
                                % (path.relative_to(src.parent), line))
    print("LoadLibrary calls checked: %d" % calls)

    if args.image:
        out = subprocess.run([args.objdump, "-p", args.image], capture_output=True, text=True,
                             check=True).stdout
        imports = {n.lower().removesuffix(".dll") for n in re.findall(r"DLL Name:\s*(\S+)", out)}
        print("imports: " + ", ".join(sorted(imports)))
        for name in sorted(imports & PLANTED):
            failures.append("the stub imports %s.dll, which is searched in its folder" % name)

    for failure in failures:
        print("FAIL: " + failure)
    if not failures:
        print("ok: libraries are loaded from the system folder only")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
