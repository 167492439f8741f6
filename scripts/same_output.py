#!/usr/bin/env python3
"""Runs two pixfold binaries over the same pictures and option sets and
compares everything they do: every output file, stdout, stderr and the exit
status. For changes meant to keep the behaviour byte for byte (speed work).

  scripts/same_output.py OLD_PIXFOLD NEW_PIXFOLD [--random N] [--jobs J] [--keep DIR] [--inputs DIR]...

The pictures: examples/*.png and spin.gif, the benchmark inputs in
build-bench/bench-inputs when drawn, the pictures under tests/, and N (default
300) pictures drawn from a fixed seed: legal ones of every mode, in several
palettes and as screenshots, and broken ones (too many colours per cell or in
all, colours off every palette, noise, odd sizes, too many characters), and
every file of each --inputs DIR (a fuzz corpus, say).
Each runs under every option set below; the "elapsed:" time and the log lines' date and time are masked. Prints the number of cases compared
and each difference; exits 1 on any.
"""
import argparse
import concurrent.futures
import glob
import os
import random
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

OPTION_SETS = [
    [], ["-v"], ["-d"], ["-np"], ["-ng"],
    ["-m", "koala"], ["-m", "hires"], ["-m", "mccharset"], ["-m", "sccharset"],
    ["-m", "scsprites"], ["-m", "mcsprites"],
    ["-bpc", "0,6,14,3"], ["-cc"], ["-cc", "-v"],
    ["-f", "kla"], ["-f", "art"], ["-f", "raw"], ["-p"], ["-s"],
    ["-v", "-bpc", "0,-1,-1,3"], ["-v", "-ng", "-np"],
]

STAMP = re.compile(rb"^\d{4}/\d\d/\d\d \d\d:\d\d:\d\d ", re.M)
ELAPSED = re.compile(rb"elapsed: [0-9.]+[a-z\xc2\xb5]*s")

PALETTES = {
    "vice": [0x000000, 0xFFFFFF, 0xBC5241, 0x8FEFFB, 0xB956EB, 0x7EDB40, 0x553FE4, 0xFFFF77,
             0xC17B1D, 0x826300, 0xF49486, 0x727272, 0xA4A4A4, 0xCDFF98, 0x9E8DFF, 0xD5D5D5],
    "pepto": [0x000000, 0xFFFFFF, 0x68372B, 0x70A4B2, 0x6F3D86, 0x588D43, 0x352879, 0xB8C76F,
              0x6F4F25, 0x433900, 0x9A6759, 0x444444, 0x6C6C6C, 0x9AD284, 0x6C5EB5, 0x959595],
    "archmage": [0x000000, 0xFFFFFF, 0x894036, 0x7ABFC7, 0x8A46AE, 0x68A941, 0x3E31A2, 0xD0DC71,
                 0x905F25, 0x5C4700, 0xBB776D, 0x555555, 0x808080, 0xACEA88, 0x7C70DA, 0xABABAB],
}


def write_png(path, width, height, rgb_rows):
    raw = b"".join(b"\x00" + bytes(row) for row in rgb_rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 6)))
        f.write(chunk(b"IEND", b""))


def rgb_of(value):
    return ((value >> 16) & 255, (value >> 8) & 255, value & 255)


class Grid:
    def __init__(self, w, h, fill=0):
        self.w, self.h = w, h
        self.px = [[fill] * w for _ in range(h)]  # colour numbers, or (r,g,b) tuples


