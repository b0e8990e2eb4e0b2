#pragma once
// Plans a night: proposes the order and the start times of a plan's entries so that the most
// good data is taken. No Qt, no I/O: the caller passes the entries, the site, the night and the
// present, and applies the proposal through the plan itself.
//
// Objective, in this order:
//   1. the priority-weighted time placed: the sum over the placed entries of their hours at the
//      telescope (the timing engine's span, slew and autofocus included) times the weight of
//      their priority, 2^(5 - priority) (priority 1 counts 16, priority 5 counts 1: each level
//      is worth twice the next);
//   2. altitude: each entry as close to its transit as the others allow (the lowest mean
//      airmass over its slot);
//   3. the fewest long slews (only as a tie-break between equally good starts).
// Hard constraints, for the whole slot of every placed light entry: above its altitude limit
// (its MinAlt, else the profile's HorizonAlt), the Sun below its darkness (-18 degrees
// astronomical, -12 nautical), the Moon, while it is up, at least the separation limit away,
// inside its not-before and not-after times, and no overlap with any other entry by the plan's
// own rules (each entry ends, with the slew from the entry before it, before the next starts).
//
// Method (deterministic: the same request gives the same proposal):
//   - the sky is sampled every two minutes over the night (altitudes through AltitudesOverTime,
//     the Sun and the Moon once per sample); a slot is good when every sample from the one at or
//     before its start to the one at or after its end is good, with a small margin on each
//     limit, so the slot holds between the samples as well;
//   - greedy placement in priority order (within a priority, the entry that can stand highest
//     first, then the one with the fewest good samples):
//     each entry goes into the gap and at the start with the lowest mean airmass, counting a
//     penalty for leaving a gap too short for any other entry; durations are exact for the
//     neighbours they get;
//   - repair: an entry that found no gap is tried again at every position where it could be
//     observed, pushing the entries after it later while they stay good; failing that, with
//     every movable entry first packed as early as it can go;
//   - this is done twice, once with short gaps free and once with them penalised, and the
//     better of the two by the objective is kept;
//   - local search: neighbours are swapped, and each entry is taken out and put back in its
//     best gap, wherever that lowers the airmass; forward and backward passes move each entry
//     within the room its neighbours leave to its lowest mean airmass;
//   - darks and biases without a start go after the last light entry.
// Entries without a position here (minor planets, deep-sky names without the catalog, the
// current position, dome and chill steps) keep their starts, as do pinned entries.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "planner/sky/check.h"
#include "planner/sky/sky.h"

namespace korvo::core {
class Observation;
}
namespace korvo::profile {
struct ObservatorySettings;
}

namespace korvo::schedule {

/// The darkness an entry needs.
enum class Darkness { kAstronomical, kNautical };

/// The Sun's centre must stay below this altitude (degrees): -18 or -12.
double DarknessSunAltDeg(Darkness darkness);
/// "astronomical", "nautical".
const char* DarknessName(Darkness darkness);
/// From "astronomical" or "nautical" (any case); nullopt for anything else.
std::optional<Darkness> DarknessByName(std::string_view name);

inline constexpr int kHighestPriority = 1;
inline constexpr int kLowestPriority = 5;
inline constexpr int kDefaultPriority = 3;

/// The weight of a priority in the objective: 2^(5 - priority).
double PriorityWeight(int priority);

/// One entry of the night.
struct Candidate {
  const core::Observation* entry = nullptr;  ///< not owned; its image sets give its span
  sky::EntryPosition position;               ///< kNone: the entry keeps its start
  int priority = kDefaultPriority;           ///< 1 (highest) to 5
  Darkness darkness = Darkness::kAstronomical;
  std::optional<double> notBeforeJd, notAfterJd;  ///< UTC Julian dates
  bool pinned = false;  ///< keeps entry->StartJD (a start given by the user)
};

struct Request {
  const profile::ObservatorySettings* settings = nullptr;  ///< the timing engine's overheads
  sky::Site site;
  double nightStartJd = 0, nightEndJd = 0;  ///< the night: sunset to sunrise (sky::Night)
  double earliestJd = 0;                    ///< nothing movable starts before this (the present)
  double horizonAltDeg = 10;                ///< the limit of an entry whose MinAlt is 0
  double moonMinSepDeg = 30;
  std::vector<Candidate> candidates;
};

/// A start for one candidate.
struct Placement {
  int candidate = 0;  ///< index into Request::candidates
  double startJd = 0, endJd = 0;
  bool moved = false;     ///< false for entries that keep their start
  double meanAltDeg = 0;  ///< over the slot; 0 for entries without a position
};

/// A candidate with no start, and why.
struct Unplaced {
  int candidate = 0;
  std::string reason;  ///< "never above 30° in astronomical darkness"
};

/// Where a candidate may be observed tonight (above its limit, in its darkness, clear of the
/// Moon): one stretch per span.
struct Window {
  int candidate = 0;
  double fromJd = 0, toJd = 0;
};

struct Proposal {
  std::vector<Placement> placed;  ///< in start order, kept entries included
  std::vector<Unplaced> unplaced;
  std::vector<Window> windows;  ///< in candidate order, then time
  double weightedHours = 0;     ///< the objective's first figure, over the moved entries
  double meanAltDeg = 0;        ///< time-weighted over the moved light entries
};

/// Proposes the night. std::invalid_argument for a request without settings, an empty night or
/// a priority outside 1..5; std::domain_error when the sky cannot be computed for the night.
Proposal ProposeNight(const Request& request);

/// The night that begins on the evening of `localNoonJd` (local noon of its date as a UTC Julian
/// date): sunset to the next sunrise, or the day around it where the Sun does not set or rise.
sky::Night NightFrom(const sky::Site& site, double localNoonJd);

}  // namespace korvo::schedule
