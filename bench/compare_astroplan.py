#!/usr/bin/python3
"""The night planner against astroplan's PriorityScheduler on the same nights.

Usage: bench/compare_astroplan.py BUILD_DIR [--sizes 10 50 200] [--date 2026-12-18]

BUILD_DIR is a Release build configured with -DKORVO_BENCH=ON and its target schedule_compare
built. For each list size a list of targets is drawn (seeded, so every run compares the same
lists): right ascension anywhere, declination from -30 to +80 degrees, 15 to 90 minutes each,
priority 1 to 5, a 30-degree altitude limit. Both schedulers get the same targets, priorities,
durations, site (Kitt Peak), night (sunset to sunrise, as the planner finds it) and constraints:
the altitude limit, astronomical darkness and 30 degrees from the Moon; both slew at 120 degrees
per second with no other overhead. Both schedules are then measured by the same code here:
the priority-weighted hours placed (weight 2^(5 - priority)), the mean altitude over every
exposure minute, the minutes that break a constraint, and the time each scheduler took.

astroplan runs offline: IERS tables are not downloaded, so astropy uses the IERS-B table it ships
(which ends before the night) and takes UT1 - UTC as the last value it knows; the planner takes
UT1 as UTC. Either way the Earth's rotation is off by under a second, a few arcseconds of
altitude: far below what the comparison can see.
"""

import argparse
import json
import math
import os
import random
import subprocess
import sys
import tempfile
import time
import warnings

from astropy.utils import iers

iers.conf.auto_download = False
iers.conf.auto_max_age = None
try:
    iers.conf.iers_degraded_accuracy = "warn"
except AttributeError:  # older astropy
    pass
warnings.simplefilter("ignore")

import numpy as np  # noqa: E402
from astropy import units as u  # noqa: E402
from astropy.coordinates import AltAz, EarthLocation, SkyCoord, get_body, get_sun  # noqa: E402
from astropy.time import Time  # noqa: E402
from astroplan import (  # noqa: E402
    AltitudeConstraint,
    AtNightConstraint,
    FixedTarget,
    MoonSeparationConstraint,
    ObservingBlock,
    Observer,
    PriorityScheduler,
    Schedule,
    Transitioner,
)

SITE = (31.958, -111.6, 2096.0)  # Kitt Peak: latitude, longitude (east positive), metres
MIN_ALT = 30.0
MOON_SEP = 30.0


def draw_targets(n, seed):
    rng = random.Random(seed)
    out = []
    for i in range(n):
        ra = rng.uniform(0, 24)
        dec = math.degrees(math.asin(rng.uniform(math.sin(math.radians(-30)), math.sin(math.radians(80)))))
        seconds = rng.randrange(15, 91) * 60
        out.append({"name": "T%03d" % i, "ra": ra, "dec": dec, "seconds": seconds,
                    "priority": rng.randint(1, 5), "min_alt": MIN_ALT})
    return out


def run_ours(build, targets, date):
    with tempfile.NamedTemporaryFile("w", suffix=".csv", delete=False) as f:
        f.write("name,ra_hours,dec_deg,seconds,priority,min_alt\n")
        for t in targets:
            f.write("%s,%.8f,%.8f,%d,%d,%g\n" % (t["name"], t["ra"], t["dec"], t["seconds"],
                                                 t["priority"], t["min_alt"]))
        path = f.name
    try:
        exe = os.path.join(build, "bench", "schedule_compare")
        text = subprocess.run([exe, path, str(SITE[0]), str(SITE[1]), str(SITE[2]), date],
                              check=True, capture_output=True, text=True).stdout
    finally:
        os.unlink(path)
    return json.loads(text)


