#!/usr/bin/env python3
"""Runs a program on a pseudo-terminal of its own and answers its next-volume prompts.

    volumes_pty.py ANSWER TRANSCRIPT PROGRAM [ARGS...]

ANSWER is typed at the first next-volume prompt: a path, or "@cancel" (Ctrl-C); later ones
are cancelled. Every other question of the terminal interface is answered with Enter (its
default button). Everything the program writes to the terminal goes to TRANSCRIPT. Prints the
number of next-volume prompts and exits with the program's exit code (124 when it did not
end within the time limit).
"""

import os
import pty
import select
import signal
import sys
import time

TIME_LIMIT = 120
VOLUME_PROMPT = b"(Enter: try again, Ctrl-C: cancel): "
ENTER_PROMPTS = (b"Press Enter to continue: ", b"Press Enter to close: ", b")? ", b"]: ",
                 b"[Y/n] ")


def main():
    answer, transcript_path, argv = sys.argv[1], sys.argv[2], sys.argv[3:]
    typed = b"\x03" if answer == "@cancel" else answer.encode() + b"\n"

    pid, fd = pty.fork()
    if pid == 0:
        try:
            os.execv(argv[0], argv)
        finally:
            os._exit(127)

    transcript = b""
    pending = b""  # output since the last answer
    prompts = 0
    deadline = time.time() + TIME_LIMIT
    while time.time() < deadline:
        ready, _, _ = select.select([fd], [], [], 0.2)
        if not ready:
            continue
        try:
            data = os.read(fd, 4096)
        except OSError:  # the program has closed the terminal
            break
        if not data:
            break
        transcript += data
        pending += data
        if pending.endswith(VOLUME_PROMPT):
            prompts += 1
            pending = b""
            os.write(fd, typed if prompts == 1 else b"\x03")
        elif pending.endswith(ENTER_PROMPTS):
            pending = b""
            os.write(fd, b"\n")
    else:
        os.kill(pid, signal.SIGKILL)
        os.waitpid(pid, 0)
        write(transcript_path, transcript)
        print(prompts)
        sys.exit(124)

    _, status = os.waitpid(pid, 0)
    write(transcript_path, transcript)
    print(prompts)
    sys.exit(os.waitstatus_to_exitcode(status) & 0xFF)


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
