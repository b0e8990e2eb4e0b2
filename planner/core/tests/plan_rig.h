#pragma once
// A plan on a pinned clock in UTC with a scripted prompter, and quick ways to build entries.

#include <memory>
#include <string>
#include <vector>

#include "planner/core/observation.h"
#include "planner/core/plan.h"
#include "planner/profile/settings.h"
#include "planner/time/testing/fixed_clock.h"
#include "planner/time/testing/scripted_prompter.h"
#include "planner/time/win32time.h"

namespace korvo::core::testing {

/// 2026-01-01 00:00 UTC as a Julian date: a round number to build start times from.
inline constexpr double kT0 = 2461041.5;
inline constexpr double kHour = 1.0 / 24.0;
inline constexpr double kMinute = 1.0 / 1440.0;

/// Overheads that make spans easy to read: no pointing update, no guider time, no filters, no
/// autofocus, 60 s downloads at every binning, 3 degrees per second, timing enabled.
inline profile::ObservatorySettings PlainSettings() {
  profile::ObservatorySettings s;
  s.PointingUpdateTime = 0;
  s.Bin1Time = s.Bin2Time = s.Bin3Time = s.Bin4Time = 60;
  s.MaxUnguided = 7200;
  s.GuiderStartTime = s.GuiderSettleTime = 0;
  s.HasFilters = false;
  s.SlewRate = 3;
  s.DisableTiming = false;
  return s;
}

struct PlanRig {
  explicit PlanRig(profile::ObservatorySettings s = PlainSettings()) : settings(std::move(s)) {
    time.RefreshTimeZone();
  }

  /// A coordinates entry at RA 0, Dec 0 (so slews between them are 0) lasting `hours` of
  /// exposure plus one 60 s download per image set.
  std::unique_ptr<Observation> Entry(const std::string& name, double startJd, double hours = 1.0,
                                     std::int32_t kind = kObsCoordinates) const {
    auto obs = std::make_unique<Observation>(settings);
    obs->name = name;
    obs->StartJD = startJd;
    obs->ObsType = kind;
    if (hours > 0) obs->AddFilterSet("", hours * 3600 - 60, 1, 1);
    return obs;
  }

  bool Add(const std::string& name, double startJd, double hours = 1.0,
           std::int32_t kind = kObsCoordinates) {
    return plan.AddObservation(Entry(name, startJd, hours, kind), false);
  }

  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    for (int i = 0; i < plan.Count(); ++i) out.push_back(plan.At(i).name);
    return out;
  }

  profile::ObservatorySettings settings;
  FixedClock clock{Win32Time::JDToDate(kT0 - 1.0)};  ///< a day before kT0: nothing is "past"
  FixedTimeZone zone;                                ///< the PC runs on UTC
  Win32Time time{clock, zone, settings};
  ScriptedPrompter prompter;
  double rotatorAnswer = 0;
  int rotatorQuestions = 0;
  Plan plan{settings, time, prompter, [this] {
              ++rotatorQuestions;
              return rotatorAnswer;
            }};
};

}  // namespace korvo::core::testing
