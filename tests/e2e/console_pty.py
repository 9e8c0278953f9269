#!/usr/bin/env python3
"""The Linux stub's terminal interface, run on pseudo-terminals of its own.

    console_pty.py STUB VOK [SCENARIO...]

Makes self-extractors with VOK (vok sfx, STUB as their stub) and runs them on a pseudo-terminal,
answering each prompt with the keys a user would type: the start session, the licence pager,
the replace and rename questions, the password prompt, Ctrl-C during an extraction, the summary
after errors, and runs whose input is redirected or closed. Prints a line per check and exits
with 1 when one failed, 77 when the stub is too large to carry an archive.
"""

import fcntl
import os
import random
import shutil
import subprocess
import struct
import sys
import tempfile
import termios

sys.dont_write_bytecode = True  # no cache files in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pty_session  # noqa: E402

TIME_LIMIT = 30
STUB_LIMIT = 448 * 1024

DESTINATION_PROMPT = "Select destination folder ["
INSTALL_PROMPT = "[Y/n] "
CLOSE_PROMPT = "Press Enter to close: "
CONTINUE_PROMPT = "Press Enter to continue: "
MORE_PROMPT = "-- More --"
ACCEPT_PROMPT = "(Enter: [A]ccept)? "
REPLACE_PROMPT = "(Enter: [Y]es)? "
RENAME_LINE = "\nto\n  "
PASSWORD_PROMPT = "Password: "
CTRL_C = "\x03"
CTRL_U = "\x15"

# Archived files are stamped in UTC; the stub runs nine hours east of it, so that a date shown
# as stored and one shown in local time differ.
ARCHIVED_TIME = 1577934246  # 2020-01-02 03:04:06 UTC
EXISTING_TIME = 1620284880  # 2021-05-06 07:08:00 UTC, 16:08 in the stub's zone
STUB_ZONE = "JST-9"

failures = 0


def check(what, good, transcript=None):
    global failures
    print(("ok: " if good else "FAIL: ") + what)
    if not good and isinstance(transcript, Run):
        print("    exit code %d, %d steps answered" % (transcript.rc, transcript.answered))
        transcript = transcript.transcript
    if not good:
        failures += 1
        if transcript is not None:
            shown = transcript.replace("\r", "").replace("\x1b", "\\e")
            print("    transcript:\n" + "\n".join("    | " + l for l in shown.splitlines()))


class Run:
    def __init__(self, rc, transcript, answered):
        self.rc = rc
        self.transcript = transcript
        self.answered = answered  # how many of the steps found their prompt


def run_on_terminal(program, folder, steps, stdin="tty", env=None, rows=0):
    """Runs PROGRAM in FOLDER on a new pseudo-terminal. STEPS are (text, keys) pairs: once the
    output since the previous answer holds text, keys are typed. STDIN "tty" keeps the terminal
    as standard input, "null" puts /dev/null there, "closed" closes it (the terminal stays the
    controlling one). ENV adds to the environment (the "C" locale and the stub's zone). ROWS
    gives the terminal a height of that many lines (80 columns); 0 leaves its size unknown."""
    def prepare():
        if rows:
            fcntl.ioctl(1, termios.TIOCSWINSZ, struct.pack("HHHH", rows, 80, 0, 0))
        if stdin == "null":
            null = os.open(os.devnull, os.O_RDONLY)
            os.dup2(null, 0)
            os.close(null)
        elif stdin == "closed":
            os.close(0)

    variables = dict(os.environ, TZ=STUB_ZONE, LC_ALL="C")
    variables.update(env or {})
    session = pty_session.Session([program], TIME_LIMIT, cwd=folder, env=variables,
                                  prepare=prepare)
    pending = b""
    step = 0
    while (data := session.read()) is not None:
        pending += data
        while step < len(steps):
            text = steps[step][0].encode()
            pending = pending.replace(b"\r\n", b"\n")
            at = pending.find(text)
            if at < 0:
                break
            pending = pending[at + len(text):]
            session.send(steps[step][1].encode())
            step += 1
    rc = session.wait()
    return Run(rc, session.transcript.decode("utf-8", "replace").replace("\r\n", "\n"), step)


