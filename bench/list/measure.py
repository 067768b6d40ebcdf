#!/usr/bin/env python3
"""Times LIST -r against the bare walker and the parallel walkers over the same trees, in
paired rounds.

    measure.py --work DIR --sorbatix PATH --walker PATH --parallel-walker PATH [--slowfs PATH]
               [--settings warm,cold,image,latency,records] [--trees 10k,50k,200k] ...

Each round runs every command once, one after the other (the order turns from round to round),
each from the same starting state: a warm page cache (after warm-up runs), a cold one (the
page cache dropped, "cold", or the tree's own ext4 image mounted afresh, "image", before each
run) or a fresh mount of the FUSE pass-through that answers each request after --delay-us. A
command's figure is the median over the rounds of its time divided by a baseline's time in
the same round, so that a machine that slows down for a while slows both: the baselines are
the one-thread walker W (walker.cpp), the parallel walker with 16 and with 64 threads (P16,
P64: parallel_walker.cpp, the same system calls) and, for the variants of LIST, LIST -r
itself. The machine's load (the one-minute average of /proc/loadavg, read before each round)
is printed beside every figure: median and range over the figure's rounds.

LIST is started the way users start it: through "sh -c" from a parent with only the standard
descriptors open, so that it begins with a descriptor table of 64 slots (a shell, make, xargs
and cron do the same; the table each way gives is printed first). "LIST -r, direct" is the
same command started straight from this script, whose table it inherits. The walkers run
through "sh -c" too.

Commands: W, P16, P64, LIST -r, LIST -r direct, LIST -r -Exact, with --one-reader LIST -r with
one reader thread (SORBATIX_READERS=1); the "records" setting runs LIST -r, -Csv and -Json
(into files) and -Exact over its trees, warm. Peak memory: the maximum resident set, in one
more run of each command under /usr/bin/time after the timed rounds. Raw figures go to
DIR/results.json, the table to standard output.
"""

import argparse
import json
import os
import shlex
import shutil
import statistics
import subprocess
import sys
import time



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


def load_average():
    with open("/proc/loadavg") as text:
        return float(text.read().split()[0])


def descriptor_table(argv):
    """The FDSize line of a process started as argv."""
    text = subprocess.check_output(argv, stdin=subprocess.DEVNULL, text=True)
    return text.split()[-1]


def run(argv, env, stdout_path, shell=False, peak=False):
    """Wall time in seconds of one command, and with peak its peak resident set in KiB (else
    0). With shell the command runs through sh -c (the sh started with only the standard
    descriptors open: LIST, its child, starts with a table of 64 slots). The peak is taken
    under /usr/bin/time, since a child's peak counts the memory it had before its exec, which
    for a child of this script would be the script's own."""
    if shell:
        argv = ["/bin/sh", "-c", " ".join(shlex.quote(a) for a in argv)]
    peak_file = stdout_path + ".peak"
    if peak:
        argv = ["/usr/bin/time", "-f", "%M", "-o", peak_file] + list(argv)
    with open(stdout_path, "wb") as out:
        start = time.perf_counter()
        status = subprocess.call(argv, stdout=out, stderr=subprocess.DEVNULL,
                                 stdin=subprocess.DEVNULL, env=env)
        seconds = time.perf_counter() - start
    if status != 0:
        raise RuntimeError("%s failed with %d" % (argv, status))
    if not peak:
        return seconds, 0
    with open(peak_file) as peak_text:
        lines = peak_text.read().split()
    return seconds, int(lines[-1])


BASELINES = ("W", "P16", "P64")