def run_astroplan(targets, night):
    location = EarthLocation.from_geodetic(SITE[1] * u.deg, SITE[0] * u.deg, SITE[2] * u.m)
    observer = Observer(location=location)
    blocks = []
    for t in targets:
        target = FixedTarget(SkyCoord(t["ra"] * u.hourangle, t["dec"] * u.deg), name=t["name"])
        blocks.append(ObservingBlock(target, t["seconds"] * u.second, t["priority"],
                                     constraints=[AltitudeConstraint(min=t["min_alt"] * u.deg)]))
    scheduler = PriorityScheduler(
        constraints=[AtNightConstraint.twilight_astronomical(),
                     MoonSeparationConstraint(min=MOON_SEP * u.deg)],
        observer=observer,
        transitioner=Transitioner(slew_rate=120 * u.deg / u.second),
        time_resolution=1 * u.minute)
    schedule = Schedule(Time(night[0], format="jd"), Time(night[1], format="jd"))
    t0 = time.perf_counter()
    scheduler(blocks, schedule)
    seconds = time.perf_counter() - t0
    placed = []
    for b in schedule.observing_blocks:
        placed.append({"name": b.target.name, "start": b.start_time.jd, "end": b.end_time.jd})
    return {"seconds": seconds, "placed": placed}


def measure(placed, by_name):
    """Priority-weighted hours, mean altitude over the exposure minutes, minutes that break a
    constraint: the same arithmetic for both schedules."""
    location = EarthLocation.from_geodetic(SITE[1] * u.deg, SITE[0] * u.deg, SITE[2] * u.m)
    weighted = 0.0
    alt_sum, minutes, broken = 0.0, 0, 0
    for p in placed:
        t = by_name[p["name"]]
        hours = (p["end"] - p["start"]) * 24
        weighted += 2 ** (5 - t["priority"]) * hours
        n = max(2, int(round(hours * 60)) + 1)
        times = Time(np.linspace(p["start"], p["end"], n), format="jd")
        frame = AltAz(obstime=times, location=location)
        star = SkyCoord(t["ra"] * u.hourangle, t["dec"] * u.deg).transform_to(frame)
        sun = get_sun(times).transform_to(frame)
        moon = get_body("moon", times, location)
        moon_alt = moon.transform_to(frame).alt.deg
        # In the Moon's own (topocentric) frame: the other way round astropy would move the
        # Moon to the barycentre first.
        sep = moon.separation(SkyCoord(t["ra"] * u.hourangle, t["dec"] * u.deg)).deg
        alt = star.alt.deg
        alt_sum += float(alt.sum())
        minutes += n
        bad = (alt < t["min_alt"] - 0.05) | (sun.alt.deg > -18 + 0.05) | \
              ((moon_alt > 0) & (sep < MOON_SEP - 0.05))
        broken += int(bad.sum())
    return weighted, (alt_sum / minutes if minutes else 0.0), broken


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("build")
    parser.add_argument("--sizes", type=int, nargs="+", default=[10, 50, 200])
    parser.add_argument("--date", default="2026-12-18")
    args = parser.parse_args()
    rows = []
    for n in args.sizes:
        targets = draw_targets(n, seed=1000 + n)
        by_name = {t["name"]: t for t in targets}
        ours = run_ours(args.build, targets, args.date)
        theirs = run_astroplan(targets, ours["night"])
        ow, oa, ob = measure(ours["placed"], by_name)
        tw, ta, tb = measure(theirs["placed"], by_name)
        rows.append((n, len(ours["placed"]), ow, oa, ob, ours["seconds"],
                     len(theirs["placed"]), tw, ta, tb, theirs["seconds"]))
        print("%3d targets  planner: %3d placed, weighted %7.2f h, mean alt %5.1f deg, "
              "%d bad min, %.4f s | astroplan: %3d placed, weighted %7.2f h, mean alt %5.1f deg, "
              "%d bad min, %.2f s | %.0fx faster" %
              (n, len(ours["placed"]), ow, oa, ob, ours["seconds"], len(theirs["placed"]), tw,
               ta, tb, theirs["seconds"], theirs["seconds"] / max(ours["seconds"], 1e-9)),
              flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
