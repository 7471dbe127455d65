#!/usr/bin/env python3
"""Every operation a library declares in its public headers is defined in it.

Usage: check_public_symbols.py <source dir> <build dir>

For each src/<lib>/include tree, the extern "C" function declarations of its
headers are read (comments, preprocessor lines, attributes and inline
definitions set aside) and looked up among the symbols that the library's
archive, <build dir>/libzr_<lib>.a, defines (nm). A declared name that the
archive does not define fails the check, unless KNOWN_UNDEFINED below lists
it with the reason. Prints every library's count and each missing name.
"""
import pathlib
import re
import subprocess
import sys

# Names declared in a public header and legitimately defined elsewhere, with
# the reason. Keep it short.
_BACKEND = ("gateway/session/gw_backend.h: a handler of the database backend, defined by the backend linked "
            "into the program (the Oracle backend, or the scripted test backend in the frame's tests)")
KNOWN_UNDEFINED = {
    name: _BACKEND
    for name in (
        "gw_cancel_for_stop", "gw_cancel_thread", "gw_csr_batch_update", "gw_csr_close", "gw_csr_execute_direct",
        "gw_csr_execute_prepared", "gw_csr_fetch", "gw_csr_get", "gw_csr_prepare_describe",
        "gw_csr_prepare_execute", "gw_csr_release", "gw_dblink_login", "gw_dblink_sesskey_reply",
        "gw_lob_get_length", "gw_lob_read", "gw_long_read", "gw_make_zr_err_stack",
        "gw_oraconn_disconnect", "gw_process_gtx", "gw_session_idle", "gw_session_idle_ms", "gw_trans_commit",
    )
}

COMMENT = re.compile(r"/\*.*?\*/|//[^\n]*", re.S)
ATTRIBUTE = re.compile(r"__attribute__\s*\(\(.*?\)\)|\[\[.*?\]\]", re.S)
STRING = re.compile(r'"(?:\\.|[^"\\])*"')
FUNCTION_NAME = re.compile(r"([A-Za-z_]\w*)\s*\($")


def strip_preprocessor(text):
    """Drops preprocessor lines, continuation lines included."""
    kept, continued = [], False
    for line in text.splitlines():
        if continued or line.lstrip().startswith("#"):
            continued = line.rstrip().endswith("\\")
            continue
        kept.append(line)
    return "\n".join(kept)


def declared_functions(text):
    """Names of the functions declared (not defined) inside extern "C" blocks."""
    text = strip_preprocessor(COMMENT.sub(" ", text))
    text = ATTRIBUTE.sub(" ", text)
    text = STRING.sub(lambda m: m.group(0) if m.group(0) == '"C"' else '""', text)
    names = []
    blocks = []  # kinds of the open braces: "extern", "namespace" or "body"
    statement, had_body = "", False
    for ch in text:
        if ch == "{":
            head = " ".join(statement.split())
            if head.endswith('extern "C"'):
                blocks.append("extern")
                statement = ""
            elif head.startswith("namespace") or " namespace " in f" {head} ":
                blocks.append("namespace")
                statement = ""
            else:
                blocks.append("body")
                had_body = True
                statement += ch
            continue
        if ch == "}":
            kind = blocks.pop() if blocks else "body"
            if kind != "body":
                statement, had_body = "", False
            elif not blocks or blocks[-1] != "body":
                # Back at declaration level: a function body ends its
                # statement here; a struct or enum goes on to its ";".
                head = " ".join(statement.split())
                if "(" in head.split("{", 1)[0] and not head.startswith(("typedef", "struct", "enum", "union")):
                    statement, had_body = "", False
                else:
                    statement += ch
            else:
                statement += ch
            continue
        if ch == ";" and (not blocks or blocks[-1] != "body"):
            in_extern_c = bool(blocks) and blocks[-1] == "extern"
            head = " ".join(statement.split())
            if in_extern_c and not had_body and not head.startswith("typedef") and "(" in head:
                prefix = head.split("(", 1)[0] + "("
                match = FUNCTION_NAME.search(prefix)
                if match and "(*" not in head.replace(" ", "").split(")", 1)[0]:
                    names.append(match.group(1))
            statement, had_body = "", False
            continue
        statement += ch
    return names


def defined_symbols(archive):
    out = subprocess.run(["nm", "--defined-only", "-g", str(archive)], check=True, capture_output=True,
                         text=True).stdout
    symbols = set()
    for line in out.splitlines():
        parts = line.split()
        if len(parts) == 3:
            symbols.add(parts[2])
    return symbols


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    source, build = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    failed = False
    for include in sorted(source.glob("src/*/include")):
        lib = include.parent.name
        declared = {}
        for header in sorted(include.rglob("*.h")):
            for name in declared_functions(header.read_text()):
                declared.setdefault(name, header.relative_to(source))
        archive = build / f"libzr_{lib}.a"
        defined = defined_symbols(archive) if archive.exists() else set()
        undefined = sorted(n for n in declared if n not in defined)
        missing = [n for n in undefined if n not in KNOWN_UNDEFINED]
        print(f"{lib}: {len(declared)} operations declared, {len(missing)} not defined"
              + ("" if archive.exists() else f" (no {archive.name})"))
        for name in missing:
            print(f"  {name} ({declared[name]})")
        excused = len(undefined) - len(missing)
        if excused:
            print(f"  {excused} defined elsewhere: " + "; ".join(sorted({KNOWN_UNDEFINED[n] for n in undefined
                                                                           if n in KNOWN_UNDEFINED})))
        failed = failed or bool(missing)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
