// The plan-capture logic on a chart and a planner in memory, the clock pinned: start-up clock,
// timing feedback, capture of a clicked object, FOVI and telescope targets.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "skycapture/common/capture_logic.h"
#include "skycapture/tests/memory_chart.h"

namespace korvo::skycapture {
namespace {

using testing::AddedObject;
using testing::MemoryChart;
using testing::MemoryObject;
using testing::MemoryPlanner;

/// Now: 2461400.5 (UTC), the PC clock seven hours behind UTC.
constexpr double kNowJd = 2461400.5;
// One minute as a fraction of a Julian day (1440 minutes per day).
constexpr double kMinute = 1.0 / 1440;

class PinnedClock : public core::Clock {
 public:
  // Subtracts 7/24 of a day, matching the -7 h offset that Mst reports.
  double PcNow() const override { return kNowJd - core::kJdOfDateZero - 7.0 / 24; }
};
class Mst : public core::TimeZoneSource {
 public:
  os::TimeZoneSnapshot Read() override { return {-7 * 3600, 0}; }
};

struct Said {
  std::vector<std::string> Messages;
  std::vector<std::string> Questions;
};
class ScriptedPrompter : public core::Prompter {
 public:
  void Message(std::string_view text, core::MsgIcon) override { said.Messages.emplace_back(text); }
  bool AskYesNo(std::string_view text) override {
    said.Questions.emplace_back(text);
    return answer;
  }
  Said said;
  bool answer = true;
};

class ScriptedChooser : public ObjectChooser {
 public:
  std::optional<int> Choose(const std::vector<std::string>& entries) override {
    shown = entries;
    return pick;
  }
  std::vector<std::string> shown;
  std::optional<int> pick = 0;
};

// Members are built in declaration order, so clock, zone and pcClock exist before time binds to
// them; the constructor then refreshes the zone, so time has read the -7 h offset before any test
// runs.
class CaptureLogic : public ::testing::Test {
 protected:
  CaptureLogic() { time.RefreshTimeZone(); }
  PinnedClock clock;
  Mst zone;
  core::LocalTimeSettings pcClock;
  core::Win32Time time{clock, zone, pcClock};
  MemoryChart chart;
  MemoryPlanner planner;
  ScriptedPrompter prompter;
  ScriptedChooser chooser;
};

// The clock flag is cleared before the chart date moves to now + 30 min (0.0208333 days); the
// restore writes the saved flag back only while timing is on.
TEST_F(CaptureLogic, StartUpStopsTheChartClockHalfAnHourAheadAndTheEndRestoresIt) {
  const ClockSetUp setUp = SetUpChartClock(chart, planner, time);
  EXPECT_TRUE(setUp.StrictTime);
  EXPECT_TRUE(setUp.SavedClockFlag);
  EXPECT_EQ((std::pair<double, double>(40.5, -105.25)), planner.LatLon);
  EXPECT_EQ("Home", planner.LocationName);
  ASSERT_EQ(2u, chart.Writes.size());
  EXPECT_EQ((std::pair<int, double>(kPropClockFlag, 0)), chart.Writes[0]);
  EXPECT_EQ(kPropChartJd, chart.Writes[1].first);
  EXPECT_NEAR(kNowJd + 30 * kMinute, chart.Writes[1].second, 1e-7);
  EXPECT_EQ(1, chart.Redraws);

  RestoreChartClock(chart, setUp.SavedClockFlag, /*strictTime=*/true);
  EXPECT_EQ((std::pair<int, double>(kPropClockFlag, 1)), chart.Writes.back());
  chart.Writes.clear();
  RestoreChartClock(chart, setUp.SavedClockFlag, /*strictTime=*/false);  // timing went off
  EXPECT_TRUE(chart.Writes.empty());
}

// With Strict off, SetUpChartClock skips both the flag write and the date write.
TEST_F(CaptureLogic, WithoutTimingTheChartClockIsLeftAlone) {
  planner.Strict = false;
  const ClockSetUp setUp = SetUpChartClock(chart, planner, time);
  EXPECT_FALSE(setUp.StrictTime);
  EXPECT_TRUE(chart.Writes.empty());
  EXPECT_EQ(0, chart.Redraws);
}

TEST_F(CaptureLogic, FeedbackEachBranch) {
  // Targets: A 60 min from now + 60 min long... laid out in minutes from now.
  const auto at = [](double minutes) { return kNowJd + minutes * kMinute; };
  const std::vector<testing::PlanTarget> plan = {{"A", at(60), 1.0}, {"B", at(180), 0.5}};
  const struct {
    const char* name;
    bool running, strict;
    int scopeState;
    std::vector<testing::PlanTarget> targets;
    double chartMinutes;
    const char* text;
    bool capture, scope;
  } rows[] = {
      {"planner missing", false, true, 1, plan, 100,
       "Timing visualization disabled. Mouse wheel time control is still active.", true, true},
      {"timing off", true, false, 0, plan, 100,
       "Timing visualization disabled. Mouse wheel time control is still active.", true, false},
      {"chart at now", true, true, 1, plan, 0, "Observatory time is in the past.", false, false},
      {"chart in the past", true, true, 1, plan, -5, "Observatory time is in the past.", false,
       false},
      {"empty plan",
       true,
       true,
       1,
       {},
       10,
       "Use the mouse wheel to control time in TheSky. See Korvo Planner Help!",
       true,
       true},
      // A ends at now + 120 min = 02:00:00 UTC, 19:00:00 on the PC's clock.
      {"inside A", true, true, 1, plan, 75.4, "Imaging A until 19:00:00 (45 more min.)", false,
       false},
      {"at A's start", true, true, 1, plan, 60, "Imaging A until 19:00:00 (60 more min.)", false,
       false},
      {"between A and B", true, true, 0, plan, 150.2, "30 min. left till start of B", true, false},
      {"before A", true, true, 1, plan, 20, "40 min. left till start of A", true, true},
      {"after B", true, true, 1, plan, 211, "Remainder of night is free", true, true},
  };
  // Each row reuses the fixture's chart and planner but sets every input it depends on before
  // ticking; wherever capture is enabled, ScopeEnabled follows scopeState.
  for (const auto& row : rows) {
    // Minutes left come from the chart time: inside A, 120 - 75.4 = 44.6 shows as 45; between A
    // and B, 180 - 150.2 = 29.8 shows as 30; after B, 211 is past B's end at 180 + 30 = 210.
    chart.Numbers[kPropChartJd] = at(row.chartMinutes);
    chart.ScopeState = row.scopeState;
    planner.Running = row.running;
    planner.Strict = row.strict;
    planner.Targets = row.targets;
    const std::optional<FeedbackView> v = FeedbackTick(chart, planner, time);
    ASSERT_TRUE(v) << row.name;
    EXPECT_EQ(row.text, v->Text) << row.name;
    EXPECT_EQ(row.capture, v->CaptureEnabled) << row.name;
    EXPECT_EQ(row.scope, v->ScopeEnabled) << row.name;
  }
}

TEST_F(CaptureLogic, FeedbackEndTimeIsRoundedToTheSecond) {
  // Chart at 70 min and A ending 0.4 s before 120 min leaves 49.99 min, shown as 50; the end time
  // rounds to the nearest second and does not truncate to 18:59:59.
  chart.Numbers[kPropChartJd] = kNowJd + 70 * kMinute;
  // Ends 0.4 s before 19:00:00 on the PC's clock.
  planner.Targets = {{"A", kNowJd + 60 * kMinute, 1.0 - 0.4 / 3600}};
  EXPECT_EQ("Imaging A until 19:00:00 (50 more min.)", FeedbackTick(chart, planner, time)->Text);
}

TEST_F(CaptureLogic, AfterAnAddTheChartJumpsPastTheTargetButThisTickKeepsItsReading) {
  // The jump target is A's end plus 5 s, that is 5/86400 of a day.
  const double aEnd = kNowJd + 120 * kMinute;
  planner.Targets = {{"A", kNowJd + 60 * kMinute, 1.0}, {"B", kNowJd + 180 * kMinute, 0.5}};
  planner.Last = 0;  // A was added last
  chart.Numbers[kPropChartJd] = kNowJd + 20 * kMinute;
  const std::optional<FeedbackView> v = FeedbackTick(chart, planner, time);
  ASSERT_EQ(1u, chart.Writes.size());
  EXPECT_EQ(kPropChartJd, chart.Writes[0].first);
  EXPECT_NEAR(aEnd + 5.0 / 86400, chart.Writes[0].second, 1e-8);
  EXPECT_EQ(1, chart.Redraws);
  EXPECT_EQ("40 min. left till start of A", v->Text);  // from the chart time read first

  // The next tick reads the new chart time: between A and B; nothing jumps again.
  chart.Writes.clear();
  // MemoryPlanner hands out Last once and then resets it to -1, so no second jump follows; at 120
  // min + 5 s the chart is 59.9 min before B at 180, shown as 60.
  EXPECT_EQ("60 min. left till start of B", FeedbackTick(chart, planner, time)->Text);
  EXPECT_TRUE(chart.Writes.empty());
}

TEST_F(CaptureLogic, AJumpIntoATargetDisablesTheButtonsOnTheNextTick) {
  planner.Targets = {{"A", kNowJd + 60 * kMinute, 1.0}, {"B", kNowJd + 120 * kMinute, 1.0}};
  planner.Last = 0;  // A's end + 5 s is inside B
  chart.Numbers[kPropChartJd] = kNowJd + 10 * kMinute;
  FeedbackTick(chart, planner, time);
  // The second tick reads the chart after the jump; B runs from 120 to 180 min, ending at 03:00
  // UTC, which is 20:00 on the PC's clock.
  const std::optional<FeedbackView> v = FeedbackTick(chart, planner, time);
  EXPECT_EQ("Imaging B until 20:00:00 (60 more min.)", v->Text);
  EXPECT_FALSE(v->CaptureEnabled);
  EXPECT_FALSE(v->ScopeEnabled);
}

TEST_F(CaptureLogic, APlannerThatLeavesMidTickShowsTimingAsDisabled) {
  planner.Targets = {{"A", kNowJd + 60 * kMinute, 1.0}};
  chart.Numbers[kPropChartJd] = kNowJd + 10 * kMinute;
  // Only StartJD throws, so the planner answers its earlier queries and fails part way through the
  // tick.
  struct Leaving : MemoryPlanner {
    double StartJD(int) override { throw PlannerError("gone"); }
  } leaving;
  leaving.Targets = planner.Targets;
  EXPECT_EQ(kTimingDisabled, FeedbackTick(chart, leaving, time)->Text);
  chart.Fail = true;  // a chart that went away is said on the line, and nothing is captured
  const std::optional<FeedbackView> gone = FeedbackTick(chart, planner, time);
  ASSERT_TRUE(gone);
  EXPECT_FALSE(gone->Text.empty());
  EXPECT_FALSE(gone->CaptureEnabled);
  EXPECT_FALSE(gone->ScopeEnabled);
}

MemoryObject Orion() {
  MemoryObject o;
  // Four names with a blank and a duplicate: the chooser is expected to see two entries, the
  // second with its trailing space trimmed.
  o.Names = {"M 42: Orion Nebula", "NGC 1976 ", "", "M 42: Orion Nebula"};
  // kObjSixth becomes the last AddObject argument, 21.75 in the expected record.
  o.Numbers = {{kObjRaHours, 5.588}, {kObjDecDeg, -5.39}, {kObjSixth, 21.75}};
  return o;
}

TEST_F(CaptureLogic, CaptureWithThePrefixRemoved) {
  chart.At[{10, 20}] = {Orion()};
  // ObjectsAt fills the chart's current list, which AddClickedObject then reads by index.
  ASSERT_EQ(1, chart.ObjectsAt(10, 20));
  AddClickedObject(chart, planner, 1, chooser, prompter);
  EXPECT_EQ((std::vector<std::string>{"M 42: Orion Nebula", "NGC 1976"}), chooser.shown);
  EXPECT_EQ((std::vector<std::string>{"Do you want \"M 42: \" to be removed from the name?"}),
            prompter.said.Questions);
  EXPECT_EQ(0, chart.Selected);
  ASSERT_EQ(1u, planner.Added.size());
  EXPECT_EQ((AddedObject{"Orion Nebula", 5.588, -5.39, 2461400.5, 999, 21.75}), planner.Added[0]);
  EXPECT_TRUE(prompter.said.Messages.empty());
}

TEST_F(CaptureLogic, CaptureAnswersAndFailures) {
  MemoryObject second;
  second.Names = {"Trapezium"};
  second.Numbers = {{kObjRaHours, 5.5}, {kObjDecDeg, -5.4}, {kObjSixth, 20}};
  // A pick indexes the chooser's list (the two Orion names, then Trapezium), so 2 selects
  // Trapezium, and 1 selects NGC 1976, which still belongs to Orion and so fails when Orion lacks
  // kObjSixth.
  const struct {
    const char* name;
    std::optional<int> pick;
    bool answer;
    bool failSelect, failAdd, dropSixth;
    const char* added;  // nullptr: nothing added
    bool lost;
  } rows[] = {
      {"No keeps the name", 0, false, false, false, false, "M 42: Orion Nebula", false},
      {"another object", 2, true, false, false, false, "Trapezium", false},
      {"cancelled", std::nullopt, true, false, false, false, nullptr, false},
      {"selection fails", 0, true, true, false, false, nullptr, true},
      {"property missing", 1, true, false, false, true, nullptr, true},
      {"planner fails", 1, true, false, true, false, nullptr, true},
  };
  for (const auto& row : rows) {
    // Each row builds its own chart, planner, prompter and chooser, so recordings cannot carry
    // over from one row to the next.
    MemoryChart c;
    MemoryObject orion = Orion();
    orion.FailSelect = row.failSelect;
    if (row.dropSixth) orion.Numbers.erase(kObjSixth);
    c.At[{1, 1}] = {orion, second};
    c.ObjectsAt(1, 1);
    MemoryPlanner p;
    p.FailAdd = row.failAdd;
    ScriptedPrompter pr;
    pr.answer = row.answer;
    ScriptedChooser ch;
    ch.pick = row.pick;
    AddClickedObject(c, p, 2, ch, pr);
    if (row.added) {
      ASSERT_EQ(1u, p.Added.size()) << row.name;
      EXPECT_EQ(row.added, p.Added[0].Name) << row.name;
    } else {
      EXPECT_TRUE(p.Added.empty()) << row.name;
    }
    // Only failures after a pick report a lost click; a cancelled pick adds nothing and says
    // nothing.
    EXPECT_EQ(row.lost ? std::vector<std::string>{"Click was lost."} : std::vector<std::string>{},
              pr.said.Messages)
        << row.name;
  }
}

TEST_F(CaptureLogic, FoviAndTelescopeTargets) {
  // The expected records put the FOV target at the chart centre with the FOVI's 30 as its PA, and
  // the scope target at the telescope reading.
  chart.FoviList = {{true, 30, kFoviScreen, 0, 0}};
  EXPECT_TRUE(AddFoviTarget(chart, planner, prompter));
  chart.FoviList = {{true, 400, kFoviTelescope, 0, 0}};
  EXPECT_TRUE(AddScopeTarget(chart, planner, prompter));
  EXPECT_FALSE(AddFoviTarget(chart, planner, prompter));  // a scope FOVI for a screen capture
  // The refused third call adds nothing, so exactly two records exist.
  ASSERT_EQ(2u, planner.Added.size());
  EXPECT_EQ((AddedObject{"FOV Coordinates", 5.5, -0.5, 2461400.5, 30, 42}), planner.Added[0]);
  EXPECT_EQ((AddedObject{"Scope Coordinates", 10.25, 20.5, 2461400.5, 40, 33}), planner.Added[1]);
  EXPECT_EQ((std::vector<std::string>{"This capture needs a screen-referenced FOVI."}),
            prompter.said.Messages);
}

TEST_F(CaptureLogic, AMissingPlannerIsCreatedForATarget) {
  // Running is false and FoviList is empty, so AddFoviTarget has to call Create and start the
  // planner, and the PA falls back to 999.
  planner.Running = false;
  chart.FoviList = {};
  EXPECT_TRUE(AddFoviTarget(chart, planner, prompter));
  EXPECT_EQ(1, planner.Creates);
  EXPECT_EQ("Home", planner.LocationName);
  ASSERT_EQ(1u, planner.Added.size());
  EXPECT_EQ(999, planner.Added[0].Pa);  // no FOVI shown
}

TEST_F(CaptureLogic, FoviDisplay) {
  // PA is shown with three integer digits and one decimal: 5.25 gives 005.3, 359.96 rounds up to
  // 360.0 and does not wrap, and no FOVI gives 999.0.
  chart.FoviList = {{true, 5.25, kFoviScreen, 0, 0}};
  const std::optional<FoviDisplay> d = FoviDisplayTexts(chart, prompter);
  ASSERT_TRUE(d);
  EXPECT_EQ("05h 30m 00.0s", d->Ra);
  EXPECT_EQ("-00 30' 00\"", d->Dec);
  EXPECT_EQ("005.3", d->Pa);
  chart.FoviList = {};
  EXPECT_EQ("999.0", FoviDisplayTexts(chart, prompter)->Pa);
  chart.FoviList = {{true, 359.96, kFoviScreen, 0, 0}};
  EXPECT_EQ("360.0", FoviDisplayTexts(chart, prompter)->Pa);
}

}  // namespace
}  // namespace korvo::skycapture
