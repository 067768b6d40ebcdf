#!/usr/bin/env python3
"""Holds every include to the library graph that src/CMakeLists.txt declares.

Fails (exit 1, one line per finding) when
  - a file includes a header of a library folder that its own library does not declare on its
    target_link_libraries line (an include that runs back up, or sideways past the graph);
  - a folder under src/ has no library, or the declared graph has a cycle;
  - a file under src/ outside src/platform/posix/ includes an operating-system header
    (any <name.h>, <sys/...>, <linux/...>: the C++ library's own headers have no ".h");
  - a file under src/platform/ names a file format's constant in its code (comments aside): a
    magic string such as "ID3", "RIFF", "fact" or "Xing" (in a string literal or spelt as a run
    of character literals), or a file name extension such as ".wav": the platform layer knows
    ranges, descriptors and bytes, and what a file's bytes mean is the business of the layers
    above (a copy of a format's rule there is invisible to the include check).

Checked: src/ (each folder against its library), tests/<folder>/ (against the library its
test program links, plus tests/support/), tests/support/, and fuzz/ (against the libraries in
fuzz/CMakeLists.txt). Run from anywhere: scripts/check-layers.py [repository root]
"""

import pathlib
import re
import sys

ROOT = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else __file__).resolve()
if ROOT.is_file():
    ROOT = ROOT.parent.parent

LINK_LINE = re.compile(r"target_link_libraries\(\s*sorbatix_(\w+)\s+(?:PUBLIC|PRIVATE)([^)]*)\)",
                       re.S)
PROGRAM_LINE = re.compile(r"target_link_libraries\(\s*sorbatix\s+(?:PUBLIC|PRIVATE)([^)]*)\)")
LIBRARY_LINE = re.compile(r"^sorbatix_library\((\w+)\)", re.M)
FUZZ_LINE = re.compile(r"^set\((\w+)_LIBRARIES([^)]*)\)", re.M)
OUR_INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"/]+)/[^"]+"', re.M)
SYSTEM_INCLUDE = re.compile(r"^\s*#\s*include\s+<([^>]+)>", re.M)
OS_HEADER = re.compile(r"^(sys|linux|asm|bits|net|netinet|arpa)/|\.h$")
# Third-party libraries allowed in src/, each behind the adapter unit of the subsystem using it.
THIRD_PARTY = re.compile(r"^(taglib/|xxhash\.h$|xxh_x86dispatch\.h$|zlib\.h$|mpg123\.h$|kiss_fftr?\.h$|immintrin\.h$)")  # zlib: compressed ID3v2 frames; immintrin: CPU instructions (the carry-less CRC)
SOURCE_SUFFIXES = {".h", ".cpp", ".hpp", ".cc", ".in"}


def read(path):
    return path.read_text(encoding="utf-8", errors="replace")


def library_names(text):
    return [name for name in text.split() if name.startswith("sorbatix_")]


def declared_graph():
    text = read(ROOT / "src" / "CMakeLists.txt")
    folders = LIBRARY_LINE.findall(text)
    graph = {folder: set() for folder in folders}
    for name, deps in LINK_LINE.findall(text):
        graph.setdefault(name, set()).update(d[len("sorbatix_"):] for d in library_names(deps))
    return graph


def find_cycle(graph):
    state = {}

    def visit(node, trail):
        state[node] = "open"
        for dep in sorted(graph.get(node, ())):
            if state.get(dep) == "open":
                return trail + [node, dep]
            if dep not in state:
                found = visit(dep, trail + [node])
                if found:
                    return found
        state[node] = "done"
        return None

    for node in sorted(graph):
        if node not in state:
            found = visit(node, [])
            if found:
                return found
    return None


def sources(folder):
    if not folder.is_dir():
        return []
    return sorted(p for p in folder.rglob("*") if p.is_file() and p.suffix in SOURCE_SUFFIXES)


def check_includes(path, allowed, known, findings):
    for match in OUR_INCLUDE.finditer(read(path)):
        target = match.group(1)
        if target in known and target not in allowed:
            line = read(path)[: match.start()].count("\n") + 1
            findings.append(f"{path.relative_to(ROOT)}:{line}: includes {target}/, which its "
                            f"library does not declare (allowed: {', '.join(sorted(allowed))})")


def check_os_headers(path, findings):
    text = read(path)
    for match in SYSTEM_INCLUDE.finditer(text):
        header = match.group(1)
        if OS_HEADER.search(header) and not THIRD_PARTY.search(header):
            line = text[: match.start()].count("\n") + 1
            findings.append(f"{path.relative_to(ROOT)}:{line}: <{header}> is an operating-system "
                            "header; only src/platform/posix/ includes those")


