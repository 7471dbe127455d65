#!/usr/bin/env python3
"""Zone table and transition records of src/datatype from the system's tzdata.

Reads the TZif files under /usr/share/zoneinfo (version 2+ data) and writes:
  src/datatype/tables/zone_names.cpp    the 580 zone names, sorted by lower-case key
  src/datatype/tables/zone_rows.cpp     per zone: first record and record count;
                                        the tzdata release the data came from
  src/datatype/tables/zone_records.cpp  the 31-byte records, one byte-string literal

A zone's records run newest first, two per transition: the period that
begins there (UTC instant, local instant) and the period that ends there (one
second earlier, in the old local time). Where a zone's footer rule continues,
transitions are generated from it through the end of 2050. A zone without
transitions has one record dated -9999-01-01 00:00:00. Zones with equal
records share one run.

Rerun from the repository root: python3 tools/gen_zone_data.py [--check] [repo-root]
  --check  write nothing; exit 1 when regenerating would change a file, 77
           (skipped) when the installed tzdata is not the committed release.
"""
import datetime
import os
import re
import struct
import sys

ZONEINFO = "/usr/share/zoneinfo"
OUT_DIR = "src/datatype/tables"
LAST_YEAR = 2050
EXPECTED_RELEASE = "2025b"
SKIPPED = 77

# The table keeps 580 of the database's zones. Left out, so that "Etc/UTC"
# stays row 412: "Factory" (no offset of its own) and the zones added to the
# database most recently (2014-2022), which no older client names.
LEFT_OUT = {
    # before "Etc/UTC" (13)
    "America/Ciudad_Juarez", "America/Nuuk", "Asia/Qostanay", "America/Punta_Arenas",
    "Asia/Atyrau", "Asia/Famagusta", "Asia/Yangon", "Asia/Barnaul", "Asia/Tomsk",
    "America/Fort_Nelson", "Asia/Chita", "Asia/Srednekolymsk", "Antarctica/Troll",
    # after "Etc/UTC" (5)
    "Factory", "Europe/Kyiv", "Pacific/Kanton", "Europe/Saratov", "Europe/Ulyanovsk",
}
# Not zones: files and links of the installation itself.
NOT_ZONES = {"localtime", "posixrules"}

# Counts that hold for the release named above.
EXPECTED_COUNTS = {"Europe/Berlin": 338, "America/St_Johns": 530, "Asia/Seoul": 58,
                   "Asia/Kolkata": 14}


def release():
    with open(os.path.join(ZONEINFO, "tzdata.zi")) as f:
        m = re.match(r"# version (\S+)", f.readline())
    return m.group(1)


def zone_names():
    names = []
    for top, dirs, files in os.walk(ZONEINFO):
        rel = os.path.relpath(top, ZONEINFO)
        if rel.split(os.sep)[0] in ("posix", "right"):
            dirs[:] = []
            continue
        for f in files:
            path = os.path.join(top, f)
            with open(path, "rb") as fh:
                if fh.read(4) != b"TZif":
                    continue
            name = os.path.normpath(os.path.join(rel, f))
            if name not in NOT_ZONES:
                names.append(name)
    return sorted(names, key=lambda n: n.lower().encode())


def read_tzif(path):
    with open(path, "rb") as f:
        d = f.read()

    def header(o):
        return struct.unpack(">4sc15x6l", d[o:o + 44])

    _, _, isutc, isstd, leap, timecnt, typecnt, charcnt = header(0)
    o = 44 + timecnt * 5 + typecnt * 6 + charcnt + leap * 8 + isstd + isutc
    _, _, isutc, isstd, leap, timecnt, typecnt, charcnt = header(o)
    o += 44
    times = struct.unpack(">%dq" % timecnt, d[o:o + 8 * timecnt])
    o += 8 * timecnt
    idx = d[o:o + timecnt]
    o += timecnt
    types = []
    for i in range(typecnt):
        off, isdst, ai = struct.unpack(">lBB", d[o + 6 * i:o + 6 * i + 6])
        types.append((off, isdst, ai))
    o += 6 * typecnt
    chars = d[o:o + charcnt]
    o += charcnt + leap * 12 + isstd + isutc
    footer = d[o:].split(b"\n")[1].decode()

    def abbr(ai):
        return chars[ai:chars.index(b"\0", ai)].decode()

    periods = [(off, abbr(ai)) for off, _, ai in types]
    return [(t, periods[i]) for t, i in zip(times, idx)], periods[0], footer


