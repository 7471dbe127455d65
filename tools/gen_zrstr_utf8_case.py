#!/usr/bin/env python3
"""Generates the case tables of the UTF-8 row: src/zrstr/tables/zrstr_utf8_case.inc.

Input: the mapping lists below, in this notation, separated by ";":
  "U+AAAA to U+BBBB"                      one character AAAA mapped to BBBB;
  "U+AAAA to U+BBBB: +N each"             every character of AAAA..BBBB moves by N;
  "U+AAAA to U+BBBB, every second: +N"    AAAA and every second character after it, up to
                                          BBBB, moves by N.
These lists, not Unicode's database, define the mappings: they differ from it (modifier
letters and script capitals are paired here, some characters Unicode maps are not).

Outputs:
  - two dense tables of 16-bit targets for two-byte characters U+00C0..U+05BF (0 = no
    mapping), lower and upper case;
  - two sorted arrays of 14-byte records (7-byte NUL-padded source, 7-byte NUL-padded
    target, both UTF-8) for three-byte characters, lower and upper case. They also hold the
    records whose target is a two-byte character; the converter finds and skips those.

Checks before writing: every source is a character of the stated length, every two-byte
target is a two-byte character, no source is listed twice, the record counts are 502
(lower) and 489 (upper).

Rerun from the repository root:  python3 tools/gen_zrstr_utf8_case.py
"""
import os
import re
import sys

TWO_BYTE_LOWER = """
U+00C0 to U+00D6: +32 each; U+00D8 to U+00DE: +32 each; U+0100 to U+012E, every second: +1;
U+0132 to U+0136, every second: +1; U+0139 to U+0147, every second: +1; U+014A to U+0176,
every second: +1; U+0178 to U+00FF; U+0179 to U+017D, every second: +1; U+0181 to U+0253;
U+0182 to U+0184, every second: +1; U+0186 to U+0254; U+0187 to U+0188; U+018A to U+0257;
U+018B to U+018C; U+018E to U+018F: +202 each; U+0190 to U+025B; U+0191 to U+0192; U+0193 to
U+0260; U+0194 to U+0263; U+0196 to U+0269; U+0197 to U+0268; U+0198 to U+0199; U+019C to
U+026F; U+019D to U+0272; U+01A0 to U+01A4, every second: +1; U+01A7 to U+01A8; U+01A9 to
U+0283; U+01AC to U+01AD; U+01AE to U+0288; U+01AF to U+01B0; U+01B1 to U+01B2: +217 each;
U+01B3 to U+01B5, every second: +1; U+01B7 to U+0292; U+01B8 to U+01B9; U+01BC to U+01BD;
U+01C4 to U+01C6; U+01C7 to U+01C9; U+01CA to U+01CC; U+01CD to U+01DB, every second: +1;
U+01DE to U+01F0, every second: +1; U+01F1 to U+01F3; U+01F2 to U+021E, every second: +1;
U+0220 to U+019E; U+0222 to U+0232, every second: +1; U+023B to U+023C; U+023D to U+019A;
U+0241 to U+0242; U+0243 to U+0180; U+0244 to U+0289; U+0245 to U+028C; U+0246 to U+0248,
every second: +1; U+024C to U+024E, every second: +1; U+0370 to U+0372, every second: +1;
U+0376 to U+0377; U+0386 to U+03AC; U+0388 to U+038A: +37 each; U+038C to U+03CC; U+038E to
U+038F: +63 each; U+0391 to U+03A1: +32 each; U+03A3 to U+03AB: +32 each; U+03E2 to U+03EE,
every second: +1; U+03F7 to U+03F8; U+03FA to U+03FB; U+0400 to U+040F: +80 each; U+0410 to
U+042F: +32 each; U+0460 to U+0480, every second: +1; U+04BE to U+04BF; U+04C1 to U+04CD,
every second: +1; U+04D0 to U+0526, every second: +1; U+0531 to U+0556: +48 each.
"""

