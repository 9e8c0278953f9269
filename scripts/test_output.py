#!/usr/bin/env python3
"""Prints one test's output from a CTest LastTest.log: test_output.py LOG NAME."""
import sys


def main():
    log, name = sys.argv[1], sys.argv[2]
    shown = False
    with open(log, errors="replace") as lines:
        for line in lines:
            if line.rstrip("\n").endswith("Test: " + name):
                shown = True
            elif shown and line.startswith("<end of output>"):
                return
            elif shown and line.strip() != "Output:" and not line.startswith("---"):
                print(line, end="")


main()
