#!/usr/bin/env python3
"""The folders of a library depend one way, lowest first.

Usage: check_layers.py <source dir> <build dir>

For each library below, a folder may use only itself and the folders before
it in LAYERS. Two things are checked:
- includes: a source or public header of a folder names no header of a later
  folder (by the prefix that folder's headers are included with);
- symbols: an object file of a folder uses no symbol that an object file of a
  later folder defines (nm over <build dir>/CMakeFiles/<target>.dir), which
  also catches a function declared low and defined high.
The one such function allowed is a handler of the backend interface: the
frame declares those in gateway/session/gw_backend.h and the Oracle backend
defines them. Objects whose source is gone (left behind by a move) are
skipped. Prints each offending file with what it reaches for; exits 1 when
there is one.
"""
import collections
import pathlib
import re
import subprocess
import sys

# A folder: its name, its source directory, its public header directory and
# the prefix others include those headers by (None when it has none), and
# the CMake target whose objects hold its code.
Folder = collections.namedtuple("Folder", "name sources headers prefix target")


def library_folders(lib, target, names):
    return [Folder(name, f"src/{lib}/{name}", f"src/{lib}/include/{lib}/{name}", f"{lib}/{name}/", target)
            for name in names]


# each library's folders, lowest first
LAYERS = (
    ("common", library_folders("common", "zr_common", ("sys", "alloc", "text", "region", "err", "log", "net"))),
    ("gateway", library_folders("gateway", "zr_gateway", ("config", "session", "pool", "process")) + [
        Folder("oracle", "src/gateway/oracle", "src/gateway/oracle/include/gw_oracle", "gw_oracle/", "zr_gw_oracle"),
        Folder("program", "src/gateway/oracle/program", None, None, "vandrel"),
    ]),
)

BACKEND_INTERFACE = "src/gateway/include/gateway/session/gw_backend.h"

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
DECLARED_FUNCTION = re.compile(r"^[a-z_][\w \t*]*?\b(\w+)\(", re.M)


def sources(src, folder):
    """The folder's own files: a source directory's sub-folders are folders of their own."""
    yield from sorted(p for p in (src / folder.sources).iterdir() if p.is_file())
    if folder.headers:
        yield from sorted(p for p in (src / folder.headers).rglob("*") if p.is_file())


def include_faults(src, folders):
    faults = []
    for low, folder in enumerate(folders):
        later = [f for f in folders[low + 1:] if f.prefix]
        for path in sources(src, folder):
            for header in INCLUDE.findall(path.read_text(errors="replace")):
                for high in later:
                    if header.startswith(high.prefix):
                        faults.append(f"{path.relative_to(src)} includes {header}, of {high.name}/")
    return faults


def nm_symbols(obj, flag):
    out = subprocess.run(["nm", flag, str(obj)], check=True, capture_output=True, text=True).stdout
    if flag == "--defined-only":
        return {f[2] for f in (line.split() for line in out.splitlines()) if len(f) == 3 and f[1] in "TDBRVW"}
    return {line.split()[-1] for line in out.splitlines() if line.strip()}


def objects(src, build, folder):
    objdir = build / "CMakeFiles" / f"{folder.target}.dir" / folder.sources
    for obj in sorted(objdir.glob("*.o")):
        if (src / folder.sources / obj.name[:-2]).exists():
            yield obj


def symbol_faults(src, build, folders, allowed):
    rank = {folder.name: i for i, folder in enumerate(folders)}
    owner = {}
    for folder in folders:
        for obj in objects(src, build, folder):
            for name in nm_symbols(obj, "--defined-only"):
                owner.setdefault(name, folder.name)
    faults = []
    for folder in folders:
        for obj in objects(src, build, folder):
            for name in sorted(nm_symbols(obj, "--undefined-only") - allowed):
                used = owner.get(name)
                if used is not None and rank[used] > rank[folder.name]:
                    faults.append(f"{folder.sources}/{obj.name[:-2]} uses {name} of {used}/")
    return faults


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    src, build = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    allowed = set(DECLARED_FUNCTION.findall((src / BACKEND_INTERFACE).read_text()))
    faults = []
    for lib, folders in LAYERS:
        for target in sorted({f.target for f in folders}):
            if not (build / "CMakeFiles" / f"{target}.dir").is_dir():
                sys.exit(f"check_layers: no objects of {target} under {build}")
        found = include_faults(src, folders) + symbol_faults(src, build, folders, allowed)
        print(f"{lib}: {' -> '.join(f.name for f in folders)}: {len(found)} against the order")
        faults += found
    for fault in faults:
        print("  " + fault)
    sys.exit(1 if faults else 0)


if __name__ == "__main__":
    main()
