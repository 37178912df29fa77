#!/usr/bin/env python3
"""pictavo scan's throughput over a generated collection of 10 000 files: ZIPs, CD images
(ISO 9660, some holding ZIPs) and loose files, 5 % of the files on disk loose shows and one
show in every other archive. Each show is the demo show with a byte of its last picture
changed, so that no two are the same file. The scan is timed with the files in the page cache
(the best of three runs) and, where the kernel lets go of our own files' pages
(posix_fadvise DONTNEED), with none of them there.

usage: scan_bench.py PICTAVO [--files N] [--keep DIR]
"""
import argparse
import multiprocessing
import os
import random
import resource
import shutil
import subprocess
import sys
import tempfile
import time
import zipfile

GOAL_MB_S = 500


def payload(rng, size):
    """Half the members are like pictures and programs (little to compress), half like text.
    None is 25001 to 26000 bytes long, where a file of random bytes can be a show cut short."""
    if 25000 < size <= 26000:
        size += 1000
    if rng.random() < 0.5:
        return rng.randbytes(size)
    words = [b"slide", b"palette", b"VGA", b"retrace", b"show", b"README", b"\r\n", b"1994", b"    "]
    out = bytearray()
    while len(out) < size:
        out += rng.choice(words) + b" "
    return bytes(out[:size])


def show_copy(demo, n):
    b = bytearray(demo)
    b[-1 - (n % 4096)] ^= 1 + (n >> 12) % 255
    return bytes(b)


def make_zip(args):
    path, seed, demo, with_show, members = args
    rng = random.Random(seed)
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED, compresslevel=1) as z:
        for m in range(members):
            z.writestr(f"FILES/F{m:03d}.DAT", payload(rng, rng.randint(16 << 10, 768 << 10)))
        if with_show:
            z.writestr("SHOWS/SHOW.EXE", show_copy(demo, seed))
    return 1 if with_show else 0


def make_iso(args):
    path, seed, demo, stage = args
    rng = random.Random(seed)
    os.makedirs(stage + "/FILES")
    for m in range(12):
        with open(f"{stage}/FILES/F{m:03d}.BIN", "wb") as f:
            f.write(payload(rng, rng.randint(64 << 10, 1536 << 10)))
    os.makedirs(stage + "/SHOWS")
    with open(stage + "/SHOWS/SHOW.EXE", "wb") as f:
        f.write(show_copy(demo, seed))
    make_zip((stage + "/PACK.ZIP", seed + 1, demo, True, 6))
    subprocess.run(["xorriso", "-as", "mkisofs", "-J", "-R", "-quiet", "-o", path, stage], check=True,
                   stderr=subprocess.DEVNULL)
    shutil.rmtree(stage)
    return 2


def make_loose(args):
    path, seed, demo, is_show = args
    rng = random.Random(seed)
    with open(path, "wb") as f:
        f.write(show_copy(demo, seed) if is_show else payload(rng, rng.randint(1 << 10, 384 << 10)))
    return 1 if is_show else 0


def generate(root, pictavo, files):
    demo_dir = os.path.join(root, "demo")
    subprocess.run([pictavo, "demo", demo_dir], check=True, stdout=subprocess.DEVNULL)
    demo = open(os.path.join(demo_dir, "GALVORN.exe"), "rb").read()
    shutil.rmtree(demo_dir)
    tree = os.path.join(root, "tree")
    isos, zips = files // 100, files * 15 // 100
    loose = files - isos - zips
    shows = files * 5 // 100
    jobs = []
    for i in range(loose):
        d = os.path.join(tree, f"disk{i % 40:02d}", f"dir{i % 7}")
        os.makedirs(d, exist_ok=True)
        name = f"SHOW{i:05d}.BIN" if i < shows else f"FILE{i:05d}.DAT"
        jobs.append((make_loose, (os.path.join(d, name), 1000000 + i, demo, i < shows)))
    for i in range(zips):
        d = os.path.join(tree, f"disk{i % 40:02d}", "zips")
        os.makedirs(d, exist_ok=True)
        jobs.append((make_zip, (os.path.join(d, f"PACK{i:04d}.ZIP"), 2000000 + i, demo, i % 2 == 0, 8)))
    for i in range(isos):
        d = os.path.join(tree, f"disk{i % 40:02d}", "cds")
        os.makedirs(d, exist_ok=True)
        jobs.append((make_iso, (os.path.join(d, f"CD{i:03d}.ISO"), 3000000 + i, demo, os.path.join(root, f"stage{i}"))))
    with multiprocessing.Pool(min(8, os.cpu_count() or 1)) as pool:
        expected = sum(pool.starmap(call, jobs, chunksize=16))
    return tree, expected


