#pragma once
// korvo-plan's scheduled night: the targets of a description without a "start" are placed by the
// night's planner and then added to the plan like any other.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "planner/files/cli/plan_description.h"
#include "planner/sky/check.h"

namespace korvo::files::cli {

/// A target the night had no place for, and why.
struct UnplacedTarget {
  std::string Name;
  std::string Reason;
};

struct ScheduledNight {
  bool Refused = false;  ///< the plan refused a placed target (its message went to the prompter)
  std::vector<UnplacedTarget> Unplaced;  ///< in description order
};

/// Places the deferred targets of `d` (which has a "schedule") in the night of its date at
/// `site`, around the entries already in the plan (they keep their starts), and adds them to the
/// plan through AddObservation. Nothing starts before ten minutes from the plan's present.
ScheduledNight PlaceScheduledTargets(
    const PlanDescription& d,
    std::vector<std::pair<const TargetDescription*, std::unique_ptr<core::Observation>>>& deferred,
    core::Plan& plan, const sky::Site& site, const sky::DeepSkyLookup& deepSky);

}  // namespace korvo::files::cli
