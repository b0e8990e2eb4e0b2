// The plug-in in the test host without a planner: its description record, boxes, menus, wheel
// and what idle and draw do before anything was added.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ostream>

#include "snplugin/tests/plugin_fixture.h"

namespace korvo::lumisk::host {
// Lets gtest print a MenuItem when a menu comparison fails. gtest finds it by argument-dependent
// lookup, so it must live in the item's namespace.
void PrintTo(const MenuItem& item, std::ostream* out) {
  *out << '"' << item.Text << "\" " << item.Command << " flags " << item.Flags;
}
}  // namespace korvo::lumisk::host

namespace korvo::lumisk {
namespace {

using testing::kMinuteDays;
using testing::kNewYearJd;
using testing::PluginTest;

TEST_F(PluginTest, LoadFillsTheDescriptionRecordByteForByte) {
  const std::vector<std::uint8_t> d = Load();
  // Every byte not set below is expected to equal 0xEE, so the comparison covers the whole record
  // and not only the written fields.
  std::vector<std::uint8_t> expected(SN_DESC_SIZE, 0xEE);
  auto put32 = [&](int at, std::int32_t v) { std::memcpy(expected.data() + at, &v, 4); };
  put32(0, 10);
  const std::uint8_t flags[] = {1, 1, 1, 0, 0};
  std::memcpy(expected.data() + 4, flags, 5);
  put32(12, 0);
  expected[16] = 0;
  put32(28, 57000);
  expected[32] = 0;
  expected[34] = 0;
  // A length byte of 13 precedes the 13 name characters. The copy of 14 bytes includes the
  // terminating zero.
  expected[290] = 13;
  std::memcpy(expected.data() + 291, "Korvo Planner", 14);
  expected[546] = 0;
  expected[802] = 1;
  EXPECT_EQ(d, expected);
  EXPECT_TRUE(host_.Messages.empty()) << "loading shows nothing";
}

TEST_F(PluginTest, SetupAboutAndOtherCodes) {
  Load();
  EXPECT_EQ(host_.Operation(SN_OP_SETUP, nullptr), 0);
  EXPECT_EQ(host_.Operation(SN_OP_ABOUT, nullptr), 0);
  // Every other code, negative ones included, must return 0 and show nothing. The zeroed record
  // gives any handler a buffer to write into.
  for (std::int16_t code : {2, 3, 13, 37, 99, -1}) {
    std::uint8_t record[64] = {};
    EXPECT_EQ(host_.Operation(code, record), 0) << code;
  }
  // Exactly two messages, setup then about, prove the other codes showed nothing.
  ASSERT_EQ(host_.Messages.size(), 2u);
  EXPECT_EQ(host_.Messages[0].Text, "Requires no setup.");
  EXPECT_EQ(host_.Messages[0].Caption, "Korvo Planner Plugin");
  EXPECT_EQ(host_.Messages[0].Flags, LUMISK_MB_ICON_INFORMATION | LUMISK_MB_FOREGROUND);
  EXPECT_EQ(host_.Messages[0].Owner, host_.ActiveWindow);
  const std::string about = host_.Messages[1].Text;
  EXPECT_EQ(host_.Messages[1].Caption, "Korvo Planner Plugin");
  EXPECT_NE(about.find("Korvo Planner"), std::string::npos);
  EXPECT_EQ(about.find("http"), std::string::npos);
  EXPECT_EQ(about.find("www"), std::string::npos);
  // No ". " in the about text means it is a single sentence.
  EXPECT_EQ(about.find(". "), std::string::npos) << "one sentence: " << about;
}

TEST_F(PluginTest, UnconnectedIdleAndDrawMoveNoClockAndNeverConnect) {
  Load();
  // The bus address leads nowhere; a connection attempt would show a message.
  std::uint8_t idle[SN_IDLE_SIZE];
  // Prefilling with 0xEE shows that idle wrote both checked fields, since they must come back as
  // 0.
  std::memset(idle, 0xEE, sizeof idle);
  for (int i = 0; i < 3; ++i) {
    // Each idle comes 1500 ticks after the last one, as the bus tests' Idle helper does.
    host_.Tick = *host_.Tick + 1500;
    EXPECT_EQ(host_.Operation(SN_OP_IDLE, idle), 0);
  }
  std::int32_t a, b;
  std::memcpy(&a, idle + SN_IDLE_FIELD_A, 4);
  std::memcpy(&b, idle + SN_IDLE_FIELD_B, 4);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 0);
  // Three idles must set the time flow only once.
  EXPECT_EQ(host_.TimeFlows, std::vector<std::int32_t>{1102}) << "time flow is set once";
  EXPECT_TRUE(host_.ClockSets.empty());
  // With no plan, draw still makes one call with empty text and the fixed placement, size, style
  // and font checked below.
  EXPECT_EQ(host_.Draw(), 0);
  ASSERT_EQ(host_.Draws.size(), 1u);
  const host::DrawCall& d = host_.Draws[0];
  EXPECT_EQ(d.Text, "");
  EXPECT_EQ(d.X, 50.0);
  EXPECT_EQ(d.Y, 50.0);
  EXPECT_EQ(d.AlignX, 0.5);
  EXPECT_EQ(d.AlignY, 0.5);
  EXPECT_EQ(d.Angle, 0.0);
  EXPECT_EQ(d.Size, 18);
  EXPECT_EQ(d.Style, 1201);
  EXPECT_EQ(d.Font, "Verdana");
  EXPECT_EQ(d.Spacing, 0.0);
  EXPECT_TRUE(host_.Messages.empty());
}

TEST_F(PluginTest, ContextMenuCases) {
  using host::MenuItem;
  const MenuItem add{0, SN_CMD_ADD_OBJECT, "Add M 31 to Korvo Plan"};
  const MenuItem fov{0, SN_CMD_ADD_VIEW_CENTRE, "Add current FOV/gaze to Korvo Plan"};
  const MenuItem past{LUMISK_MF_DISABLED, 0, "Time is in the past"};
  struct Case {
    const char* what;
    host::SkyObject object;
    double skyJd;
    std::vector<MenuItem> menu;
  };
  // If the label equals the kind text, the plug-in adds no items. A past or never-set sky time
  // gives only the disabled notice.
  const Case cases[] = {
      {"named object ahead", {"M 31", "Galaxy", "M 31"}, kNewYearJd + 1, {add, fov}},
      {"unnamed position ahead", {"Sky", "Position", ""}, kNewYearJd + 1, {fov}},
      {"equal label and kind text", {"Same", "Same", "M 31"}, kNewYearJd + 1, {}},
      {"sky time past", {"M 31", "Galaxy", "M 31"}, kNewYearJd - kMinuteDays, {past}},
      {"sky time never set", {"M 31", "Galaxy", "M 31"}, 0, {past}},
  };
  for (const Case& c : cases) {
    Load();
    // Each case starts from a fresh load with one host item, which must stay last, after the
    // plug-in's items.
    host_.Menu = {{0, 1, "Host item"}};
    // A skyJd of 0 skips TimeChanged, so the plug-in has never seen a sky time.
    if (c.skyJd != 0) host_.TimeChanged(c.skyJd);
    EXPECT_EQ(host_.ContextMenu(c.object), 0) << c.what;
    std::vector<MenuItem> expected = c.menu;
    expected.push_back({0, 1, "Host item"});
    EXPECT_EQ(host_.Menu, expected) << c.what;
    host_.Unload();
  }
}

TEST_F(PluginTest, WheelMovesTheClockFromTheSkyTime) {
  Load();
  host_.TimeChanged(kNewYearJd);
  struct Case {
    const char* what;
    std::int32_t message;
    std::int16_t keys, delta;
    int handled;
    double minutes;  // NaN: no clock change
  };
  // NaN marks the cases with no clock set. They are tested with isnan, because NaN never compares
  // equal.
  const double none = std::nan("");
  // Ctrl with -240 is two notches of 30 minutes, -60. Shift with 60 is under one notch and gives
  // no step, yet the event still counts as handled.
  const Case cases[] = {
      {"Shift one notch forward", SN_MSG_MOUSEWHEEL, 4, 120, 1, 5},
      {"Ctrl two notches back", SN_MSG_MOUSEWHEEL, 8, -240, 1, -60},
      {"Shift and Ctrl", SN_MSG_MOUSEWHEEL, 12, 120, 1, 60},
      {"less than a notch", SN_MSG_MOUSEWHEEL, 4, 60, 1, none},
      {"plain wheel is the host's", SN_MSG_MOUSEWHEEL, 0, 120, 0, none},
      {"not a wheel message", 512, 4, 120, 0, none},
  };
  for (const Case& c : cases) {
    host_.ClockSets.clear();
    int handled = -1;
    EXPECT_EQ(host_.Mouse(c.message, c.keys, c.delta, &handled), 0) << c.what;
    EXPECT_EQ(handled, c.handled) << c.what;
    if (std::isnan(c.minutes)) {
      EXPECT_TRUE(host_.ClockSets.empty()) << c.what;
    } else {
      ASSERT_EQ(host_.ClockSets.size(), 1u) << c.what;
      // ClockSets holds Julian dates, so the offset times 1440 is in minutes. The tolerance
      // absorbs rounding in the step and in the large date.
      EXPECT_NEAR((host_.ClockSets[0] - kNewYearJd) * 1440, c.minutes, 1e-5) << c.what;
    }
  }
}

TEST_F(PluginTest, OtherMenuCommandsAreNotTaken) {
  Load();
  int handled = -1;
  // An unknown command is left to the host with handled 0, status 0 and no message.
  EXPECT_EQ(host_.Command(1234, {"M 31", "Galaxy", "M 31"}, &handled), 0);
  EXPECT_EQ(handled, 0);
  EXPECT_TRUE(host_.Messages.empty());
}

TEST_F(PluginTest, AddWithoutAPlannerSaysItIsNotFound) {
  Load();
  host_.TimeChanged(kNewYearJd + 1);
  int handled = -1;
  // The bus leads nowhere, so the add fails with -1, shows one message under the plug-in's caption
  // and brings the window forward once.
  EXPECT_EQ(host_.Command(SN_CMD_ADD_OBJECT, {"M 31", "Galaxy", "M 31"}, &handled), -1);
  EXPECT_EQ(Texts(), std::vector<std::string>{"Failed to find Korvo Planner on this system"});
  EXPECT_EQ(host_.Messages[0].Caption, "Korvo Planner Plugin");
  EXPECT_EQ(host_.BroughtToFront, 1);
  EXPECT_NE(handled, 1);
}

}  // namespace
}  // namespace korvo::lumisk