def cells_grid(rng, multicolor, colors_per_cell, background=None, w=320, h=200):
    g = Grid(w, h)
    if background is None:
        background = rng.randrange(16)
    step = 2 if multicolor else 1
    for cy in range(h // 8):
        for cx in range(w // 8):
            if multicolor:
                cols = [background] + rng.sample([c for c in range(16) if c != background], colors_per_cell - 1)
            else:
                cols = rng.sample(range(16), colors_per_cell)
            used = cols if rng.randrange(5) else cols[: 1 + rng.randrange(len(cols))]
            for y in range(8):
                for x in range(0, 8, step):
                    c = rng.choice(used)
                    for i in range(step):
                        g.px[cy * 8 + y][cx * 8 + x + i] = c
    return g


def charset_grid(rng, colors, characters):
    g = Grid(320, 200)
    step = 2 if len(colors) == 4 else 1
    patterns = []
    for _ in range(characters):
        p = []
        for _ in range(64 // step):
            p += [rng.choice(colors)] * step
        patterns.append(p)
    for cell in range(1000):
        p = rng.choice(patterns)
        for i in range(64):
            g.px[cell // 40 * 8 + i // 8][cell % 40 * 8 + i % 8] = p[i]
    return g


def sprite_grid(rng, columns, rows, colors):
    g = Grid(24 * columns, 21 * rows)
    step = 2 if len(colors) >= 3 else 1
    for y in range(g.h):
        for x in range(0, g.w, step):
            c = rng.choice(colors)
            for i in range(step):
                g.px[y][x + i] = c
    return g


def render(g, palette, jitter=None, border=None):
    """RGB rows; jitter(rng-free) maps (x, y, rgb) to another rgb."""
    pal = [rgb_of(v) for v in PALETTES[palette]]
    rows = []
    for y in range(g.h):
        row = []
        for x in range(g.w):
            v = g.px[y][x]
            c = v if isinstance(v, tuple) else pal[v]
            if jitter:
                c = jitter(x, y, c)
            row += c
        rows.append(row)
    if border is None:
        return g.w, g.h, rows
    b = pal[border]
    full = []
    for y in range(272):
        if 35 <= y < 35 + g.h:
            full.append(list(b) * 32 + rows[y - 35] + list(b) * (384 - 32 - g.w))
        else:
            full.append(list(b) * 384)
    return 384, 272, full


def random_picture(rng, i, path):
    palette = rng.choice(list(PALETTES))
    kind = i % 16
    border = None
    jitter = None
    if kind == 0:
        g = cells_grid(rng, True, 4)
    elif kind == 1:
        g = cells_grid(rng, False, 2)
    elif kind == 2:
        g = charset_grid(rng, rng.sample(range(16), 4), rng.choice([1, 10, 60, 255, 300]))
    elif kind == 3:
        g = charset_grid(rng, rng.sample(range(16), 2), rng.choice([1, 30, 256, 400]))
    elif kind == 4:
        g = sprite_grid(rng, rng.randrange(1, 9), rng.randrange(1, 9), rng.sample(range(16), rng.choice([2, 3, 4])))
    elif kind == 5:
        g = sprite_grid(rng, rng.randrange(1, 6), rng.randrange(1, 6), rng.sample(range(16), rng.choice([1, 2])))
    elif kind == 6:  # a screenshot with its border
        g = cells_grid(rng, rng.randrange(2) == 0, rng.choice([2, 3, 4]))
        border = rng.randrange(16)
    elif kind == 7:  # five or more colours in some cells
        g = cells_grid(rng, True, 4)
        for _ in range(rng.randrange(1, 30)):
            cx, cy = rng.randrange(40), rng.randrange(25)
            for _ in range(rng.randrange(1, 6)):
                g.px[cy * 8 + rng.randrange(8)][cx * 8 + rng.randrange(8)] = rng.randrange(16)
    elif kind == 8:  # three colours in hires cells, or a koala cell without the background
        g = cells_grid(rng, False, 2)
        for _ in range(rng.randrange(1, 10)):
            g.px[rng.randrange(200)][rng.randrange(320)] = rng.randrange(16)
    elif kind == 9:  # noise: any of 16 colours anywhere
        g = Grid(320, 200)
        for y in range(200):
            for x in range(320):
                g.px[y][x] = rng.randrange(16)
    elif kind == 10:  # colours slightly off the palette: some merge into one C64 colour
        g = cells_grid(rng, True, 4)
        amount = rng.choice([1, 3, 8])
        jitter = lambda x, y, c: tuple(min(255, v + amount) for v in c) if (x * 7 + y * 3) % 11 == 0 else c
    elif kind == 11:  # many distinct colours (gradient): past any small table
        g = Grid(320, 200)
        n = rng.choice([40, 70, 200, 300, 5000])
        for y in range(200):
            for x in range(320):
                k = (x + 320 * y) * n // 64000
                g.px[y][x] = (k & 255, (k >> 8) * 40 & 255, (k * 7) & 255)
    elif kind == 12:  # odd sizes
        w, h = rng.choice([(100, 100), (321, 200), (320, 201), (48, 42), (24, 21), (8, 8), (384, 272), (1, 1)])
        g = Grid(w, h)
        for y in range(h):
            for x in range(w):
                g.px[y][x] = rng.choice([0, 1, 2, 6])
    elif kind == 13:  # one colour, or two
        g = Grid(320, 200, rng.randrange(16))
        if rng.randrange(2):
            for _ in range(50):
                g.px[rng.randrange(200)][rng.randrange(320)] = rng.randrange(16)
    elif kind == 14:  # sprites with more colours than a sheet holds
        g = sprite_grid(rng, rng.randrange(1, 5), rng.randrange(1, 5), rng.sample(range(16), rng.choice([5, 8])))
    else:  # koala with fewer colours and a fixed background, off-palette colours beside
        g = cells_grid(rng, True, rng.choice([2, 3, 4]), background=0)
        if rng.randrange(2):
            for _ in range(20):
                g.px[rng.randrange(200)][rng.randrange(320)] = (rng.randrange(256), rng.randrange(256), rng.randrange(256))
    w, h, rows = render(g, palette, jitter, border)
    write_png(path, w, h, rows)


def run(binary, args, workdir):
    os.makedirs(os.path.join(workdir, "out"), exist_ok=True)
    p = subprocess.run([binary, "-td", "out"] + args, cwd=workdir, capture_output=True, timeout=120)
    # The run's own time is the one thing that differs from run to run; the
    # usage text names the program, whose path differs between the two.
    def masked(text):
        return STAMP.sub(b"DATE TIME ", ELAPSED.sub(b"elapsed: TIME", text)).replace(binary.encode(), b"PIXFOLD")
    stdout, stderr = masked(p.stdout), masked(p.stderr)
    files = {}
    for dirpath, _, names in os.walk(workdir):
        for n in names:
            full = os.path.join(dirpath, n)
            with open(full, "rb") as f:
                files[os.path.relpath(full, workdir)] = f.read()
    return p.returncode, stdout, stderr, files


def compare(case):
    old, new, args, base = case
    a = run(old, args, os.path.join(base, "old"))
    b = run(new, args, os.path.join(base, "new"))
    shutil.rmtree(base, ignore_errors=True)
    if a == b:
        return None
    what = []
    if a[0] != b[0]:
        what.append("exit %d vs %d" % (a[0], b[0]))
    if a[1] != b[1]:
        what.append("stdout differs: %r vs %r" % (a[1][-300:], b[1][-300:]))
    if a[2] != b[2]:
        what.append("stderr differs: %r vs %r" % (a[2][-300:], b[2][-300:]))
    if a[3] != b[3]:
        names = sorted(set(a[3]) | set(b[3]))
        what.append("files differ: " + ", ".join(n for n in names if a[3].get(n) != b[3].get(n)))
    return " ".join(args) + ": " + "; ".join(what)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("old")
    ap.add_argument("new")
    ap.add_argument("--random", type=int, default=300)
    ap.add_argument("--jobs", type=int, default=6)
    ap.add_argument("--keep", help="directory for the drawn pictures (default: a temporary one)")
    ap.add_argument("--inputs", action="append", default=[],
                    help="a directory whose files (any name, e.g. a fuzz corpus) are inputs too")
    opts = ap.parse_args()
    old, new = os.path.abspath(opts.old), os.path.abspath(opts.new)

    scratch = tempfile.mkdtemp(prefix="same-output.")
    pictures_dir = opts.keep or os.path.join(scratch, "pictures")
    os.makedirs(pictures_dir, exist_ok=True)
    pictures = sorted(glob.glob(os.path.join(ROOT, "examples", "*.png"))) + [os.path.join(ROOT, "examples", "spin.gif")]
    for pattern in ("*.png", "*.gif"):
        pictures += sorted(glob.glob(os.path.join(ROOT, "build-bench", "bench-inputs", pattern)))
    for ext in ("png", "gif", "jpg", "jpeg"):
        pictures += sorted(glob.glob(os.path.join(ROOT, "tests", "**", "*." + ext), recursive=True))
    for directory in opts.inputs:
        pictures += sorted(p for p in glob.glob(os.path.join(os.path.abspath(directory), "*")) if os.path.isfile(p))
    for i in range(opts.random):
        # One seed per picture, so that kept pictures are drawn once.
        path = os.path.join(pictures_dir, "random%03d.png" % i)
        if not os.path.exists(path):
            random_picture(random.Random(1764 + i), i, path)
        pictures.append(path)

    inputs = [[p] for p in pictures]
    # Several files make an animation.
    inputs.append([os.path.join(ROOT, "examples", "ball%d.png" % i) for i in range(4)])
    inputs.append([os.path.join(ROOT, "examples", "koala.png"), os.path.join(ROOT, "examples", "koala.png")])
    cases = []
    for n, files in enumerate(inputs):
        for k, options in enumerate(OPTION_SETS):
            cases.append((old, new, options + files, os.path.join(scratch, "case%d-%d" % (n, k))))

    differences = []
    with concurrent.futures.ThreadPoolExecutor(opts.jobs) as pool:
        for result in pool.map(compare, cases):
            if result:
                differences.append(result)
                print("DIFFERENT:", result, flush=True)
    shutil.rmtree(scratch, ignore_errors=True)
    print("%d cases compared (%d inputs x %d option sets), %d different" %
          (len(cases), len(inputs), len(OPTION_SETS), len(differences)))
    return 1 if differences else 0


if __name__ == "__main__":
    sys.exit(main())
