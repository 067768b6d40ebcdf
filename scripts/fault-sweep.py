#!/usr/bin/env python3
"""Every failure point tried: LIST (plain, -Csv, -Json) and MP3TOWAV on a small tree, once per
injection point. For each system call a clean run makes (strace -c), its N-th call fails
(strace -f -e inject=SYSCALL:error=E:when=N, counted per thread) for every N until a run
completes without reaching it, with each error that applies to the call. Every run must end
either with exit 0 and output byte-identical to the clean run (the target and the transcript),
or with exit 1 and the fatal report, the earlier target intact and no temporary file; never an
abort, a hang or a silent difference. A run that the dynamic loader ends before the program
starts (exit 127, its own message) is counted apart.

Usage: scripts/fault-sweep.py PROGRAM [--quick] [--readers 1,4] [--jobs N] [--table FILE]
  --quick   one error per call (the likeliest), for CI
  --table   where the Markdown table of the results goes (besides standard output)
Exit status 0 when no run failed, 1 otherwise (each failure is listed).
"""
import argparse
import collections
import concurrent.futures
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DATA = os.path.join(SOURCE, "tests", "data")
EARLIER = b"the earlier file, which no failed run may touch\n"
TEMPORARY_NAMES = ("Quirn.Lst", "Quirn.wav")

COMMANDS = {
    "LIST": (["LIST", "music/", "out/list.lst", "-r"], "out/list.lst"),
    "LIST -Csv": (["LIST", "music/", "out/list.csv", "-r", "-Csv"], "out/list.csv"),
    "LIST -Json": (["LIST", "music/", "out/list.json", "-r", "-Json"], "out/list.json"),
    "MP3TOWAV": (["MP3TOWAV", "music/Artist/Album 1/02 Tagged.mp3", "-Target=out"],
                 "out/02 Tagged.wav"),
}

# Calls not tried, and why.
NOT_TRIED = {
    "futex": "the C library's own locks; an error there is no fault a host gives",
    "execve": "the start of the process",
    "exit_group": "the end of the process",
    "exit": "the end of a thread",
    "arch_prctl": "the loader's setup of thread-local storage, before the program runs",
    "rt_sigreturn": "the return from a signal handler",
}
# Memory: tried only with --memory. A failed mmap or brk of the dynamic loader's, before the
# program runs, kills the process (SIGSEGV, or "out of memory" with exit 127).
MEMORY_CALLS = {"mmap", "munmap", "mprotect", "madvise", "brk", "mremap"}

FILE_CALLS = {"openat", "open", "read", "pread64", "readv", "preadv", "getdents64",
              "newfstatat", "fstat", "statx", "stat", "lstat", "readlink", "readlinkat",
              "close", "lseek", "fcntl", "ioctl", "flock", "unlinkat", "unlink", "mkdirat"}
WRITE_CALLS = {"write", "pwrite64", "writev", "pwritev", "fsync", "fdatasync", "ftruncate",
               "renameat", "renameat2", "rename", "fallocate", "copy_file_range",
               "sync_file_range"}
THREAD_CALLS = {"clone", "clone3"}


def errors_for(call, quick):
    if call in MEMORY_CALLS:
        return ["ENOMEM"]  # one failed call: the allocator's fallback, or out of memory
    if call in THREAD_CALLS:
        return ["EAGAIN"] if quick else ["EAGAIN", "ENOMEM"]
    if call in WRITE_CALLS:
        return ["ENOSPC"] if quick else ["EIO", "ENOSPC", "EINTR", "EAGAIN"]
    if call in FILE_CALLS:
        if quick:
            return ["EIO"]
        errors = ["EIO", "EINTR", "ENOMEM"]
        if call in ("read", "pread64", "flock"):
            errors.append("EAGAIN")
        if call in ("openat", "open"):
            errors.append("ENOSPC")
        return errors
    return ["ENOMEM"] if quick else ["ENOMEM", "EINVAL", "EAGAIN"]