def commands(args, name, tree, setting):
    """(label, argv, environment, through sh -c) of each command of one setting."""
    listing = os.path.join(args.work, "out.lst")
    base = dict(os.environ)
    base.pop("SORBATIX_READERS", None)
    one = dict(base, SORBATIX_READERS="1")
    lst = [args.sorbatix, "LIST", tree + "/", listing, "-r"]
    result = [
        ("W", [args.walker, tree], base, True),
        ("P16", [args.parallel_walker, "16", tree], base, True),
        ("P64", [args.parallel_walker, "64", tree], base, True),
        ("LIST -r", lst, base, True),
    ]
    if setting == "records":
        result += [
            ("LIST -r -Csv", [args.sorbatix, "LIST", tree + "/",
                              os.path.join(args.work, "out.csv"), "-r", "-Csv"], base, True),
            ("LIST -r -Json", [args.sorbatix, "LIST", tree + "/",
                               os.path.join(args.work, "out.jsonl"), "-r", "-Json"], base, True),
            ("LIST -r -Exact", lst + ["-Exact"], base, True),
        ]
    else:
        result += [
            ("LIST -r, direct", lst, base, False),
            ("LIST -r -Exact", lst + ["-Exact"], base, True),
        ]
        if args.one_reader:
            result.append(("LIST -r, 1 reader", lst, one, True))
    if args.only:
        wanted = set(args.only.split(","))
        result = [c for c in result if c[0] in wanted or c[0] in BASELINES or c[0] == "LIST -r"]
    return result


def measure(args, name, setting, tree, prepare, rounds):
    cmds = commands(args, name, tree, setting)
    screen = os.path.join(args.work, "screen.txt")
    times = {c[0]: [] for c in cmds}
    loads = []
    if setting in ("warm", "records"):
        for _ in range(2):
            for label, argv, env, shell in cmds:
                run(argv, env, screen, shell)
    order = list(range(len(cmds)))
    for r in range(rounds):
        turn = order[r % len(order):] + order[:r % len(order)]
        loads.append(load_average())
        for index in turn:
            label, argv, env, shell = cmds[index]
            prepare()
            times[label].append(run(argv, env, screen, shell)[0])
        log("  %s %s round %d (load %.1f): %s" % (setting, name, r + 1, loads[-1], ", ".join(
            "%s %.3f" % (label, times[label][-1]) for label, *_ in cmds)))
    peaks = {}
    for label, argv, env, shell in cmds:
        prepare()
        peaks[label] = run(argv, env, screen, shell, peak=True)[1]
    rows = []
    for label, *_ in cmds:
        row = {"setting": setting, "tree": name, "command": label,
               "median_seconds": statistics.median(times[label]), "seconds": times[label],
               "peak_kib": peaks[label], "loads": loads}
        for base in BASELINES + ("LIST -r",):
            ratios = [t / b for t, b in zip(times[label], times[base])]
            row["ratio " + base] = statistics.median(ratios)
            row["ratios " + base] = ratios
        rows.append(row)
    return rows


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--work", required=True)
    parser.add_argument("--trees-dir", help="where the trees are (default: --work)")
    parser.add_argument("--sorbatix", required=True)
    parser.add_argument("--walker", required=True)
    parser.add_argument("--parallel-walker", required=True)
    parser.add_argument("--slowfs")
    parser.add_argument("--settings", default="warm,cold,image,latency,records")
    parser.add_argument("--trees", default="10k,50k,200k", help="warm trees")
    parser.add_argument("--cold-trees", default="10k,50k")
    parser.add_argument("--latency-trees", default="10k")
    parser.add_argument("--records-trees", default="10k")
    parser.add_argument("--rounds", type=int, default=7, help="warm and records rounds")
    parser.add_argument("--cold-rounds", type=int, default=5)
    parser.add_argument("--latency-rounds", type=int, default=3)
    parser.add_argument("--delay-us", type=int, default=500)
    parser.add_argument("--one-reader", action="store_true",
                        help="also LIST -r with one reader thread")
    parser.add_argument("--only", help="commands to run besides the baselines, comma-separated")
    args = parser.parse_args()
    trees_dir = args.trees_dir or args.work

    def tree_path(name):
        return os.path.join(trees_dir, "tree" + name)

    log("descriptor table: through sh -c %s slots, started straight from this script %s" % (
        descriptor_table(["/bin/sh", "-c", "grep FDSize /proc/self/status"]),
        descriptor_table(["grep", "FDSize", "/proc/self/status"])))
    rows = []
    settings = args.settings.split(",")
    if "warm" in settings:
        for name in args.trees.split(","):
            rows += measure(args, name, "warm", tree_path(name), lambda: None, args.rounds)
    if "records" in settings:
        for name in args.records_trees.split(","):
            rows += measure(args, name, "records", tree_path(name), lambda: None, args.rounds)
    if "cold" in settings:
        if not can_drop_caches():
            log("cold: the page cache cannot be dropped here (root needed); left out")
        else:
            for name in args.cold_trees.split(","):
                rows += measure(args, name, "cold", tree_path(name), drop_caches,
                                args.cold_rounds)
    if "image" in settings:
        for name in args.cold_trees.split(","):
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
    print_table(rows)
    print_goals(rows)


