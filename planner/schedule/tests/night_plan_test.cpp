// The night's proposal on small nights (the PC clock runs on UTC, so planner-local times are
// UTC), checked against the sky check of the plan it makes: every placed slot is sampled again
// there, a minute apart, with the sky's own one-instant path.

#include "planner/schedule/night_plan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "planner/core/tests/plan_rig.h"
#include "planner/sky/tests/sky_fixture.h"

namespace korvo::schedule {
namespace {

using core::testing::PlainSettings;
using core::testing::PlanRig;
using sky::testing::Jd;
using sky::testing::kHour;
using sky::testing::kMinute;

// Filled positionally by the cases below, so the field order matters: {"Low south", 6, -60, 1, 3,
// 30} is RA 6 h, Dec -60, one hour, priority 3 and a MinAlt of 30.
struct TargetSpec {
  std::string name;
  double ra = 0, dec = 0;  ///< hours, degrees
  double hours = 1;        ///< exposure plus one download
  int priority = kDefaultPriority;
  double minAlt = 0;
  Darkness darkness = Darkness::kAstronomical;
  // When set, Add replaces ra and dec with the Moon's place at local midnight.
  bool atMoon = false;  ///< placed where the Moon stands at local midnight
};

/// One night at one site, its entries, and the proposal checked against the plan and the sky.
class NightRig {
 public:
  // The limits are set on the rig's settings, which Propose passes on as the request's horizon and
  // Moon limits.
  NightRig(sky::Site site, int year, int month, int day) : site_(site) {
    rig_.settings.HorizonAlt = 10;
    rig_.settings.DarkSunAlt = -18;
    rig_.settings.MoonMinSep = 30;
    // Local mean noon as a UTC Julian date: at longitude 0 it is 12:00 UTC, and at longitude 90 it
    // falls six hours earlier.
    const double noon = Jd(year, month, day, 12) - site.longitudeDeg / 360;
    night_ = NightFrom(site, noon);
    midnight_ = noon + 0.5;
  }

  // An unpinned entry starts at 0; pinned is true exactly when a start is given.
  core::Observation& Add(const TargetSpec& t, std::optional<double> pinnedStart = std::nullopt) {
    auto obs = rig_.Entry(t.name, pinnedStart.value_or(0), t.hours);
    obs->RA = t.ra;
    obs->Dec = t.dec;
    obs->MinAlt = t.minAlt;
    if (t.atMoon) {
      sky::Sky sky(site_);
      const sky::Equatorial moon = sky.At(midnight_).Moon().position;
      obs->RA = moon.raHours;
      obs->Dec = moon.decDeg;
    }
    Candidate c;
    c.entry = obs.get();
    // An empty deep-sky lookup, so the position comes from the RA and Dec set above.
    c.position = sky::LocateEntry(*obs, {});
    c.priority = t.priority;
    c.darkness = t.darkness;
    c.pinned = pinnedStart.has_value();
    candidates_.push_back(c);
    // The entries are owned through unique_ptr, so the candidates' pointers stay valid as the
    // vector grows.
    entries_.push_back(std::move(obs));
    return *entries_.back();
  }

  core::Observation& AddCal(double exposure, std::optional<double> pinnedStart = std::nullopt) {
    auto obs = std::make_unique<core::Observation>(rig_.settings);
    // A positive exposure makes a dark and zero makes a bias; no position is located, so the
    // candidate keeps the default position.
    obs->ObsType = exposure > 0 ? core::kObsDark : core::kObsBias;
    obs->name = exposure > 0 ? "Dark" : "Bias";
    obs->SetCalFrames(exposure, 1, 10);
    obs->StartJD = pinnedStart.value_or(0);
    Candidate c;
    c.entry = obs.get();
    c.pinned = pinnedStart.has_value();
    candidates_.push_back(c);
    entries_.push_back(std::move(obs));
    return *entries_.back();
  }

