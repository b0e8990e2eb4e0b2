#pragma once
// Where each plan entry is, and whether it can be observed when the plan says: altitude against
// its limit, twilight and the Moon over its slot. Warnings only: nothing here refuses or changes
// an entry.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "planner/sky/sky.h"
#include "planner/sky/twilight.h"

namespace korvo::core {
class Observation;
class Plan;
class Win32Time;
}  // namespace korvo::core

namespace korvo::profile {
struct ObservatorySettings;
}

namespace korvo::sky {

/// Said once, in place of every sky feature, when there is no site.
inline constexpr const char* kNoSite =
    "The observatory site is not set (latitude and longitude in the preferences): the sky "
    "checks are off.";

/// Why an entry has no position.
inline constexpr const char* kResolvedAtObservatory = "resolved at the observatory";
inline constexpr const char* kNoSlew = "no slew";

/// The limits the check holds entries to.
struct SkyLimits {
  double horizonAltDeg = 10;  ///< for an entry whose MinAlt is 0
  double darkSunAltDeg = -12;
  double moonMinSepDeg = 30;
};

/// The profile's site, or `override` (a plan description's "site") in its place; nullopt when
/// neither gives one (the profile needs both latitude and longitude).
std::optional<Site> SiteFrom(const profile::ObservatorySettings& settings,
                             const std::optional<Site>& override);
SkyLimits LimitsFrom(const profile::ObservatorySettings& settings);

/// A deep-sky name to its J2000 position; nullopt when the catalog does not know the name. An
/// empty function means no catalog (the component is not installed).
using DeepSkyLookup = std::function<std::optional<Equatorial>(std::string_view name)>;

/// Where an entry is.
struct EntryPosition {
  enum class Kind { kFixed, kPlanet, kNone };
  Kind kind = Kind::kNone;
  Equatorial fixed;                  ///< kFixed
  Planet planet = Planet::kMercury;  ///< kPlanet
  std::string note;                  ///< kNone: kResolvedAtObservatory or kNoSlew
};

/// Why the sky checks cannot be made for the plan ("M 42 starts before 1960, when UTC began:
/// the sky cannot be computed for it"), or nullopt when they can. Asked before anything is
/// written, so that a check that cannot be made does not leave half its work done.
std::optional<std::string> SkyTimeProblem(const core::Plan& plan);

/// Coordinates as given; a deep-sky name through `deepSky`; a major planet (Mercury..Neptune)
/// by name. Minor planets, unknown names, deep-sky names without a catalog, Pluto: resolved at
/// the observatory. Current position, dome, chill, dark and bias entries: no slew.
EntryPosition LocateEntry(const core::Observation& entry, const DeepSkyLookup& deepSky);

/// An angle limit as set ("10", "-12", "12.5").
std::string LimitText(double value);
/// A measured angle in whole degrees, or with as many decimals as it takes (a tenth or more)
/// where whole degrees would put it on the other side of the limit it is compared with ("9.8"
/// below a limit of 10, not "10"; "29.997" below 30, not "30.0").
std::string MeasuredText(double value, double limit);
/// `value` with `decimals` decimals, or more where fewer would put it on the other side of
/// `limit` ("29.997" against 30 with one decimal, not "30.0").
std::string FixedBesideLimit(double value, double limit, int decimals);

/// A planner-local time of day to the minute, as the plan list shows times ("02:14").
std::string LocalHm(const core::Win32Time& time, double jdUtc);

/// The J2000 position of a located entry at an instant (planets move); `position` must not be
/// kNone.
Equatorial PositionAt(const EntryPosition& position, const SkyInstant& instant);

enum class WarningKind {
  kBelowLimit,       ///< the target is below its limit during its slot
  kNeverAboveLimit,  ///< timing disabled: it never rises above its limit tonight
  kTwilight,         ///< the Sun is above the dark limit during the slot
  kMoon,             ///< the Moon, while up, comes closer than the separation limit
};

struct SkyWarning {
  int row = 0;  ///< the entry's row in the plan
  std::string entry;
  WarningKind kind = WarningKind::kBelowLimit;
  double jdUtc = 0;  ///< when: the crossing, or the lowest, highest or closest sample
  double value = 0;  ///< degrees: lowest (highest for kNeverAboveLimit) altitude, highest Sun
                     ///< altitude, closest Moon separation
  std::string text;  ///< the whole warning, times in the planner's local time
};

/// The sky figures of one entry over its slot (start to start + TotalTimeSpan), sampled at most
/// a minute apart and at both ends. With timing disabled the start means nothing: only the
/// position at it is kept, and the slot figures stay empty.
struct EntrySky {
  int row = 0;
  std::string name;
  EntryPosition position;
  double startJd = 0, endJd = 0;
  std::optional<Equatorial> at;  ///< J2000 position at the start (planets move)
  std::optional<double> altStart, altMiddle, altEnd, altLowest;  ///< degrees, with refraction
  double altLimit = 0;
  std::optional<double> sunHighest;   ///< the Sun's centre, without refraction
  std::optional<double> moonClosest;  ///< closest separation while the Moon is up
  std::optional<double> moonLit;      ///< 0..1 at that moment
  bool belowLimit = false, neverAboveLimit = false, twilight = false, moonClose = false;
};

struct SkyCheck {
  std::optional<Site> site;         ///< nullopt: no site, nothing else was done
  std::optional<std::string> note;  ///< kNoSite when there is no site
  SkyLimits limits;
  bool timingDisabled = false;
  std::optional<Night> night;        ///< the night of the plan (when it has entries)
  std::vector<EntrySky> entries;     ///< one per row, in plan order
  std::vector<SkyWarning> warnings;  ///< in plan order
};

/// Checks every entry that has a position. With timing disabled only "never rises above its
/// limit tonight" is checked, over the night of the plan. `siteOverride` stands in for the
/// profile's site. std::domain_error (with its reason) for an entry time the sky cannot be
/// computed for (before 1960).
SkyCheck CheckPlan(const core::Plan& plan, const profile::ObservatorySettings& settings,
                   const std::optional<Site>& siteOverride, const DeepSkyLookup& deepSky);

}  // namespace korvo::sky
