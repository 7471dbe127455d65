#!/usr/bin/env python3
"""Generates the tables of zrstr's single-byte character sets.

Inputs:
  - The code pages of the table rows and US8ICL: glibc's charmaps
    (/usr/share/i18n/charmaps/<name>.gz, lines "<Uxxxx> /xNN name"), each checked to equal
    Python's codec of the same code page byte for byte.
  - TCVN3 (VN3 of TCVN 5712): the decode table below.
  - The case rules: the lists below (lower map, upper map and initcap letters over the bytes
    0x80-0xFF; ASCII is the same in every set).

Outputs, under src/zrstr/tables/:
  - zrstr_<set>_tables.cpp, one translation unit per set, plain integer arrays:
      k<Set>Decode[256]      byte -> UCS-2 unit, 0xFFFD = the byte has no character;
      k<Set>PageIndex[256]   high byte of a unit -> page number, 0 = no byte on that page;
      k<Set>Pages[]          256 bytes per page, page 0 all zero; entry = the unit's byte,
                             0 = none but for U+0000;
      k<Set>Lower/Upper[256] case maps; k<Set>Word[256] 1 for bytes that belong to words.
    ISO-8859-1 has only case tables (its mapping is arithmetic); US8ICL has kUs8iclDecode
    (EBCDIC byte -> ASCII byte, "?" = none) and kUs8iclEncode (unit 0x00-0xFF -> EBCDIC
    byte, 0x6F = none), the latter also the ASCII row's map into US8ICL.
  - zrstr_sbcs_tables.h: their declarations and one handle per set.
and tests/unit/zrstr/zrstr_sbcs_unicode_case.cpp: for the sets whose case maps follow
Unicode, the byte each byte 0x80-0xFF becomes under Python's single-character lower() and
upper() when that is one character of the same code page (else the byte itself).

Checks before writing: bytes 0x00-0x7F are ASCII, the bytes without a character are the
expected ones, no unit has two bytes, every case map takes a byte with a character to a
byte with a character.

Usage, from the repository root:
  python3 tools/gen_zrstr_sbcs.py [--check] [repo-root]
  --check  write nothing; exit 1 when regenerating would change a file.
"""
import codecs
import gzip
import os
import re
import sys

CHARMAPS = "/usr/share/i18n/charmaps"
TABLES = os.path.join("src", "zrstr", "tables")
HEADER = os.path.join(TABLES, "zrstr_sbcs_tables.h")
FIXTURE = os.path.join("tests", "unit", "zrstr", "zrstr_sbcs_unicode_case.cpp")
NO_UNIT = 0xFFFD

# The code-page rows: set, C++ name, charmap, Python codec, bytes without a character.
CODE_PAGES = [
    ("mswin1252", "Mswin1252", "CP1252", "cp1252", [0x81, 0x8D, 0x8F, 0x90, 0x9D]),
    ("mswin1251", "Mswin1251", "CP1251", "cp1251", [0x98]),
    ("iso8859p2", "Iso8859p2", "ISO-8859-2", "iso8859_2", []),
    ("iso8859p9", "Iso8859p9", "ISO-8859-9", "iso8859_9", []),
    ("iso8859p15", "Iso8859p15", "ISO-8859-15", "iso8859_15", []),
    ("koi8r", "Koi8r", "KOI8-R", "koi8_r", []),
    ("iso8859p5", "Iso8859p5", "ISO-8859-5", "iso8859_5", []),
    ("msdos866", "Msdos866", "IBM866", "cp866", []),
    ("mswin1253", "Mswin1253", "CP1253", "cp1253",
     [0x81, 0x88, 0x8A, 0x8C, 0x8D, 0x8E, 0x8F, 0x90, 0x98, 0x9A, 0x9C, 0x9D, 0x9E, 0x9F,
      0xAA, 0xD2, 0xFF]),
    ("iso8859p7", "Iso8859p7", "ISO-8859-7", "iso8859_7", [0xAE, 0xD2, 0xFF]),
    ("mswin1256", "Mswin1256", "CP1256", "cp1256", []),
    ("iso8859p6", "Iso8859p6", "ISO-8859-6", "iso8859_6",
     [0xA1, 0xA2, 0xA3] + list(range(0xA5, 0xAC)) + list(range(0xAE, 0xBB)) +
     [0xBC, 0xBD, 0xBE, 0xC0] + list(range(0xDB, 0xE0)) + list(range(0xF3, 0x100))),
]