def call(function, args):
    return function(args)


def tree_files(tree):
    for top, _, names in os.walk(tree):
        for name in names:
            yield os.path.join(top, name)


def drop_cache(tree):
    os.sync()
    for path in tree_files(tree):
        fd = os.open(path, os.O_RDONLY)
        os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
        os.close(fd)


def scan(pictavo, tree):
    start = time.monotonic()
    proc = subprocess.Popen([pictavo, "scan", "--json", tree], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    out, err = proc.communicate()
    wall = time.monotonic() - start
    return wall, out.count(b"\n"), err.decode(errors="replace"), proc.returncode


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("pictavo")
    parser.add_argument("--files", type=int, default=10000)
    parser.add_argument("--keep", help="generate into DIR and leave it there (or reuse it when it holds a tree)")
    a = parser.parse_args()
    root = a.keep or tempfile.mkdtemp(prefix="pictavo-scan-bench-")
    try:
        t = time.monotonic()
        marker = os.path.join(root, "expected")
        if a.keep and os.path.exists(marker):
            tree, expected = os.path.join(root, "tree"), int(open(marker).read())
        else:
            os.makedirs(root, exist_ok=True)
            tree, expected = generate(root, a.pictavo, a.files)
            open(marker, "w").write(str(expected))
        print(f"generated in {time.monotonic() - t:.1f} s")
        paths = list(tree_files(tree))
        sizes = [os.path.getsize(p) for p in paths]
        archive_bytes = sum(s for p, s in zip(paths, sizes) if p.endswith((".ZIP", ".ISO")))
        total = sum(sizes)
        archives = sum(1 for p in paths if p.endswith((".ZIP", ".ISO")))
        print(f"tree: {len(paths)} files ({archives} archives, {archive_bytes / 1e6:.0f} MB of them; "
              f"{total / 1e6:.0f} MB in all), {expected} shows, {os.cpu_count()} cores")
        failed = False
        for label, runs, cold in (("warm", 3, False), ("cold", 1, True)):
            best = None
            for _ in range(runs):
                if cold:
                    drop_cache(tree)
                else:
                    scan(a.pictavo, tree)  # brings the tree into the page cache
                before = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
                wall, found, err, code = scan(a.pictavo, tree)
                peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
                if code != 0 or found != expected or err:
                    print(f"scan-bench: exit {code}, {found} shows of {expected}: {err.strip()[:300]}", file=sys.stderr)
                    failed = True
                best = wall if best is None else min(best, wall)
                if cold:
                    break
            print(f"{label}: {best:.2f} s, {archive_bytes / 1e6 / best:.0f} MB/s of archives, "
                  f"{total / 1e6 / best:.0f} MB/s in all, {len(paths) / best:.0f} files/s, "
                  f"peak memory of a scan so far {max(before, peak) / 1024:.0f} MB")
            if not cold and archive_bytes / 1e6 / best < GOAL_MB_S:
                print(f"scan-bench: {archive_bytes / 1e6 / best:.0f} MB/s of archives, below the goal of {GOAL_MB_S}",
                      file=sys.stderr)
                failed = True
        return 1 if failed else 0
    finally:
        if not a.keep:
            shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