def make_tree(root, program):
    def copy(name, relative):
        os.makedirs(os.path.dirname(os.path.join(root, relative)), exist_ok=True)
        shutil.copyfile(os.path.join(DATA, name), os.path.join(root, relative))

    copy("stereo-128k-44100.mp3", "music/Artist/Album 1/01 Stereo.mp3")
    copy("id3v2-in-front-128k.mp3", "music/Artist/Album 1/02 Tagged.mp3")
    copy("id3v1-tag-128k.mp3", "music/Artist/Album 2/01 Old Tag.mp3")
    copy("mono-64k-32000.mp3", "music/Other/03 Mono.mp3")
    with open(os.path.join(root, "music/Artist/Album 1/cover.jpg"), "wb") as out:
        out.write(b"\xFF\xD8 picture")
    with open(os.path.join(root, "music/Other/notes.txt"), "wb") as out:
        out.write(b"notes\n")
    # A WAV Layer III file, made by the program itself.
    subprocess.run([program, "MP3TOWAV", "music/Other/03 Mono.mp3"], cwd=root, check=True,
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
    os.makedirs(os.path.join(root, "out"), exist_ok=True)


def reset_out(root, target):
    out = os.path.join(root, "out")
    for name in os.listdir(out):
        os.unlink(os.path.join(out, name))
    with open(os.path.join(root, target), "wb") as earlier:
        earlier.write(EARLIER)


def run(root, program, words, readers, inject=None, trace_log=None, timeout=60):
    # Under ptrace the leak checker of a sanitizer build cannot stop the threads.
    environment = dict(os.environ, SORBATIX_READERS=str(readers), ASAN_OPTIONS="detect_leaks=0")
    argv = [program] + words
    if inject is not None:
        call, error, when = inject
        argv = ["strace", "-f", "-qq", "-o", trace_log, "-e", f"trace={call}",
                "-e", f"inject={call}:error={error}:when={when}"] + argv
    process = subprocess.Popen(argv, cwd=root, env=environment, stdin=subprocess.DEVNULL,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               start_new_session=True)
    try:
        output, errors = process.communicate(timeout=timeout)
        return process.returncode, output, errors, False
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
        output, errors = process.communicate()
        return process.returncode, output, errors, True


def syscall_counts(root, program, words, readers):
    """The calls of a clean run and how often each was made, over all threads."""
    log = os.path.join(root, "count.txt")
    subprocess.run(["strace", "-f", "-c", "-o", log, program] + words, cwd=root,
                   env=dict(os.environ, SORBATIX_READERS=str(readers),
                            ASAN_OPTIONS="detect_leaks=0"),
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    counts = {}
    with open(log) as table:
        for line in table:
            fields = line.split()
            if len(fields) >= 5 and re.match(r"^[0-9.]+$", fields[0]) and fields[-1] != "total":
                counts[fields[-1]] = int(fields[3])
    os.unlink(log)
    return counts


WAITING = b"Waiting for another run to finish writing in "


def without_waiting(transcript):
    """The transcript without the line that says the run waits for the directory's lock (a lock
    that seemed taken: EAGAIN from the first, non-blocking flock)."""
    return b"\n".join(line for line in transcript.split(b"\n") if not line.strip().startswith(WAITING))


def classify(root, target, clean, returncode, output, errors, timed_out):
    """'clean', 'reported', 'loader' or a failure text."""
    out_names = sorted(os.listdir(os.path.join(root, "out")))
    left = [name for name in out_names if name in TEMPORARY_NAMES]
    target_bytes = b""
    if os.path.exists(os.path.join(root, target)):
        with open(os.path.join(root, target), "rb") as produced:
            target_bytes = produced.read()
    if timed_out:
        return "hang (killed after the time limit)"
    if returncode < 0:
        return f"died of signal {-returncode}: {errors[-300:]!r}"
    if returncode == 127 and b"error while loading shared libraries" in errors:
        return "loader"
    if returncode == 0:
        if left:
            return f"exit 0 with {left} left"
        if target_bytes != clean[0]:
            return "exit 0 with another target (a silent difference)"
        if output != clean[1] and without_waiting(output) != without_waiting(clean[1]):
            return "exit 0 with another transcript (a silent difference)"
        return "clean"
    if returncode == 1 and errors.startswith(b"Sorbatix: fatal error: "):
        if left:
            return f"fatal report, but {left} left"
        if target_bytes == EARLIER:
            return "reported"
        # A failure after the new target was placed (the flush of its directory, the screen's
        # last write): the target is the whole new file, never a part.
        if target_bytes == clean[0]:
            return "reported-late"
        return "fatal report, but the earlier target is gone or changed"
    return f"exit {returncode}: {errors[-300:]!r}"


def sweep_call(program, name, words, target, readers, call, error, clean, timeout, base):
    """Every N for one call and error, in a tree of its own; returns (points, outcomes, failures)."""
    root = tempfile.mkdtemp(prefix="sorbatix-sweep-", dir=base)
    shutil.copytree(os.path.join(base, "tree"), root, dirs_exist_ok=True)
    outcomes = collections.Counter()
    failures = []
    points = 0
    trace_log = os.path.join(root, "trace.txt")
    try:
        when = 1
        while when < 65535:
            reset_out(root, target)
            returncode, output, errors, timed_out = run(
                root, program, words, readers, (call, error, when), trace_log, timeout)
            with open(trace_log, errors="replace") as trace:
                reached = "(INJECTED)" in trace.read()
            if not reached and not timed_out:
                break  # the run went by without reaching the N-th call
            points += 1
            outcome = classify(root, target, clean, returncode, output, errors, timed_out)
            if outcome in ("clean", "reported", "reported-late", "loader"):
                outcomes[outcome] += 1
            else:
                outcomes["failed"] += 1
                failures.append(f"{name}, readers {readers}: {call} {error} at call {when}: "
                                f"{outcome}")
            when += 1
    finally:
        shutil.rmtree(root, ignore_errors=True)
    return points, outcomes, failures


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("program")
    parser.add_argument("--quick", action="store_true")
    parser.add_argument("--readers", default="1,4")
    parser.add_argument("--jobs", type=int, default=min(4, os.cpu_count() or 1))
    parser.add_argument("--table")
    parser.add_argument("--timeout", type=int, default=60)
    parser.add_argument("--only", help="only these calls (comma-separated)")
    parser.add_argument("--memory", action="store_true", help="try the memory calls too")
    options = parser.parse_args()
    program = os.path.abspath(options.program)
    if shutil.which("strace") is None:
        print("fault-sweep: strace is needed (scripts/deps.sh test installs it)", file=sys.stderr)
        return 1
    if subprocess.run(["strace", "-f", "-o", "/dev/null", "true"],
                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode != 0:
        print("fault-sweep: skipped: strace cannot trace here (ptrace not allowed)")
        return 0
    base = tempfile.mkdtemp(prefix="sorbatix-sweep-")
    started = time.monotonic()
    rows = []
    all_failures = []
    try:
        make_tree(os.path.join(base, "tree"), program)
        tree = os.path.join(base, "tree")
        with concurrent.futures.ThreadPoolExecutor(max_workers=options.jobs) as pool:
            for name, (words, target) in COMMANDS.items():
                for readers in options.readers.split(","):
                    reset_out(tree, target)
                    code, output, errors, _ = run(tree, program, words, readers)
                    if code != 0:
                        print(f"fault-sweep: the clean run of {name} failed: {errors!r}")
                        return 1
                    with open(os.path.join(tree, target), "rb") as produced:
                        clean = (produced.read(), output)
                    reset_out(tree, target)
                    counts = syscall_counts(tree, program, words, readers)
                    if not counts:
                        print(f"fault-sweep: no system calls counted for {name}")
                        return 1
                    only = set(options.only.split(",")) if options.only else None
                    jobs = {}
                    for call in sorted(counts):
                        if call in NOT_TRIED or (only is not None and call not in only):
                            continue
                        if call in MEMORY_CALLS and not options.memory:
                            continue
                        for error in errors_for(call, options.quick):
                            jobs[(call, error)] = pool.submit(
                                sweep_call, program, name, words, target, readers, call, error,
                                clean, options.timeout, base)
                    per_call = collections.defaultdict(
                        lambda: [0, collections.Counter(), []])
                    for (call, error), job in jobs.items():
                        points, outcomes, failures = job.result()
                        entry = per_call[call]
                        entry[0] += points
                        entry[1].update(outcomes)
                        entry[2].append(error)
                        all_failures.extend(failures)
                    for call in sorted(counts):
                        if call in NOT_TRIED or call not in per_call:
                            continue
                        points, outcomes, errors_tried = per_call[call]
                        rows.append((name, readers, call, counts[call], ", ".join(errors_tried),
                                     points, outcomes["clean"], outcomes["reported"],
                                     outcomes["reported-late"], outcomes["loader"],
                                     outcomes["failed"]))
                    print(f"{name}, readers {readers}: "
                          f"{sum(r[5] for r in rows if r[0] == name and r[1] == readers)} points",
                          flush=True)
    finally:
        shutil.rmtree(base, ignore_errors=True)
    lines = ["| Command | Readers | Call | Calls in a clean run | Errors | Points tried | "
             "Exit 0, identical | Fatal report, earlier kept | Fatal report, new target placed | "
             "Loader | Failed |",
             "|---|---|---|---|---|---|---|---|---|---|---|"]
    for row in rows:
        lines.append("| " + " | ".join(str(value) for value in row) + " |")
    totals = [sum(row[i] for row in rows) for i in range(5, 11)]
    lines.append(f"| all | | | | | {totals[0]} | {totals[1]} | {totals[2]} | {totals[3]} | "
                 f"{totals[4]} | {totals[5]} |")
    table = "\n".join(lines)
    print(table)
    print(f"\nNot tried: " + "; ".join(f"{call} ({why})" for call, why in NOT_TRIED.items()) +
          ("" if options.memory else "; " + ", ".join(sorted(MEMORY_CALLS)) + " (memory: --memory)"))
    print(f"fault-sweep: {totals[0]} points in {time.monotonic() - started:.0f} s, "
          f"{totals[5]} failed")
    for failure in all_failures:
        print("FAIL " + failure)
    if options.table:
        with open(options.table, "w") as out:
            out.write(table + "\n")
    return 1 if all_failures else 0


if __name__ == "__main__":
    sys.exit(main())
