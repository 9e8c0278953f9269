#!/usr/bin/env python3
"""Runs a program on a pseudo-terminal of its own and answers its prompts as a user would.

    encryption_pty.py ANSWER TRANSCRIPT PROGRAM [ARGS...]

ANSWER is what is typed at each "Password: " prompt: a password, "@cancel" (Ctrl-C) or
"@empty" (Enter alone). Every other question of the terminal interface is answered with
Enter (its default button). Everything the program writes to the terminal goes to
TRANSCRIPT. Prints the number of password prompts on stdout and exits with the program's exit
code (124 when it did not end within the time limit).
"""

import os
import sys

sys.dont_write_bytecode = True  # no cache files in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pty_session  # noqa: E402

TIME_LIMIT = 120
PASSWORD_PROMPT = b"Password: "
# How the other questions end: a message box with one button or several ("...? "), the
# closing prompt, the destination folder ("[...]: ") and Install ("[Y/n] ").
ENTER_PROMPTS = (b"Press Enter to continue: ", b"Press Enter to close: ", b")? ", b"]: ",
                 b"[Y/n] ")


def main():
    answer, transcript_path, argv = sys.argv[1], sys.argv[2], sys.argv[3:]
    if answer == "@cancel":
        typed = b"\x03"
    elif answer == "@empty":
        typed = b"\n"
    else:
        typed = answer.encode() + b"\n"

    prompts = 0

    def respond(pending):  # pending: the output since the last answer
        nonlocal prompts
        if pending.endswith(PASSWORD_PROMPT):
            prompts += 1
            return typed
        if pending.endswith(ENTER_PROMPTS):
            return b"\n"
        return None

    code = pty_session.run_answering(argv, TIME_LIMIT, respond, transcript_path)
    print(prompts)
    sys.exit(code)


if __name__ == "__main__":
    main()
