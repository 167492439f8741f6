#!/usr/bin/env python3
"""Figures of the WebAssembly build beside the native program: module sizes
(raw, gzip -9, brotli), whole runs of the Node command against the native
one, the conversion time each reports itself ("elapsed:"), and the page's
start and conversion times in headless Chromium.

  bench/wasm.py [--native PIXFOLD] [--runs N]

Needs build-wasm/ (scripts/wasm.sh --build) and a native build (default
build/pixfold). The large input is a 6120x5355 multicolor sprite sheet
(255x255 sprites) drawn here from a fixed seed.
"""
import argparse
import gzip
import os
import random
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "scripts"))
import same_output  # noqa: E402  (the PNG writer and the palettes)

WASM = os.path.join(ROOT, "build-wasm")
ELAPSED = re.compile(r"elapsed: ([0-9.]+)(ms|µs|s)")


def sizes():
    print("| file | raw | gzip -9 | brotli |")
    print("|---|---|---|---|")
    for name in ("pixfold/web/pixfold-web.wasm", "pixfold/web/pixfold-web.js", "pixfold/pixfold.wasm", "pixfold/pixfold.js"):
        data = open(os.path.join(WASM, name), "rb").read()
        brotli = subprocess.run(["brotli", "-c", "-q", "11"], input=data, capture_output=True, check=True).stdout
        print("| %s | %d KB | %d KB | %d KB |" % (name, len(data) // 1000, len(gzip.compress(data, 9)) // 1000,
                                              len(brotli) // 1000))


def big_sheet(path):
    """255x255 multicolor sprites, each row of a sprite one of 64 patterns."""
    rng = random.Random(1982)
    palette = [same_output.rgb_of(v) for v in same_output.PALETTES["pepto"]]
    colors = [palette[c] for c in (0, 6, 14, 1)]
    patterns = []
    for _ in range(64):
        row = b""
        for _ in range(12):
            row += bytes(rng.choice(colors)) * 2
        patterns.append(row)
    rows = []
    for y in range(5355):
        rows.append(b"".join(patterns[(x * 7 + y * 13 + (y // 21) * 5) % 64] for x in range(255)))
    same_output.write_png(path, 6120, 5355, rows)


def seconds(match):
    value, unit = float(match.group(1)), match.group(2)
    return value / {"s": 1, "ms": 1e3, "µs": 1e6}[unit]


def runs(native, node, args, count, workdir):
    """Median wall time of the whole process and of its own "elapsed:", each side."""
    result = {}
    for label in ("native", "node"):
        result[label] = ([], [])
    for _ in range(count):
        for label, command in (("native", [native]), ("node", ["node", node])):
            start = time.perf_counter()
            p = subprocess.run(command + ["-td", workdir] + args, capture_output=True, text=True, check=True)
            result[label][0].append(time.perf_counter() - start)
            result[label][1].append(seconds(ELAPSED.search(p.stdout)))
    return {k: (statistics.median(a), statistics.median(b)) for k, (a, b) in result.items()}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--native", default=os.path.join(ROOT, "build", "pixfold"))
    ap.add_argument("--runs", type=int, default=11)
    opts = ap.parse_args()
    node = os.path.join(WASM, "pixfold", "pixfold.js")
    sizes()

    scratch = tempfile.mkdtemp(prefix="wasm-bench.")
    sheet = os.path.join(scratch, "sheet.png")
    big_sheet(sheet)
    print()
    print("| run | native: process | native: elapsed | Node: process | Node: elapsed |")
    print("|---|---|---|---|---|")
    for label, args, count in (
        ("koala -d -p", ["-d", "-p", os.path.join(ROOT, "examples", "koala.png")], opts.runs),
        ("6120x5355 sprite sheet", [sheet], max(3, opts.runs // 3)),
    ):
        r = runs(opts.native, node, args, count, scratch)
        print("| %s | %.1f ms | %.1f ms | %.1f ms | %.1f ms |" % (
            label, r["native"][0] * 1e3, r["native"][1] * 1e3, r["node"][0] * 1e3, r["node"][1] * 1e3))
    start = time.perf_counter()
    for _ in range(opts.runs):
        subprocess.run(["node", "-e", "0"], check=True)
    print("| node -e 0 | | | %.1f ms | |" % ((time.perf_counter() - start) / opts.runs * 1e3))
    shutil.rmtree(scratch, ignore_errors=True)
    print()
    subprocess.run(["node", os.path.join(ROOT, "tests", "wasm", "browser_test.mjs"), opts.native,
                    os.path.join(WASM, "pixfold", "web"), os.path.join(WASM, "node", "node_modules"), "--figures"],
                   check=True)


if __name__ == "__main__":
    sys.exit(main())
