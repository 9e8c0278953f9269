#!/usr/bin/env python3
"""Prints the telling part of one test's output from a CTest LastTest.log:

    test_output.py LOG NAME

A failed check is printed with what follows it (up to CONTEXT lines each, the first few checks
only), then the end of the output, so that a short log shows why the test failed and how it
ended even when the check came early in a long output."""
import re
import sys

CONTEXT = 30
FAILED_CHECKS = 3
TAIL = 15
# The failure lines of the e2e scripts and of GoogleTest.
FAILURE = re.compile(r"^(FAIL: |\[  FAILED  \]|.*: Failure$)")


def test_output(log, name):
    lines, shown = [], False
    with open(log, errors="replace") as f:
        for line in f:
            if line.rstrip("\n").endswith("Test: " + name):
                shown = True
            elif shown and line.startswith("<end of output>"):
                break
            elif shown and line.strip() != "Output:" and not line.startswith("---"):
                lines.append(line.rstrip("\n"))
    return lines


def main():
    lines = test_output(sys.argv[1], sys.argv[2])
    printed_to = 0
    checks = 0
    for at, line in enumerate(lines):
        if checks == FAILED_CHECKS:
            break
        if at < printed_to or not FAILURE.match(line):
            continue
        checks += 1
        printed_to = min(at + CONTEXT, len(lines))
        print("\n".join(lines[at:printed_to]))
    rest = lines[max(printed_to, len(lines) - TAIL):]
    if rest:
        if checks:
            print("    [...]")
        print("\n".join(rest))


main()
