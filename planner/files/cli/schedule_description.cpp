/*
 * Places a description's deferred targets in its scheduled night. Every entry already in the plan
 * goes into the schedule request as a kept row. Each deferred observation with a known position,
 * or of a calibration type, becomes a candidate with its priority and darkness. Each placement the
 * proposal moved gets its start and goes through AddObservation. Targets without a position, and
 * those the proposal left out, are returned in description order.
 */
#include "planner/files/cli/schedule_description.h"

#include <map>

#include "planner/core/observation.h"
#include "planner/core/plan.h"
#include "planner/profile/settings.h"
#include "planner/schedule/night_plan.h"
#include "planner/schedule/plan_night.h"
#include "planner/time/win32time.h"

namespace korvo::files::cli {
ScheduledNight PlaceScheduledTargets(
    const PlanDescription& d,
    std::vector<std::pair<const TargetDescription*, std::unique_ptr<core::Observation>>>& deferred,
    core::Plan& plan, const sky::Site& site, const sky::DeepSkyLookup& deepSky) {
  const ScheduleDescription& s = *d.Schedule;
  // The entries already in the plan keep their starts; the deferred ones are placed around them.
  schedule::RowChoice pinned;
  pinned.keep = true;
  schedule::Request r = schedule::RequestForPlan(
      plan, std::vector<schedule::RowChoice>(static_cast<std::size_t>(plan.Count()), pinned), site,
      s.Night, deepSky);

  ScheduledNight out;
  // Candidate index back to deferred index; they differ once a target is skipped (deferred 0
  // unplaced, deferred 1 becomes candidate 0).
  std::map<int, std::size_t> deferredOf;  // candidate -> deferred target
  // Keyed by deferred index, so reasons from both sources come out in description order.
  std::map<std::size_t, std::string> unplaced;
  for (std::size_t k = 0; k < deferred.size(); ++k) {
    const TargetDescription& t = *deferred[k].first;
    const core::Observation& obs = *deferred[k].second;
    schedule::Candidate c;
    c.entry = &obs;
    c.position = sky::LocateEntry(obs, deepSky);
    if (!obs.IsCalType() && c.position.kind == sky::EntryPosition::Kind::kNone) {
      unplaced[k] =
          c.position.note == sky::kNoSlew
              ? "a target without a slew needs a \"start\""
              : "its position is not known here (" + c.position.note + "): give it a \"start\"";
      continue;
    }
    c.priority = static_cast<int>(t.Priority.value_or(schedule::kDefaultPriority));
    // A darkness name that does not read falls back to astronomical.
    c.darkness = schedule::DarknessByName(t.Darkness.value_or(s.Darkness))
                     .value_or(schedule::Darkness::kAstronomical);
    deferredOf[static_cast<int>(r.candidates.size())] = k;
    r.candidates.push_back(c);
  }

  const schedule::Proposal p = schedule::ProposeNight(r);
  for (const schedule::Placement& pl : p.placed) {
    if (!pl.moved) continue;
    std::unique_ptr<core::Observation>& obs = deferred[deferredOf.at(pl.candidate)].second;
    obs->StartJD = pl.startJd;
    // A refusal ends the run with Unplaced left empty; targets added before it stay in the plan.
    if (!plan.AddObservation(std::move(obs), false)) {
      out.Refused = true;
      return out;
    }
  }
  for (const schedule::Unplaced& u : p.unplaced) unplaced[deferredOf.at(u.candidate)] = u.reason;
  for (const auto& [k, reason] : unplaced) {
    const TargetDescription& t = *deferred[k].first;
    out.Unplaced.push_back({t.Name.empty() ? t.Where : t.Name, reason});
  }
  return out;
}

}  // namespace korvo::files::cli