# TCVN3 bytes 0xA0-0xFF; None = no character. Bytes 0x80-0x9F have none.
TCVN3_HIGH = [
    None, 0x0102, 0x00C2, 0x00CA, 0x00D4, 0x01A0, 0x01AF, 0x0110,   # A0
    0x0103, 0x00E2, 0x00EA, 0x00F4, 0x01A1, 0x01B0, 0x0111, None,   # A8
    None, None, None, None, None, 0x00E0, 0x1EA3, 0x00E3,           # B0
    0x00E1, 0x1EA1, None, 0x1EB1, 0x1EB3, 0x1EB5, 0x1EAF, None,     # B8
    None, None, None, None, None, None, 0x1EB7, 0x1EA7,             # C0
    0x1EA9, 0x1EAB, 0x1EA5, 0x1EAD, 0x00E8, None, 0x1EBB, 0x1EBD,   # C8
    0x00E9, 0x1EB9, 0x1EC1, 0x1EC3, 0x1EC5, 0x1EBF, 0x1EC7, 0x00EC, # D0
    0x1EC9, None, None, None, 0x0129, 0x00ED, 0x1ECB, 0x00F2,       # D8
    None, 0x1ECF, 0x00F5, 0x00F3, 0x1ECD, 0x1ED3, 0x1ED5, 0x1ED7,   # E0
    0x1ED1, 0x1ED9, 0x1EDD, 0x1EDF, 0x1EE1, 0x1EDB, 0x1EE3, 0x00F9, # E8
    None, 0x1EE7, 0x0169, 0x00FA, 0x1EE5, 0x1EEB, 0x1EED, 0x1EEF,   # F0
    0x1EE9, 0x1EF1, 0x1EF3, 0x1EF7, 0x1EF9, 0x00FD, 0x1EF5, None,   # F8
]

# US8ICL: code page 500 cut down to 7-bit ASCII, with these deviations.
US8ICL_DECODE_DEVIATIONS = {0x15: 0x0A, 0x22: 0x1C, 0x6A: 0x7C, 0x1C: 0x3F, 0xBB: 0x3F}
US8ICL_ENCODE_DEVIATIONS = {0x0A: 0x15, 0x1C: 0x22, 0x23: 0x6F, 0x7C: 0x6A, 0xA3: 0x7B}
US8ICL_NONE = 0x6F

# Case rules over bytes 0x80-0xFF. A map is a list of (first, last, change): every byte of
# first..last moves by change, or with last None, first becomes change. Letters are
# (first, last) ranges.
def span(first, last, delta):
    return [(b, b + delta) for b in range(first, last + 1)]


def pair(src, dst):
    return [(src, dst)]


def letters(*ranges):
    out = set()
    for r in ranges:
        first, last = r if isinstance(r, tuple) else (r, r)
        out.update(range(first, last + 1))
    return out


LATIN_LOWER = span(0xC0, 0xD6, 0x20) + span(0xD8, 0xDE, 0x20)
LATIN_UPPER = span(0xE0, 0xF6, -0x20) + span(0xF8, 0xFE, -0x20)
LATIN_LETTERS = letters((0xC0, 0xD6), (0xD8, 0xF6), (0xF8, 0xFF))


def greek(alpha_tonos, extra_letters):
    lower = (span(0xC1, 0xD1, 0x20) + span(0xD3, 0xDB, 0x20) + span(0xB8, 0xBA, 0x25) +
             span(0xBE, 0xBF, 0x3F) + pair(0xBC, 0xFC) + pair(alpha_tonos, 0xDC))
    upper = (span(0xE1, 0xF1, -0x20) + span(0xF3, 0xFB, -0x20) + pair(0xF2, 0xD3) +
             span(0xDD, 0xDF, -0x25) + span(0xFD, 0xFE, -0x3F) + pair(0xFC, 0xBC) +
             pair(0xDC, alpha_tonos) + pair(0xC0, 0xDA) + pair(0xE0, 0xDB))
    return lower, upper, letters(alpha_tonos, (0xB8, 0xBA), 0xBC, (0xBE, 0xD1), (0xD3, 0xFE),
                                 *extra_letters)


MSWIN1251_PAIRS = [(0x80, 0x90), (0x81, 0x83), (0x8A, 0x9A), (0x8C, 0x9C), (0x8D, 0x9D),
                   (0x8E, 0x9E), (0x8F, 0x9F), (0xA1, 0xA2), (0xA3, 0xBC), (0xA5, 0xB4),
                   (0xA8, 0xB8), (0xAA, 0xBA), (0xAF, 0xBF), (0xB2, 0xB3), (0xBD, 0xBE)]

