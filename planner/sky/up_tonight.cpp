#include "planner/sky/up_tonight.h"

#include <algorithm>
#include <cmath>

#include "planner/sky/altitude_grid.h"
#include "planner/time/win32time.h"

namespace korvo::sky {

namespace {

constexpr const char* kDeg = "\xC2\xB0";  // the degree sign, UTF-8
constexpr double kTargetStepDays = 5.0 / 1440;

std::string Degrees(double value) { return std::to_string(std::lround(value)) + kDeg; }

}  // namespace

std::optional<DarkSpan> DarknessTonight(Sky& sky, double nowJd) {
  const Night night = NightOf(sky, nowJd, nowJd);
  const SunCrossing& dusk = night.astronomicalDusk;
  const SunCrossing& dawn = night.astronomicalDawn;
  if (dusk.why == NoEvent::kSunStaysAbove || dawn.why == NoEvent::kSunStaysAbove) {
    return std::nullopt;
  }
  DarkSpan dark{dusk.jdUtc ? *dusk.jdUtc : night.startJd, dawn.jdUtc ? *dawn.jdUtc : night.endJd};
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
      if (up) n.upFromJd = jd;
    } else if (up != (prevAlt >= limitDeg)) {
      // Where it passes the limit, between the two samples.
      const double cross = prevJd + (jd - prevJd) * (prevAlt - limitDeg) / (prevAlt - alt);
      if (up && !n.upFromJd) n.upFromJd = cross;
      if (!up) n.upToJd = cross;
    }
    if (up) n.upToJd.reset();
    if (up && k == intervals) n.upToJd = jd;
    prevJd = jd;
    prevAlt = alt;
  }
  // The last moment above: a setting after the last rise, else the end of the night.
  if (n.upFromJd && !n.upToJd) n.upToJd = to;
  const SkyInstant start = sky.At(startJd);
  n.startAltDeg = start.Observe(PositionAt(position, start)).altDeg;
  return n;
}

std::string TargetNightText(const TargetNight& n, const core::Win32Time& time, bool withStart) {
  const std::string highest = LocalHm(time, n.highestJd);
  const std::string atStart = withStart ? "; at start " + Degrees(n.startAltDeg) : "";
  if (!n.upFromJd) {
    return "Below " + Degrees(n.limitDeg) + " all night (highest " + Degrees(n.highestAltDeg) +
           " at " + highest + ")" + atStart;
  }
  return "Up " + LocalHm(time, *n.upFromJd) + "-" + LocalHm(time, *n.upToJd) + ", highest " +
         highest + " at " + Degrees(n.highestAltDeg) + atStart;
}

}  // namespace korvo::sky
