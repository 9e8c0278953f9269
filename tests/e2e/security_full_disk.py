#!/usr/bin/env python3
"""A full file system under the Linux stub: extraction into a size-limited tmpfs.

    security_full_disk.py STUB VOK

A self-extractor of a small file and a big one runs on a pseudo-terminal of its own in a tmpfs
that a filler file leaves too little room for the big one. The write-retry question must
appear on the terminal, and:

- answered Cancel: the run ends with exit code 5, the big file is gone and the small one,
  extracted before it, is intact;
- answered Retry after the filler was deleted: the run completes with exit code 0 and the big
  file is whole.

The same self-extractor cut in the middle of the big file's data ends with exit code 3 (the
file's check fails), the big file removed and the small one intact.

The tmpfs is mounted directly when we may (root), else inside a user and mount namespace of
our own (unshare -rm); when neither works the test is skipped (exit code 77).
"""

import os
import shutil
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # no cache files in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pty_session  # noqa: E402

TIME_LIMIT = 120
FS_SIZE = 2 * 1024 * 1024
FILLER_SIZE = 1024 * 1024
BIG_SIZE = 1536 * 1024
SMALL = b"extracted before the disk filled up\n" * 20
# The question's text, then its choices ("[R]etry / [C]ancel (Enter: [R]etry)? ").
DISK_FULL = b"Probably the disk is full"
ENTER_PROMPTS = (b"Press Enter to continue: ", b"Press Enter to close: ")
NAMESPACE_FLAG = "VEXLOR_FULL_DISK_NAMESPACE"


def mount_tmpfs(folder):
    """Mounts a tmpfs of FS_SIZE bytes on FOLDER; False when this process may not."""
    result = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%d" % FS_SIZE, "tmpfs", folder],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return result.returncode == 0


def run_on_terminal(argv, cwd, on_retry):
    """Runs ARGV on a new pseudo-terminal; answers each retry question with on_retry().
    Returns (exit code, transcript, number of retry questions)."""
    questions = 0

    def respond(pending):
        nonlocal questions
        if DISK_FULL in pending and pending.endswith(b")? "):
            questions += 1
            return on_retry()
        if pending.endswith(ENTER_PROMPTS):
            return b"\n"
        return None

    session = pty_session.Session(argv, TIME_LIMIT, cwd=cwd)
    pty_session.answer_prompts(session, respond)
    code = session.wait()
    return code, session.transcript, questions


class Checks:
    def __init__(self):
        self.failures = 0

    def expect(self, condition, what, transcript=b""):
        if condition:
            print("ok: " + what)
            return
        self.failures += 1
        print("FAIL: " + what)
        if transcript:
            print("    transcript: %r" % transcript[-600:])


def make_sfx(work, stub, vok):
    tree = os.path.join(work, "tree")
    os.makedirs(tree)
    with open(os.path.join(tree, "a-small.txt"), "wb") as f:
        f.write(SMALL)
    with open(os.path.join(tree, "b-big.bin"), "wb") as f:
        f.write(os.urandom(BIG_SIZE))
    script = os.path.join(work, "script.txt")
    with open(script, "wb") as f:
        f.write(b"Silent=1\r\nOverwrite=1\r\n")
    sfx = os.path.join(work, "full-disk")
    stripped = os.path.join(work, "stub")
    shutil.copyfile(stub, stripped)
    subprocess.run(["strip", stripped], stderr=subprocess.DEVNULL)
    subprocess.run([vok, "sfx", "-q", "-m0", "-o", sfx, "--stub", stripped, "--script", script,
                    "a-small.txt", "b-big.bin"], cwd=tree, check=True)
    return sfx, tree