CASE_RULES = {
    "iso8859p6": ([], [], set()),
    "mswin1256": ([], [], set()),
    "iso8859p7": greek(0xB6, []),
    "mswin1253": greek(0xA2, [0xB5]),
    "msdos866": (span(0x80, 0x8F, 0x20) + span(0x90, 0x9F, 0x50) +
                 [(b, b + 1) for b in (0xF0, 0xF2, 0xF4, 0xF6)],
                 span(0xA0, 0xAF, -0x20) + span(0xE0, 0xEF, -0x50) +
                 [(b, b - 1) for b in (0xF1, 0xF3, 0xF5, 0xF7)],
                 letters((0x80, 0xAF), (0xE0, 0xF7))),
    "iso8859p5": (span(0xA1, 0xAC, 0x50) + span(0xAE, 0xAF, 0x50) + span(0xB0, 0xCF, 0x20),
                  span(0xD0, 0xEF, -0x20) + span(0xF1, 0xFC, -0x50) + span(0xFE, 0xFF, -0x50),
                  letters((0xA1, 0xAC), (0xAE, 0xEF), (0xF1, 0xFC), (0xFE, 0xFF))),
    "koi8r": (span(0xE0, 0xFF, -0x20) + pair(0xB3, 0xA3),
              span(0xC0, 0xDF, 0x20) + pair(0xA3, 0xB3),
              letters(0xA3, 0xB3, (0xC0, 0xFF))),
    "mswin1251": (span(0xC0, 0xDF, 0x20) + MSWIN1251_PAIRS,
                  span(0xE0, 0xFF, -0x20) + [(b, a) for a, b in MSWIN1251_PAIRS],
                  letters((0x80, 0x81), 0x83, 0x8A, (0x8C, 0x90), 0x9A, (0x9C, 0x9F),
                          (0xA1, 0xA3), 0xA5, 0xA8, 0xAA, 0xAF, (0xB2, 0xB4), 0xB8, 0xBA,
                          (0xBC, 0xFF))),
    "iso8859p1": (LATIN_LOWER, LATIN_UPPER, LATIN_LETTERS),
    "iso8859p15": (LATIN_LOWER + [(0xA6, 0xA8), (0xB4, 0xB8), (0xBC, 0xBD), (0xBE, 0xFF)],
                   LATIN_UPPER + [(0xA8, 0xA6), (0xB8, 0xB4), (0xBD, 0xBC), (0xFF, 0xBE)],
                   LATIN_LETTERS | letters(0xA6, 0xA8, 0xB4, 0xB8, (0xBC, 0xBE))),
    "iso8859p9": (LATIN_LOWER, LATIN_UPPER, LATIN_LETTERS),
    "iso8859p2": (LATIN_LOWER + [(b, b + 0x10) for b in
                                 (0xA1, 0xA3, 0xA5, 0xA6, 0xA9, 0xAA, 0xAB, 0xAC, 0xAE, 0xAF)],
                  LATIN_UPPER + [(b, b - 0x10) for b in
                                 (0xB1, 0xB3, 0xB5, 0xB6, 0xB9, 0xBA, 0xBB, 0xBC, 0xBE, 0xBF)],
                  letters(0xA1, 0xA3, (0xA5, 0xA6), (0xA9, 0xAC), (0xAE, 0xAF), 0xB1, 0xB3,
                          (0xB5, 0xB6), (0xB9, 0xBC), (0xBE, 0xD6), (0xD8, 0xF6),
                          (0xF8, 0xFE))),
    "mswin1252": (LATIN_LOWER + [(0x8A, 0x9A), (0x8C, 0x9C), (0x8E, 0x9E), (0x9F, 0xFF)],
                  LATIN_UPPER + [(0x9A, 0x8A), (0x9C, 0x8C), (0x9E, 0x8E), (0xFF, 0x9F)],
                  LATIN_LETTERS | letters(0x83, 0x8A, 0x8C, 0x8E, 0x9A, 0x9C, (0x9E, 0x9F))),
}


