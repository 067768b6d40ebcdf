#!/usr/bin/env python3
"""Runs short of memory: LIST (plain, -Csv, -Json) and MP3TOWAV on the small tree of
scripts/fault-sweep.py, each under a real limit on its memory (prlimit --data, the heap and every
private mapping; and prlimit --as, the whole address space, the threads' stacks included), from
limits under which the program cannot even start to limits it does not reach (the tree with a
directory of 3,000 files besides), with 1 and 4
readers and the default. Every run must end either with exit 0 and output byte-identical to a
clean run, or with exit 1 and the fatal report, the earlier target intact and no temporary file;
never an abort (std::bad_alloc uncaught), a crash or a hang. A run that the dynamic loader ends
before the program starts (exit 127, its own message) is counted apart.

A sanitizer's runtime reserves more address space than any of these limits: run it on a build
without one (a Release build).

Usage: scripts/low-memory.py PROGRAM [--quick] [--readers 1,4,0]
  --quick   the limits on the heap only (for CI): under a limit on the address space the C
            library tries each allocation of a thread's own heap again (millions of failed
            mmap calls, some runs 20-40 s)
Exit status 0 when no run failed, 1 otherwise (each failure is listed).
"""
import argparse
import collections
import importlib.util
import os
import shutil
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
spec = importlib.util.spec_from_file_location("fault_sweep", os.path.join(HERE, "fault-sweep.py"))
sweep = importlib.util.module_from_spec(spec)
spec.loader.exec_module(sweep)

MIB = 1024 * 1024
MANY_FILES = 3000
# The limits, in MiB: the heap and private mappings, and the whole address space.
LIMITS = {
    "data": [2, 3, 4, 5, 6, 7, 8, 10, 12, 14, 16, 20, 24, 28, 32, 40, 48, 64, 96, 128, 256],
    "as": [16, 24, 32, 48, 64, 96, 128, 192, 256, 384, 512, 1024, 2048],
}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("program")
    parser.add_argument("--quick", action="store_true", help="limits on the heap only")
    parser.add_argument("--readers", default="1,4,0",
                        help="reader counts (0: the program's default)")
    args = parser.parse_args()
    program = os.path.abspath(args.program)
    if shutil.which("prlimit") is None:
        print("low-memory: prlimit (util-linux) is needed", file=sys.stderr)
        return 1
    base = tempfile.mkdtemp(prefix="sorbatix-low-memory-")
    outcomes = collections.Counter()
    failures = []
    try:
        tree = os.path.join(base, "tree")
        os.makedirs(tree)
        sweep.make_tree(tree, program)
        # A directory of many rows, so that the runs need memory of their own beyond the start.
        with open(os.path.join(sweep.DATA, "id3v2-in-front-128k.mp3"), "rb") as sample:
            head = sample.read(4096)
        many = os.path.join(tree, "music", "Many")
        os.makedirs(many)
        for number in range(MANY_FILES):
            with open(os.path.join(many, f"Track {number:05} of a long album.mp3"), "wb") as out:
                out.write(head)
        for name, (words, target) in sweep.COMMANDS.items():
            for readers in [int(r) for r in args.readers.split(",")]:
                environment_readers = readers if readers > 0 else None
                sweep.reset_out(tree, target)
                clean = run(tree, program, words, environment_readers, None)
                if clean[0] != 0:
                    print(f"low-memory: the clean run of {name} failed: {clean[2][-300:]!r}")
                    return 1
                with open(os.path.join(tree, target), "rb") as produced:
                    clean_target = produced.read()
                for kind, limits in LIMITS.items():
                    if args.quick and kind != "data":
                        continue
                    for limit in limits:
                        sweep.reset_out(tree, target)
                        returncode, output, errors, timed_out = run(
                            tree, program, words, environment_readers, (kind, limit))
                        outcome = sweep.classify(tree, target, (clean_target, clean[1]),
                                                 returncode, output, errors, timed_out)
                        if outcome == "reported" and b"Cannot allocate memory" not in errors:
                            outcome = f"fatal report of another failure: {errors[-300:]!r}"
                        key = outcome if outcome in ("clean", "reported", "reported-late",
                                                     "loader") else "failed"
                        outcomes[key] += 1
                        if key == "failed":
                            failures.append(f"{name}, readers {readers or 'default'}, "
                                            f"--{kind}={limit} MiB: {outcome}")
    finally:
        shutil.rmtree(base, ignore_errors=True)
    print("runs:", sum(outcomes.values()))
    for key in ("clean", "reported", "reported-late", "loader", "failed"):
        print(f"  {key}: {outcomes[key]}")
    for failure in failures:
        print("FAILED:", failure)
    return 1 if failures else 0


def run(root, program, words, readers, limit):
    """A run under prlimit (kind, MiB), or without a limit for None."""
    wrapped = program
    if limit is not None:
        kind, mebibytes = limit
        wrapper = os.path.join(root, "limited.sh")
        with open(wrapper, "w") as script:
            script.write(f'#!/bin/sh\nexec prlimit --{kind}={mebibytes * MIB} "{program}" "$@"\n')
        os.chmod(wrapper, 0o755)
        wrapped = wrapper
    environment_readers = readers if readers is not None else ""
    if readers is None:
        os.environ.pop("SORBATIX_READERS", None)
        return run_plain(root, wrapped, words)
    return sweep.run(root, wrapped, words, environment_readers)


def run_plain(root, program, words):
    """sweep.run without SORBATIX_READERS: the program's own default of readers."""
    import signal
    import subprocess
    environment = {k: v for k, v in os.environ.items() if k != "SORBATIX_READERS"}
    process = subprocess.Popen([program] + words, cwd=root, env=environment,
                               stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, start_new_session=True)
    try:
        output, errors = process.communicate(timeout=60)
        return process.returncode, output, errors, False
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
        output, errors = process.communicate()
        return process.returncode, output, errors, True


if __name__ == "__main__":
    sys.exit(main())