def run_truncated(work, sfx, checks):
    cut = os.path.join(work, "truncated")
    with open(sfx, "rb") as f:
        data = f.read()
    with open(cut, "wb") as f:
        f.write(data[:len(data) - BIG_SIZE // 2])
    os.chmod(cut, 0o755)
    out = os.path.join(work, "truncated-out")
    os.makedirs(out)
    # No terminal: nothing to ask, the run reports and ends.
    result = subprocess.run(["setsid", "-w", "timeout", str(TIME_LIMIT), cut], cwd=out,
                            stdin=subprocess.DEVNULL, capture_output=True)
    checks.expect(result.returncode == 3,
                  "truncated: exit code %d, expected 3" % result.returncode, result.stdout)
    checks.expect(sorted(os.listdir(out)) == ["a-small.txt"],
                  "truncated: only the complete file is left (%s)" % sorted(os.listdir(out)))
    small = os.path.join(out, "a-small.txt")
    checks.expect(os.path.isfile(small) and open(small, "rb").read() == SMALL,
                  "truncated: the file extracted before is intact")


def run_cases(work, sfx, tree):
    checks = Checks()
    run_truncated(work, sfx, checks)
    with open(os.path.join(tree, "b-big.bin"), "rb") as f:
        big = f.read()
    for answer in ("cancel", "retry"):
        disk = os.path.join(work, "disk-" + answer)
        os.makedirs(disk)
        if not mount_tmpfs(disk):
            print("FAIL: could not mount a tmpfs on " + disk)
            return 1
        try:
            filler = os.path.join(disk, "filler")
            with open(filler, "wb") as f:
                f.write(b"\0" * FILLER_SIZE)

            def on_retry():
                if answer == "cancel":
                    return b"c\n"
                if os.path.exists(filler):
                    os.remove(filler)  # space is freed, then Retry (the default) is chosen
                return b"\n"

            rc, transcript, questions = run_on_terminal([sfx], disk, on_retry)
            checks.expect(DISK_FULL in transcript and questions >= 1,
                          answer + ": the write-retry question is asked on the terminal",
                          transcript)
            small_path = os.path.join(disk, "a-small.txt")
            small_ok = os.path.isfile(small_path) and open(small_path, "rb").read() == SMALL
            checks.expect(small_ok, answer + ": the file extracted before is intact")
            big_path = os.path.join(disk, "b-big.bin")
            if answer == "cancel":
                checks.expect(rc == 5, answer + ": exit code %d, expected 5" % rc, transcript)
                checks.expect(not os.path.exists(big_path),
                              answer + ": no partial file remains")
            else:
                checks.expect(rc == 0, answer + ": exit code %d, expected 0" % rc, transcript)
                whole = os.path.isfile(big_path) and open(big_path, "rb").read() == big
                checks.expect(whole, answer + ": the big file is whole after Retry")
            leftovers = sorted(set(os.listdir(disk)) - {"a-small.txt", "b-big.bin", "filler"})
            checks.expect(not leftovers, answer + ": nothing else is left (%s)" % leftovers)
        finally:
            subprocess.run(["umount", disk], stderr=subprocess.DEVNULL)
    return 1 if checks.failures else 0


def main():
    stub, vok = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    if os.environ.get(NAMESPACE_FLAG) is None:
        probe = tempfile.mkdtemp(prefix="vexlor-mount-probe.")
        try:
            direct = mount_tmpfs(probe)
            if direct:
                subprocess.run(["umount", probe], stderr=subprocess.DEVNULL)
        finally:
            os.rmdir(probe)
        if not direct:
            # Mounts are allowed as root of a user namespace of our own; they vanish with it.
            try:
                usable = subprocess.run(["unshare", "-rm", "true"], stderr=subprocess.DEVNULL)
            except OSError:
                usable = None
            if usable is None or usable.returncode != 0:
                print("SKIP: neither mount nor unshare -rm may mount a tmpfs here")
                sys.exit(77)
            env = dict(os.environ, **{NAMESPACE_FLAG: "1"})
            result = subprocess.run(["unshare", "-rm", sys.executable] + sys.argv, env=env)
            sys.exit(result.returncode)
    work = tempfile.mkdtemp(prefix="vexlor-full-disk.")
    try:
        sfx, tree = make_sfx(work, stub, vok)
        sys.exit(run_cases(work, sfx, tree))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