def tcvn3_case():
    lower = [(b, b + 7) for b in range(0xA1, 0xA8)]
    upper = [(b, b - 7) for b in range(0xA8, 0xAF)]
    groups = [([0xB5, 0xB6, 0xB7, 0xB8, 0xB9], ord("A")),
              ([0xBB, 0xBC, 0xBD, 0xBE, 0xBF, 0xC6], 0xA1),
              (list(range(0xC7, 0xCC)), 0xA2),
              ([0xCC, 0xCE, 0xCF, 0xD0, 0xD1], ord("E")),
              (list(range(0xD2, 0xD7)), 0xA3),
              ([0xD7, 0xD8, 0xDC, 0xDD, 0xDE], ord("I")),
              ([0xDF, 0xE1, 0xE2, 0xE3, 0xE4], ord("O")),
              (list(range(0xE5, 0xEA)), 0xA4),
              (list(range(0xEA, 0xEF)), 0xA5),
              ([0xEF, 0xF1, 0xF2, 0xF3, 0xF4], ord("U")),
              (list(range(0xF5, 0xFA)), 0xA6),
              (list(range(0xFA, 0xFF)), ord("Y"))]
    for sources, target in groups:
        upper += [(b, target) for b in sources]
    # Initcap in this set: every byte but ASCII white space belongs to a word.
    return lower, upper, set(range(256)) - {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20}


CHARMAP_LINE = re.compile(r"<U([0-9A-Fa-f]{4,8})>\s+/x([0-9a-fA-F]{2})\s")


def fail(message):
    sys.stderr.write("gen_zrstr_sbcs: %s\n" % message)
    sys.exit(1)


def read_charmap(name):
    decode = {}
    with gzip.open(os.path.join(CHARMAPS, name + ".gz"), "rt", encoding="ascii",
                   errors="replace") as f:
        for line in f:
            m = CHARMAP_LINE.match(line)
            if m:
                byte = int(m[2], 16)
                if byte in decode:
                    fail("%s: byte 0x%02X mapped twice" % (name, byte))
                decode[byte] = int(m[1], 16)
    return decode


def python_decode(codec):
    decode = {}
    for b in range(256):
        try:
            decode[b] = ord(bytes([b]).decode(codec))
        except UnicodeDecodeError:
            pass
    return decode


def tcvn3_decode():
    decode = {b: b for b in range(0x80)}
    for i, unit in enumerate(TCVN3_HIGH):
        if unit is not None:
            decode[0xA0 + i] = unit
    return decode


def check_code_page(name, decode, unassigned):
    for b in range(0x80):
        if decode.get(b) != b:
            fail("%s: byte 0x%02X is not ASCII" % (name, b))
    missing = sorted(set(range(256)) - set(decode))
    if missing != sorted(unassigned):
        fail("%s: bytes without a character %s, expected %s"
             % (name, [hex(b) for b in missing], [hex(b) for b in unassigned]))
    units = [u for b, u in decode.items() if b >= 0x80]
    if len(set(units)) != len(units) or any(u < 0x80 or u > 0xFFFF for u in units):
        fail("%s: a unit has two bytes or lies outside 0x80-0xFFFF" % name)


def case_tables(name, decode, rule):
    lower_pairs, upper_pairs, word = rule
    lower, upper = list(range(256)), list(range(256))
    for b in range(26):
        lower[ord("A") + b] = ord("a") + b
        upper[ord("a") + b] = ord("A") + b
    for table, pairs in ((lower, lower_pairs), (upper, upper_pairs)):
        for src, dst in pairs:
            if dst not in decode or src < 0x80:
                fail("%s: case pair 0x%02X -> 0x%02X leaves the code page" % (name, src, dst))
            table[src] = dst
    # ASCII letters and digits belong to words unless the rule names its own ASCII words.
    if not any(b < 0x80 for b in word):
        word = word | {b for b in range(0x80) if chr(b).isalnum()}
    return lower, upper, [1 if b in word else 0 for b in range(256)]


def int_array(ctype, name, values, per_line, fmt):
    lines = ["const %s %s[%d] = {" % (ctype, name, len(values))]
    for i in range(0, len(values), per_line):
        lines.append("    " + " ".join(fmt % v + "," for v in values[i:i + per_line]))
    lines.append("};")
    return lines


def encode_pages(decode):
    pages = {}
    for byte, unit in decode.items():
        pages.setdefault(unit >> 8, [0] * 256)[unit & 0xFF] = byte
    order = sorted(pages)
    index = [0] * 256
    flat = [0] * 256
    for number, page in enumerate(order, start=1):
        index[page] = number
        flat += pages[page]
    return index, flat


def source_file(set_name, source, arrays):
    lines = ["// generated by tools/gen_zrstr_sbcs.py from %s; do not edit" % source,
             '#include "zrstr_sbcs_tables.h"', "", "namespace zrstr_internal {", ""]
    for array in arrays:
        lines += array + [""]
    lines.append("}  // namespace zrstr_internal")
    return os.path.join(TABLES, "zrstr_%s_tables.cpp" % set_name), "\n".join(lines) + "\n"


