#!/usr/bin/env python3
"""The cases only Windows has, run against pixfold.exe under Wine: drive
letters and backslashes, a non-ASCII name, an output onto an input through
another spelling of its path, a read-only target, a file in use, a device,
wildcards, runs at once, Ctrl-C.

  tests/windows/windows_cases.py PIXFOLD_EXE NATIVE_PIXFOLD HELPERS

HELPERS is the folder of the helper programs hold_open.exe and
control_c.exe (build-windows/tests/windows).

Each case checks the exit status, what the program says and the
files afterwards: outputs byte for byte equal to the native program's for
the same picture, targets that must stay untouched untouched, and no
temporary file left. Names are quoted as in every message, so a "\\" shows doubled.
Windows' error texts are met in Wine's wording or in
Windows' own (the proof runs under Wine; a user sees the second).
Prints one line per case; exits 1 when any fails.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
EXE, NATIVE, HELPERS = (os.path.abspath(a) for a in sys.argv[1:4])
HOLD = os.path.join(HELPERS, "hold_open.exe")
CONTROL_C = os.path.join(HELPERS, "control_c.exe")
ENV = dict(os.environ, WINEDEBUG="-all")
KOALA = os.path.join(ROOT, "examples", "koala.png")
HIRES = os.path.join(ROOT, "examples", "hires.png")

# Windows' texts for the system errors met here: Wine's, then Windows'.
ACCESS_DENIED = "(Access denied|Access is denied)"
IN_USE = "(Sharing violation|The process cannot access the file because it is being used by another process)"
NOT_FOUND = "(File not found|The system cannot find the file specified)"
PATH_NOT_FOUND = "(Path not found|The system cannot find the path specified)"


def windows(path):
    """The Windows spelling of a Linux path under Wine's drive Z:."""
    return "Z:" + path.replace("/", "\\")


def drive_c():
    prefix = os.environ.get("WINEPREFIX", os.path.expanduser("~/.wine"))
    return os.path.join(prefix, "drive_c")


def native_output(picture, name, *options):
    """The bytes the native program writes for a picture."""
    with tempfile.TemporaryDirectory() as d:
        subprocess.run([NATIVE, "-q", *options, "-o", os.path.join(d, name), picture], check=True)
        with open(os.path.join(d, name), "rb") as f:
            return f.read()


def run(args, cwd, stdin=subprocess.DEVNULL):
    p = subprocess.run(["wine", EXE, *args], cwd=cwd, env=ENV, stdin=stdin, capture_output=True, timeout=120)
    return p.returncode, (p.stdout + p.stderr).decode("utf-8", "replace")


def snapshot(d):
    found = {}
    for dirpath, _, names in os.walk(d):
        for n in names:
            full = os.path.join(dirpath, n)
            with open(full, "rb") as f:
                found[os.path.relpath(full, d)] = f.read()
    return found


class Case:
    def __init__(self, name, args, status=0, message=None, outputs=None, setup=None, cwd=None, hold=None):
        self.name, self.args, self.status, self.message = name, args, status, message
        self.outputs = outputs or {}  # path relative to the work folder -> expected bytes
        self.setup, self.cwd, self.hold = setup, cwd, hold


