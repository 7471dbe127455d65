#!/usr/bin/env python3
"""The folders of a library depend one way, lowest first.

Usage: check_layers.py <source dir> <build dir>

For each library below, a folder may use only itself and the folders before
it in ORDERS. Two things are checked:
- includes: a source or public header of a folder names no header of a later
  folder ("<lib>/<folder>/...");
- symbols: an object file of a folder uses no symbol that an object file of a
  later folder defines (nm over <build dir>/CMakeFiles/<target>.dir), which
  also catches a function declared low and defined high.
Objects whose source is gone (left behind by a move) are skipped. Prints
each offending file with what it reaches for; exits 1 when there is one.
"""
import pathlib
import re
import subprocess
import sys

# library directory, its CMake target, its folders lowest first
ORDERS = (
    ("common", "zr_common", ("sys", "alloc", "text", "region", "err", "log", "net")),
    ("gateway", "zr_gateway", ("config", "session", "pool", "process", "oracle", "program")),
)

INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z_]+)/([a-z_]+)/', re.M)


def include_faults(src, lib, order):
    rank = {folder: i for i, folder in enumerate(order)}
    faults = []
    for folder in order:
        for root in (src / "src" / lib / folder, src / "src" / lib / "include" / lib / folder):
            for path in sorted(p for p in root.rglob("*") if p.is_file()):
                for top, used in INCLUDE.findall(path.read_text(errors="replace")):
                    if top == lib and rank.get(used, -1) > rank[folder]:
                        faults.append(f"{path.relative_to(src)} includes {lib}/{used}/")
    return faults


def nm_symbols(obj, flag):
    out = subprocess.run(["nm", flag, str(obj)], check=True, capture_output=True, text=True).stdout
    if flag == "--defined-only":
        return {f[2] for f in (line.split() for line in out.splitlines()) if len(f) == 3 and f[1] in "TDBRVW"}
    return {line.split()[-1] for line in out.splitlines() if line.strip()}


def objects(src, build, lib, target, folder):
    objdir = build / "CMakeFiles" / f"{target}.dir" / "src" / lib / folder
    for obj in sorted(objdir.glob("*.o")):
        if (src / "src" / lib / folder / obj.name[:-2]).exists():
            yield obj


def symbol_faults(src, build, lib, target, order):
    rank = {folder: i for i, folder in enumerate(order)}
    owner = {}
    for folder in order:
        for obj in objects(src, build, lib, target, folder):
            for name in nm_symbols(obj, "--defined-only"):
                owner.setdefault(name, folder)
    faults = []
    for folder in order:
        for obj in objects(src, build, lib, target, folder):
            for name in sorted(nm_symbols(obj, "--undefined-only")):
                used = owner.get(name)
                if used is not None and rank[used] > rank[folder]:
                    faults.append(f"src/{lib}/{folder}/{obj.name[:-2]} uses {name} of {used}/")
    return faults


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    src, build = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    faults = []
    for lib, target, order in ORDERS:
        if not (build / "CMakeFiles" / f"{target}.dir").is_dir():
            sys.exit(f"check_layers: no objects of {target} under {build}")
        found = include_faults(src, lib, order) + symbol_faults(src, build, lib, target, order)
        print(f"{lib}: {' -> '.join(order)}: {len(found)} against the order")
        faults += found
    for fault in faults:
        print("  " + fault)
    sys.exit(1 if faults else 0)


if __name__ == "__main__":
    main()