TWO_BYTE_UPPER = """
U+00E0 to U+00F6: -32 each; U+00F8 to U+00FE: -32 each; U+00FF to U+0178; U+0101 to U+012F,
every second: -1; U+0133 to U+0137, every second: -1; U+013A to U+0148, every second: -1;
U+014B to U+0177, every second: -1; U+017A to U+017E, every second: -1; U+0180 to U+0243;
U+0183 to U+0185, every second: -1; U+0188 to U+0187; U+018C to U+018B; U+018E to U+018F:
+48 each; U+0192 to U+0191; U+0199 to U+0198; U+019A to U+023D; U+019E to U+0220; U+01A1 to
U+01A5, every second: -1; U+01A8 to U+01A7; U+01AD to U+01AC; U+01B0 to U+01AF; U+01B4 to
U+01B6, every second: -1; U+01B9 to U+01B8; U+01BD to U+01BC; U+01C6 to U+01C4; U+01C9 to
U+01C7; U+01CC to U+01CA; U+01CE to U+01DC, every second: -1; U+01DF to U+021F, every
second: -1; U+0223 to U+0233, every second: -1; U+023C to U+023B; U+0242 to U+0241; U+0247
to U+0249, every second: -1; U+024D to U+024F, every second: -1; U+0253 to U+0181; U+0254 to
U+0186; U+0255 to U+0256: -192 each; U+0257 to U+018A; U+0258 to U+0259: -202 each; U+025A
to U+019A; U+025B to U+0190; U+025C to U+025F: -192 each; U+0260 to U+0193; U+0261 to
U+0262: -192 each; U+0263 to U+0194; U+0264 to U+0267: -192 each; U+0268 to U+0197; U+0269
to U+0196; U+026F to U+019C; U+0272 to U+019D; U+0283 to U+01A9; U+0288 to U+01AE; U+0289 to
U+0244; U+028A to U+028B: -217 each; U+028C to U+0245; U+0292 to U+01B7; U+0371 to U+0373,
every second: -1; U+0377 to U+0376; U+03AC to U+0386; U+03AD to U+03AF: -37 each; U+03B1 to
U+03C1: -32 each; U+03C3 to U+03CB: -32 each; U+03E3 to U+03EF, every second: -1; U+03F8 to
U+03F7; U+03FB to U+03FA; U+0430 to U+044F: -32 each; U+0450 to U+045F: -80 each; U+0461 to
U+0481, every second: -1; U+04BF to U+04BE; U+04C2 to U+04CE, every second: -1; U+04D1 to
U+0527, every second: -1; U+0561 to U+0586: -48 each.
"""

THREE_BYTE_LOWER = """
U+10A0 to U+10C5: +7264 each; U+1D2C to U+1D43; U+1D2E to U+1D47; U+1D30 to U+1D31: +24
each; U+1D33 to U+1D4D; U+1D37 to U+1D4F; U+1D39 to U+1D50; U+1D3C to U+1D52; U+1D3E to
U+1D56; U+1D40 to U+1D41: +23 each; U+1E00 to U+1E94, every second: +1; U+1EA0 to U+1EFE,
every second: +1; U+1F08 to U+1F0F: -8 each; U+1F18 to U+1F1D: -8 each; U+1F28 to U+1F2F: -8
each; U+1F38 to U+1F3F: -8 each; U+1F48 to U+1F4D: -8 each; U+1F59 to U+1F5F, every second:
-8; U+1F68 to U+1F6F: -8 each; U+1FB8 to U+1FB9: -8 each; U+1FBA to U+1F70; U+1FC8 to
U+1FCA, every second: -86; U+1FD8 to U+1FD9: -8 each; U+1FDA to U+1F76; U+1FE8 to U+1FE9: -8
each; U+1FEA to U+1F7A; U+1FEC to U+1FE5; U+1FF8 to U+1F78; U+1FFA to U+1F7C; U+2112 to
U+2113; U+2130 to U+212F; U+2132 to U+214E; U+213E to U+213D; U+213F to U+213C; U+2145 to
U+2146; U+24B6 to U+24CF: +26 each; U+2C00 to U+2C2E: +48 each; U+2C60 to U+2C61; U+2C63 to
U+1D7D; U+2C67 to U+2C6B, every second: +1; U+2C72 to U+2C73; U+2C75 to U+2C76; U+2C7D to
U+1D5B; U+2C80 to U+2CE2, every second: +1; U+2CEB to U+2CED, every second: +1; U+A640 to
U+A66C, every second: +1; U+A680 to U+A696, every second: +1; U+A722 to U+A72E, every
second: +1; U+A732 to U+A76E, every second: +1; U+A779 to U+A77B, every second: +1; U+A77D
to U+1D79; U+A77E to U+A786, every second: +1; U+A78B to U+A78C; U+A790 to U+A791; U+A7A0 to
U+A7A8, every second: +1; U+FF21 to U+FF3A: +32 each.
"""

