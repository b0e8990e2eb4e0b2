// The plan list: start order, sort keys, what an add does, the read-and-reset mark, row edits.

#include "planner/core/plan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "planner/core/tests/plan_rig.h"

namespace korvo::core {
namespace {

using testing::kHour;
using testing::kMinute;
using testing::kT0;
using testing::PlainSettings;
using testing::PlanRig;

constexpr double kSecond = 1.0 / 86400.0;

/// Records what the view would be told.
struct RecordingListener : PlanListener {
  void RowsChanged() override { events.push_back("rows"); }
  void SelectionChanged(int row) override { events.push_back("select " + std::to_string(row)); }
  void ShowInEditor(int row) override {
    events.push_back("show " + std::to_string(row));
    if (onShow) onShow();
  }
  void BringToFront() override { events.push_back("front"); }
  std::vector<std::string> events;
  std::function<void()> onShow;  ///< what the editor's click handler does
};

profile::ObservatorySettings Untimed() {
  profile::ObservatorySettings s = testing::PlainSettings();
  s.DisableTiming = true;
  return s;
}

TEST(PlanOrder, RowsStayInStartOrder) {
  PlanRig rig(Untimed());
  ASSERT_TRUE(rig.Add("C", kT0 + 4 * kHour));
  ASSERT_TRUE(rig.Add("A", kT0));
  ASSERT_TRUE(rig.Add("B", kT0 + kSecond));
  ASSERT_TRUE(rig.Add("A2", kT0));  // equal starts keep their arrival order
  EXPECT_EQ(rig.Names(), (std::vector<std::string>{"A", "A2", "B", "C"}));
}

TEST(PlanOrder, SortKeyIsTheStartTimesTenToTheEleventh) {
  EXPECT_EQ(PlanSortKey(2461041.5), "246104150000000000");
  EXPECT_EQ(PlanSortKey(2451545.0), "245154500000000000");

  // One second apart: about 1.16e6 apart in the key, and the rows follow the start.
  PlanRig rig(Untimed());
  ASSERT_TRUE(rig.Add("later", kT0 + kSecond));
  ASSERT_TRUE(rig.Add("earlier", kT0));
  EXPECT_EQ(rig.Names(), (std::vector<std::string>{"earlier", "later"}));
  const double k0 = std::stod(rig.plan.SortKey(0));
  const double k1 = std::stod(rig.plan.SortKey(1));
  EXPECT_NEAR(k1 - k0, 1e11 / 86400, 64);
  EXPECT_EQ(rig.plan.SortKey(1).find_first_not_of("0123456789"), std::string::npos);
}

TEST(PlanOrder, RefreshRowResortsAfterAnInPlaceEdit) {
  PlanRig rig(Untimed());
  rig.Add("A", kT0);
  rig.Add("B", kT0 + 2 * kHour);
  rig.Add("C", kT0 + 4 * kHour);
  rig.plan.Select(0);
  rig.plan.At(0).StartJD = kT0 + 3 * kHour;  // A now starts between B and C
  EXPECT_EQ(rig.plan.RefreshRow(0), 1);
  EXPECT_EQ(rig.Names(), (std::vector<std::string>{"B", "A", "C"}));
  EXPECT_EQ(rig.plan.SelectedRow(), 1) << "the selection follows the entry";
  EXPECT_EQ(rig.plan.RefreshRow(1), 1) << "a row in order stays";
}

TEST(PlanAdd, AddSelectsMarksAndReportsTheNewRow) {
  PlanRig rig;
  RecordingListener view;
  rig.plan.SetListener(&view);
  rig.plan.PendingEdits = true;
  ASSERT_TRUE(rig.Add("B", kT0 + 2 * kHour));
  ASSERT_TRUE(rig.plan.AddObservation(rig.Entry("A", kT0), /*ViaAutomation=*/true));

  EXPECT_EQ(rig.plan.SelectedRow(), 0);
  EXPECT_FALSE(rig.plan.PendingEdits);
  EXPECT_TRUE(rig.plan.PlanChanged);
  EXPECT_EQ(rig.plan.LastUpdateTarget(), 0);
  EXPECT_EQ(rig.plan.LastUpdateTarget(), -1) << "read once, then reset";
  EXPECT_EQ(view.events, (std::vector<std::string>{"front", "rows", "select 0", "front", "front",
                                                   "rows", "select 0", "show 0", "front"}));
}

TEST(PlanAdd, EditorSeesPendingEditsAndTheAddSettlesThemAfterwards) {
  PlanRig rig;
  RecordingListener view;
  rig.plan.SetListener(&view);
  ASSERT_TRUE(rig.Add("A", kT0));
  rig.plan.PendingEdits = true;  // unsaved changes in the editor
  bool pendingSeen = false;
  view.onShow = [&] {
    pendingSeen = rig.plan.PendingEdits;  // the click handler asks about them
    rig.plan.PendingEdits = true;         // and marks the default set it shows
  };
  ASSERT_TRUE(rig.plan.AddObservation(rig.Entry("B", kT0 + 2 * kHour, 0), /*ViaAutomation=*/true));
  EXPECT_TRUE(pendingSeen);
  EXPECT_FALSE(rig.plan.PendingEdits) << "the add clears the flag after the click handler";
  EXPECT_EQ(rig.plan.LastUpdateTarget(), 1);
}

TEST(PlanAdd, RefusedEntryLeavesThePlanAlone) {
  PlanRig rig;
  ASSERT_TRUE(rig.Add("A", kT0));
  EXPECT_EQ(rig.plan.LastUpdateTarget(), 0);
  rig.plan.PlanChanged = false;
  rig.plan.PendingEdits = true;
  EXPECT_FALSE(rig.Add("B", kT0 + 0.5 * kHour));
  EXPECT_EQ(rig.plan.Count(), 1);
  EXPECT_EQ(rig.plan.LastUpdateTarget(), -1);
  EXPECT_FALSE(rig.plan.PlanChanged);
  EXPECT_TRUE(rig.plan.PendingEdits);
}

TEST(PlanAdd, RotatorAngleIsAskedOnlyWhenMissingOnARotator) {
  struct Case {
    const char* what;
    bool hasRotator;
    bool calibration;
    double pa;
    double expected;
    int questions;
  };
  const Case cases[] = {
      {"no rotator, no angle", false, false, kNoAngle, 0, 0},
      {"no rotator, an angle", false, false, 45, 0, 0},
      {"rotator, no angle", true, false, kNoAngle, 123.5, 1},
      {"rotator, an angle", true, false, 45, 45, 0},
      {"rotator, calibration", true, true, kNoAngle, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    profile::ObservatorySettings s = testing::PlainSettings();
    s.HasRotator = c.hasRotator;
    PlanRig rig(s);
    rig.rotatorAnswer = 123.5;
    auto obs = rig.Entry("T", kT0);
    obs->PA = c.pa;
    if (c.calibration) obs->SetCalFrames(60, 1, 1);
    ASSERT_TRUE(rig.plan.AddObservation(std::move(obs), false));
    EXPECT_EQ(rig.plan.At(0).PA, c.expected);
    EXPECT_EQ(rig.rotatorQuestions, c.questions);
  }
}

TEST(PlanAdd, NonFiniteStartOrPositionIsRefusedAsBadInput) {
  PlanRig rig;
  ASSERT_TRUE(rig.Add("A", kT0));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (double bad : {nan, inf, -inf}) {
    for (double Observation::*field :
         {&Observation::StartJD, &Observation::RA, &Observation::Dec}) {
      auto obs = rig.Entry("B", kT0 + 2 * kHour);
      (*obs).*field = bad;
      EXPECT_THROW(rig.plan.AddObservation(std::move(obs), true), std::invalid_argument);
    }
  }
  EXPECT_EQ(rig.plan.Count(), 1);
  EXPECT_TRUE(rig.prompter.said.empty());
}

TEST(PlanAdd, NameIsTrimmed) {
  PlanRig rig;
  ASSERT_TRUE(rig.Add("  M 31 \t", kT0));
  EXPECT_EQ(rig.plan.At(0).name, "M 31");
}

TEST(PlanRows, IndexOutsideTheListIsAnIndexError) {
  PlanRig rig;
  ASSERT_TRUE(rig.Add("A", kT0));
  EXPECT_THROW(rig.plan.At(1), std::out_of_range);
  EXPECT_THROW(rig.plan.At(-1), std::out_of_range);
  EXPECT_THROW(rig.plan.SortKey(1), std::out_of_range);
  EXPECT_THROW(rig.plan.Remove(1), std::out_of_range);
  EXPECT_THROW(rig.plan.PushOutFollowing(1), std::out_of_range);
  EXPECT_THROW(rig.plan.Select(1), std::out_of_range);
}

TEST(PlanRows, StartAndFinishShowPlannerLocalTime) {
  profile::ObservatorySettings s = testing::PlainSettings();
  s.UseObsLocalTime = true;
  s.ObsTimeFromUTC = -7;
  PlanRig rig(s);
  ASSERT_TRUE(rig.Add("A", kT0 + 3 * kHour, 1.5));  // 03:00 UTC on Jan 1
  EXPECT_EQ(rig.plan.StartText(0), "20:00:00");
  EXPECT_EQ(rig.plan.FinishText(0), "21:30:00");
}

TEST(PlanRows, RemoveKeepsLaterTimesAndMovesTheMarks) {
  PlanRig rig(Untimed());
  rig.Add("A", kT0);
  rig.Add("B", kT0 + 2 * kHour);
  rig.Add("C", kT0 + 4 * kHour);  // selected, last updated
  rig.plan.PlanChanged = false;
  rig.plan.Remove(0);
  EXPECT_EQ(rig.Names(), (std::vector<std::string>{"B", "C"}));
  EXPECT_EQ(rig.plan.At(0).StartJD, kT0 + 2 * kHour);
  EXPECT_EQ(rig.plan.SelectedRow(), 1);
  EXPECT_EQ(rig.plan.LastUpdateTarget(), 1);
  EXPECT_TRUE(rig.plan.PlanChanged);

  rig.plan.Remove(1);
  EXPECT_EQ(rig.plan.SelectedRow(), -1) << "the selected row went";
}

TEST(PlanRows, ADeleteThatRetimesTheNextEntryAsksAboutTheOverlapItMakes) {
  // With autofocus at the plan's start, deleting the first entry gives its 2 minutes of focus to
  // B, which then runs 1:50 into C.
  profile::ObservatorySettings s = PlainSettings();
  s.AFAtPlanStart = true;
  s.AutoFocusTime = 120;
  for (const bool push : {false, true}) {
    PlanRig rig(s);
    ASSERT_TRUE(rig.Add("A", kT0, 1.0));
    ASSERT_TRUE(rig.Add("B", kT0 + 2 * kHour, 1.0));
    ASSERT_TRUE(rig.Add("C", kT0 + 3 * kHour + 10.0 / 86400, 1.0));
    ASSERT_TRUE(rig.Add("D", kT0 + 5 * kHour, 1.0));
    EXPECT_FALSE(rig.plan.OverrunOf(1));
    const PlanEnds before = rig.plan.Ends();
    rig.plan.Remove(0);
    rig.prompter.said.clear();
    rig.prompter.Answer(push);
    rig.plan.CheckRetimed(before);
    ASSERT_EQ(rig.prompter.said.size(), 1u);
    EXPECT_EQ(rig.prompter.said[0].text,
              "B overlaps the start of the next target C by 00:01:50\r\nDo you want subsequent "
              "targets pushed out in time?");
    if (push) {
      EXPECT_FALSE(rig.plan.OverrunOf(0));
      EXPECT_NEAR(rig.plan.At(1).StartJD, kT0 + 3 * kHour + 2 * kMinute, 1e-9);
      EXPECT_NEAR(rig.plan.At(2).StartJD, kT0 + 5 * kHour + 110.0 / 86400, 1e-9);
    } else {
      const std::optional<Overrun> over = rig.plan.OverrunOf(0);
      ASSERT_TRUE(over);
      EXPECT_EQ(over->Next, "C");
      EXPECT_NEAR(over->Days, 110.0 / 86400, 1e-9);
      EXPECT_NEAR(rig.plan.At(1).StartJD, kT0 + 3 * kHour + 10.0 / 86400, 1e-9);
    }
  }
}

TEST(PlanRows, ADeleteThatRetimesNothingAsksNothing) {
  PlanRig rig;
  ASSERT_TRUE(rig.Add("A", kT0, 1.0));
  ASSERT_TRUE(rig.Add("B", kT0 + kHour, 1.0));  // back to back: fine until something moves
  ASSERT_TRUE(rig.Add("C", kT0 + 2 * kHour, 1.0));
  const PlanEnds before = rig.plan.Ends();
  rig.prompter.said.clear();
  rig.plan.Remove(0);
  rig.plan.CheckRetimed(before);
  EXPECT_TRUE(rig.prompter.said.empty());
  EXPECT_FALSE(rig.plan.OverrunOf(0));
}

TEST(PlanRows, RenameTrimsAndMarksTheChange) {
  PlanRig rig;
  rig.Add("A", kT0);
  rig.plan.PlanChanged = false;
  rig.plan.Rename(0, " NGC 7000 ");
  EXPECT_EQ(rig.plan.At(0).name, "NGC 7000");
  EXPECT_TRUE(rig.plan.PlanChanged);
}

TEST(PlanRows, NewPlanEmptiesTheListOnly) {
  PlanRig rig;
  rig.Add("A", kT0);
  rig.plan.m_dtDomeOpenTime = 46000.8;
  rig.plan.m_iChillTemp = -25;
  rig.plan.DuskFlats = true;
  rig.plan.PendingEdits = true;
  rig.plan.Clear();
  EXPECT_TRUE(rig.plan.Empty());
  EXPECT_EQ(rig.plan.SelectedRow(), -1);
  EXPECT_EQ(rig.plan.LastUpdateTarget(), -1) << "no mark on a row that is gone";
  EXPECT_FALSE(rig.plan.PlanChanged);
  EXPECT_FALSE(rig.plan.PendingEdits);
  EXPECT_EQ(rig.plan.m_dtDomeOpenTime, 46000.8);
  EXPECT_EQ(rig.plan.m_iChillTemp, -25);
  EXPECT_TRUE(rig.plan.DuskFlats);
}

TEST(PlanRows, RemoteObsNeedsDomainUserAndPassword) {
  struct Case {
    const char *domain, *user, *password;
    bool remote;
  };
  const Case cases[] = {
      {"obs.example.org", "me", "secret", true},
      {"", "me", "secret", false},
      {"obs.example.org", "", "secret", false},
      {"obs.example.org", "me", "", false},
  };
  for (const Case& c : cases) {
    profile::ObservatorySettings s;
    s.ObsDomain = c.domain;
    s.ObsUsername = c.user;
    s.ObsPassword = c.password;
    PlanRig rig(s);
    EXPECT_EQ(rig.plan.RemoteObs(), c.remote) << c.domain << "/" << c.user;
  }
}

// --- admission at scale ------------------------------------------------------------------------

/// The admission walk for a new entry as the rule states it: every row in list order until the
/// first one that starts later, each row's end computed afresh. Reads the plan through a const
/// reference, as any observer would.
std::vector<std::string> PlainWalk(const Plan& plan, const Observation& cur, double nowJd,
                                   bool& accepted) {
  std::vector<std::string> said;
  accepted = false;
  const bool timing = !plan.Settings().DisableTiming;
  for (int i = 0; i < plan.Count(); ++i) {
    const Observation& e = plan.At(i);
    if (cur.ObsType == kObsCurrentPosition && cur.StartJD >= e.StartJD) {
      said.push_back("A \"no slew\" target must be the first in a plan.");
      return said;
    }
    if (timing) {
      const double end = e.StartJD + plan.TotalTimeSpan(i) / 24.0;
      if (e.StartJD <= cur.StartJD && cur.StartJD < end) {
        said.push_back("New target " + cur.name + " starts before the end of " + e.name + ".");
        return said;
      }
    }
    if (e.StartJD > cur.StartJD) break;
  }
  if (timing && nowJd > cur.StartJD)
    said.push_back("New target " + cur.name + " starts in the past.");
  else if (timing && nowJd + 0.006944444 > cur.StartJD)
    said.push_back("hurry");
  accepted = true;
  return said;
}

TEST(PlanAdmission, SearchingAddGivesTheWalksVerdictsOnRandomPlans) {
  std::mt19937 random(20261213);
  auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  const std::int32_t kinds[] = {kObsCoordinates, kObsCoordinates,     kObsCoordinates,
                                kObsDeepSky,     kObsCurrentPosition, kObsDark};
  int refusals = 0, accepts = 0;
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    profile::ObservatorySettings s = PlainSettings();
    s.DisableTiming = round % 5 == 4;
    s.AFBeforeTarget = pick(2) == 0;
    s.AFAtPlanStart = pick(2) == 0;
    s.AutoFocusTime = 120;
    s.SlewRate = 0.5f + static_cast<float>(pick(4));
    PlanRig rig(s);
    rig.clock.Set(Win32Time::JDToDate(kT0 + pick(3) * kHour));
    const Plan& view = rig.plan;
    for (int step = 0; step < 120; ++step) {
      // Some of what an editing session does between adds: the remembered ends must follow.
      if (rig.plan.Count() > 2 && pick(10) == 0) {
        const int row = pick(rig.plan.Count());
        switch (pick(4)) {
          case 0:
            rig.plan.Remove(row);
            break;
          case 1:
            // A longer entry, and a slew that changes the next row's span.
            rig.plan.At(row).AddFilterSet("", 3600, 1, 1);
            rig.plan.At(row).RA = pick(24);
            break;
          case 2:
            rig.plan.At(row).StartJD += pick(60) * kMinute;
            rig.plan.RefreshRow(row);
            break;
          default:
            rig.plan.PushOutFollowing(row);
            break;
        }
      }
      if (step == 60) rig.settings.SlewRate = 0.25f;  // settings reloaded in place
      const int kind = kinds[pick(6)];
      auto obs = rig.Entry("T" + std::to_string(step), kT0 + pick(40) * 5 * kMinute, pick(8) * 0.25,
                           kind == kObsDark ? kObsCoordinates : kind);
      if (kind == kObsDark) obs->SetCalFrames(60, 1, static_cast<std::int16_t>(1 + pick(30)));
      obs->RA = pick(24);
      obs->Dec = pick(180) - 90;

      bool expectAccepted = false;
      std::vector<std::string> expected = PlainWalk(view, *obs, rig.time.NowJD(), expectAccepted);
      std::vector<std::string> order;
      std::vector<double> starts;
      for (int i = 0; i < view.Count(); ++i) {
        order.push_back(view.At(i).name);
        starts.push_back(view.At(i).StartJD);
      }
      const std::string name = obs->name;
      const double start = obs->StartJD;

      rig.prompter.said.clear();
      const bool accepted = rig.plan.AddObservation(std::move(obs), false);
      ASSERT_EQ(accepted, expectAccepted) << name;
      std::vector<std::string> said = rig.prompter.Texts();
      for (std::string& text : said) {
        if (text.find("Hurry!") != std::string::npos) text = "hurry";
      }
      ASSERT_EQ(said, expected) << name;
      if (accepted) {
        // After every row that starts no later, before every row that starts later.
        const auto at = std::upper_bound(starts.begin(), starts.end(), start) - starts.begin();
        order.insert(order.begin() + at, name);
        ++accepts;
      } else {
        ++refusals;
      }
      std::vector<std::string> now;
      for (int i = 0; i < view.Count(); ++i) now.push_back(view.At(i).name);
      ASSERT_EQ(now, order);
    }
  }
  // The plans exercise both verdicts, not one of them only.
  EXPECT_GT(refusals, 100);
  EXPECT_GT(accepts, 100);
}

}  // namespace
}  // namespace korvo::core