def code_page_arrays(cname, decode):
    """The three arrays and the size of the pages array."""
    index, pages = encode_pages(decode)
    return len(pages), [int_array("uint16_t", "k%sDecode" % cname,
                      [decode.get(b, NO_UNIT) for b in range(256)], 8, "0x%04X"),
            int_array("uint8_t", "k%sPageIndex" % cname, index, 16, "%d"),
            int_array("uint8_t", "k%sPages" % cname, pages, 16, "0x%02X")]


def case_arrays(cname, tables):
    return [int_array("uint8_t", "k%s%s" % (cname, kind), table, 16, "0x%02X")
            for kind, table in zip(("Lower", "Upper", "Word"), tables)]


def us8icl_tables():
    cp500 = read_charmap("IBM500")
    if cp500 != python_decode("cp500"):
        fail("IBM500: glibc's charmap and Python's cp500 differ")
    decode = [cp500[b] if cp500[b] < 0x80 else ord("?") for b in range(256)]
    for b, v in US8ICL_DECODE_DEVIATIONS.items():
        decode[b] = v
    to_byte = {u: b for b, u in cp500.items()}
    encode = [to_byte[u] if u < 0x80 else US8ICL_NONE for u in range(256)]
    for u, b in US8ICL_ENCODE_DEVIATIONS.items():
        encode[u] = b
    return decode, encode


def header(code_pages, case_sets):
    lines = ["// generated by tools/gen_zrstr_sbcs.py; do not edit",
             "// The tables of the single-byte sets (zrstr_<set>_tables.cpp) and one handle per set.",
             "#pragma once", "", "#include <cstdint>", "",
             "namespace zrstr_internal {", "",
             "// A code page: decode[byte] is the byte's UCS-2 unit, 0xFFFD when it has none. A unit",
             "// encodes to pages[page_index[unit >> 8] * 256 + (unit & 0xFF)]; 0 means no byte, but",
             "// for U+0000 (page 0 is all zero).",
             "struct code_page_tables {",
             "    const uint16_t* decode;",
             "    const uint8_t* page_index;",
             "    const uint8_t* pages;",
             "};", "",
             "// A case rule, 256 entries each: the byte in lower and in upper case, and whether the",
             "// byte belongs to a word (1) or separates words (0) for initial capitals.",
             "struct case_tables {",
             "    const uint8_t* lower;",
             "    const uint8_t* upper;",
             "    const uint8_t* word;",
             "};", ""]
    for cname, size in code_pages:
        lines += ["extern const uint16_t k%sDecode[256];" % cname,
                  "extern const uint8_t k%sPageIndex[256];" % cname,
                  "extern const uint8_t k%sPages[%d];" % (cname, size),
                  "inline constexpr code_page_tables k%sCodePage = {k%sDecode, k%sPageIndex, k%sPages};"
                  % (cname, cname, cname, cname), ""]
    for cname in case_sets:
        lines += ["extern const uint8_t k%sLower[256];" % cname,
                  "extern const uint8_t k%sUpper[256];" % cname,
                  "extern const uint8_t k%sWord[256];" % cname,
                  "inline constexpr case_tables k%sCase = {k%sLower, k%sUpper, k%sWord};"
                  % (cname, cname, cname, cname), ""]
    lines += ["// US8ICL: EBCDIC byte -> ASCII byte (\"?\" = none); unit 0x00-0xFF -> EBCDIC byte",
              "// (0x6F = none), also the ASCII row's map into US8ICL.",
              "extern const uint8_t kUs8iclDecode[256];",
              "extern const uint8_t kUs8iclEncode[256];", "",
              "}  // namespace zrstr_internal"]
    return HEADER, "\n".join(lines) + "\n"