def check(case, work):
    if case.setup:
        case.setup(work)
    before = snapshot(work)
    cwd = os.path.join(work, case.cwd) if case.cwd else work
    # "@" the work folder, "%" its Windows spelling, "$" that without its drive.
    args = [a.replace("@", work).replace("%", windows(work)).replace("$", windows(work)[2:]) for a in case.args]
    holder = None
    if case.hold:
        holder = subprocess.Popen(["wine", HOLD, windows(os.path.join(work, case.hold))], env=ENV,
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        if holder.stdout.readline().strip() != b"held":
            return "the helper could not hold the file"
    try:
        status, said = run(args, cwd)
    finally:
        if holder:
            holder.stdin.close()
            holder.wait(timeout=30)
    problems = []
    if status != case.status:
        problems.append("exit %d, expected %d (%s)" % (status, case.status, said.strip()))
    if case.message and not re.search(case.message.replace("@", re.escape(work)), said, re.M):
        problems.append("%r does not say %r" % (said.strip(), case.message))
    after = snapshot(work)
    for path, expected in case.outputs.items():
        if after.get(path) != expected:
            problems.append("%s %s" % (path, "missing" if path not in after else "differs"))
    for path, data in before.items():
        if path not in case.outputs and after.get(path) != data:
            problems.append("%s changed" % path)
    for path in after:
        if path not in before and path not in case.outputs:
            problems.append("%s left behind" % path)
    return "; ".join(problems)


def main():
    koala = native_output(KOALA, "k.prg")
    hires = native_output(HIRES, "h.prg")
    name = "bild-\u00e4\u00df-\u20ac-\u65e5\u672c-\U0001f600"

    def pictures(work):
        shutil.copy(KOALA, os.path.join(work, "pic.png"))
        os.makedirs(os.path.join(work, "sub", "out"))
        shutil.copy(HIRES, os.path.join(work, "sub", "hires.png"))

    def with_target(work, read_only=False):
        pictures(work)
        path = os.path.join(work, "pic.prg")
        with open(path, "wb") as f:
            f.write(b"old contents")
        if read_only:
            subprocess.run(["wine", "cmd", "/c", "attrib", "+r", windows(path)], env=ENV, check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    # Past MAX_PATH's 260 characters. Wine does not hold a program to that
    # limit, so here this shows that a deep folder works, not that the
    # "\\\\?\\" prefix Windows needs is there.
    deep = "\\".join(["folder-%d-" % i + "d" * 50 for i in range(5)])

    def deep_folder(work):
        pictures(work)
        os.makedirs(os.path.join(work, deep.replace("\\", "/")))

    def unicode_input(work):
        pictures(work)
        shutil.copy(KOALA, os.path.join(work, name + ".png"))

    cases = [
        Case("backslashes in the input and -td", ["-td", "%\\sub\\out", "%\\pic.png"],
             message=r'converted "Z:\\\\.*\\\\pic.png" to "Z:/.*/sub/out/pic.prg"',
             outputs={"sub/out/pic.prg": koala}, setup=pictures),
        Case("a relative path with backslashes", ["-td", "out", "hires.png"], cwd="sub",
             outputs={"sub/out/hires.prg": hires}, setup=pictures),
        Case("-o with a drive letter and forward slashes", ["-o", "Z:@/sub/out/x.prg", "pic.png"],
             outputs={"sub/out/x.prg": koala}, setup=pictures),
        Case("-td climbing above a drive's root", ["-td", "Z:\\..\\..$\\sub", "pic.png"],
             outputs={"sub/pic.prg": koala}, setup=pictures),
        Case("a folder deeper than MAX_PATH", ["-td", "%\\" + deep, "%\\pic.png"],
             outputs={deep.replace("\\", "/") + "/pic.prg": koala}, setup=deep_folder),
        Case("a non-ASCII file name", [name + ".png"], message='to "' + name + '.prg"',
             outputs={name + ".prg": koala}, setup=unicode_input),
        Case("an output onto its input, spelled with a drive", ["-o", "%\\pic.png", "pic.png"], status=1,
             message=r'output "Z:.*\\pic.png" is the same file as input "pic.png"', setup=pictures),
        Case("an output onto its input, spelled in capitals", ["-o", "PIC.PNG", "pic.png"], status=1,
             message=r'output "PIC.PNG" is the same file as input "pic.png"', setup=pictures),
        Case("an output onto its input through ..", ["-o", "sub\\..\\pic.png", "pic.png"], status=1,
             message='output "' + re.escape("sub\\\\..\\\\pic.png") + '" is the same file as input "pic.png"', setup=pictures),
        Case("a read-only target", ["pic.png"], status=1,
             message=r'create "pic.prg" failed: ' + ACCESS_DENIED + "$",
             setup=lambda work: with_target(work, read_only=True)),
        Case("a target another program holds open", ["pic.png"], status=1,
             message=r'create "pic.prg" failed: (' + ACCESS_DENIED + "|" + IN_USE + ")$",
             setup=with_target, hold="pic.prg"),
        Case("an input another program holds open", ["pic.png"], outputs={"pic.prg": koala},
             setup=pictures, hold="pic.png"),
        Case("a missing input", ["gone.png"], status=1, message=r'open "gone.png" failed: ' + NOT_FOUND + "$"),
        Case("a missing folder", ["-td", "missing", "pic.png"], status=1,
             message=r'create "missing/pic.prg" failed: ' + PATH_NOT_FOUND + "$", setup=pictures),
        Case("the NUL device as output", ["-o", "NUL", "pic.png"], setup=pictures),
        Case("a wildcard, which the program expands itself", ["-q", "-batch", "-td", "out", "sub\\*.png"],
             outputs={"out/hires.prg": hires}, setup=lambda work: (pictures(work), os.mkdir(os.path.join(work, "out")))),
        Case("a folder as output", ["-o", "sub", "pic.png"], status=1,
             message=r'create "sub" failed: Is a directory$', setup=pictures),
    ]

    failed = 0
    for case in cases:
        work = tempfile.mkdtemp(prefix="pixfold-windows.")
        try:
            problem = check(case, work)
        finally:
            shutil.rmtree(work, ignore_errors=True)
        print(("FAILED  " if problem else "ok      ") + case.name + (": " + problem if problem else ""))
        failed += bool(problem)

    # Runs at once onto the same output: each waits for the other's lock and
    # its rename for the other's look at the file, so all succeed.
    work = tempfile.mkdtemp(prefix="pixfold-windows.")
    try:
        pictures(work)
        runs = [subprocess.Popen(["wine", EXE, "-q", "-o", "same.prg", "pic.png"], cwd=work, env=ENV,
                                 stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
                for _ in range(12)]
        said = [r.communicate(timeout=120)[0] for r in runs]
        bad = [s.decode(errors="replace").strip() for r, s in zip(runs, said) if r.returncode != 0]
        problem = "%d of %d failed: %s" % (len(bad), len(runs), bad[0]) if bad else ""
        if not problem and snapshot(work).get("same.prg") != koala:
            problem = "same.prg differs"
        if not problem and len(snapshot(work)) != 3:
            problem = "left behind: %s" % sorted(snapshot(work))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print(("FAILED  " if problem else "ok      ") + "12 runs at once onto one output" + (": " + problem if problem else ""))
    failed += bool(problem)

    # Ctrl-C while a file is written. Wine hands the process's status to
    # Linux modulo 256: 0xC000013A reads as 58.
    work = tempfile.mkdtemp(prefix="pixfold-windows.")
    try:
        p = subprocess.run(["wine", CONTROL_C, windows(os.path.join(work, "pic.prg"))], env=ENV,
                           stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
        left = sorted(snapshot(work))
        problem = "exit %d %r" % (p.returncode, p.stdout) if p.returncode != 0xC000013A % 256 else ""
        if not problem and left:
            problem = "left behind: %s" % left
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print(("FAILED  " if problem else "ok      ") + "Ctrl-C while writing" + (": " + problem if problem else ""))
    failed += bool(problem)

    # Ctrl-C after some outputs of a set are in place: the replaced file
    # gets its old contents back, the created one goes.
    work = tempfile.mkdtemp(prefix="pixfold-windows.")
    try:
        with open(os.path.join(work, "old.prg"), "wb") as f:
            f.write(b"earlier")
        names = [windows(os.path.join(work, n)) for n in ("pic.prg", "old.prg", "new.prg")]
        p = subprocess.run(["wine", CONTROL_C] + names, env=ENV, stdin=subprocess.DEVNULL, capture_output=True,
                           timeout=60)
        left = snapshot(work)
        problem = "exit %d %r" % (p.returncode, p.stdout) if p.returncode != 0xC000013A % 256 else ""
        if not problem and left != {"old.prg": b"earlier"}:
            problem = "left behind: %s" % sorted(left.items())
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print(("FAILED  " if problem else "ok      ") + "Ctrl-C after outputs of a set are in place" +
          (": " + problem if problem else ""))
    failed += bool(problem)

    # Another drive than Z: (Wine's C: is a folder of its prefix).
    proof = os.path.join(drive_c(), "pixfold-proof")
    shutil.rmtree(proof, ignore_errors=True)
    os.makedirs(proof)
    try:
        status, said = run(["-td", "C:\\pixfold-proof\\a\\..", windows(KOALA)], ROOT)
        problem = "" if status == 0 and snapshot(proof) == {"koala.prg": koala} else "exit %d: %s" % (status, said)
    finally:
        shutil.rmtree(proof, ignore_errors=True)
    print(("FAILED  " if problem else "ok      ") + "-td on drive C:" + (": " + problem if problem else ""))
    failed += bool(problem)
    print("%d Windows cases, %d failed" % (len(cases) + 4, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