# Magic strings of the file formats the program reads or writes, as they stand in the files.
FORMAT_MAGIC = ("ID3", "TAG", "RIFF", "WAVE", "fmt ", "fact", "data", "id3 ", "Xing", "Info",
                "VBRI", "LAME", "APETAGEX", "fLaC", "OggS", "OpusHead", "ftyp", "FORM", "AIFF")
# A file name extension of a format, as a literal or the end of one (".wav", "*.MP3").
FORMAT_EXTENSION = re.compile(r"\.(mp[123]|wav|wa3|m3u8?|flac|ogg|oga|opus|m4[ab]|aac|aiff?|"
                              r"jpe?g|png|gif|bmp|lst|csv|jsonl?)$", re.I)
COMMENT = re.compile(r"//[^\n]*|/\*.*?\*/", re.S)
STRING_LITERAL = re.compile(r'"((?:[^"\\\n]|\\.)*)"')
CHARACTER_RUN = re.compile(r"'(?:[^'\\]|\\.)'(?:\s*,\s*'(?:[^'\\]|\\.)')+")


def format_constants(text):
    """(offset, literal) of each string or run of characters in code that names a format."""
    code = COMMENT.sub(lambda m: re.sub(r"[^\n]", " ", m.group(0)), text)
    for match in STRING_LITERAL.finditer(code):
        value = match.group(1)
        if any(magic == value or (len(magic) > 3 and magic in value) for magic in FORMAT_MAGIC) \
                or FORMAT_EXTENSION.search(value):
            yield match.start(), match.group(0)
    for match in CHARACTER_RUN.finditer(code):
        value = "".join(re.findall(r"'((?:[^'\\]|\\.))'", match.group(0)))
        if any(magic in value for magic in FORMAT_MAGIC if len(magic) >= 3):
            yield match.start(), match.group(0)


def check_format_constants(path, findings):
    text = read(path)
    for offset, literal in format_constants(text):
        line = text[:offset].count("\n") + 1
        findings.append(f"{path.relative_to(ROOT)}:{line}: {literal} names a file format in "
                        "platform/, which knows ranges, descriptors and bytes only (the format's "
                        "rule belongs to the layer that reads the format)")


def main():
    findings = []
    graph = declared_graph()
    known = set(graph)
    cycle = find_cycle(graph)
    if cycle:
        findings.append("src/CMakeLists.txt: the libraries form a cycle: " + " -> ".join(cycle))

    src = ROOT / "src"
    for folder in sorted(p for p in src.iterdir() if p.is_dir()):
        if folder.name not in graph:
            findings.append(f"src/{folder.name}/: a folder without a library in src/CMakeLists.txt")
    for folder in sorted(known):
        for path in sources(src / folder):
            check_includes(path, graph[folder] | {folder}, known, findings)
    program_line = PROGRAM_LINE.search(read(ROOT / "CMakeLists.txt"))
    program_deps = {d[len("sorbatix_"):] for d in
                    library_names(program_line.group(1) if program_line else "")}
    for path in sorted(src.glob("*.cpp")):
        check_includes(path, program_deps, known, findings)
    for path in sources(src):
        if not path.is_relative_to(src / "platform" / "posix"):
            check_os_headers(path, findings)
    for path in sources(src / "platform"):
        check_format_constants(path, findings)

    tests = ROOT / "tests"
    for path in sources(tests / "support"):
        check_includes(path, {"support", "platform"}, known | {"support"}, findings)
    for folder in sorted(p for p in tests.iterdir() if p.is_dir() and p.name != "support"):
        allowed = {"support"}
        if folder.name in graph:
            allowed |= graph[folder.name] | {folder.name}
        for path in sources(folder):
            check_includes(path, allowed, known | {"support"}, findings)

    fuzz = ROOT / "fuzz"
    if (fuzz / "CMakeLists.txt").is_file():
        fuzz_text = read(fuzz / "CMakeLists.txt")
        support = {name for lib, deps in LINK_LINE.findall(fuzz_text) if lib == "fuzz_support"
                   for name in (d[len("sorbatix_"):] for d in library_names(deps))}
        targets = {t: {d[len("sorbatix_"):] for d in library_names(deps)}
                   for t, deps in FUZZ_LINE.findall(fuzz_text)}
        for path in sorted(fuzz.glob("*.cpp")) + sorted(fuzz.glob("*.h")):
            allowed = set(support)
            for lib in targets.get(path.stem, ()):
                allowed |= graph.get(lib, set()) | {lib}
            check_includes(path, allowed, known, findings)

    for finding in findings:
        print(finding)
    if findings:
        print(f"check-layers: {len(findings)} finding(s); the graph is in src/CMakeLists.txt "
              "and docs/architecture.md", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