THREE_BYTE_UPPER = """
U+1D43 to U+1D2C; U+1D47 to U+1D2E; U+1D48 to U+1D49: -24 each; U+1D4D to U+1D33; U+1D4F to
U+1D37; U+1D50 to U+1D39; U+1D52 to U+1D3C; U+1D56 to U+1D3E; U+1D57 to U+1D58: -23 each;
U+1D5B to U+2C7D; U+1D79 to U+A77D; U+1D7D to U+2C63; U+1E01 to U+1E95, every second: -1;
U+1EA1 to U+1EFF, every second: -1; U+1F00 to U+1F07: +8 each; U+1F10 to U+1F15: +8 each;
U+1F20 to U+1F27: +8 each; U+1F30 to U+1F37: +8 each; U+1F40 to U+1F45: +8 each; U+1F51 to
U+1F57, every second: +8; U+1F60 to U+1F67: +8 each; U+1F70 to U+1FBA; U+1F72 to U+1F74,
every second: +86; U+1F76 to U+1FDA; U+1F78 to U+1FF8; U+1F7A to U+1FEA; U+1F7C to U+1FFA;
U+1FB0 to U+1FB1: +8 each; U+1FD0 to U+1FD1: +8 each; U+1FE0 to U+1FE1: +8 each; U+1FE5 to
U+1FEC; U+2113 to U+2112; U+212F to U+2130; U+213C to U+213F; U+213D to U+213E; U+2146 to
U+2145; U+214E to U+2132; U+24D0 to U+24E9: -26 each; U+2C30 to U+2C5E: -48 each; U+2C61 to
U+2C60; U+2C68 to U+2C6C, every second: -1; U+2C73 to U+2C72; U+2C76 to U+2C75; U+2C81 to
U+2CE3, every second: -1; U+2CEC to U+2CEE, every second: -1; U+2D00 to U+2D25: -7264 each;
U+A641 to U+A66D, every second: -1; U+A681 to U+A697, every second: -1; U+A723 to U+A72F,
every second: -1; U+A733 to U+A76F, every second: -1; U+A77A to U+A77C, every second: -1;
U+A77F to U+A787, every second: -1; U+A78C to U+A78B; U+A791 to U+A790; U+A7A1 to U+A7A9,
every second: -1; U+FF41 to U+FF5A: -32 each.
"""

# Two-byte pairs of the lists above that join unrelated letters (a letter and one that is
# neither its case partner nor the same letter by name): they are left unmapped.
TWO_BYTE_LOWER_UNRELATED = {0x01F0, 0x01F6}
TWO_BYTE_UPPER_UNRELATED = {0x018E, 0x018F, 0x01F1, 0x01F7, 0x0255, 0x0256, 0x025A, 0x025C,
                            0x025D, 0x025E, 0x025F, 0x0261, 0x0262, 0x0264, 0x0265, 0x0266,
                            0x0267}

# Three-byte characters whose case partner is a two-byte character; the tables hold them
# so that the lookup finds them, and the converter leaves them unchanged.
THREE_BYTE_LOWER_TO_TWO_BYTE = {
    0x1D34: 0x02B0, 0x1D36: 0x02B2, 0x1D38: 0x02E1, 0x1D3F: 0x02B3, 0x1D42: 0x02B7,
    0x1E9E: 0x00DF, 0x2C62: 0x026B, 0x2C64: 0x027D, 0x2C6D: 0x0251, 0x2C6E: 0x0271,
    0x2C6F: 0x0250, 0x2C70: 0x0252, 0x2C7E: 0x023F, 0x2C7F: 0x0240, 0xA78D: 0x0265,
}
THREE_BYTE_UPPER_TO_TWO_BYTE = {0x2C65: 0x023A, 0x2C66: 0x023E}

LOWER_RECORDS = 502
UPPER_RECORDS = 489
TWO_BYTE_FIRST = 0x00C0  # lead 0xC3
TWO_BYTE_END = 0x05C0    # behind lead 0xD6
OUTPUT = os.path.join("src", "zrstr", "tables", "zrstr_utf8_case.inc")

ITEM = re.compile(r"U\+([0-9A-F]{4}) to U\+([0-9A-F]{4})"
                  r"(?:, every second: ([+-]\d+)|: ([+-]\d+) each)?")


def fail(message):
    sys.stderr.write("gen_zrstr_utf8_case: %s\n" % message)
    sys.exit(1)


def parse(text, name):
    mapping = {}
    for item in " ".join(text.split()).split(";"):
        item = item.strip().rstrip(".")
        if not item:
            continue
        m = ITEM.fullmatch(item)
        if not m:
            fail("%s: cannot read %r" % (name, item))
        first, last = int(m[1], 16), int(m[2], 16)
        if m[3] or m[4]:
            step, delta = (2, int(m[3])) if m[3] else (1, int(m[4]))
            pairs = [(s, s + delta) for s in range(first, last + 1, step)]
        else:
            pairs = [(first, last)]
        for source, target in pairs:
            if source in mapping:
                fail("%s: U+%04X listed twice" % (name, source))
            mapping[source] = target
    return mapping


