#include "planner/sky/up_tonight.h"

#include <algorithm>
#include <cmath>

#include "planner/sky/altitude_grid.h"
#include "planner/time/win32time.h"

namespace korvo::sky {

namespace {

constexpr const char* kDeg = "\xC2\xB0";  // the degree sign, UTF-8
constexpr double kTargetStepDays = 5.0 / 1440;

}  // namespace

std::optional<DarkSpan> DarknessTonight(Sky& sky, double nowJd) {
  const double limit = SunEventAltitudeDeg(SunEvent::kAstronomicalDusk);
  DarkSpan dark;
  if (sky.At(nowJd).SunAltitudeDeg() < limit) {
    // Dark now: since the Sun last went down through -18, until it next comes up through it (a
    // polar night: the day around now).
    const SunCrossing dusk = PreviousSunEvent(sky, SunEvent::kAstronomicalDusk, nowJd);
    dark.fromJd = dusk.jdUtc ? *dusk.jdUtc : nowJd - 0.5;
    const SunCrossing dawn = NextSunEvent(sky, SunEvent::kAstronomicalDawn, nowJd);
    dark.toJd = dawn.jdUtc ? *dawn.jdUtc : dark.fromJd + 1;
  } else {
    // Light now (day, twilight, or the morning after a night): the coming darkness.
    const SunCrossing dusk = NextSunEvent(sky, SunEvent::kAstronomicalDusk, nowJd);
    if (!dusk.jdUtc) return std::nullopt;
    dark.fromJd = *dusk.jdUtc;
    const SunCrossing dawn = NextSunEvent(sky, SunEvent::kAstronomicalDawn, dark.fromJd);
    dark.toJd = dawn.jdUtc ? *dawn.jdUtc : dark.fromJd + 1;
  }
  if (dark.toJd <= dark.fromJd) return std::nullopt;
  return dark;
}

std::vector<TimeUp> TimeUpTonight(Sky& sky, std::span<const Equatorial> targets,
                                  const DarkSpan& dark, double minAltDeg) {
  std::vector<TimeUp> out(targets.size());
  if (targets.empty()) return out;
  const double span = dark.toJd - dark.fromJd;
  const int intervals =
      std::max(1, static_cast<int>(std::ceil(span * 1440 / kUpTonightStepMinutes - 1e-9)));
  const double step = span / intervals;
  const AltitudeTable table = AltitudesOverTime(sky, targets, dark.fromJd, step, intervals + 1);
  for (std::size_t i = 0; i < targets.size(); ++i) {
    TimeUp& t = out[i];
    int best = 0;
    double up = 0;  // in steps: an interval up at both ends counts whole, at one end half
    bool previous = table.At(i, 0) >= minAltDeg;
    for (int k = 0; k <= intervals; ++k) {
      const float alt = table.At(i, k);
      if (alt > table.At(i, best)) best = k;
      const bool now = alt >= minAltDeg;
      if (k > 0) up += (previous ? 0.5 : 0.0) + (now ? 0.5 : 0.0);
      previous = now;
    }
    t.hours = up * step * 24;
    t.bestJd = dark.fromJd + step * best;
    t.bestAltDeg = table.At(i, best);
  }
  return out;
}

TargetNight NightOfTarget(Sky& sky, const EntryPosition& position, double startJd,
                          double limitDeg) {
  TargetNight n;
  n.night = NightOf(sky, startJd, startJd);
  n.limitDeg = limitDeg;
  const double from = n.night.startJd, to = n.night.endJd;
  const int intervals = std::max(1, static_cast<int>(std::ceil((to - from) / kTargetStepDays)));
  double prevJd = 0, prevAlt = 0;
  n.highestAltDeg = -90;
  for (int k = 0; k <= intervals; ++k) {
    const double jd = k == intervals ? to : from + (to - from) * k / intervals;
    const SkyInstant instant = sky.At(jd);
    const double alt = instant.Observe(PositionAt(position, instant)).altDeg;
    if (alt > n.highestAltDeg) {
      n.highestAltDeg = alt;
      n.highestJd = jd;
    }
    const bool up = alt >= limitDeg;
    if (k == 0) {
      if (up) n.up.push_back({jd, to});
    } else if (up != (prevAlt >= limitDeg)) {
      // Where it passes the limit, between the two samples.
      const double cross = prevJd + (jd - prevJd) * (prevAlt - limitDeg) / (prevAlt - alt);
      if (up) {
        n.up.push_back({cross, to});
      } else {
        n.up.back().toJd = cross;
      }
    }
    prevJd = jd;
    prevAlt = alt;
  }
  const SkyInstant start = sky.At(startJd);
  n.startAltDeg = start.Observe(PositionAt(position, start)).altDeg;
  return n;
}

std::string TargetNightText(const TargetNight& n, const core::Win32Time& time, bool withStart) {
  const std::string highest = LocalHm(time, n.highestJd);
  const std::string atStart =
      withStart ? "; at start " + MeasuredText(n.startAltDeg, n.limitDeg) + kDeg : "";
  if (n.up.empty()) {
    return "Below " + LimitText(n.limitDeg) + kDeg + " all night (highest " +
           MeasuredText(n.highestAltDeg, n.limitDeg) + kDeg + " at " + highest + ")" + atStart;
  }
  std::string spans;
  for (const UpSpan& u : n.up) {
    spans += (spans.empty() ? "" : ", ") + LocalHm(time, u.fromJd) + "-" + LocalHm(time, u.toJd);
  }
  return "Up " + spans + ", highest " + highest + " at " +
         MeasuredText(n.highestAltDeg, n.limitDeg) + kDeg + atStart;
}

}  // namespace korvo::sky
