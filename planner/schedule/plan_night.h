#pragma once
// The night planner over a plan: the request from the plan's rows and the user's choices per row,
// and the proposal applied to the plan in one step. No Qt.

#include <vector>

#include "planner/schedule/night_plan.h"

namespace korvo::core {
class Plan;
}

namespace korvo::schedule {

/// What the user chose for one row of the plan.
struct RowChoice {
  int priority = kDefaultPriority;
  Darkness darkness = Darkness::kAstronomical;
  bool keep = false;  ///< the row keeps its start
};

/// The request for the night whose evening is the planner-local date `nightLocalDate` (a
/// day-count date) at `site`: every row of the plan is a candidate, in row order, with
/// `choices[row]` (missing rows take the defaults). Nothing movable starts before ten minutes
/// from the plan's present. The request points into the plan: use it before the plan changes.
Request RequestForPlan(const core::Plan& plan, const std::vector<RowChoice>& choices,
                       const sky::Site& site, double nightLocalDate,
                       const sky::DeepSkyLookup& deepSky);

/// Sets every moved entry's start from `proposal`, then puts each unplaced entry after the
/// plan's last end (ten seconds apart, in row order), re-sorting the rows as it goes; marks the
/// plan changed. The image sets are not touched. `request` must be the one `proposal` came from,
/// for the same plan, unchanged since.
void ApplyProposal(core::Plan& plan, const Request& request, const Proposal& proposal);

}  // namespace korvo::schedule