class Work:
    def __init__(self, root, stub, vok):
        self.root = root
        self.stub = stub
        self.vok = vok
        self.count = 0

    def folder(self, name):
        path = os.path.join(self.root, name)
        shutil.rmtree(path, ignore_errors=True)
        os.makedirs(path)
        return path

    def sfx(self, name, files, script=None, options=()):
        """A self-extractor of FILES ({relative name: bytes}), stamped ARCHIVED_TIME."""
        tree = self.folder("tree-" + name)
        for rel, data in files.items():
            path = os.path.join(tree, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(data)
            os.utime(path, (ARCHIVED_TIME, ARCHIVED_TIME))
        out = os.path.join(self.root, name + ".sfx")
        command = [self.vok, "sfx", "-q", "-o", out, "--stub", self.stub, *options]
        if script is not None:
            script_path = os.path.join(self.root, name + ".script")
            with open(script_path, "wb") as f:
                f.write(script.replace("\n", "\r\n").encode())
            command += ["--script", script_path]
        command += sorted(files)
        subprocess.run(command, cwd=tree, check=True, env=dict(os.environ, TZ="UTC"))
        return out


def tree_of(folder):
    """{relative name: bytes} of every file under FOLDER."""
    found = {}
    for base, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(base, name)
            with open(path, "rb") as f:
                found[os.path.relpath(path, folder)] = f.read()
    return found


def existing(folder, files):
    for rel, data in files.items():
        path = os.path.join(folder, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        os.utime(path, (EXISTING_TIME, EXISTING_TIME))


START = [(DESTINATION_PROMPT, "\n"), (INSTALL_PROMPT, "\n")]
SAMPLE = {"a.txt": b"new a\n", "sub/b.txt": b"new b\n"}


def default_run(work):
    sfx = work.sfx("default", SAMPLE)
    dest = work.folder("default")
    run = run_on_terminal(sfx, dest, START)
    check("default run: exit code 0", run.rc == 0, run)
    check("default run: the instructions are shown",
          "Press Install button to start extraction." in run.transcript, run)
    check("default run: the destination offered is the current folder",
          DESTINATION_PROMPT + dest + "]" in run.transcript, run)
    check("default run: the files are extracted", tree_of(dest) == SAMPLE)


LICENSE_LINES = ["Licence line %d of the agreement." % n for n in range(1, 61)]
LICENSE_SCRIPT = "Title=Licensed\nLicense=The agreement\n{\n" + "\n".join(LICENSE_LINES) + "\n}\n"


def licence(work):
    sfx = work.sfx("licence", SAMPLE, LICENSE_SCRIPT)
    # keys at the pager's pages, the answer, whether the rest of the run follows
    cases = [
        ("paged through, accepted", [" ", "\n"], "a", True, LICENSE_LINES),
        ("ended with q, Enter accepts", ["q"], "\n", True, LICENSE_LINES[:1]),
        ("paged through, declined", [" ", " "], "d", False, LICENSE_LINES),
        ("Ctrl-C in the pager", [CTRL_C], None, False, LICENSE_LINES[:1]),
        ("Ctrl-C at the question", ["q"], CTRL_C, False, LICENSE_LINES[:1]),
    ]
    for what, pages, answer, accepted, shown in cases:
        dest = work.folder("licence")
        steps = [(MORE_PROMPT, keys) for keys in pages]
        if answer is not None:
            steps.append((ACCEPT_PROMPT, answer))
        if accepted:
            steps += START
        run = run_on_terminal(sfx, dest, steps)
        check("licence %s: all prompts came" % what, run.answered == len(steps), run)
        check("licence %s: caption and text shown" % what,
              "The agreement" in run.transcript and all(l in run.transcript for l in shown), run)
        if accepted:
            check("licence %s: exit code 0, files extracted" % what,
                  run.rc == 0 and tree_of(dest) == SAMPLE, run)
        else:
            check("licence %s: exit code 255, nothing extracted" % what,
                  run.rc == 255 and tree_of(dest) == {}, run)
            check("licence %s: the start session never began" % what,
                  DESTINATION_PROMPT not in run.transcript, run)
    # A terminal of ten lines: six beside the caption, then nine a page.
    dest = work.folder("licence")
    steps = [(MORE_PROMPT, " ")] * 6 + [(ACCEPT_PROMPT, "d")]
    run = run_on_terminal(sfx, dest, steps, rows=10)
    check("licence: pages as high as the terminal",
          run.answered == len(steps) and run.transcript.count(MORE_PROMPT) == 6
          and "line 6 of the agreement.\n" + MORE_PROMPT in run.transcript
          and "line 15 of the agreement.\n" + MORE_PROMPT in run.transcript, run)
    # q skips the rest of the text: its last line never appears
    dest = work.folder("licence")
    run = run_on_terminal(sfx, dest, [(MORE_PROMPT, "q"), (ACCEPT_PROMPT, "d")])
    check("licence: q ends the paging", LICENSE_LINES[-1] not in run.transcript, run)


NEW = {"f1.txt": b"new 1\n", "f2.txt": b"new 2\n", "f3.txt": b"new 3\n", "f4.txt": b"new 4\n"}
OLD = {name: b"old " + name.encode() + b"\n" for name in NEW}


def replace(work):
    sfx = work.sfx("replace", NEW)
    # the keys at each replace question, the tree afterwards, the exit code
    cases = [
        ("Yes, No, Yes to All", ["y", "n", "a"], {**NEW, "f2.txt": OLD["f2.txt"]}, 0),
        ("Enter (Yes), then No to All", ["\n", "l"], {**OLD, "f1.txt": NEW["f1.txt"]}, 0),
        ("No, then Cancel", ["n", "c"], OLD, 255),
        ("Ctrl-C at the question", [CTRL_C], OLD, 255),
        # the Enter typed after a key out of habit does not answer the next question
        ("Yes and Enter, then No", ["y\n", "n", "n", "n"], {**OLD, "f1.txt": NEW["f1.txt"]}, 0),
        # nothing extracted at all is a warning
        ("an unknown key, then No for each", ["x", "n", "n", "n", "n"], OLD, 1),
    ]
    for what, keys, wanted, rc in cases:
        dest = work.folder("replace")
        existing(dest, OLD)
        # A cancelled run leaves the session open with Close.
        close = [(CLOSE_PROMPT, "\n")] if rc == 255 else []
        steps = START + [(REPLACE_PROMPT, k) for k in keys] + close
        run = run_on_terminal(sfx, dest, steps)
        questions = run.transcript.count(REPLACE_PROMPT)
        check("replace %s: exit code %d" % (what, rc), run.rc == rc, run)
        check("replace %s: replaced and kept files" % what, tree_of(dest) == wanted,
              run.transcript)
        check("replace %s: %d questions" % (what, len(keys)),
              run.answered == len(steps) and questions == len(keys), run)

    # the texts of one question: both sizes, the existing date in local time, the archived one
    # as stored
    dest = work.folder("replace")
    existing(dest, {"f1.txt": b"x" * 1234567, **{k: v for k, v in OLD.items() if k != "f1.txt"}})
    run = run_on_terminal(sfx, dest, START + [(REPLACE_PROMPT, "c"), (CLOSE_PROMPT, "\n")])
    question = run.transcript[run.transcript.find("Confirm file replace"):]
    wanted = ("Confirm file replace\nThe following file already exists\n  f1.txt\n"
              "Would you like to replace the existing file\n  1234567 bytes\n"
              "  modified on 05/06/21 16:08\nwith this one ?\n  6 bytes\n"
              "  modified on 01/02/20 03:04\n[Y]es / Yes to [A]ll / [N]o / No to A[l]l / "
              "[R]ename / [C]ancel (Enter: [Y]es)? [C]ancel\n")
    check("replace: the question's texts", question.startswith(wanted), run)
    check("replace: Cancel leaves no partial file",
          run.rc == 255 and sorted(tree_of(dest)) == sorted(OLD), run)

    # The user's locale groups the digits and writes the dates: a locale of the test's own,
    # when this machine can make one.
    locales = work.folder("locales")
    made = subprocess.run(["localedef", "-i", "en_US", "-f", "UTF-8",
                           os.path.join(locales, "en_US.UTF-8")],
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
    if made.returncode != 0 or not os.path.isdir(os.path.join(locales, "en_US.UTF-8")):
        print("skip: no en_US locale can be made here")
        return
    run = run_on_terminal(sfx, dest, START + [(REPLACE_PROMPT, "c"), (CLOSE_PROMPT, "\n")],
                          env={"LOCPATH": locales, "LC_ALL": "en_US.UTF-8"})
    check("replace: sizes and dates in the user's locale",
          "  1,234,567 bytes\n  modified on 05/06/2021 16:08\nwith this one ?\n  6 bytes\n"
          "  modified on 01/02/2020 03:04\n" in run.transcript, run)


def rename(work):
    sfx = work.sfx("rename", NEW)
    long_name = "n" * 100
    # steps after the start; the files that must hold the new f1.txt; questions asked
    cases = [
        ("to a bare name", [(REPLACE_PROMPT, "r"), (RENAME_LINE, CTRL_U + "other.txt\n")],
         ["other.txt"]),
        ("to a path inside the destination",
         [(REPLACE_PROMPT, "r"), (RENAME_LINE, CTRL_U + "sub/other.txt\n")], ["sub/other.txt"]),
        ("by editing the end of the name",
         [(REPLACE_PROMPT, "r"), (RENAME_LINE, "\x7f\x7f\x7fbak\n")], ["f1.bak"]),
        ("to a name longer than 79 characters",
         [(REPLACE_PROMPT, "r"), (RENAME_LINE, CTRL_U + long_name + "\n")], ["n" * 79]),
        ("left empty: asked again, then Yes",
         [(REPLACE_PROMPT, "r"), (RENAME_LINE, CTRL_U + "\n"), (REPLACE_PROMPT, "y")], ["f1.txt"]),
        ("cancelled with Ctrl-C: asked again, then Yes",
         [(REPLACE_PROMPT, "r"), (RENAME_LINE, CTRL_C), (REPLACE_PROMPT, "y")], ["f1.txt"]),
    ]
    for what, steps, holders in cases:
        dest = work.folder("rename")
        existing(dest, OLD)
        steps = START + steps + [(REPLACE_PROMPT, "l")]
        run = run_on_terminal(sfx, dest, steps)
        found = tree_of(dest)
        wanted = {**OLD, **{h: NEW["f1.txt"] for h in holders}}
        check("rename %s: exit code 0" % what, run.rc == 0, run)
        check("rename %s: all prompts came" % what, run.answered == len(steps), run)
        check("rename %s: the new file under its name" % what, found == wanted,
              run.transcript + "\nfiles: %r" % sorted(found))
    dest = work.folder("rename")
    existing(dest, OLD)
    # Ctrl-C only once the name is read: the terminal discards output still unread when it
    # sees an interrupt.
    run = run_on_terminal(sfx, dest, START + [(REPLACE_PROMPT, "r"),
                                              (RENAME_LINE + "f1.txt", CTRL_C),
                                              (REPLACE_PROMPT, "c"), (CLOSE_PROMPT, "\n")])
    check("rename: the texts and the line that starts with the name",
          "\nRename\nRename file\n  f1.txt\nto\n  f1.txt" in run.transcript, run)


def password(work):
    sfx = work.sfx("password", SAMPLE, options=["-psecret"])
    # typed at the prompt, exit code, the tree afterwards
    cases = [
        ("the right password", "secret\n", 0, SAMPLE),
        ("OK with nothing typed", "\n", 1, {}),
        ("Ctrl-C", CTRL_C, 1, {}),
    ]
    for what, typed, rc, wanted in cases:
        dest = work.folder("password")
        steps = START + [(PASSWORD_PROMPT, typed)]
        if rc != 0:  # the summary, then Close
            steps += [("Wrong password for a.txt", ""), (CONTINUE_PROMPT, "\n"),
                      (CLOSE_PROMPT, "\n")]
        run = run_on_terminal(sfx, dest, steps)
        check("password %s: exit code %d, all prompts came" % (what, rc),
              run.rc == rc and run.answered == len(steps), run)
        check("password %s: files" % what, tree_of(dest) == wanted, run)
        check("password %s: asked once, nothing echoed" % what,
              run.transcript.count(PASSWORD_PROMPT) == 1 and "secret" not in run.transcript,
              run.transcript)


def cancel_during_extraction(work):
    # Enough work for a Ctrl-C to arrive while the one file is written: the stub looks at it
    # only after its first 100 ms, and LZ data is written faster than that. PPM over random
    # bytes is quick to make and slow to decode (about half a second here).
    big = random.Random(7).randbytes(2 << 20)
    sfx = work.sfx("long", {"big.bin": big}, options=["--ppm", "--ppm-order", "2"])
    dest = work.folder("long")
    run = run_on_terminal(sfx, dest, START + [("%", CTRL_C), (CLOSE_PROMPT, "\n")])
    check("Ctrl-C during the extraction: exit code 255", run.rc == 255, run)
    check("Ctrl-C during the extraction: no partial file left", tree_of(dest) == {},
          run.transcript[-2000:])


def errors(work):
    sfx = work.sfx("errors", {"good.txt": b"good\n", "bad.txt": b"DAMAGE-THIS-ENTRY\n"},
                   options=["-m0"])
    with open(sfx, "r+b") as f:
        data = f.read()
        at = data.find(b"DAMAGE-THIS-ENTRY")
        f.seek(at)
        f.write(b"X")
    dest = work.folder("errors")
    steps = START + [(CONTINUE_PROMPT, "\n"), (CLOSE_PROMPT, "\n")]
    run = run_on_terminal(sfx, dest, steps)
    check("errors: the summary, then Close", run.answered == len(steps), run)
    check("errors: the summary's text",
          "Error: Some installation files are corrupt." in run.transcript, run)
    check("errors: exit code 3 (damaged data)", run.rc == 3, run)
    check("errors: the damaged entry is named", "bad.txt" in run.transcript, run)
    check("errors: the good entry is extracted", tree_of(dest).get("good.txt") == b"good\n",
          run.transcript)


def without_terminal_input(work):
    replace_sfx = work.sfx("noinput-replace", NEW)
    licence_sfx = work.sfx("noinput-licence", SAMPLE, LICENSE_SCRIPT)
    for stdin in ("null", "closed"):
        dest = work.folder("noinput")
        existing(dest, OLD)
        run = run_on_terminal(replace_sfx, dest, [], stdin)
        check("stdin %s, existing files: Cancel (exit code 255), nothing waits" % stdin,
              run.rc == 255, run)
        check("stdin %s, existing files: all kept, no question shown" % stdin,
              tree_of(dest) == OLD and REPLACE_PROMPT not in run.transcript, run)
        dest = work.folder("noinput")
        run = run_on_terminal(licence_sfx, dest, [], stdin)
        check("stdin %s, licence: declined (exit code 255), nothing extracted" % stdin,
              run.rc == 255 and tree_of(dest) == {}, run)
        check("stdin %s, licence: no pager" % stdin, MORE_PROMPT not in run.transcript,
              run.transcript)


def main():
    stub_in, vok = sys.argv[1], sys.argv[2]
    root = tempfile.mkdtemp(prefix="vexlor-console-pty.")
    try:
        stub = os.path.join(root, "stub")
        shutil.copy(stub_in, stub)
        subprocess.run(["strip", stub], check=False)
        if os.path.getsize(stub) > STUB_LIMIT:
            print("SKIP: the stub of this build is too large to carry an archive")
            return 77
        work = Work(root, stub, vok)
        for scenario in (default_run, licence, replace, rename, password,
                         cancel_during_extraction, errors, without_terminal_input):
            if len(sys.argv) == 3 or scenario.__name__ in sys.argv[3:]:
                scenario(work)
    finally:
        shutil.rmtree(root, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