  Proposal Propose() const {
    Request r;
    r.settings = &rig_.settings;
    r.site = site_;
    r.nightStartJd = night_.startJd;
    r.nightEndJd = night_.endJd;
    // The earliest start is the night's start, so the present does not narrow the night here,
    // unlike RequestForPlan.
    r.earliestJd = night_.startJd;
    r.horizonAltDeg = rig_.settings.HorizonAlt;
    r.moonMinSepDeg = rig_.settings.MoonMinSep;
    // The candidates are copied on each call, so a later Bound takes effect on the next Propose.
    r.candidates = candidates_;
    return ProposeNight(r);
  }

  /// Adds the whole proposal to a fresh plan, in start order, through AddObservation, and checks
  /// that no entry runs into the next by the plan's own spans and that the sky check finds every
  /// moved light entry above its limit, in its darkness and clear of the Moon for its whole slot.
  void ExpectSound(const Proposal& p) {
    SCOPED_TRACE("the plan and the sky accept the proposal");
    for (const Placement& pl : p.placed) {
      // A copy of the entry is added, so the candidate's own entry is left unchanged.
      auto copy = std::make_unique<core::Observation>(*candidates_[pl.candidate].entry);
      copy->StartJD = pl.startJd;
      // On failure, the last prompt the plan raised is printed.
      ASSERT_TRUE(rig_.plan.AddObservation(std::move(copy), false)) << rig_.prompter.Texts().back();
    }
    ASSERT_EQ(rig_.plan.Count(), static_cast<int>(p.placed.size()));
    for (int i = 0; i + 1 < rig_.plan.Count(); ++i) {
      EXPECT_LE(rig_.plan.At(i).StartJD + rig_.plan.TotalTimeSpan(i) / 24,
                rig_.plan.At(i + 1).StartJD)
          << rig_.plan.At(i).name << " runs into " << rig_.plan.At(i + 1).name;
    }
    // Placed index k is compared with plan row k, which holds only while the plan keeps the
    // proposal's start order.
    for (std::size_t k = 0; k < p.placed.size(); ++k) {
      const Placement& pl = p.placed[k];
      EXPECT_NEAR(pl.endJd, pl.startJd + rig_.plan.TotalTimeSpan(static_cast<int>(k)) / 24, 1e-9);
    }
    // The sky check runs with an empty deep-sky lookup, like Add; its entries are also indexed as
    // the plan's rows.
    const sky::SkyCheck check = sky::CheckPlan(rig_.plan, rig_.settings, site_, {});
    for (std::size_t k = 0; k < p.placed.size(); ++k) {
      const Placement& pl = p.placed[k];
      const Candidate& c = candidates_[pl.candidate];
      // Kept entries and calibration frames have no constraints of their own to check.
      if (!pl.moved || c.entry->IsCalType()) continue;
      const sky::EntrySky& e = check.entries[k];
      SCOPED_TRACE(e.name);
      EXPECT_GE(*e.altLowest, e.altLimit);
      EXPECT_LE(*e.sunHighest, DarknessSunAltDeg(c.darkness));
      // moonClosest is empty when the Moon is down for the whole slot, and then there is nothing
      // to check.
      if (e.moonClosest) {
        EXPECT_GE(*e.moonClosest, rig_.settings.MoonMinSep);
      }
    }
    // Cleared, so a later call on the same rig starts from an empty plan.
    rig_.plan.Clear();
  }

  // Both bounds are overwritten; passing nullopt removes a bound.
  void Bound(int candidate, std::optional<double> notBefore, std::optional<double> notAfter) {
    candidates_[candidate].notBeforeJd = notBefore;
    candidates_[candidate].notAfterJd = notAfter;
  }

  const sky::Night& Night() const { return night_; }
  std::string Name(int candidate) const { return candidates_[candidate].entry->name; }

