#include "planner/sky/twilight.h"

#include <algorithm>
#include <cmath>

namespace korvo::sky {

namespace {

constexpr double kStepDays = 10.0 / 1440;  // the Sun moves at most 2.5 degrees in ten minutes
constexpr double kSecondDays = 1.0 / 86400;

double SunAlt(Sky& sky, double jd) { return sky.At(jd).SunAltitudeDeg(); }

/// The instant in [a, b] where the Sun's altitude passes h, given f(a) = alt(a) - h and a sign
/// change over the interval; bisection to half a second.
double Root(Sky& sky, double a, double fa, double b, double h) {
  while (b - a > kSecondDays / 2) {
    const double m = (a + b) / 2;
    const double fm = SunAlt(sky, m) - h;
    if ((fm < 0) == (fa < 0)) {
      a = m;
      fa = fm;
    } else {
      b = m;
    }
  }
  return (a + b) / 2;
}

/// The turning point of the Sun's altitude in [a, b] (a maximum when `highest`), by
/// golden-section search to a second; returns its instant and sets `alt`.
double TurningPoint(Sky& sky, double a, double b, bool highest, double& alt) {
  const double g = (std::sqrt(5.0) - 1) / 2;
  const double sign = highest ? 1 : -1;
  double c = b - g * (b - a), d = a + g * (b - a);
  double fc = sign * SunAlt(sky, c), fd = sign * SunAlt(sky, d);
  while (b - a > kSecondDays) {
    if (fc > fd) {
      b = d;
      d = c;
      fd = fc;
      c = b - g * (b - a);
      fc = sign * SunAlt(sky, c);
    } else {
      a = c;
      c = d;
      fc = fd;
      d = a + g * (b - a);
      fd = sign * SunAlt(sky, d);
    }
  }
  alt = sign * std::max(fc, fd);
  return fc > fd ? c : d;
}

struct Search {
  std::vector<double> crossings;
  double lowest = 0, highest = 0;  // sampled altitude less h
  double last = 0;                 // at the end of the span
};

Search Crossings(Sky& sky, double fromJd, double toJd, double h, bool rising) {
  Search out;
  if (!(toJd >= fromJd)) return out;
  const int n = std::max(1, static_cast<int>(std::ceil((toJd - fromJd) / kStepDays)));
  const double step = (toJd - fromJd) / n;
  std::vector<double> t(n + 1), f(n + 1);
  for (int k = 0; k <= n; ++k) {
    t[k] = k == n ? toJd : fromJd + k * step;
    f[k] = SunAlt(sky, t[k]) - h;
  }
  out.lowest = *std::min_element(f.begin(), f.end());
  out.highest = *std::max_element(f.begin(), f.end());
  out.last = f[n];
  for (int k = 0; k < n; ++k) {
    const bool up = f[k] < 0 && f[k + 1] >= 0;
    const bool down = f[k] >= 0 && f[k + 1] < 0;
    if (rising ? up : down) out.crossings.push_back(Root(sky, t[k], f[k], t[k + 1], h));
  }
  // A Sun that only grazes the altitude between two samples: look at every turning point.
  for (int k = 1; k < n; ++k) {
    const bool peak = f[k] >= f[k - 1] && f[k] >= f[k + 1] && f[k] < 0;
    const bool trough =
        f[k] <= f[k - 1] && f[k] <= f[k + 1] && f[k] >= 0 && f[k - 1] >= 0 && f[k + 1] >= 0;
    if (!(peak && f[k - 1] < 0 && f[k + 1] < 0) && !trough) continue;
    double alt = 0;
    const double tm = TurningPoint(sky, t[k - 1], t[k + 1], peak, alt);
    const double fm = alt - h;
    if (peak && fm >= 0) {
      out.lowest = std::min(out.lowest, fm);
      out.highest = std::max(out.highest, fm);
      out.crossings.push_back(rising ? Root(sky, t[k - 1], f[k - 1], tm, h)
                                     : Root(sky, tm, fm, t[k + 1], h));
    } else if (trough && fm < 0) {
      out.lowest = std::min(out.lowest, fm);
      out.crossings.push_back(rising ? Root(sky, tm, fm, t[k + 1], h)
                                     : Root(sky, t[k - 1], f[k - 1], tm, h));
    }
  }
  std::sort(out.crossings.begin(), out.crossings.end());
  out.crossings.erase(std::unique(out.crossings.begin(), out.crossings.end(),
                                  [](double a, double b) { return b - a < kSecondDays; }),
                      out.crossings.end());
  return out;
}

NoEvent WhyNone(const Search& s) {
  if (s.highest < 0) return NoEvent::kSunStaysBelow;
  if (s.lowest >= 0) return NoEvent::kSunStaysAbove;
  return s.last >= 0 ? NoEvent::kSunStaysAbove : NoEvent::kSunStaysBelow;
}

SunCrossing First(const Search& s) {
  if (s.crossings.empty()) return {std::nullopt, WhyNone(s)};
  return {s.crossings.front(), NoEvent::kHappens};
}

SunCrossing Last(const Search& s) {
  if (s.crossings.empty()) return {std::nullopt, WhyNone(s)};
  return {s.crossings.back(), NoEvent::kHappens};
}

}  // namespace

double SunEventAltitudeDeg(SunEvent event) {
  switch (event) {
    case SunEvent::kSunset:
    case SunEvent::kSunrise:
      return -50.0 / 60;  // 34' of refraction and 16' of semi-diameter
    case SunEvent::kCivilDusk:
    case SunEvent::kCivilDawn:
      return -6;
    case SunEvent::kNauticalDusk:
    case SunEvent::kNauticalDawn:
      return -12;
    case SunEvent::kAstronomicalDusk:
    case SunEvent::kAstronomicalDawn:
      return -18;
  }
  return 0;
}

bool IsEvening(SunEvent event) {
  switch (event) {
    case SunEvent::kSunset:
    case SunEvent::kCivilDusk:
    case SunEvent::kNauticalDusk:
    case SunEvent::kAstronomicalDusk:
      return true;
    default:
      return false;
  }
}

const char* SunEventName(SunEvent event) {
  switch (event) {
    case SunEvent::kSunset:
      return "sunset";
    case SunEvent::kCivilDusk:
      return "civil dusk";
    case SunEvent::kNauticalDusk:
      return "nautical dusk";
    case SunEvent::kAstronomicalDusk:
      return "astronomical dusk";
    case SunEvent::kAstronomicalDawn:
      return "astronomical dawn";
    case SunEvent::kNauticalDawn:
      return "nautical dawn";
    case SunEvent::kCivilDawn:
      return "civil dawn";
    case SunEvent::kSunrise:
      return "sunrise";
  }
  return "";
}

std::vector<double> SunCrossings(Sky& sky, double fromJd, double toJd, double altitudeDeg,
                                 bool rising) {
  return Crossings(sky, fromJd, toJd, altitudeDeg, rising).crossings;
}

SunCrossing NextSunEvent(Sky& sky, SunEvent event, double fromJd, double withinDays) {
  return First(
      Crossings(sky, fromJd, fromJd + withinDays, SunEventAltitudeDeg(event), !IsEvening(event)));
}

SunCrossing PreviousSunEvent(Sky& sky, SunEvent event, double beforeJd, double withinDays) {
  return Last(Crossings(sky, beforeJd - withinDays, beforeJd, SunEventAltitudeDeg(event),
                        !IsEvening(event)));
}

Night NightOf(Sky& sky, double firstStartJd, double lastEndJd) {
  lastEndJd = std::max(lastEndJd, firstStartJd);
  const double horizon = SunEventAltitudeDeg(SunEvent::kSunset);
  Night night;
  night.sunset = SunAlt(sky, firstStartJd) > horizon
                     ? NextSunEvent(sky, SunEvent::kSunset, firstStartJd)
                     : PreviousSunEvent(sky, SunEvent::kSunset, firstStartJd);
  if (SunAlt(sky, lastEndJd) > horizon) {
    night.sunrise = PreviousSunEvent(sky, SunEvent::kSunrise, lastEndJd);
    // That morning's sunrise ends the night only when it comes after the night began.
    if (night.sunrise.jdUtc && night.sunset.jdUtc && *night.sunrise.jdUtc <= *night.sunset.jdUtc) {
      night.sunrise = NextSunEvent(sky, SunEvent::kSunrise, lastEndJd);
    }
  } else {
    night.sunrise = NextSunEvent(sky, SunEvent::kSunrise, lastEndJd);
  }
  night.startJd = night.sunset.jdUtc ? *night.sunset.jdUtc : firstStartJd - 0.5;
  night.endJd = night.sunrise.jdUtc ? *night.sunrise.jdUtc : lastEndJd + 0.5;
  night.endJd = std::max(night.endJd, night.startJd);

  auto dusk = [&](SunEvent e) {
    return First(Crossings(sky, night.startJd, night.endJd, SunEventAltitudeDeg(e), false));
  };
  auto dawn = [&](SunEvent e) {
    return Last(Crossings(sky, night.startJd, night.endJd, SunEventAltitudeDeg(e), true));
  };
  night.civilDusk = dusk(SunEvent::kCivilDusk);
  night.nauticalDusk = dusk(SunEvent::kNauticalDusk);
  night.astronomicalDusk = dusk(SunEvent::kAstronomicalDusk);
  night.astronomicalDawn = dawn(SunEvent::kAstronomicalDawn);
  night.nauticalDawn = dawn(SunEvent::kNauticalDawn);
  night.civilDawn = dawn(SunEvent::kCivilDawn);
  return night;
}

}  // namespace korvo::sky
