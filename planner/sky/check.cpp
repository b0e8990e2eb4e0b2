/*
 * Checks each plan entry against the sky over its slot and turns what it finds into warnings. It
 * works out where an entry is (LocateEntry, then PositionAt at each instant) and takes the site
 * and limits from the profile settings. CheckPlan then samples each slot at most a minute apart
 * for target altitude, Sun altitude and Moon separation. The first run of samples past a limit
 * becomes one warning, with its start or end found by linear interpolation. With timing disabled
 * it only compares the night's highest altitude, sampled every ten minutes, with the limit. The
 * text helpers format angles so that a shown number never lands on the other side of the limit it
 * was compared with.
 */
#include "planner/sky/check.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "planner/core/observation.h"
#include "planner/core/plan.h"
#include "planner/profile/settings.h"
#include "planner/time/datetime.h"
#include "planner/time/win32time.h"
#include "platform/text/number.h"

namespace korvo::sky {

namespace {

constexpr double kMinuteDays = 1.0 / 1440;
constexpr double kNightStepDays = 10.0 / 1440;  // "tonight" is sampled ten minutes apart
constexpr const char* kDeg = "\xC2\xB0";        // the degree sign, UTF-8

std::string Minutes(double days) {
  // Rounds to the nearest whole minute: 0.0125 days is 18 min.
  return std::to_string(static_cast<long long>(std::llround(days * 1440)));
}

/// The instant between two samples where a value passes `level`, by linear interpolation.
double Crossing(double t0, double v0, double t1, double v1, double level) {
  // Equal values give no slope, so t0 is returned instead of dividing by zero. Otherwise, for
  // example, t0 0, v0 12, t1 1, v1 8 and level 10 give 0 + 1 * 2 / 4 = 0.5.
  if (v0 == v1) return t0;
  return t0 + (t1 - t0) * (v0 - level) / (v0 - v1);
}

/// The first run of consecutive samples for which `bad` holds: [first, last], or first = -1.
struct Run {
  int first = -1, last = -1;
};

// Stops at the first good sample after a run, so later runs are ignored: the pattern good, bad,
// bad, good, bad gives [1, 2].
template <class Pred>
Run FirstRun(int count, Pred bad) {
  Run run;
  for (int k = 0; k < count; ++k) {
    if (bad(k)) {
      if (run.first < 0) run.first = k;
      run.last = k;
    } else if (run.first >= 0) {
      break;
    }
  }
  return run;
}

// moonSep and moonLit are only filled while moonUp; otherwise they stay 0 and are never read.
struct Sample {
  double jd = 0;
  double alt = 0;
  double sun = 0;
  bool moonUp = false;
  double moonSep = 0;
  double moonLit = 0;
};

}  // namespace

// -0.0 compares equal to 0 and is replaced by +0.0, so a limit of minus zero shows as "0".
std::string LimitText(double value) { return text::ShortestDecimal(value == 0 ? 0.0 : value); }

// Tries decimals..9 decimals and keeps the first text that parses back on the value's own side of
// the limit. For 29.997 against 30 with 1 decimal, "30.0" and "30.00" fail and "29.997" is
// returned.
std::string FixedBesideLimit(double value, double limit, int decimals) {
  const bool below = value < limit;
  auto sameSide = [&](const std::string& shown) {
    const std::optional<double> back = text::ParseDouble(shown);
    return back && (*back < limit) == below;
  };
  for (int d = decimals; d <= 9; ++d) {
    std::string shown = text::FixedDecimals(value, d);
    if (sameSide(shown)) return shown;
  }
  // Closer than a thousandth of an arcsecond: every digit it has.
  return text::ShortestDecimal(value);
}

// 12.3 against 10 rounds to 12, which is still above, so "12" is shown. 9.8 against 10 rounds to
// 10, which is not below, so FixedBesideLimit gives "9.8".
std::string MeasuredText(double value, double limit) {
  const double whole = std::round(value);
  if ((value < limit) == (whole < limit)) return LimitText(whole);
  return FixedBesideLimit(value, limit, 1);
}

std::optional<std::string> SkyTimeProblem(const core::Plan& plan) {
  for (int row = 0; row < plan.Count(); ++row) {
    // The night around a start is searched up to a day before it.
    const double start = plan.At(row).StartJD;
    // 1.5 days before the start lies before the day-before search, so that search never asks for a
    // time the sky cannot be computed for.
    if (!SkyCovers(start - 1.5)) {
      return plan.At(row).name +
             " starts before 1960, when UTC began: the sky cannot be computed for it";
    }
  }
  return std::nullopt;
}

std::string LocalHm(const core::Win32Time& time, double jdUtc) {
  // Rounding to the minute before formatting makes 02:13:40 show as 02:14 rather than being cut to
  // 02:13. substr keeps HH:MM.
  const double d = std::round(time.JDToLocal(jdUtc) * 1440) / 1440;
  return core::FormatHms(d).substr(0, 5);
}

Equatorial PositionAt(const EntryPosition& position, const SkyInstant& instant) {
  return position.kind == EntryPosition::Kind::kPlanet ? instant.PlanetPosition(position.planet)
                                                       : position.fixed;
}

std::optional<Site> SiteFrom(const profile::ObservatorySettings& settings,
                             const std::optional<Site>& override) {
  // An override wins even when the profile has a site. Elevation alone never makes a site.
  if (override) return override;
  if (!settings.ObsLatitude || !settings.ObsLongitude) return std::nullopt;
  return Site{*settings.ObsLatitude, *settings.ObsLongitude, settings.ObsElevation};
}

SkyLimits LimitsFrom(const profile::ObservatorySettings& settings) {
  return {settings.HorizonAlt, settings.DarkSunAlt, settings.MoonMinSep};
}

EntryPosition LocateEntry(const core::Observation& entry, const DeepSkyLookup& deepSky) {
  EntryPosition p;
  // Starts as kResolvedAtObservatory, and each case that resolves a position clears it. Minor
  // planets, unknown names and missing catalogs keep it, and all other types become kNoSlew.
  p.note = kResolvedAtObservatory;
  switch (entry.ObsType) {
    case core::kObsCoordinates:
      p.kind = EntryPosition::Kind::kFixed;
      p.fixed = {entry.RA, entry.Dec};
      p.note.clear();
      break;
    case core::kObsDeepSky:
      if (deepSky) {
        if (const std::optional<Equatorial> found = deepSky(entry.name)) {
          p.kind = EntryPosition::Kind::kFixed;
          p.fixed = *found;
          p.note.clear();
        }
      }
      break;
    case core::kObsMajorPlanet:
      if (const std::optional<Planet> planet = PlanetByName(entry.name)) {
        p.kind = EntryPosition::Kind::kPlanet;
        p.planet = *planet;
        p.note.clear();
      }
      break;
    case core::kObsMinorPlanet:
      break;
    default:
      p.note = kNoSlew;
      break;
  }
  return p;
}

SkyCheck CheckPlan(const core::Plan& plan, const profile::ObservatorySettings& settings,
                   const std::optional<Site>& siteOverride, const DeepSkyLookup& deepSky) {
  SkyCheck out;
  out.limits = LimitsFrom(settings);
  out.timingDisabled = settings.DisableTiming;
  out.site = SiteFrom(settings, siteOverride);
  // An empty plan gets no night and no entries. The note is set only when the site is missing too.
  if (plan.Empty()) {
    if (!out.site) out.note = kNoSite;
    return out;
  }
  // TotalTimeSpan is in hours, hence /24. The span runs from the earliest start to the latest end
  // whatever the row order.
  double firstStart = plan.At(0).StartJD, lastEnd = firstStart;
  std::vector<double> ends(plan.Count());
  for (int i = 0; i < plan.Count(); ++i) {
    ends[i] = plan.At(i).StartJD + plan.TotalTimeSpan(i) / 24;
    firstStart = std::min(firstStart, plan.At(i).StartJD);
    lastEnd = std::max(lastEnd, ends[i]);
  }
  if (!out.site) {
    // Without a site the rows are listed with their times and nothing from the sky.
    out.note = kNoSite;
    for (int row = 0; row < plan.Count(); ++row) {
      EntrySky e;
      e.row = row;
      e.name = plan.At(row).name;
      e.position = LocateEntry(plan.At(row), deepSky);
      e.startJd = plan.At(row).StartJD;
      e.endJd = ends[row];
      // A MinAlt of 0 or less falls back to the profile's horizon limit.
      e.altLimit = plan.At(row).MinAlt > 0 ? plan.At(row).MinAlt : out.limits.horizonAltDeg;
      out.entries.push_back(std::move(e));
    }
    return out;
  }

  Sky sky(*out.site);
  const core::Win32Time& time = plan.Time();
  const SkyLimits& limits = out.limits;
  // The night covers all slots together. Only nightInstants reads it, and only for the
  // timing-disabled path.
  out.night = NightOf(sky, firstStart, lastEnd);

  // "Tonight", set up once for every entry that needs it (timing disabled).
  std::vector<SkyInstant> tonight;
  // Built on first use and shared by every entry. It holds n + 1 equally spaced instants including
  // both night ends, so a 0.5-day night gives n = 72 and 73 instants.
  auto nightInstants = [&]() -> const std::vector<SkyInstant>& {
    if (tonight.empty()) {
      const double span = out.night->endJd - out.night->startJd;
      const int n = std::max(1, static_cast<int>(std::ceil(span / kNightStepDays)));
      for (int k = 0; k <= n; ++k) tonight.push_back(sky.At(out.night->startJd + span * k / n));
    }
    return tonight;
  };

  for (int row = 0; row < plan.Count(); ++row) {
    const core::Observation& obs = plan.At(row);
    EntrySky e;
    e.row = row;
    e.name = obs.name;
    e.position = LocateEntry(obs, deepSky);
    e.startJd = obs.StartJD;
    e.endJd = ends[row];
    e.altLimit = obs.MinAlt > 0 ? obs.MinAlt : limits.horizonAltDeg;
    if (e.position.kind == EntryPosition::Kind::kNone) {
      out.entries.push_back(std::move(e));
      continue;
    }

    auto warn = [&](WarningKind kind, double jd, double value, std::string text) {
      out.warnings.push_back({row, obs.name, kind, jd, value, std::move(text)});
    };
    const std::string limit = LimitText(e.altLimit) + kDeg;

    if (out.timingDisabled) {
      // Start times mean nothing without timing: only whether the target is ever high enough.
      e.at = PositionAt(e.position, sky.At(e.startJd));
      const std::vector<SkyInstant>& night = nightInstants();
      // Starting at -90 lets the first real altitude replace it. bestJd defaults to the night's
      // start.
      double best = -90, bestJd = night.front().JdUtc();
      for (const SkyInstant& instant : night) {
        const double alt = instant.Observe(PositionAt(e.position, instant)).altDeg;
        if (alt > best) {
          best = alt;
          bestJd = instant.JdUtc();
        }
      }
      if (best < e.altLimit) {
        e.neverAboveLimit = true;
        warn(WarningKind::kNeverAboveLimit, bestJd, best,
             obs.name + " never rises above " + limit + " tonight (highest " +
                 MeasuredText(best, e.altLimit) + kDeg + " at " + LocalHm(time, bestJd) + ")");
      }
      out.entries.push_back(std::move(e));
      continue;
    }

    // The slot, at most a minute between samples, both ends included.
    const double span = e.endJd - e.startJd;
    // The 1e-9 keeps a slot of whole minutes, e.g. 30, from rounding up to 31 steps. n is at least
    // 1, so a zero-length slot still gets two samples.
    const int n = std::max(1, static_cast<int>(std::ceil(span / kMinuteDays - 1e-9)));
    std::vector<Sample> s(n + 1);
    for (int k = 0; k <= n; ++k) {
      Sample& x = s[k];
      // The last sample is pinned to endJd exactly instead of start + span * n / n, which could be
      // off by rounding.
      x.jd = k == n ? e.endJd : e.startJd + span * k / n;
      const SkyInstant instant = sky.At(x.jd);
      const Equatorial where = PositionAt(e.position, instant);
      if (k == 0) e.at = where;
      x.alt = instant.Observe(where).altDeg;
      x.sun = instant.SunAltitudeDeg();
      const MoonView moon = instant.Moon();
      x.moonUp = moon.place.altDeg > 0;
      if (x.moonUp) {
        x.moonSep = instant.MoonSeparationDeg(where);
        x.moonLit = moon.illuminated;
      }
    }
    {
      // Sampled separately because no sample need fall at the middle, e.g. when n is odd.
      const SkyInstant middle = sky.At(e.startJd + span / 2);
      e.altMiddle = middle.Observe(PositionAt(e.position, middle)).altDeg;
    }
    e.altStart = s.front().alt;
    e.altEnd = s.back().alt;
    // closest stays -1 when the Moon is down at every sample, and then moonClosest and moonLit
    // stay empty.
    int lowest = 0, sunHighest = 0, closest = -1;
    for (int k = 0; k <= n; ++k) {
      if (s[k].alt < s[lowest].alt) lowest = k;
      if (s[k].sun > s[sunHighest].sun) sunHighest = k;
      if (s[k].moonUp && (closest < 0 || s[k].moonSep < s[closest].moonSep)) closest = k;
    }
    e.altLowest = s[lowest].alt;
    e.sunHighest = s[sunHighest].sun;
    if (closest >= 0) {
      e.moonClosest = s[closest].moonSep;
      e.moonLit = s[closest].moonLit;
    }

    // Altitude against the entry's limit.
    const Run low = FirstRun(n + 1, [&](int k) { return s[k].alt < e.altLimit; });
    if (low.first >= 0) {
      e.belowLimit = true;
      const double L = e.altLimit;
      std::string text;
      // In the whole-slot case there is no crossing, so the lowest sample's time is kept.
      double when = s[lowest].jd;
      // Four cases: below for the whole slot, below from the start, below until the end, or a dip
      // inside. Each Crossing uses a neighbour that exists in that case. Only the first run is
      // reported.
      if (low.first == 0 && low.last == n) {
        double highest = s[0].alt;
        for (const Sample& x : s) highest = std::max(highest, x.alt);
        text = obs.name + " stays below " + limit + " for its whole slot (highest " +
               MeasuredText(highest, L) + kDeg + ")";
      } else if (low.first == 0) {
        when =
            Crossing(s[low.last].jd, s[low.last].alt, s[low.last + 1].jd, s[low.last + 1].alt, L);
        text = obs.name + " is below " + limit + " until " + LocalHm(time, when) + ", " +
               Minutes(when - e.startJd) + " min into its slot";
      } else if (low.last == n) {
        when = Crossing(s[low.first - 1].jd, s[low.first - 1].alt, s[low.first].jd,
                        s[low.first].alt, L);
        text = obs.name + " sinks below " + limit + " at " + LocalHm(time, when) + ", " +
               Minutes(e.endJd - when) + " min before its slot ends";
      } else {
        when = Crossing(s[low.first - 1].jd, s[low.first - 1].alt, s[low.first].jd,
                        s[low.first].alt, L);
        const double back =
            Crossing(s[low.last].jd, s[low.last].alt, s[low.last + 1].jd, s[low.last + 1].alt, L);
        text = obs.name + " is below " + limit + " from " + LocalHm(time, when) + " to " +
               LocalHm(time, back);
      }
      // The value is the slot's lowest altitude, not the altitude at the crossing.
      warn(WarningKind::kBelowLimit, when, s[lowest].alt, std::move(text));
    }

    // The Sun against the dark limit.
    const double D = limits.darkSunAltDeg;
    // Only a Sun strictly above the dark limit counts; exactly at it is dark.
    const Run lit = FirstRun(n + 1, [&](int k) { return s[k].sun > D; });
    if (lit.first >= 0) {
      e.twilight = true;
      const std::string head = obs.name + ": the Sun is above " + LimitText(D) + kDeg;
      std::string text;
      double when = s[sunHighest].jd;
      if (lit.first == 0 && lit.last == n) {
        text = head + " for its whole slot (highest " + MeasuredText(s[sunHighest].sun, D) + kDeg +
               ")";
      } else if (lit.first == 0) {
        when =
            Crossing(s[lit.last].jd, s[lit.last].sun, s[lit.last + 1].jd, s[lit.last + 1].sun, D);
        text = head + " until " + LocalHm(time, when) + " (dusk)";
      } else if (lit.last == n) {
        when = Crossing(s[lit.first - 1].jd, s[lit.first - 1].sun, s[lit.first].jd,
                        s[lit.first].sun, D);
        text = head + " from " + LocalHm(time, when) + " (dawn)";
      } else {
        when = Crossing(s[lit.first - 1].jd, s[lit.first - 1].sun, s[lit.first].jd,
                        s[lit.first].sun, D);
        const double back =
            Crossing(s[lit.last].jd, s[lit.last].sun, s[lit.last + 1].jd, s[lit.last + 1].sun, D);
        text = head + " from " + LocalHm(time, when) + " to " + LocalHm(time, back);
      }
      warn(WarningKind::kTwilight, when, s[sunHighest].sun, std::move(text));
    }

    // The Moon, while it is up.
    if (closest >= 0 && s[closest].moonSep < limits.moonMinSepDeg) {
      // Only the closest sample while the Moon is up is compared. Its lit fraction is shown as a
      // rounded percent.
      e.moonClose = true;
      const Sample& c = s[closest];
      warn(WarningKind::kMoon, c.jd, c.moonSep,
           obs.name + ": the Moon (" + std::to_string(std::lround(c.moonLit * 100)) + "% lit) is " +
               MeasuredText(c.moonSep, limits.moonMinSepDeg) + kDeg + " away");
    }
    // Every row yields exactly one entry, in plan order, including rows without a position pushed
    // earlier.
    out.entries.push_back(std::move(e));
  }
  return out;
}

}  // namespace korvo::sky
