#!/usr/bin/env python3
"""Runs the native pixfold and the Node command over one table of command
lines and compares all they do: every file written, standard output and
error, and the exit status (the run's time and the log's date masked).

  tests/wasm/same_cli.py NATIVE_PIXFOLD NODE_PIXFOLD_JS [--jobs J]

The table: every mode (detected and forced), the formats, displayers,
previews and clash maps, animations and their players, -batch, -strict,
-cc, bitpair colours, the broken inputs of tests/fuzz_cases, pictures drawn
by scripts/same_output.py that break the rules in every way it knows, and
command lines that are refused. Prints each difference and the number of
cases; exits 1 on any difference.
"""
import argparse
import concurrent.futures
import glob
import os
import random
import shutil
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "scripts"))
import same_output  # noqa: E402  (the picture drawer and the masked run)


def example(name):
    return os.path.join(ROOT, "examples", name)


def table(drawn):
    modes = ["koala", "hires", "mccharset", "sccharset", "mcsprites", "scsprites"]
    pictures = sorted(glob.glob(example("*.png"))) + [example("spin.gif")]
    balls = [example("ball%d.png" % i) for i in range(4)]
    fuzz = sorted(glob.glob(os.path.join(ROOT, "tests", "fuzz_cases", "*")))
    cases = []
    for p in pictures:
        cases += [[p], ["-d", "-p", p], ["-v", p], ["-s", p]]
    for mode in modes:
        cases += [["-m", mode, example("koala.png")], ["-d", "-m", mode, example("mcsprites.png")]]
    for fmt in ["kla", "art", "raw", "asm", "acme", "c"]:
        cases += [["-f", fmt, example(n)] for n in ("koala.png", "hires.png", "mccharset.png", "scsprites.png")]
    cases += [
        ["-cc", "-d", "-p", example("mccharcolors.png")], ["-cc", "-v", example("colorsprites.png")],
        ["-bpc", "0,6,14,3", "-v", example("koala.png")], ["-ng", "-np", example("mccharset.png")],
        ["-a", "-p", "-v"] + balls, ["-a", "-d", example("spin.gif")], ["-p", "-f", "raw", example("spin.gif")],
        ["-a", "-p", example("koala.png"), example("koala.png")], ["-s"] + balls + [example("clash.png")],
        ["-b"] + pictures, ["-b", "-j", "1", "-p"] + pictures[:4], ["-b", "-v", example("clash.png"), example("koala.png")],
        ["-b", "-s", "-d"] + fuzz[:4] + pictures[:2],
        ["-o", "one.prg", "-d", example("hires.png")], ["-q", "-p", example("clash.png")],
        ["-p", "-v", "-s", example("clash.png")],
    ]
    for f in fuzz:
        cases += [[f], ["-v", "-p", f]]
    for d in drawn:
        cases += [["-v", "-p", d], ["-cc", "-s", d]]
    # Refused command lines.
    cases += [
        [], ["-h"], ["-x", example("koala.png")], ["-m", "fli", example("koala.png")],
        ["-bpc", "0,6,14,99", example("koala.png")], ["-j", "0", "-b", example("koala.png")],
        ["-f", "kla", example("hires.png")], [os.path.join(ROOT, "missing.png")], [ROOT],
        ["-o", "/dev/null", example("koala.png")], ["-td", "nowhere", example("koala.png")],
        ["-o", example("koala.png"), example("koala.png")], [os.path.join(ROOT, "README.md")],
    ]
    return cases


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("native")
    ap.add_argument("node")
    ap.add_argument("--jobs", type=int, default=8)
    ap.add_argument("--drawn", type=int, default=32, help="pictures drawn by scripts/same_output.py")
    opts = ap.parse_args()
    native, node = os.path.abspath(opts.native), os.path.abspath(opts.node)

    scratch = tempfile.mkdtemp(prefix="same-cli.")
    drawn = []
    for i in range(opts.drawn):
        path = os.path.join(scratch, "drawn%02d.png" % i)
        same_output.random_picture(random.Random(2025 + i), i, path)
        drawn.append(path)
    cases = [(native, node, args, os.path.join(scratch, "case%d" % n)) for n, args in enumerate(table(drawn))]
    differences = []
    with concurrent.futures.ThreadPoolExecutor(opts.jobs) as pool:
        for result in pool.map(same_output.compare, cases):
            if result:
                differences.append(result)
                print("DIFFERENT:", result, flush=True)
    shutil.rmtree(scratch, ignore_errors=True)
    print("native and Node: %d command lines compared, %d different" % (len(cases), len(differences)))
    return 1 if differences else 0


if __name__ == "__main__":
    sys.exit(main())
