#!/usr/bin/env python3
"""Times LIST -r against the bare walker over the same trees, in paired rounds.

    measure.py --work DIR --sorbatix PATH --walker PATH [--slowfs PATH]
               [--settings warm,cold,latency] [--trees 10k,50k,200k] [--rounds N] ...

Each round runs every command once, one after the other (the order turns from round to round),
each from the same starting state: a warm page cache (after warm-up runs), a cold one (the
page cache dropped, or the tree's own ext4 image mounted afresh, before each run) or a fresh
mount of the FUSE pass-through that answers each request after --delay-us. A command's figure
is the median over the rounds of its time divided by the walker's time in the same round, so
that a machine that slows down for a while slows both.

Commands: the walker, LIST -r, LIST -r -Exact, LIST -r with one reader thread
(SORBATIX_READERS=1, to be set against the default), and mp3info over every .mp3 file (warm
only, one run over the trees of --mp3info-trees: on VBR files it reads the whole file).
LIST writes its listing into the work directory and its screen into a file. Raw
figures go to DIR/results.json, the table to standard output.
"""

import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import time

TREE_FILES = {"2k": 2000, "10k": 10000, "50k": 50000, "200k": 200000}


def log(text):
    print(text, file=sys.stderr, flush=True)


# ---- the states every run starts from ---------------------------------------------------


def can_drop_caches():
    try:
        with open("/proc/sys/vm/drop_caches", "w") as control:
            control.write("3\n")
        return True
    except OSError:
        return False


def drop_caches():
    os.sync()
    with open("/proc/sys/vm/drop_caches", "w") as control:
        control.write("3\n")


