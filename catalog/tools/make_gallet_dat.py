#!/usr/bin/env python3
"""Rebuild Gallet.dat, the deep-sky name index of the Gallet catalog component, from OpenNGC.

The source is the OpenNGC catalog (NGC/IC objects, CC-BY-SA-4.0) in the SQLite form that the
Debian package kstars-data ships as /usr/share/kstars/OpenNGC.kscat (table `cat`: `name`,
`long_name` with cross-identifiers such as "M 31", "PGC 2557", "UGC 454", `ra` and `dec` in
degrees, J2000).

Every designation of the catalogs M, NGC, IC, PGC and UGC that appears as an object's name or
cross-identifier becomes a record of its own, carrying that object's position. Common names
("Andromeda Galaxy"), UGCA numbers ("UGC A 131"), NED component labels ("NGC 190 NED01") and
UGC note references ("UGC 2688 NOTES01") are not designations an observatory resolves and are
left out. A UGC pair that the source lists only by its components ("UGC 10033 NED01/NED02")
gets one record for the pair at the mean position of its components.

The source marks an object whose position it does not know with RA 0h, Dec 0 exactly. Such an
object's designations take the position of another designation the same entry names (the object
it duplicates) when the source gives that one a real position; otherwise they are left out, since
a record at 0h/0 would send a telescope to the wrong sky. No real object of these catalogs sits
at exactly 0/0, and the built file is checked for it.

Record layout (48 bytes, little-endian), sorted by the upper-case name, byte order:
  0  20  name: prefix, one blank, number and letter suffix ("NGC 61A"), Windows-1252, blank-padded
  20  4  right ascension, hours, IEEE-754 single precision
  24  4  declination, degrees, IEEE-754 single precision
  28 20  zero (not read)

Usage: make_gallet_dat.py [--source OpenNGC.kscat] [--output Gallet.dat]
"""

import argparse
import math
import re
import sqlite3
import struct
import sys
from pathlib import Path

NAME_LEN = 20
RECORD_LEN = 48
DESIGNATION = re.compile(r"^(M|NGC|IC|PGC|UGC) 0*(\d+)([A-Z]{0,2})$")
COMPONENT = re.compile(r"^(M|NGC|IC|PGC|UGC) 0*(\d+)([A-Z]{0,2}) NED\d+$")
# Components farther apart than this are not averaged into one pair position.
MAX_PAIR_SPREAD_ARCMIN = 10.0


def designation(match):
    return f"{match.group(1)} {int(match.group(2))}{match.group(3)}"


def mean_position(positions):
    """Mean of (ra_deg, dec_deg) points on the sphere, or None when they lie far apart."""
    x = y = z = 0.0
    for ra, dec in positions:
        ra_r, dec_r = math.radians(ra), math.radians(dec)
        x += math.cos(dec_r) * math.cos(ra_r)
        y += math.cos(dec_r) * math.sin(ra_r)
        z += math.sin(dec_r)
    norm = math.sqrt(x * x + y * y + z * z)
    ra = math.degrees(math.atan2(y, x)) % 360.0
    dec = math.degrees(math.asin(z / norm))
    for p_ra, p_dec in positions:
        if separation_arcmin((ra, dec), (p_ra, p_dec)) > MAX_PAIR_SPREAD_ARCMIN:
            return None
    return ra, dec


def separation_arcmin(a, b):
    ra1, dec1, ra2, dec2 = map(math.radians, (a[0], a[1], b[0], b[1]))
    c = math.sin(dec1) * math.sin(dec2) + math.cos(dec1) * math.cos(dec2) * math.cos(ra1 - ra2)
    return math.degrees(math.acos(max(-1.0, min(1.0, c)))) * 60.0


def is_placeholder(ra, dec):
    """The source's "position unknown": exactly 0h, 0 degrees."""
    return ra == 0.0 and dec == 0.0


