// The capture tools' rules: version, wheel, sexagesimal display, FOVI check, pick list.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text/sexagesimal.h"
#include "skycapture/common/capture_logic.h"
#include "skycapture/common/capture_rules.h"
#include "skycapture/tests/memory_chart.h"

namespace korvo::skycapture {
namespace {

TEST(VersionRule, OnlyFourPartVersionsFromTheHotfixOnAreAccepted) {
  const struct {
    const char* version;
    bool accepted;
  } rows[] = {
      {"6.0.0.33", false}, {"6.0.0.34", true}, {"6.1.0.0", true},     {"7.0.0.0", true},
      {"6.0.1.0", true},   {"6.0.0", false},   {"6.0.0.34.1", false}, {"", false},
      {"6.x.0.40", false}, {"6..0.40", false},
  };
  // The version text is streamed on failure so the failing row is named.
  for (const auto& row : rows) EXPECT_EQ(row.accepted, VersionAccepted(row.version)) << row.version;
}

// One notch is 120 units of delta. The buttons pick the minutes per notch: none gives 10, Shift
// 30, Ctrl 1 and middle 60, while Shift with Ctrl, or the left button, moves nothing. For example,
// Ctrl with -360 is -3 notches of 1 minute, so -3 minutes.
TEST(Wheel, ButtonsChooseTheMinutesAndDeltaTheNotches) {
  const struct {
    int buttons;
    int delta;
    double minutes;  // the chart clock moves this far
  } rows[] = {
      {0, 120, 10},
      {kWheelShift, 120, 30},
      {kWheelCtrl, 120, 1},
      {kWheelMiddle, 120, 60},
      {kWheelShift | kWheelCtrl, 120, 0},
      {kWheelLeft, 120, 0},
      {0, -120, -10},
      {0, 180, 20},  // 1.5 notches round to 2
      {0, 60, 0},    // half a notch rounds to none
      {0, 300, 20},  // 2.5 notches: ties go to the even count
      {kWheelCtrl, -360, -3},
  };
  // Each row gets a fresh chart, so the redraw count and the time start over.
  for (const auto& row : rows) {
    testing::MemoryChart chart;
    const double before = chart.Numbers[kPropChartJd];
    MouseWheelRolled(chart, static_cast<short>(row.buttons), static_cast<short>(row.delta));
    // The Julian-date change times 1440 gives minutes. For example, a 20-minute move is a change
    // of 20/1440 ≈ 0.01389 in the Julian date.
    EXPECT_NEAR(row.minutes, (chart.Numbers[kPropChartJd] - before) * 1440.0, 1e-4)
        << row.buttons << " " << row.delta;
    // A redraw is expected exactly when the time moved, and never for a roll that rounds to zero
    // notches.
    EXPECT_EQ(row.minutes != 0 ? 1 : 0, chart.Redraws) << row.buttons << " " << row.delta;
  }
}

// The same conversion serves hours with h/m/s and degrees with blank, ' and ". Rounding the
// seconds can carry upward: 12h 59m 59.97s at one digit rounds to 60.0 s and becomes 13h 00m
// 00.0s, while 23h 59m 59.94s rounds to 59.9 s and does not carry.
TEST(DoubleToSexa, TheTwoDisplayForms) {
  const struct {
    double value;
    const char *deg, *min, *sec;
    short digits;
    const char* text;
  } rows[] = {
      {5.5, "h ", "m ", "s", 1, "05h 30m 00.0s"},
      {-0.5, " ", "' ", "\"", 0, "-00 30' 00\""},
      {12.0 + 59.0 / 60 + 59.97 / 3600, "h ", "m ", "s", 1, "13h 00m 00.0s"},  // 60 s carry
      {45.0 + 29.0 / 60 + 59.6 / 3600, " ", "' ", "\"", 0, "45 30' 00\""},
      {-(89.0 + 59.0 / 60 + 59.7 / 3600), " ", "' ", "\"", 0, "-90 00' 00\""},
      {23.0 + 59.0 / 60 + 59.94 / 3600, "h ", "m ", "s", 1, "23h 59m 59.9s"},
  };
  for (const auto& row : rows)
    EXPECT_EQ(row.text, text::DoubleToSexa(row.value, row.deg, row.min, row.sec, row.digits))
        << row.value;
}

// The rows fix the order of the checks. More than one visible FOVI fails before the type is looked
// at, and hidden FOVIs count for nothing. When no FOVI is visible the check passes with 999 as the
// angle.
TEST(FoviCheck, EachCaseWithItsMessageAndAngle) {
  const ChartTexts t = TheSkyTexts();
  const Fovi screen{true, 30, kFoviScreen, 0, 0};
  const Fovi scope{true, 370, kFoviTelescope, 0, 0};
  // Only a non-zero last field separates this FOVI from the screen one; the rows expect it to fail
  // as not centred.
  const Fovi offCentre{true, 10, kFoviScreen, 0, 2.5};
  // The first field false makes this FOVI hidden, so its non-zero fields never trigger the
  // centring message.
  const Fovi hidden{false, 50, kFoviTelescope, 1, 1};
  const struct {
    const char* name;
    std::vector<Fovi> fovis;
    FoviNeed need;
    const char* message;  // "" when passed
    double pa;
  } rows[] = {
      {"none visible", {hidden}, FoviNeed::Screen, "", 999},
      {"no FOVIs", {}, FoviNeed::Telescope, "", 999},
      {"two visible",
       {screen, hidden, scope},
       FoviNeed::Screen,
       "Only one FOVI can be visible. TheSky View menu, Field of View Indicators..., hide all but "
       "one FOVI.",
       0},
      {"screen for scope",
       {screen},
       FoviNeed::Telescope,
       "This capture needs a telescope-referenced FOVI.",
       0},
      {"off centre",
       {offCentre, hidden},
       FoviNeed::Screen,
       "The FOVI must be centered. TheSky View menu, Field of View Indicators..., select active "
       "FOVI, click Center. \r\nThen right-click-drag to move the sky under the centered FOVI.",
       0},
      {"scope for screen",
       {scope},
       FoviNeed::Screen,
       "This capture needs a screen-referenced FOVI.",
       0},
      {"screen", {hidden, screen}, FoviNeed::Screen, "", 30},
      {"scope at 370", {scope}, FoviNeed::Telescope, "", 10},
  };
  for (const auto& row : rows) {
    const FoviCheck c = CheckFovis(row.fovis, row.need, t);
    // A row passes exactly when its expected message is empty, and the message must match word for
    // word.
    EXPECT_EQ(std::string(row.message).empty(), c.Passed) << row.name;
    EXPECT_EQ(row.message, c.Message) << row.name;
    // The angle is only checked on a pass. The 370 row expects 10, since the angle wraps past 360.
    if (c.Passed) {
      EXPECT_DOUBLE_EQ(row.pa, c.PositionAngle) << row.name;
    }
  }
}

// Each object's names are trimmed, blanks are dropped, and a name met again is not repeated. Every
// entry keeps the index of the object that first gave it, so object 1 contributes only
// "Trapezium".
TEST(PickList, TrimmedNamesOnceEachRememberingTheirObject) {
  const std::vector<NameEntry> list =
      PickList({{" M 42: Orion Nebula ", "NGC 1976", "", "M 42: Orion Nebula"},
                {"NGC 1976", "  ", "Trapezium"}});
  ASSERT_EQ(3u, list.size());
  EXPECT_EQ("M 42: Orion Nebula", list[0].Text);
  EXPECT_EQ(0, list[0].Object);
  EXPECT_EQ("NGC 1976", list[1].Text);
  EXPECT_EQ(0, list[1].Object);  // the first object that has a name keeps it
  EXPECT_EQ("Trapezium", list[2].Text);
  EXPECT_EQ(1, list[2].Object);
}

// A prefix is offered only when a colon is followed by a blank. "M42:Orion" has no blank after its
// colon and gets no question.
TEST(PickList, APrefixBeforeColonAndBlankIsOffered) {
  const auto q = AskAboutPrefix("M 42: Orion Nebula");
  ASSERT_TRUE(q);
  EXPECT_EQ("Do you want \"M 42: \" to be removed from the name?", q->Question);
  EXPECT_EQ("Orion Nebula", q->Shortened);
  // With two such prefixes, the expected shortened name is "B".
  EXPECT_EQ("B", AskAboutPrefix("A: B: C")->Shortened);
  EXPECT_FALSE(AskAboutPrefix("M42:Orion"));
  EXPECT_FALSE(AskAboutPrefix("Sirius"));
}

}  // namespace
}  // namespace korvo::skycapture