def print_table(rows):
    print("| setting | tree | command | median time | x W | x P16 | x P64 | x LIST -r "
          "| peak memory | load (range) |")
    print("|---|---|---|---|---|---|---|---|---|---|")
    for row in rows:
        loads = row["loads"]
        print("| %s | %s | %s | %.3f s | %.3f | %.2f | %.2f | %.2f | %.1f MiB | %.1f (%.1f-%.1f) |"
              % (row["setting"], row["tree"], row["command"], row["median_seconds"],
                 row["ratio W"], row["ratio P16"], row["ratio P64"], row["ratio LIST -r"],
                 row["peak_kib"] / 1024, statistics.median(loads), min(loads), max(loads)))


def print_goals(rows):
    """The goals of LIST, each with its figure and the load of its rounds."""
    def find(setting, tree, command):
        for row in rows:
            if row["setting"] == setting and row["tree"] == tree and row["command"] == command:
                return row
        return None

    def load(row):
        loads = row["loads"]
        return "%.1f (%.1f-%.1f)" % (statistics.median(loads), min(loads), max(loads))

    print()
    print("| goal | setting | tree | figure | met | load (range) |")
    print("|---|---|---|---|---|---|")
    checks = []
    for row in rows:
        setting, tree, command = row["setting"], row["tree"], row["command"]
        if setting == "warm" and command == "LIST -r":
            checks.append(("<= 1.5 x P16", row, row["ratio P16"], 1.5))
            checks.append(("<= 0.6 x W", row, row["ratio W"], 0.6))
        elif setting.startswith("cold") and command == "LIST -r":
            checks.append(("<= 1.1 x P64", row, row["ratio P64"], 1.1))
        elif setting.startswith("latency") and command == "LIST -r":
            checks.append(("<= 1.1 x P64", row, row["ratio P64"], 1.1))
        elif setting == "records" and command in ("LIST -r -Csv", "LIST -r -Json") \
                and tree == "10k":
            checks.append(("<= 1.2 x LIST -r", row, row["ratio LIST -r"], 1.2))
        elif setting in ("warm", "records") and command == "LIST -r -Exact" and tree == "10k":
            checks.append(("<= 1.1 x LIST -r", row, row["ratio LIST -r"], 1.1))
    for goal, row, figure, most in checks:
        print("| %s | %s | %s | %s %.2f x | %s | %s |" % (
            goal, row["setting"], row["tree"], row["command"], figure,
            "yes" if figure <= most else "**no**", load(row)))
    for tree, most in (("1m", 16), ("100kflat", 24)):
        for setting, command in (("warm", "LIST -r"), ("records", "LIST -r"),
                                 ("records", "LIST -r -Csv")):
            row = find(setting, tree, command)
            if row is not None:
                peak = row["peak_kib"] / 1024
                print("| peak <= %d MiB | %s | %s | %s %.1f MiB | %s | %s |" % (
                    most, setting, tree, command, peak, "yes" if peak <= most else "**no**",
                    load(row)))


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--table":
        with open(sys.argv[2]) as results:
            rows = json.load(results)
        print_table(rows)
        print_goals(rows)
    else:
        main()