def collect(source):
    db = sqlite3.connect(f"file:{source}?mode=ro&immutable=1", uri=True)
    rows = db.execute("SELECT name, long_name, ra, dec FROM cat ORDER BY name").fetchall()
    db.close()

    primary = {}  # designation -> (ra, dec) from an object's own name
    cross = {}  # designation -> (ra, dec) from a cross-identifier
    components = {}  # pair designation -> [(ra, dec), ...]
    unplaced = []  # the designations of each entry at the placeholder position
    for name, long_name, ra, dec in rows:
        if ra is None or dec is None or not (math.isfinite(ra) and math.isfinite(dec)):
            continue
        tokens = [name or ""] + [t.strip() for t in (long_name or "").split(",")]
        if is_placeholder(ra, dec):
            unplaced.append([designation(m) for m in map(DESIGNATION.match, tokens) if m])
            continue
        for index, token in enumerate(tokens):
            m = DESIGNATION.match(token)
            if m:
                target = primary if index == 0 else cross
                target.setdefault(designation(m), (ra, dec))
                continue
            m = COMPONENT.match(token)
            if m:
                components.setdefault(designation(m), []).append((ra, dec))

    entries = dict(cross)
    entries.update(primary)  # an object's own name wins over a cross-identifier
    dropped = []
    for names in unplaced:
        # A designation the entry shares with a placed object takes that object's position.
        position = next((entries[n] for n in names if n in entries), None)
        for n in names:
            if n in entries:
                continue
            if position is None:
                dropped.append(n)
            else:
                entries[n] = position
    pairs = 0
    for name, positions in components.items():
        if name in entries:
            continue
        position = mean_position(positions)
        if position is not None:
            entries[name] = position
            pairs += 1
    return entries, pairs, sorted(set(dropped) - set(entries))


def sort_key(name):
    return name.upper().encode("cp1252")


def build(entries):
    records = []
    seen = set()
    too_long = 0
    for name in sorted(entries, key=sort_key):
        raw = name.encode("cp1252")
        if len(raw) > NAME_LEN:
            too_long += 1  # left out: a shortened name would resolve to the wrong object
            continue
        key = sort_key(name)
        if key in seen:
            continue
        seen.add(key)
        ra_deg, dec_deg = entries[name]
        ra_hours = (ra_deg % 360.0) / 15.0
        if struct.unpack("<f", struct.pack("<f", ra_hours))[0] >= 24.0:
            ra_hours = 0.0
        ra_stored, dec_stored = struct.unpack("<ff", struct.pack("<ff", ra_hours, dec_deg))
        usable = 0.0 <= ra_stored < 24.0 and -90.0 <= dec_stored <= 90.0
        if not usable or is_placeholder(ra_stored, dec_stored):
            sys.exit(f"make_gallet_dat: {name}: no usable position ({ra_deg}, {dec_deg})")
        record = raw.ljust(NAME_LEN, b" ") + struct.pack("<ff", ra_hours, dec_deg)
        records.append(record.ljust(RECORD_LEN, b"\0"))
    return records, too_long


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--source", default="/usr/share/kstars/OpenNGC.kscat",
                        help="OpenNGC SQLite catalog (Debian package kstars-data)")
    parser.add_argument("--output", default=str(Path(__file__).resolve().parent.parent /
                                                "data" / "Gallet.dat"))
    args = parser.parse_args()

    if not Path(args.source).is_file():
        sys.exit(f"make_gallet_dat: {args.source} not found (install the package kstars-data)")
    entries, pairs, dropped = collect(args.source)
    records, too_long = build(entries)
    Path(args.output).write_bytes(b"".join(records))
    print(f"{args.output}: {len(records)} records ({pairs} UGC pairs at mean position, "
          f"{too_long} names over {NAME_LEN} characters left out, "
          f"{len(dropped)} without a known position left out: {', '.join(dropped)})",
          file=sys.stderr)


if __name__ == "__main__":
    main()
