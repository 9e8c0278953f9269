"""A program on a pseudo-terminal of its own, for the end-to-end tests of the terminal interface.

The scripts next to this file import it (their folder is on sys.path when they run by path).
"""

import os
import pty
import select
import signal
import time

# The exit code of a run that did not end within its time limit.
TIMED_OUT = 124


class Session:
    """Starts ARGV on a new pseudo-terminal, in CWD when given. ENV, when given, is the whole
    environment. PREPARE runs in the child just before the program is started (to change the
    terminal or the standard input). Everything read is kept in transcript."""

    def __init__(self, argv, time_limit, cwd=None, env=None, prepare=None):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            try:
                if cwd is not None:
                    os.chdir(cwd)
                if prepare is not None:
                    prepare()
                if env is None:
                    os.execv(argv[0], argv)
                else:
                    os.execve(argv[0], argv, env)
            finally:
                os._exit(127)
        self.deadline = time.time() + time_limit
        self.ended = False
        self.transcript = b""

    def read(self):
        """The next output; None once the program has closed the terminal or the time ran out."""
        while time.time() < self.deadline:
            ready, _, _ = select.select([self.fd], [], [], 0.2)
            if not ready:
                continue
            try:
                data = os.read(self.fd, 4096)
            except OSError:  # the program has closed the terminal
                data = b""
            if not data:
                self.ended = True
                return None
            self.transcript += data
            return data
        return None

    def send(self, keys):
        os.write(self.fd, keys)

    def wait(self):
        """The program's exit code, or TIMED_OUT after killing it when it had not ended."""
        if not self.ended:
            os.kill(self.pid, signal.SIGKILL)
        _, status = os.waitpid(self.pid, 0)
        os.close(self.fd)
        return os.waitstatus_to_exitcode(status) & 0xFF if self.ended else TIMED_OUT


def answer_prompts(session, respond):
    """Reads until the session ends. After each read RESPOND gets the output since the last
    answer and returns the keys to type, or None to read on."""
    pending = b""
    while (data := session.read()) is not None:
        pending += data
        keys = respond(pending)
        if keys is not None:
            pending = b""
            session.send(keys)


def run_answering(argv, time_limit, respond, transcript_path):
    """Runs ARGV on a pseudo-terminal with answer_prompts, writes what it showed to
    TRANSCRIPT_PATH and returns its exit code."""
    session = Session(argv, time_limit)
    answer_prompts(session, respond)
    code = session.wait()
    with open(transcript_path, "wb") as f:
        f.write(session.transcript)
    return code
