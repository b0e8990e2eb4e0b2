/*
 * Builds a night-planner request from a plan's rows and writes the resulting proposal back into
 * that plan. RequestForPlan turns each row, with the user's choice for it, into a candidate that
 * points at the row. It also fixes the night and the earliest movable start from the plan's clock.
 * ApplyProposal uses that same request to map each placement's candidate index back to the row it
 * stands for. Building the request, proposing and applying therefore have to happen in that order,
 * on one unchanged plan.
 */
#include "planner/schedule/plan_night.h"

#include <algorithm>

#include "planner/core/observation.h"
#include "planner/core/plan.h"
#include "planner/profile/settings.h"
#include "planner/time/win32time.h"

namespace korvo::schedule {
namespace {

// Ten minutes and a second: a moved entry is never one the planner would call "Hurry!".
constexpr double kLeadDays = 601.0 / 86400;
// An unplaced entry follows the last one as "after previous" does, about ten seconds on.
constexpr double kAfterPreviousDays = 0.00011574;

}  // namespace

Request RequestForPlan(const core::Plan& plan, const std::vector<RowChoice>& choices,
                       const sky::Site& site, double nightLocalDate,
                       const sky::DeepSkyLookup& deepSky) {
  const profile::ObservatorySettings& settings = plan.Settings();
  const core::Win32Time& time = plan.Time();
  // nightLocalDate + 0.5 is local noon of that day-count date, converted to UTC before NightFrom
  // finds that evening's sunset and the next sunrise.
  const sky::Night night = NightFrom(site, time.LocalToJD(nightLocalDate + 0.5));
  Request r;
  r.settings = &settings;
  r.site = site;
  r.nightStartJd = night.startJd;
  r.nightEndJd = night.endJd;
  // Counted from the plan's present, not from the night: proposing at 20:00 lets nothing movable
  // start before 20:10:01.
  r.earliestJd = time.NowJD() + kLeadDays;
  r.horizonAltDeg = settings.HorizonAlt;
  r.moonMinSepDeg = settings.MoonMinSep;
  for (int row = 0; row < plan.Count(); ++row) {
    // A row past the end of choices gets RowChoice{}, meaning priority 3, astronomical darkness
    // and not kept; no not-before or not-after bounds are set from the plan.
    const RowChoice choice = row < static_cast<int>(choices.size())
                                 ? choices[static_cast<std::size_t>(row)]
                                 : RowChoice{};
    Candidate c;
    c.entry = &plan.At(row);
    c.position = sky::LocateEntry(plan.At(row), deepSky);
    c.priority = choice.priority;
    c.darkness = choice.darkness;
    c.pinned = choice.keep;
    r.candidates.push_back(c);
  }
  return r;
}

void ApplyProposal(core::Plan& plan, const Request& request, const Proposal& proposal) {
  auto moveTo = [&](const core::Observation* entry, double startJd) {
    const core::Plan& rows = plan;
    // The row is found by address on each call, because RefreshRow may re-sort the rows and shift
    // their indices; an entry that is no longer in the plan is skipped.
    const int row = rows.RowOf(*entry);
    if (row < 0) return;
    plan.At(row).StartJD = startJd;
    plan.RefreshRow(row);
  };
  // Moved placements go in first, so the unplaced entries below are put after the placed entries'
  // new ends.
  for (const Placement& p : proposal.placed) {
    if (p.moved) moveTo(request.candidates[static_cast<std::size_t>(p.candidate)].entry, p.startJd);
  }
  for (const Unplaced& u : proposal.unplaced) {
    const core::Observation* entry =
        request.candidates[static_cast<std::size_t>(u.candidate)].entry;
    const core::Plan& rows = plan;
    // The latest end, with TotalTimeSpan turned from hours into days, is recomputed for each
    // unplaced entry over every other row, so each one chains after the one moved before it; with
    // no other row lastEnd stays -1 and the entry keeps its start.
    double lastEnd = -1;
    for (int row = 0; row < rows.Count(); ++row) {
      if (&rows.At(row) == entry) continue;
      lastEnd = std::max(lastEnd, rows.At(row).StartJD + rows.TotalTimeSpan(row) / 24);
    }
    if (lastEnd > 0) moveTo(entry, lastEnd + kAfterPreviousDays);
  }
  plan.PlanChanged = true;
}

}  // namespace korvo::schedule