def utf8_len(cp):
    return 1 if cp < 0x80 else 2 if cp < 0x800 else 3 if cp < 0x10000 else 4


def two_byte_table(mapping, unrelated, name):
    table = [0] * (TWO_BYTE_END - TWO_BYTE_FIRST)
    for source, target in mapping.items():
        if not TWO_BYTE_FIRST <= source < TWO_BYTE_END or utf8_len(target) != 2:
            fail("%s: U+%04X -> U+%04X is not two-byte to two-byte" % (name, source, target))
        if source not in unrelated:
            table[source - TWO_BYTE_FIRST] = target
    for source in unrelated:
        if source not in mapping:
            fail("%s: unrelated pair U+%04X is not in the list" % (name, source))
    return table


def records(mapping, two_byte_targets, count, name):
    for source in two_byte_targets:
        if source in mapping:
            fail("%s: U+%04X listed twice" % (name, source))
    merged = dict(mapping)
    merged.update(two_byte_targets)
    for source, target in merged.items():
        if utf8_len(source) != 3 or utf8_len(target) not in (2, 3):
            fail("%s: U+%04X -> U+%04X has the wrong length" % (name, source, target))
    if len(merged) != count:
        fail("%s: %d records, expected %d" % (name, len(merged), count))
    # UTF-8 byte order equals code point order.
    return sorted(merged.items())


def c_bytes(cp):
    return "{" + ", ".join("0x%02X" % b for b in chr(cp).encode("utf-8")) + "}"


def emit_two_byte(lines, name, table):
    lines.append("constexpr uint16_t %s[%d] = {" % (name, len(table)))
    for i in range(0, len(table), 8):
        lines.append("    " + " ".join("0x%04X," % v for v in table[i:i + 8]))
    lines.append("};")
    lines.append("")


def emit_records(lines, name, recs):
    lines.append("extern \"C\" const zrstr_utf8_case_rec_t %s[%d] = {" % (name, len(recs)))
    for source, target in recs:
        lines.append("    {%s, %s},  // U+%04X -> U+%04X" % (c_bytes(source), c_bytes(target),
                                                        source, target))
    lines.append("};")
    lines.append("")


def main():
    lower2 = two_byte_table(parse(TWO_BYTE_LOWER, "two-byte lower"),
                            TWO_BYTE_LOWER_UNRELATED, "two-byte lower")
    upper2 = two_byte_table(parse(TWO_BYTE_UPPER, "two-byte upper"),
                            TWO_BYTE_UPPER_UNRELATED, "two-byte upper")
    lower3 = records(parse(THREE_BYTE_LOWER, "three-byte lower"), THREE_BYTE_LOWER_TO_TWO_BYTE,
                     LOWER_RECORDS, "three-byte lower")
    upper3 = records(parse(THREE_BYTE_UPPER, "three-byte upper"), THREE_BYTE_UPPER_TO_TWO_BYTE,
                     UPPER_RECORDS, "three-byte upper")
    lines = [
        "// generated by tools/gen_zrstr_utf8_case.py; do not edit",
        "// Case tables of the UTF-8 row, included by src/zrstr/zrstr_utf8_case.cpp.",
        "",
        "namespace {",
        "",
        "// Two-byte characters: target code point indexed by code point - 0x%04X; 0 = none."
        % TWO_BYTE_FIRST,
        "constexpr uint32_t kTwoByteFirst = 0x%04X;" % TWO_BYTE_FIRST,
        "constexpr uint32_t kTwoByteEnd = 0x%04X;" % TWO_BYTE_END,
    ]
    emit_two_byte(lines, "kTwoByteLower", lower2)
    emit_two_byte(lines, "kTwoByteUpper", upper2)
    lines.append("}  // namespace")
    lines.append("")
    lines.append("// Three-byte characters, sorted by source.")
    emit_records(lines, "zrstr_utf8_lower_table", lower3)
    emit_records(lines, "zrstr_utf8_upper_table", upper3)
    text = "\n".join(lines).rstrip("\n") + "\n"
    old = open(OUTPUT).read() if os.path.exists(OUTPUT) else None
    if old != text:
        os.makedirs(os.path.dirname(OUTPUT), exist_ok=True)
        with open(OUTPUT, "w") as f:
            f.write(text)
    print("gen_zrstr_utf8_case: %d lower and %d upper records, %d and %d two-byte pairs"
          % (len(lower3), len(upper3), sum(1 for v in lower2 if v), sum(1 for v in upper2 if v)))


if __name__ == "__main__":
    main()