def unicode_case_fixture(rows):
    """rows: (charset id, Python codec, decode) of the sets whose case maps follow Unicode."""
    ids, lower, upper = [], [], []
    for charset_id, codec, decode in rows:
        ids.append(charset_id)
        for out, method in ((lower, str.lower), (upper, str.upper)):
            for b in range(0x80, 0x100):
                target = b
                if b in decode:
                    mapped = method(chr(decode[b]))
                    if len(mapped) == 1:
                        try:
                            target = mapped.encode(codec)[0]
                        except UnicodeEncodeError:
                            pass
                out.append(target)
    lines = ["// generated by tools/gen_zrstr_sbcs.py from Python's codecs and str.lower()/upper();",
             "// do not edit. Per row (charset id in kSbcsUnicodeCaseRows), the byte each byte",
             "// 0x80-0xFF becomes under Unicode's case mapping within the code page.",
             "#include <cstdint>", "", "namespace zrstr_test {", "",
             "extern const int32_t kSbcsUnicodeCaseRows[%d];" % len(ids),
             "extern const uint8_t kSbcsUnicodeLower[%d];" % len(lower),
             "extern const uint8_t kSbcsUnicodeUpper[%d];" % len(upper), ""]
    lines += int_array("int32_t", "kSbcsUnicodeCaseRows", ids, 16, "%d") + [""]
    lines += int_array("uint8_t", "kSbcsUnicodeLower", lower, 16, "0x%02X") + [""]
    lines += int_array("uint8_t", "kSbcsUnicodeUpper", upper, 16, "0x%02X") + [""]
    lines.append("}  // namespace zrstr_test")
    return FIXTURE, "\n".join(lines) + "\n"


CHARSET_IDS = {"mswin1252": 12, "mswin1251": 14, "iso8859p1": 15, "iso8859p2": 16,
               "iso8859p9": 17, "iso8859p15": 18, "koi8r": 19, "iso8859p5": 20,
               "msdos866": 21, "mswin1253": 23, "iso8859p7": 24, "mswin1256": 25,
               "iso8859p6": 26}


def outputs():
    files = []
    code_page_sizes = []
    case_sets = []
    fixture_rows = [(CHARSET_IDS["iso8859p1"], "latin_1", {b: b for b in range(256)})]
    for set_name, cname, charmap, codec, unassigned in CODE_PAGES:
        decode = read_charmap(charmap)
        if decode != python_decode(codec):
            fail("%s: glibc's charmap and Python's %s differ" % (charmap, codec))
        check_code_page(set_name, decode, unassigned)
        tables = case_tables(set_name, decode, CASE_RULES[set_name])
        pages_size, arrays = code_page_arrays(cname, decode)
        files.append(source_file(set_name, "glibc's %s charmap and the case lists" % charmap,
                                 arrays + case_arrays(cname, tables)))
        code_page_sizes.append((cname, pages_size))
        case_sets.append(cname)
        fixture_rows.append((CHARSET_IDS[set_name], codec, decode))

    tcvn3 = tcvn3_decode()
    check_code_page("tcvn3", tcvn3, list(range(0x80, 0xA0)) +
                    [0xA0 + i for i, u in enumerate(TCVN3_HIGH) if u is None])
    if len(tcvn3) - 0x80 != 74:
        fail("tcvn3: %d characters above 0x7F, expected 74" % (len(tcvn3) - 0x80))
    pages_size, arrays = code_page_arrays("Tcvn3", tcvn3)
    files.append(source_file("tcvn3", "the TCVN3 table in the tool",
                             arrays + case_arrays("Tcvn3", case_tables("tcvn3", tcvn3,
                                                                       tcvn3_case()))))
    code_page_sizes.append(("Tcvn3", pages_size))
    case_sets.append("Tcvn3")

    latin1 = {b: b for b in range(256)}
    files.append(source_file("iso8859p1", "the Latin case lists",
                             case_arrays("Iso8859p1", case_tables("iso8859p1", latin1,
                                                                  CASE_RULES["iso8859p1"]))))
    case_sets.append("Iso8859p1")

    decode, encode = us8icl_tables()
    files.append(source_file("us8icl", "glibc's IBM500 charmap with US8ICL's deviations",
                             [int_array("uint8_t", "kUs8iclDecode", decode, 16, "0x%02X"),
                              int_array("uint8_t", "kUs8iclEncode", encode, 16, "0x%02X")]))

    files.append(header(code_page_sizes, case_sets))
    files.append(unicode_case_fixture(fixture_rows))
    return files


def main(argv):
    args = argv[1:]
    check = "--check" in args
    args = [a for a in args if a != "--check"]
    root = args[0] if args else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    stale = []
    for relative, text in outputs():
        path = os.path.join(root, relative)
        current = open(path, encoding="utf-8").read() if os.path.exists(path) else None
        if current == text:
            state = "unchanged"
        elif check:
            stale.append(relative)
            state = "STALE"
        else:
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
            state = "written"
        print("%s: %s" % (relative, state))
    if stale:
        sys.stderr.write("generated files are not current; run python3 tools/gen_zrstr_sbcs.py\n")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
