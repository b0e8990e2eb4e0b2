#pragma once
// Sunset, sunrise and the three twilights at a site, and "the night of" a plan. Events are found
// by sampling the Sun's altitude at most ten minutes apart (with a look at every turning point,
// so a Sun that only grazes an altitude is not missed) and root finding to one second.

#include <optional>
#include <vector>

#include "planner/sky/sky.h"

namespace korvo::sky {

enum class SunEvent {
  kSunset,
  kCivilDusk,
  kNauticalDusk,
  kAstronomicalDusk,
  kAstronomicalDawn,
  kNauticalDawn,
  kCivilDawn,
  kSunrise,
};

/// The altitude of the Sun's centre, without refraction, that marks the event: -0.833 for sunset
/// and sunrise (the upper limb on the horizon with standard refraction), -6, -12, -18.
double SunEventAltitudeDeg(SunEvent event);
/// True for the evening events (the Sun going down).
bool IsEvening(SunEvent event);
/// "sunset", "civil dusk", ..., "sunrise".
const char* SunEventName(SunEvent event);

/// Why an event did not happen in the time searched.
enum class NoEvent {
  kHappens,        ///< it did: see jdUtc
  kSunStaysAbove,  ///< the Sun stayed above the event's altitude (polar day; a summer night
                   ///< without that darkness)
  kSunStaysBelow,  ///< the Sun stayed below it (polar night)
};

struct SunCrossing {
  std::optional<double> jdUtc;  ///< UTC Julian date, within a second
  NoEvent why = NoEvent::kHappens;
};

/// Every instant in [fromJd, toJd] when the Sun's centre passes `altitudeDeg` going up (rising)
/// or down, in time order.
std::vector<double> SunCrossings(Sky& sky, double fromJd, double toJd, double altitudeDeg,
                                 bool rising);

/// The first event of the kind in [fromJd, fromJd + withinDays].
SunCrossing NextSunEvent(Sky& sky, SunEvent event, double fromJd, double withinDays = 1);
/// The last event of the kind in [beforeJd - withinDays, beforeJd].
SunCrossing PreviousSunEvent(Sky& sky, SunEvent event, double beforeJd, double withinDays = 1);

/// The night of a plan, with its twilights.
struct Night {
  SunCrossing sunset, civilDusk, nauticalDusk, astronomicalDusk;
  SunCrossing astronomicalDawn, nauticalDawn, civilDawn, sunrise;
  /// The span the night covers: sunset to sunrise; where the Sun does not set (or rise) within
  /// a day, the plan's first start less 12 hours (or its last end plus 12 hours).
  double startJd = 0;
  double endJd = 0;
};

/// The night from the sunset before the first entry starts to the sunrise after the last one
/// ends. An entry that starts in daylight looks forward to the coming sunset, and one that ends
/// in daylight back to that morning's sunrise, so that flats, dome and chill steps around dusk
/// and dawn keep the night they belong to. The twilights are the first dusk and the last dawn of
/// each kind within it.
Night NightOf(Sky& sky, double firstStartJd, double lastEndJd);

}  // namespace korvo::sky