# POSIX TZ strings of the footers: std offset [dst [offset] ,start[/time],end[/time]]
POSIX = re.compile(r"^(<[^>]*>|[A-Za-z]+)([-+]?[\d:]+)(?:(<[^>]*>|[A-Za-z]+)([-+]?[\d:]+)?"
                   r",([^,]+),([^,]+))?$")


def hms(text):
    sign = -1 if text.startswith("-") else 1
    parts = [int(p) for p in text.lstrip("+-").split(":")]
    parts += [0] * (3 - len(parts))
    return sign * (parts[0] * 3600 + parts[1] * 60 + parts[2])


def rule_day(rule, year):
    """Day (a date) on which a POSIX rule falls in a year, and the local time in seconds."""
    date, _, time = rule.partition("/")
    secs = hms(time) if time else 7200
    if date.startswith("M"):
        m, w, wd = (int(x) for x in date[1:].split("."))
        first = datetime.date(year, m, 1)
        day = first + datetime.timedelta(days=(wd - (first.isoweekday() % 7)) % 7 + 7 * (w - 1))
        while day.month != m:
            day -= datetime.timedelta(days=7)
    elif date.startswith("J"):
        n = int(date[1:])
        day = datetime.date(year, 1, 1) + datetime.timedelta(days=n - 1)
        if n >= 60 and year % 4 == 0 and (year % 100 != 0 or year % 400 == 0):
            day += datetime.timedelta(days=1)
    else:
        day = datetime.date(year, 1, 1) + datetime.timedelta(days=int(date))
    return day, secs


EPOCH = datetime.datetime(1970, 1, 1)


def utc_of(t):
    return EPOCH + datetime.timedelta(seconds=t)


def footer_transitions(footer, after, last_period):
    """Transitions of the footer rule after instant `after` through LAST_YEAR."""
    m = POSIX.match(footer)
    if not m or not m.group(5):
        return []
    std = (-hms(m.group(2)), m.group(1).strip("<>"))
    dst_off = -hms(m.group(4)) if m.group(4) else std[0] + 3600
    dst = (dst_off, m.group(3).strip("<>"))
    out = []
    year = utc_of(max(after, 0)).year
    for y in range(year, LAST_YEAR + 1):
        for rule, new, old in ((m.group(5), dst, std), (m.group(6), std, dst)):
            day, secs = rule_day(rule, y)
            local = datetime.datetime(day.year, day.month, day.day) + datetime.timedelta(seconds=secs)
            t = int((local - EPOCH).total_seconds()) - old[0]
            out.append((t, new))
    out.sort()
    return [tr for tr in out if after < tr[0] and utc_of(tr[0]).year <= LAST_YEAR]


def date_bytes(dt):
    y = dt.year
    return bytes([y // 100 + 100, y % 100 + 100, dt.month, dt.day, dt.hour, dt.minute,
                  dt.second, 0])


MIN_DATE = bytes([1, 1, 1, 1, 0, 0, 0, 0])  # -9999-01-01 00:00:00