 private:
  sky::Site site_;
  PlanRig rig_{PlainSettings()};
  sky::Night night_;
  double midnight_ = 0;
  std::vector<std::unique_ptr<core::Observation>> entries_;
  std::vector<Candidate> candidates_;
};

// A linear search that returns nullptr when the candidate is not placed.
const Placement* Find(const Proposal& p, int candidate) {
  for (const Placement& pl : p.placed) {
    if (pl.candidate == candidate) return &pl;
  }
  return nullptr;
}

// A linear search that returns nullptr when the candidate is not in the unplaced list.
const Unplaced* FindUnplaced(const Proposal& p, int candidate) {
  for (const Unplaced& u : p.unplaced) {
    if (u.candidate == candidate) return &u;
  }
  return nullptr;
}

// The expected list runs parallel to targets, and a reason only has to start with its expected
// text.
struct ConstraintCase {
  const char* label;
  sky::Site site;
  int year, month, day;
  std::vector<TargetSpec> targets;
  /// Per target: "" when it must be placed, else the start of its reason.
  std::vector<std::string> expected;
};

// 40 N on the Greenwich meridian in mid-January: astronomical darkness from about 18:40 to 05:40
// UTC. An RA of 2 h stands highest at about 20:20; 8 h at about 02:20.
const sky::Site kMidNorth{40, 0, 0};
// 50 N at midsummer: nautical darkness only (the Sun gets down to about -16.5 degrees).
const sky::Site kSummer50{50, 0, 0};
// 70 N at midsummer: the Sun never sets.
const sky::Site kPolar{70, 20, 0};

// At 40 N, Dec -60 culminates at 90 - 100 = -10 degrees, never reaching 30. The priority case
// gives two four-hour targets above 50 degrees at the same place, with the priority-4 one listed
// first. "Beside the Moon" uses MinAlt 0, so the horizon limit of 10 applies.
const ConstraintCase kConstraintCases[] = {
    {"a target that never rises above its limit",
     kMidNorth,
     2026,
     1,
     15,
     {{"Low south", 6, -60, 1, 3, 30}, {"Orion", 5.5, -5, 1}},
     {"never above 30\xC2\xB0 in astronomical darkness", ""}},
    {"a target that sets early: a short one fits in the evening, a long one does not",
     kMidNorth,
     2026,
     1,
     15,
     {{"Evening short", 23.5, 0, 1}, {"Evening long", 23.5, 0, 5}},
     {"", "above 10\xC2\xB0 in astronomical darkness and clear of the Moon for at most"}},
    {"a priority conflict: the higher priority gets the only room, whatever the order given",
     kMidNorth,
     2026,
     1,
     15,
     {{"Second", 4, 30, 4, 4, 50}, {"First", 4, 30, 4, 1, 50}},
     {"no room left after higher-priority targets", ""}},
    {"the Moon limit",
     kMidNorth,
     2026,
     1,
     1,  // a full Moon
     {{"Beside the Moon", 0, 0, 1, 3, 0, Darkness::kAstronomical, true}, {"Far side", 18, 60, 1}},
     {"too close to the Moon all night", ""}},
    {"the polar summer: no astronomical darkness, nothing placed",
     kPolar,
     2026,
     6,
     21,
     {{"Polaris field", 2.5, 89, 1}, {"Vega", 18.6, 38.8, 1, 3, 0, Darkness::kNautical}},
     {"no astronomical darkness this night (the Sun stays above -18\xC2\xB0)",
      "no nautical darkness this night"}},
    {"nautical darkness allowed where astronomical never comes",
     kSummer50,
     2026,
     6,
     21,
     {{"Vega narrowband", 18.6, 38.8, 1, 3, 0, Darkness::kNautical},
      {"Vega broadband", 18.6, 38.8, 1, 3, 0, Darkness::kAstronomical}},
     {"", "no astronomical darkness this night"}},
};

// Each case gets a fresh rig, so a case's entries and bounds never reach the next case.
TEST(NightPlanTest, ConstraintsOnSmallNights) {
  for (const ConstraintCase& k : kConstraintCases) {
    SCOPED_TRACE(k.label);
    NightRig night(k.site, k.year, k.month, k.day);
    for (const TargetSpec& t : k.targets) night.Add(t);
    const Proposal p = night.Propose();
    for (std::size_t i = 0; i < k.expected.size(); ++i) {
      SCOPED_TRACE(k.targets[i].name);
      const Unplaced* u = FindUnplaced(p, static_cast<int>(i));
      if (k.expected[i].empty()) {
        // On failure, the reason the target was left out is printed.
        EXPECT_NE(Find(p, static_cast<int>(i)), nullptr) << (u ? u->reason : "");
      } else {
        ASSERT_NE(u, nullptr);
        EXPECT_EQ(u->reason.substr(0, k.expected[i].size()), k.expected[i]) << u->reason;
      }
    }
    night.ExpectSound(p);
  }
}

/// When `p` stands highest between `from` and `to`, to the minute.
double Highest(const sky::Site& site, const sky::Equatorial& p, double from, double to) {
  // The sky is scanned a minute at a time; the strict comparison keeps the first of equal
  // altitudes, and starting from -90 makes the first sample count.
  sky::Sky sky(site);
  double best = from, bestAlt = -90;
  for (double jd = from; jd <= to; jd += kMinute) {
    const double alt = sky.At(jd).Observe(p).altDeg;
    if (alt > bestAlt) {
      bestAlt = alt;
      best = jd;
    }
  }
  return best;
}

TEST(NightPlanTest, EachTargetGoesNearItsTransitWhenThereIsRoom) {
  NightRig night(kMidNorth, 2026, 1, 15);
  night.Add({"RA 4h", 4, 30, 1});
  night.Add({"RA 10h", 10, 30, 1});
  const Proposal p = night.Propose();
  ASSERT_EQ(p.placed.size(), 2u);
  const sky::Night& n = night.Night();
  for (const auto& [candidate, ra] : {std::pair{0, 4.0}, std::pair{1, 10.0}}) {
    const Placement* pl = Find(p, candidate);
    // The slot's midpoint must lie within ten minutes of the target's highest point during the
    // night.
    EXPECT_NEAR((pl->startJd + pl->endJd) / 2, Highest(kMidNorth, {ra, 30}, n.startJd, n.endJd),
                10 * kMinute)
        << night.Name(candidate);
  }
  night.ExpectSound(p);
}

TEST(NightPlanTest, DarksAndBiasesFollowTheLastLightEntryUnlessPinned) {
  NightRig night(kMidNorth, 2026, 1, 15);
  // This start is earlier than either light target's transit, so the pinned bias comes first in
  // start order.
  const double pinned = Jd(2026, 1, 15, 17, 0);
  night.Add({"RA 4h", 4, 30, 1});
  night.AddCal(60);
  night.Add({"RA 10h", 10, 30, 1});
  night.AddCal(0, pinned);
  const Proposal p = night.Propose();
  ASSERT_EQ(p.placed.size(), 4u);
  EXPECT_EQ(p.placed[0].candidate, 3);  // the pinned bias keeps its start
  EXPECT_DOUBLE_EQ(p.placed[0].startJd, pinned);
  EXPECT_FALSE(p.placed[0].moved);
  // RA 10 h transits after RA 4 h, so the second light target is the last one and the dark must
  // follow its end.
  EXPECT_EQ(p.placed.back().candidate, 1);  // the dark after the last target
  EXPECT_GE(p.placed.back().startJd, Find(p, 2)->endJd);
  night.ExpectSound(p);
}

TEST(NightPlanTest, NotBeforeAndNotAfterBoundTheSlot) {
  NightRig night(kMidNorth, 2026, 1, 15);
  // At 40 N, Dec 70 never gets lower than 40 + 70 - 90 = 20 degrees, above the limit of 10, so
  // only the bounds restrict it.
  night.Add({"Circumpolar", 6, 70, 1});
  // The bounds leave 90 minutes of room for a one-hour slot.
  const double from = Jd(2026, 1, 16, 3, 0), to = Jd(2026, 1, 16, 4, 30);
  night.Bound(0, from, to);
  Proposal p = night.Propose();
  ASSERT_EQ(p.placed.size(), 1u);
  EXPECT_GE(p.placed[0].startJd, from);
  EXPECT_LE(p.placed[0].endJd, to);
  night.ExpectSound(p);

  // Thirty minutes of room cannot hold one hour, so the entry is left out and the reason gives
  // both figures.
  night.Bound(0, from, from + 30 * kMinute);
  p = night.Propose();
  ASSERT_EQ(p.unplaced.size(), 1u);
  EXPECT_EQ(p.unplaced[0].reason,
            "above 10\xC2\xB0 in astronomical darkness and clear of the Moon for at most 30 min; "
            "it needs 1 h 00 min");
}

/// A random night somewhere, with up to 30 targets of random position, length, priority, limit
/// and darkness, and sometimes a pinned target and a dark.
TEST(NightPlanTest, RandomNightsGiveSoundProposals) {
  // A fixed seed, so each run draws the same nights.
  std::mt19937 random(20261218);
  // Each draw is scaled from the engine's full range into [lo, hi].
  auto uniform = [&](double lo, double hi) {
    return lo + (hi - lo) * (static_cast<double>(random() - random.min()) /
                             static_cast<double>(random.max() - random.min()));
  };
  for (int round = 0; round < 8; ++round) {
    // Whole degrees; the latitude runs from 50 S to 60 N.
    const sky::Site site{std::round(uniform(-50, 60)), std::round(uniform(-180, 180)), 0};
    const int month = 1 + static_cast<int>(uniform(0, 11.99));
    // Days stop at 28, so every month has them.
    const int day = 1 + static_cast<int>(uniform(0, 27.99));
    SCOPED_TRACE("site " + std::to_string(site.latitudeDeg) + ", " +
                 std::to_string(site.longitudeDeg) + " on 2026-" + std::to_string(month) + "-" +
                 std::to_string(day));
    NightRig night(site, 2026, month, day);
    // From 5 to 30 targets.
    const int count = 5 + static_cast<int>(uniform(0, 25));
    for (int i = 0; i < count; ++i) {
      TargetSpec t;
      t.name = "T" + std::to_string(i);
      t.ra = uniform(0, 24);
      // The arcsine of a uniform draw spreads the targets evenly over the sphere instead of
      // crowding them at the poles.
      t.dec = std::asin(uniform(-1, 1)) * 180 / 3.14159265358979323846;
      t.hours = uniform(0.2, 3);
      // Priorities run from 1 to 5, each with about the same chance.
      t.priority = 1 + static_cast<int>(uniform(0, 4.99));
      // Limits of 0 to 40 in steps of 10; a limit of 0 falls back to the horizon limit of 10.
      t.minAlt = std::round(uniform(0, 3.99)) * 10;
      t.darkness = uniform(0, 1) < 0.3 ? Darkness::kNautical : Darkness::kAstronomical;
      night.Add(t);
    }
    // In rounds 0, 3 and 6, a half-hour pinned target at Dec 0 is added somewhere in the night,
    // along with a 120 s dark: two more candidates.
    if (round % 3 == 0) {
      night.Add(
          {"Pinned", uniform(0, 24), 0, 0.5},
          night.Night().startJd + uniform(0, 1) * (night.Night().endJd - night.Night().startJd));
      night.AddCal(120);
    }
    const Proposal p = night.Propose();
    // Only the totals are compared here; ExpectSound then checks every placed slot.
    EXPECT_EQ(p.placed.size() + p.unplaced.size(),
              static_cast<std::size_t>(count) + (round % 3 == 0 ? 2u : 0u));
    for (const Unplaced& u : p.unplaced) EXPECT_FALSE(u.reason.empty()) << night.Name(u.candidate);
    night.ExpectSound(p);

    // The same request gives the same proposal.
    const Proposal again = night.Propose();
    ASSERT_EQ(again.placed.size(), p.placed.size());
    for (std::size_t k = 0; k < p.placed.size(); ++k) {
      EXPECT_EQ(again.placed[k].candidate, p.placed[k].candidate);
      // The starts are compared exactly, not within a tolerance.
      EXPECT_EQ(again.placed[k].startJd, p.placed[k].startJd);
    }
  }
}

TEST(NightPlanTest, RefusesAPriorityOutsideOneToFive) {
  NightRig night(kMidNorth, 2026, 1, 15);
  // The fifth field is the priority, so this target has priority 6.
  night.Add({"Bad", 2, 30, 1, 6});
  EXPECT_THROW(night.Propose(), std::invalid_argument);
}

TEST(NightPlanTest, DarknessNames) {
  // Surrounding spaces are ignored as well as case.
  EXPECT_EQ(DarknessByName(" Nautical "), Darkness::kNautical);
  EXPECT_EQ(DarknessByName("astronomical"), Darkness::kAstronomical);
  // Civil darkness has no Darkness value.
  EXPECT_EQ(DarknessByName("civil"), std::nullopt);
}

}  // namespace
}  // namespace korvo::schedule
