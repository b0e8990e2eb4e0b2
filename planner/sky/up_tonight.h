#pragma once
// "Up tonight": how long targets stay above an altitude in tonight's astronomical darkness (the
// deep-sky search's filter), and one target's night as the target dialog shows it.

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "planner/sky/check.h"

namespace korvo::core {
class Win32Time;
}

namespace korvo::sky {

/// Tonight's astronomical darkness: the Sun's centre below -18 degrees.
struct DarkSpan {
  double fromJd = 0, toJd = 0;
  double Hours() const { return (toJd - fromJd) * 24; }
};

/// The astronomical darkness of the night of `nowJd`, from dusk to dawn: the present one while it
/// is dark, else the coming one (also in the morning twilight after a night); the day around
/// `nowJd` under a polar night; nullopt when the Sun does not get that low within a day (a summer
/// night far from the equator).
std::optional<DarkSpan> DarknessTonight(Sky& sky, double nowJd);

struct TimeUp {
  double hours = 0;       ///< above the altitude within the span
  double bestJd = 0;      ///< when it stands highest within the span
  double bestAltDeg = 0;  ///< how high it is then
};

/// The samples between which "up tonight" interpolates, at most this far apart.
inline constexpr double kUpTonightStepMinutes = 10;

/// For every target, its hours above `minAltDeg` in `dark` and its highest moment there,
/// sampled at most ten minutes apart (a crossing counts half a step).
std::vector<TimeUp> TimeUpTonight(Sky& sky, std::span<const Equatorial> targets,
                                  const DarkSpan& dark, double minAltDeg);

/// A stretch of the night a target spends above its limit.
struct UpSpan {
  double fromJd = 0, toJd = 0;
};

/// One target over the night of its start.
struct TargetNight {
  Night night;
  double limitDeg = 0;
  std::vector<UpSpan> up;                   ///< above the limit, in time order, within sunset
                                            ///< to sunrise (two when it sets and rises again)
  double highestJd = 0, highestAltDeg = 0;  ///< within sunset to sunrise
  double startAltDeg = 0;                   ///< at the chosen start
};

/// Where `position` stands over the night of `startJd` against `limitDeg`. `position` must not
/// be kNone. std::domain_error for an instant the sky cannot be computed for.
TargetNight NightOfTarget(Sky& sky, const EntryPosition& position, double startJd, double limitDeg);

/// "Up 18:05-04:50, highest 21:40 at 71°; at start 35°" (a target that sets and rises again:
/// "Up 17:05-19:00, 06:30-07:20, ..."), or "Below 10° all night (highest 6° at 23:10); at start
/// -4°" (planner-local times); without `withStart` the part from ";" is left off.
std::string TargetNightText(const TargetNight& n, const core::Win32Time& time,
                            bool withStart = true);

}  // namespace korvo::sky