def record(period, utc_bytes, local_bytes):
    off, abbr = period
    sign = -1 if off < 0 else 1
    q = abs(off)
    head = struct.pack("bbb", sign * (q // 3600), sign * (q % 3600 // 60), sign * (q % 60))
    return head + utc_bytes + local_bytes + abbr.encode().ljust(12, b"\0")


def zone_records(path):
    trans, first, footer = read_tzif(path)
    if not trans:
        return [record(first, MIN_DATE, MIN_DATE)]
    trans = list(trans) + footer_transitions(footer, trans[-1][0], trans[-1][1])
    recs = []
    old = first
    pairs = []
    for t, new in trans:
        at = utc_of(t)
        before = at - datetime.timedelta(seconds=1)
        pairs.append((record(new, date_bytes(at), date_bytes(at + datetime.timedelta(seconds=new[0]))),
                      record(old, date_bytes(before),
                             date_bytes(before + datetime.timedelta(seconds=old[0])))))
        old = new
    for new_rec, old_rec in reversed(pairs):
        recs += [new_rec, old_rec]
    return recs


def c_bytes(data):
    out = []
    for b in data:
        c = chr(b)
        if c.isalnum() and b < 128:
            out.append(c)
        else:
            out.append("\\%03o" % b)
    return "".join(out)


def current(path):
    if not os.path.exists(path):
        return None
    with open(path) as f:
        return f.read()


def committed_release(root):
    text = current(os.path.join(root, OUT_DIR, "zone_rows.cpp")) or ""
    m = re.search(r'zone_data_release\[\] = "([^"]*)"', text)
    return m.group(1) if m else None


def main():
    args = sys.argv[1:]
    check = "--check" in args
    args = [a for a in args if a != "--check"]
    root = args[0] if args else "."
    rel = release()
    if check and committed_release(root) != rel:
        print("installed tzdata %s, committed zone data from %s: not compared" %
              (rel, committed_release(root)))
        sys.exit(SKIPPED)
    names = [n for n in zone_names() if n not in LEFT_OUT]
    if len(names) != 580 or names.index("Etc/UTC") != 412 or names[0] != "Africa/Abidjan" \
            or names[579] != "Zulu":
        sys.exit("zone list: %d names, Etc/UTC at %s" % (len(names), names.index("Etc/UTC")))
    runs = {}
    run_of = []
    blob = bytearray()
    counts = {}
    for n in names:
        recs = zone_records(os.path.join(ZONEINFO, n))
        counts[n] = len(recs)
        assert len(recs) == 1 or len(recs) % 2 == 0, n
        key = b"".join(recs)
        if key not in runs:
            runs[key] = len(blob) // 31
            blob += key
        run_of.append((runs[key], len(recs)))
    if rel == EXPECTED_RELEASE:
        for n, c in EXPECTED_COUNTS.items():
            if counts[n] != c:
                sys.exit("%s: %d records, expected %d" % (n, counts[n], c))
    head = "// Generated by tools/gen_zone_data.py from tzdata %s; do not edit.\n" % rel
    outputs = {}
    outputs["zone_names.cpp"] = (
          head + '#include "zone_data.h"\n\nconst char* const zone_names[ZONE_COUNT] = {\n'
          + "".join('    "%s",\n' % n for n in names) + "};\n")
    outputs["zone_rows.cpp"] = (
          head + '#include "zone_data.h"\n\nconst char zone_data_release[] = "%s";\n\n' % rel
          + "const uint32_t zone_first_record[ZONE_COUNT] = {\n"
          + "".join("    %d,\n" % r for r, _ in run_of) + "};\n\n"
          + "const uint32_t zone_record_count[ZONE_COUNT] = {\n"
          + "".join("    %d,\n" % c for _, c in run_of) + "};\n")
    lines = []
    for i in range(0, len(blob), 31 * 8):
        lines.append('    "%s"\n' % c_bytes(blob[i:i + 31 * 8]))
    outputs["zone_records.cpp"] = (
          head + '#include "zone_data.h"\n\n// %d records of %d bytes.\n' % (len(blob) // 31, 31)
          + "const uint32_t zone_record_total = %d;\n\n" % (len(blob) // 31)
          + "const char zone_record_bytes[] =\n" + "".join(lines) + "    ;\n")
    stale = []
    for name, text in outputs.items():
        path = os.path.join(root, OUT_DIR, name)
        if current(path) == text:
            continue
        stale.append(path)
        if not check:
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write(text)
    if check:
        if stale:
            sys.exit("not current: " + ", ".join(stale))
        print("zone data current (tzdata %s)" % rel)
        return
    print("tzdata %s: %d zones, %d runs, %d distinct records, %d references" %
          (rel, len(names), len(runs), len(blob) // 31, sum(counts.values())))
    for n in sorted(EXPECTED_COUNTS):
        print("  %s: %d records" % (n, counts[n]))


if __name__ == "__main__":
    main()