class Image:
    """The tree copied into an ext4 image on a loop device with direct I/O (so the image's
    own file stays out of the host's page cache); remounted before each run."""

    def __init__(self, work, name, tree):
        self.image = os.path.join(work, "cold-%s.img" % name)
        self.mountpoint = os.path.join(work, "cold-%s" % name)
        self.device = None
        os.makedirs(self.mountpoint, exist_ok=True)
        fresh = not os.path.exists(self.image)
        if fresh:
            used = int(subprocess.check_output(["du", "-sk", tree]).split()[0])
            size = (used * 3 // 2 + 512 * 1024) * 1024
            with open(self.image, "wb") as image:
                image.truncate(size)
            subprocess.check_call(["mkfs.ext4", "-q", "-F", "-E",
                                   "lazy_itable_init=0,lazy_journal_init=0", self.image])
        self.device = subprocess.check_output(
            ["losetup", "--find", "--show", "--direct-io=on", self.image], text=True).strip()
        self.mount()
        self.tree = os.path.join(self.mountpoint, "tree")
        if fresh or not os.path.exists(os.path.join(self.tree, ".complete")):
            log("copying %s into %s" % (tree, self.image))
            shutil.rmtree(self.tree, ignore_errors=True)
            subprocess.check_call(["cp", "-a", "--sparse=always", tree, self.tree])
            os.sync()

    def mount(self):
        subprocess.check_call(["mount", "-o", "noatime", self.device, self.mountpoint])

    def remount(self):
        subprocess.check_call(["umount", self.mountpoint])
        self.mount()

    def close(self):
        subprocess.call(["umount", self.mountpoint])
        subprocess.call(["losetup", "-d", self.device])


class SlowMount:
    """The FUSE pass-through over the tree; mounted afresh before each run, so that neither
    the kernel's attribute and name caches nor its page cache carry over."""

    def __init__(self, slowfs, work, tree, delay_us):
        self.command = [slowfs, tree, os.path.join(work, "slow"), "-o", "delay_us=%d" % delay_us]
        self.mountpoint = os.path.join(work, "slow")
        os.makedirs(self.mountpoint, exist_ok=True)
        self.tree = self.mountpoint
        self.unmount()
        self.mount()

    def mount(self):
        subprocess.check_call(self.command)
        deadline = time.monotonic() + 10
        while not os.path.ismount(self.mountpoint):
            if time.monotonic() > deadline:
                raise RuntimeError("slowfs did not mount")
            time.sleep(0.01)

    def unmount(self):
        if os.path.ismount(self.mountpoint):
            subprocess.check_call(["fusermount3", "-u", self.mountpoint])

    def remount(self):
        self.unmount()
        self.mount()

    def close(self):
        self.unmount()


# ---- running -------------------------------------------------------------------------------


def run(argv, env, stdout_path, shell=False, peak=False):
    """Wall time in seconds of one command, and with peak its peak resident set in KiB (else
    0). The peak is taken under /usr/bin/time, since a child's peak counts the memory it had
    before its exec, which for a child of this script would be the script's own; times are
    taken without it, since a program with threads started by such a forking wrapper ran 20 to
    30 ms slower here than started straight from this script or from a shell."""
    if shell:
        argv = ["/bin/sh", "-c", argv]
    peak_file = stdout_path + ".peak"
    if peak:
        argv = ["/usr/bin/time", "-f", "%M", "-o", peak_file] + list(argv)
    with open(stdout_path, "wb") as out:
        start = time.perf_counter()
        status = subprocess.call(argv, stdout=out, stderr=subprocess.DEVNULL,
                                 stdin=subprocess.DEVNULL, env=env)
        seconds = time.perf_counter() - start
    if status not in (0, 123):  # xargs: 123 when a file failed
        raise RuntimeError("%s failed with %d" % (argv, status))
    if not peak:
        return seconds, 0
    with open(peak_file) as peak_text:
        lines = peak_text.read().split()
    return seconds, int(lines[-1])


def commands(args, name, tree, setting):
    listing = os.path.join(args.work, "out.lst")
    base = dict(os.environ)
    base.pop("SORBATIX_READERS", None)
    one = dict(base, SORBATIX_READERS="1")
    lst = [args.sorbatix, "LIST", tree + "/", listing, "-r"]
    result = [
        ("walker", [args.walker, tree], base, False),
        ("LIST -r", lst, base, False),
        ("LIST -r -Exact", lst + ["-Exact"], base, False),
        ("LIST -r, 1 reader", lst, one, False),
        ("LIST -r -Exact, 1 reader", lst + ["-Exact"], one, False),
    ]
    if setting == "warm" and shutil.which("mp3info") and name in args.mp3info_trees.split(","):
        result.append(("mp3info", "find '%s' -name '*.mp3' -print0 | xargs -0 mp3info -p "
                       "'%%r %%Q %%m:%%02s\\n'" % tree, base, True))
    if args.only:
        wanted = set(args.only.split(","))
        result = [c for c in result if c[0] in wanted or c[0] == "walker"]
    return result


def measure(args, name, setting, tree, prepare, rounds):
    cmds = commands(args, name, tree, setting)
    screen = os.path.join(args.work, "screen.txt")
    times = {c[0]: [] for c in cmds}
    peaks = {c[0]: 0 for c in cmds}
    if setting == "warm":
        for label, argv, env, shell in cmds:
            if label != "mp3info":
                run(argv, env, screen, shell)
    order = list(range(len(cmds)))
    for r in range(rounds):
        turn = order[r % len(order):] + order[:r % len(order)]
        for index in turn:
            label, argv, env, shell = cmds[index]
            if label == "mp3info" and r > 0:
                continue
            prepare()
            # mp3info runs once: its peak is taken in that run.
            seconds, peak = run(argv, env, screen, shell, peak=label == "mp3info")
            times[label].append(seconds)
            peaks[label] = max(peaks[label], peak)
        log("  %s %s round %d: %s" % (setting, name, r + 1, ", ".join(
            "%s %.3f" % (label, times[label][-1]) for label, *_ in cmds if times[label])))
    # The peaks, in one more run of each command from the same starting state.
    for label, argv, env, shell in cmds:
        if label != "mp3info":
            prepare()
            peaks[label] = run(argv, env, screen, shell, peak=True)[1]
    rows = []
    for label, *_ in cmds:
        ratios = [t / w for t, w in zip(times[label], times["walker"])]
        rows.append({"setting": setting, "tree": name, "command": label,
                     "median_seconds": statistics.median(times[label]),
                     "ratio": statistics.median(ratios), "ratios": ratios,
                     "seconds": times[label], "peak_kib": peaks[label]})
    return rows


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--work", required=True)
    parser.add_argument("--sorbatix", required=True)
    parser.add_argument("--walker", required=True)
    parser.add_argument("--slowfs")
    parser.add_argument("--settings", default="warm,cold,latency")
    parser.add_argument("--trees", default="10k,50k,200k", help="warm trees")
    parser.add_argument("--cold-trees", default="10k,50k")
    parser.add_argument("--latency-trees", default="10k")
    parser.add_argument("--rounds", type=int, default=5, help="warm rounds")
    parser.add_argument("--cold-rounds", type=int, default=3)
    parser.add_argument("--latency-rounds", type=int, default=3)
    parser.add_argument("--cold", default="auto", choices=("auto", "drop", "image"))
    parser.add_argument("--delay-us", type=int, default=500)
    parser.add_argument("--only", help="commands to run besides the walker, comma-separated")
    parser.add_argument("--mp3info-trees", default="10k",
                        help="warm trees mp3info runs over, once (it reads whole VBR files)")
    args = parser.parse_args()

    def tree_path(name):
        return os.path.join(args.work, "tree" + name)

    rows = []
    settings = args.settings.split(",")
    if "warm" in settings:
        for name in args.trees.split(","):
            rows += measure(args, name, "warm", tree_path(name), lambda: None, args.rounds)
    if "cold" in settings:
        method = args.cold
        if method == "auto":
            method = "drop" if can_drop_caches() else "image"
        log("cold runs: %s" % ("page cache dropped before each run" if method == "drop"
                               else "own ext4 image remounted before each run"))
        for name in args.cold_trees.split(","):
            if method == "drop":
                rows += measure(args, name, "cold", tree_path(name), drop_caches,
                                args.cold_rounds)
            else:
                image = Image(args.work, name, tree_path(name))
                try:
                    rows += measure(args, name, "cold (ext4 image)", image.tree, image.remount,
                                    args.cold_rounds)
                finally:
                    image.close()
    if "latency" in settings and args.slowfs:
        for name in args.latency_trees.split(","):
            mount = SlowMount(args.slowfs, args.work, tree_path(name), args.delay_us)
            try:
                rows += measure(args, name, "latency %.1f ms" % (args.delay_us / 1000),
                                mount.tree, mount.remount, args.latency_rounds)
            finally:
                mount.close()

    with open(os.path.join(args.work, "results.json"), "w") as out:
        json.dump(rows, out, indent=1)
    print("| setting | tree | command | median time | ratio to walker | peak memory |")
    print("|---|---|---|---|---|---|")
    for row in rows:
        print("| %s | %s | %s | %.3f s | %.3f x | %.1f MiB |" % (
            row["setting"], row["tree"], row["command"], row["median_seconds"], row["ratio"],
            row["peak_kib"] / 1024))


if __name__ == "__main__":
    main()
