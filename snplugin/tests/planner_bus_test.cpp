// The plug-in against a scripted Planner on a private bus: what an add sends, what idle and
// draw make of the plan, and the text, caption and status of every kind of failure.

#include <gtest/gtest.h>
#include <unistd.h>

#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "platform/automation/bus_error.h"
#include "platform/os/testing/private_bus.h"
#include "snplugin/tests/fake_planner.h"
#include "snplugin/tests/plugin_fixture.h"

namespace korvo::lumisk {
namespace {

namespace fs = std::filesystem;
using testing::FakePlanner;
using testing::kMinuteDays;
using testing::kNewYearJd;

constexpr double kPi = 3.14159265358979323846;
// The default object for Add(): label, kind text and name, then three angles in radians. The last
// is sent as the minimum altitude.
const host::SkyObject kM31{"M 31", "Galaxy", "M 31", 0.2, 0.7, 0.5};

// mkdtemp fills in a unique suffix. The directory and everything under it are removed on
// destruction, with errors ignored.
class TempDir {
 public:
  TempDir() {
    char pattern[] = "/tmp/lumisk-test-XXXXXX";
    path_ = ::mkdtemp(pattern);
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

// Each test gets its own temporary directory holding a private bus daemon, a FakePlanner on that
// bus and a loaded plug-in. tmp_ is declared before bus_, so the bus socket's directory exists
// first and is removed last.
class PlannerBusTest : public testing::PluginTest {
 protected:
  void SetUp() override {
    PluginTest::SetUp();
    ASSERT_FALSE(bus_.Address().empty()) << "dbus-daemon did not start";
    // The plug-in is pointed at this bus before the planner starts and before Load.
    UseBus(bus_.Address());
    planner_ = std::make_unique<FakePlanner>(bus_.Address());
    ASSERT_TRUE(planner_->Serving());
    Load();
    // Sky time a day past kNewYearJd keeps adds from being refused as past, as the menu tests show
    // for earlier times.
    host_.TimeChanged(kNewYearJd + 1);
  }
  // Unloading first closes the plug-in's connection while the fake planner is still serving.
  void TearDown() override {
    host_.Unload();
    planner_.reset();
    PluginTest::TearDown();
  }
  std::int16_t Add(const host::SkyObject& o = kM31, int* handled = nullptr) {
    return host_.Command(SN_CMD_ADD_OBJECT, o, handled);
  }
  /// An idle call a second and a half after the last.
  std::int16_t Idle() {
    // 1500 ticks is past the one-second spacing between plan reads, so each call can read again.
    host_.Tick = *host_.Tick + 1500;
    return host_.Idle();
  }
  std::string LastCall() { return planner_->Calls().back(); }

  TempDir tmp_;
  os::testing::PrivateBus bus_{tmp_.Path() / "bus"};
  std::unique_ptr<FakePlanner> planner_;
};

TEST_F(PlannerBusTest, AddSendsObserverThenTargetAndTheClockFollows) {
  host_.LatitudeRad = 40.25 / 57.2957795131;
  host_.LongitudeRad = -105.5 / 57.2957795131;
  // A zone of -7 hours with daylight on is sent as a UTC offset of -6, as calls[4] shows.
  host_.ZoneSeconds = -7 * 3600;
  host_.Daylight = 1;
  host_.ObjectToEquatorialRad = kPi / 12;  // the equatorial system is an hour further east
  int handled = -1;
  // With the label empty, the name field supplies the name. The last angle, 30 degrees in radians,
  // becomes the minimum altitude sent as 30.
  ASSERT_EQ(Add({"", "Galaxy", "M 31", 0.2, 0.7, 30 / 57.2957795131}, &handled), 0)
      << host_.Messages.at(0).Text;
  EXPECT_EQ(handled, 1);
  // Exactly one coordinate conversion is asked for, the one into the equatorial system.
  EXPECT_EQ(host_.Conversions, std::vector<std::string>{"6>5"});
  const std::vector<std::string> calls = planner_->Calls();
  // An add is six calls in this order: StrictTime is read first, then the four observer properties
  // are set, then AddObject is called.
  ASSERT_EQ(calls.size(), 6u);
  EXPECT_EQ(calls[0], "Get StrictTime");
  EXPECT_EQ(calls[1], "Set LocationName=Mesa Ridge");
  EXPECT_EQ(calls[2], "Set Latitude=40.25");
  EXPECT_EQ(calls[3], "Set Longitude=-105.5");
  EXPECT_EQ(calls[4], "Set ObsTimeFromUTC=-6");
  // RA: 0.2 rad plus the hour of the conversion; no FOV indicators: PA 999.
  char expected[200];
  // RA goes out in hours at 12/π per radian and Dec in degrees; the start is the sky time.
  std::snprintf(expected, sizeof expected, "AddObject(M 31,%.10g,%.10g,%.10g,999,30)",
                (0.2 + kPi / 12) * 3.8197186342066667, 0.7 * 57.2957795131, kNewYearJd + 1);
  EXPECT_EQ(calls[5], expected);
  EXPECT_TRUE(host_.Messages.empty());

  // The next idle reads the plan and puts the clock five seconds after the new row's end.
  ASSERT_EQ(Idle(), 0);
  ASSERT_EQ(host_.ClockSets.size(), 1u);
  // The new row starts at the sky time and lasts an hour, so the clock goes to kNewYearJd + 1 +
  // 1/24 plus five seconds. The offset is checked in seconds.
  EXPECT_NEAR((host_.ClockSets[0] - (kNewYearJd + 1 + 1.0 / 24)) * 86400, 5, 1e-3);
  EXPECT_EQ(LastCall(), "Get LastChangedTarget");
  // Within the second no new read; the change mark is read once.
  const std::size_t reads = planner_->Calls().size();
  host_.Tick = *host_.Tick + 500;
  host_.Idle();
  EXPECT_EQ(planner_->Calls().size(), reads);
  Idle();
  // A later read moves the clock no further, because the fake planner reset the change mark to -1
  // when it was read.
  EXPECT_EQ(host_.ClockSets.size(), 1u);

  host_.TimeChanged(kNewYearJd + 1 - 1.0 / 24);
  host_.Draw();
  // One hour before the start gives 60 minutes, the case WholeMinutes rounds up from a hair short.
  EXPECT_EQ(host_.LastDraw(), "60 minutes until start imaging M 31");
  host_.TimeChanged(kNewYearJd + 1 + 10 * kMinuteDays);
  host_.Draw();
  // Ten minutes into the one-hour row leaves 50.
  EXPECT_EQ(host_.LastDraw(), "Imaging M 31 for 50 more minutes");
  // Inside a target the menu offers nothing to add.
  host_.ContextMenu(kM31);
  ASSERT_EQ(host_.Menu.size(), 1u);
  EXPECT_EQ(host_.Menu[0].Text, "Imaging in progress");
  host_.TimeChanged(kNewYearJd + 2);
  host_.Draw();
  // A day later every row is over.
  EXPECT_EQ(host_.LastDraw(), "Remainder of night is available");
}

TEST_F(PlannerBusTest, RefreshKeepsGoingWhenTheTickCountWraps) {
  ASSERT_EQ(Add(), 0);
  // This is 4096 ticks before the 32-bit wrap, so setting 2000 next is 6096 ticks later. The
  // refresh must count that as time passed, not as time going back.
  host_.Tick = 0xFFFFF000u;
  host_.Idle();
  ASSERT_EQ(host_.ClockSets.size(), 1u);
  // The row is added at the planner's side, so only a fresh read can show it.
  planner_->AddRow({"Later", kNewYearJd + 3, 1});
  const std::size_t calls = planner_->Calls().size();
  host_.Tick = 2000;  // six seconds later, past the wrap
  host_.Idle();
  EXPECT_GT(planner_->Calls().size(), calls) << "the plan was read again";
  host_.TimeChanged(kNewYearJd + 3 - 1.0 / 24);
  host_.Draw();
  EXPECT_EQ(host_.LastDraw(), "60 minutes until start imaging Later");
}

TEST_F(PlannerBusTest, NamesFallBackToLabelThenNumberedSkyPositions) {
  // With no location name the plug-in sends "Observatory". A zone of +1 hour without daylight
  // gives offset 1.
  host_.LocationName.reset();
  host_.Daylight = 0;
  host_.ZoneSeconds = 3600;
  // With the name empty, the label "NGC 224" is used.
  ASSERT_EQ(Add({"NGC 224", "Galaxy", "", 0.2, 0.7, 0.5}), 0);
  EXPECT_NE(LastCall().find("AddObject(NGC 224,"), std::string::npos) << LastCall();
  // With neither name nor label, each sky position gets the next three-digit number and its kind
  // text in brackets.
  for (const char* expected :
       {"Sky 001 (Sky position)", "Sky 002 (Sky position)", "Sky 003 (Sky position)"}) {
    ASSERT_EQ(Add({"", "Sky position", "", 0.2, 0.7, 0.5}), 0);
    EXPECT_EQ(LastCall().find(std::string("AddObject(") + expected + ","), 0u) << LastCall();
  }
  const std::vector<std::string> calls = planner_->Calls();
  // These indexes fall in the first add's observer calls, which come before any AddObject.
  EXPECT_EQ(calls[1], "Set LocationName=Observatory");
  EXPECT_EQ(calls[4], "Set ObsTimeFromUTC=1");
}

TEST_F(PlannerBusTest, ViewCentreTakesEquatorialPositionAndHorizonAltitude) {
  // The view centre is taken as equatorial already, so no conversion is asked for. Its altitude of
  // 0.6 rad is sent as the minimum altitude in degrees.
  host_.CentreRaRad = 1.0;
  host_.CentreDecRad = -0.3;
  host_.CentreAltRad = 0.6;
  ASSERT_EQ(host_.Command(SN_CMD_ADD_VIEW_CENTRE, {}), 0);
  char expected[200];
  std::snprintf(expected, sizeof expected,
                "AddObject(Current FOV/Gaze,%.10g,%.10g,%.10g,999,%.10g)", 1.0 * 3.8197186342066667,
                -0.3 * 57.2957795131, kNewYearJd + 1, 0.6 * 57.2957795131);
  EXPECT_EQ(LastCall(), expected);
  EXPECT_TRUE(host_.Conversions.empty());

  // Below the horizon: no minimum altitude (the planner takes 0 to 90 degrees).
  host_.CentreAltRad = -0.2;
  ASSERT_EQ(host_.Command(SN_CMD_ADD_VIEW_CENTRE, {}), 0);
  // The last argument is the minimum altitude; ",0)" shows a negative altitude sent as 0.
  EXPECT_EQ(LastCall().substr(LastCall().rfind(',')), ",0)");
}

TEST_F(PlannerBusTest, RotatorAngleFromTheFirstMatchingIndicator) {
  using host::FovIndicator;
  const double a = 0.5, b = 1.0;
  struct Case {
    const char* what;
    std::vector<FovIndicator> indicators;
    bool fails;
    double pa;
  };
  // An indicator counts when its kind is 5, its shown flag is nonzero (2 counts as well) and its
  // value is 1. The first such angle is used. Otherwise, or when the host fails, the angle sent is
  // 999.
  const Case cases[] = {
      {"kind 5, shown, value 1", {{5, a, 1, 1}}, false, a * 57.2957795131},
      {"first match wins", {{5, a, 1, 1}, {5, b, 1, 1}}, false, a * 57.2957795131},
      {"wrong kind skipped", {{4, a, 1, 1}, {5, b, 1, 1}}, false, b * 57.2957795131},
      {"hidden skipped", {{5, a, 0, 1}, {5, b, 2, 1}}, false, b * 57.2957795131},
      {"other value skipped", {{5, a, 1, 2}}, false, 999},
      {"no entries", {}, false, 999},
      {"the host fails", {{5, a, 1, 1}}, true, 999},
  };
  for (const Case& c : cases) {
    host_.Indicators = c.indicators;
    host_.IndicatorsFail = c.fails;
    ASSERT_EQ(Add(), 0) << c.what;
    const std::string call = LastCall();
    // AddObject(name,ra,dec,start,PA,minalt)
    std::size_t comma = 0;
    // Skips four commas to reach the fifth argument, the rotator angle.
    for (int i = 0; i < 4; ++i) comma = call.find(',', comma + 1);
    EXPECT_NEAR(std::stod(call.substr(comma + 1)), c.pa, 1e-6) << c.what << ": " << call;
  }
}

TEST_F(PlannerBusTest, WithoutTheHostExportThereIsNoAngle) {
  host_.Unload();
  // Loading without the FOV export means indicators set afterwards cannot supply an angle.
  Load(false);
  host_.TimeChanged(kNewYearJd + 1);
  host_.Indicators = {{5, 0.5, 1, 1}};
  ASSERT_EQ(Add(), 0);
  EXPECT_NE(LastCall().find(",999,"), std::string::npos) << LastCall();
}

TEST_F(PlannerBusTest, TextsCrossAsUtf8AndComeBackAsWindows1252) {
  // The single high byte of the Windows-1252 label must reach the planner as its two-byte UTF-8
  // form.
  ASSERT_EQ(Add({"", "Galaxy", "Caf\xE9", 0.2, 0.7, 0.5}), 0);
  EXPECT_EQ(LastCall().find("AddObject(Caf\xC3\xA9,"), 0u) << LastCall();
  planner_->AddRow({"\xCE\xA9 Cen \xC3\xA9", kNewYearJd + 3, 1});
  Idle();
  host_.TimeChanged(kNewYearJd + 3 - 1.0 / 24);
  host_.Draw();
  // The UTF-8 pair comes back as one byte. A character with no Windows-1252 form comes back as
  // "?".
  EXPECT_EQ(host_.LastDraw(), "60 minutes until start imaging ? Cen \xE9");
}

TEST_F(PlannerBusTest, NotStrictTurnsOffClockAndStatus) {
  // With StrictTime false the plug-in neither moves the clock nor draws, and past sky times are
  // offered for adding.
  planner_->SetStrict(false);
  ASSERT_EQ(Add(), 0);
  Idle();
  host_.Draw();
  EXPECT_TRUE(host_.ClockSets.empty());
  EXPECT_TRUE(host_.Draws.empty());
  host_.TimeChanged(kNewYearJd - 1);
  host_.ContextMenu(kM31);
  ASSERT_EQ(host_.Menu.size(), 2u) << "a past time is no longer refused";
}

/// The automation error the planner raises, as it crosses the bus.
FakePlanner::Answer Raised(std::int32_t code, const char* source, const char* description) {
  // Builds the error name and message the bus carries for this code, source and description. The
  // tests expect the description as text and the source as caption.
  const BusError e = ToBusError(AutomationError(code, source, description));
  return {e.Name, e.Message, 0, {}, 0};
}

TEST_F(PlannerBusTest, EveryFailureShowsItsTextOnceAndTheNextAddReconnects) {
  const FakePlanner::Answer unknownMethod{
      "org.freedesktop.DBus.Error.UnknownMethod", "no", 0, {}, 0};
  const FakePlanner::Answer unknownProperty{
      "org.freedesktop.DBus.Error.UnknownProperty", "no", 0, {}, 0};
  const FakePlanner::Answer failed{"org.freedesktop.DBus.Error.Failed", "broken", 0, {}, 0};
  const FakePlanner::Answer raised = Raised(kObjectError + 5, "Orrelin", "Plan is locked");
  const FakePlanner::Answer text{{}, {}, 's', "x", 0};
  const FakePlanner::Answer integer{{}, {}, 'i', {}, 3};
  const FakePlanner::Answer number{{}, {}, 'd', {}, 3};
  // Errors raised by the planner show its source as caption with an error icon. Bus-level failures
  // use the plug-in's own caption without that icon.
  const std::string own = "Korvo Planner Plugin";
  struct Case {
    const char* member;
    FakePlanner::Answer answer;
    bool onIdle;  // else on the add
    const char* text;
    std::string caption;
  };
  // The text names the failing call, and "name" is reported as Targetname. A wrong reply type says
  // which type was expected.
  const Case cases[] = {
      {"StrictTime", unknownProperty, false, "The object is missing the StrictTime property.", own},
      {"StrictTime", failed, false, "Internal error reading from the StrictTime property.", own},
      {"StrictTime", raised, false, "Plan is locked", "Orrelin"},
      {"LocationName", unknownProperty, false, "The object is missing the LocationName property.",
       own},
      {"Latitude", failed, false, "Internal error writing to the Latitude property.", own},
      {"ObsTimeFromUTC", raised, false, "Plan is locked", "Orrelin"},
      {"AddObject", unknownMethod, false, "Failed to find method Orrelin.Planner.AddObject().",
       own},
      {"AddObject", failed, false, "AddObject failed internally.", own},
      {"AddObject", raised, false, "Plan is locked", "Orrelin"},
      {"TargetCount", failed, true, "Internal error reading from the TargetCount property.", own},
      {"LastChangedTarget", unknownProperty, true,
       "The object is missing the LastChangedTarget property.", own},
      {"ImagingTime", unknownMethod, true, "Failed to find method Orrelin.Planner.ImagingTime().",
       own},
      {"ImagingTime", failed, true, "ImagingTime failed internally.", own},
      {"ImagingTime", text, true, "ImagingTime returned something other than a Double.", own},
      {"StartJD", integer, true, "StartJD returned something other than a Double.", own},
      {"StartJD", raised, true, "Plan is locked", "Orrelin"},
      {"name", unknownMethod, true, "Failed to find method Orrelin.Planner.Targetname().", own},
      {"name", failed, true, "Targetname failed internally.", own},
      {"name", number, true, "Targetname returned something other than a String.", own},
  };
  planner_->AddRow({"Existing", kNewYearJd + 5, 1});
  // Each case first adds successfully so a connection exists. It then scripts one failure for the
  // next idle or add and expects -1 with one message. After clearing the answer, the next idle
  // must be quiet and a later add must succeed.
  for (const Case& c : cases) {
    const std::string what = std::string(c.member) + " -> " + c.text;
    ASSERT_EQ(Add(), 0) << what << ": " << (host_.Messages.empty() ? "" : host_.Messages[0].Text);
    // The count is taken before the failure, so a new connection afterwards shows as one more
    // client.
    const std::size_t clients = planner_->ClientCount();
    host_.ClearRecords();
    planner_->SetAnswer(c.member, c.answer);
    const std::int16_t status = c.onIdle ? Idle() : Add();
    planner_->ClearAnswer(c.member);
    EXPECT_EQ(status, -1) << what;
    ASSERT_EQ(host_.Messages.size(), 1u) << what;
    EXPECT_EQ(host_.Messages[0].Text, c.text) << what;
    EXPECT_EQ(host_.Messages[0].Caption, c.caption) << what;
    EXPECT_EQ(host_.Messages[0].Owner, host_.ActiveWindow) << what;
    const bool serverError = c.caption != own;
    EXPECT_EQ((host_.Messages[0].Flags & LUMISK_MB_ICON_ERROR) != 0, serverError) << what;
    EXPECT_EQ(host_.BroughtToFront, 1) << what;
    host_.ClearRecords();
    const std::size_t calls = planner_->Calls().size();
    // The idle right after must return 0 and show nothing: a failure is told once.
    EXPECT_EQ(Idle(), 0) << what;
    ASSERT_EQ(Add(), 0) << what;
    if (c.onIdle) {
      // A failed refresh keeps the connection (it may be the planner's last client): the next
      // idle reads again, and the next add comes from the same connection.
      EXPECT_GT(planner_->Calls().size(), calls) << what;
      EXPECT_EQ(planner_->ClientCount(), clients) << what;
    } else {
      // A failed add releases it: the next add comes from a new connection.
      EXPECT_EQ(planner_->ClientCount(), clients + 1) << what;
    }
    EXPECT_TRUE(host_.Messages.empty()) << what;
  }
}

TEST_F(PlannerBusTest, RefreshFailureIsShownOnceUntilARefreshSucceeds) {
  ASSERT_EQ(Add(), 0);
  const FakePlanner::Answer failed{"org.freedesktop.DBus.Error.Failed", "broken", 0, {}, 0};
  // Two failing refreshes show one message. After a good refresh, a new failure is shown again,
  // all on one connection.
  planner_->SetAnswer("TargetCount", failed);
  host_.ClearRecords();
  EXPECT_EQ(Idle(), -1);
  EXPECT_EQ(Idle(), -1);
  EXPECT_EQ(Texts(),
            std::vector<std::string>{"Internal error reading from the TargetCount property."});
  planner_->ClearAnswer("TargetCount");
  EXPECT_EQ(Idle(), 0);
  planner_->SetAnswer("TargetCount", failed);
  EXPECT_EQ(Idle(), -1);
  EXPECT_EQ(host_.Messages.size(), 2u) << "a new failure after a good refresh is told";
  EXPECT_EQ(planner_->ClientCount(), 1u);
}

TEST_F(PlannerBusTest, APlannerBusyWithAQuestionIsWaitedForAndThePickLands) {
  // The planner shows a message box (another client's start in the past) for longer than a
  // program would wait for an answer; the observer answers it, and then the add goes on.
  ASSERT_EQ(Add(), 0);
  // The stall is longer than a program would wait for an answer. The add must still succeed
  // without a message, and both rows must end up in the plan.
  planner_->StallNext("StrictTime", 11000);
  host_.ClearRecords();
  EXPECT_EQ(Add({"NGC 7000", "Nebula", "NGC 7000", 1.2, 0.5, 0.3}), 0)
      << (host_.Messages.empty() ? "" : host_.Messages[0].Text);
  EXPECT_TRUE(host_.Messages.empty());
  ASSERT_EQ(planner_->Rows().size(), 2u);
  EXPECT_EQ(planner_->ClientCount(), 1u) << "the connection was kept throughout";

  planner_->StallNext("TargetCount", 11000);
  EXPECT_EQ(Idle(), 0);
  EXPECT_TRUE(host_.Messages.empty());
  EXPECT_EQ(planner_->ClientCount(), 1u);
}

TEST_F(PlannerBusTest, QuietPropertyErrorKeepsTheConnection) {
  ASSERT_EQ(Add(), 0);
  // A property error with this code fails the call with -1 but shows nothing, does not bring the
  // window forward and keeps the connection.
  const FakePlanner::Answer quiet =
      Raised(static_cast<std::int32_t>(0x80040400u), "Orrelin", "not now");
  for (const char* property : {"StrictTime", "LocationName", "TargetCount"}) {
    host_.ClearRecords();
    planner_->SetAnswer(property, quiet);
    const std::int16_t status = std::string(property) == "TargetCount" ? Idle() : Add();
    planner_->ClearAnswer(property);
    EXPECT_EQ(status, -1) << property;
    EXPECT_TRUE(host_.Messages.empty()) << property;
    EXPECT_EQ(host_.BroughtToFront, 0) << property;
  }
  ASSERT_EQ(Add(), 0);
  EXPECT_EQ(planner_->ClientCount(), 1u) << "still the first connection";
}

TEST_F(PlannerBusTest, CallsStayWithTheProgramThatWasStarted) {
  ASSERT_EQ(Add(), 0);
  // The planner goes and another takes the name: the plug-in does not talk to it unawares.
  planner_.reset();
  planner_ = std::make_unique<FakePlanner>(bus_.Address());
  ASSERT_TRUE(planner_->Serving());
  host_.ClearRecords();
  host_.Tick = *host_.Tick + 1500;
  std::vector<std::uint8_t> idle(SN_IDLE_SIZE, 0xEE);
  EXPECT_EQ(host_.Operation(SN_OP_IDLE, idle.data()), -1);
  // The failed idle is abandoned: the host's fields stay as they were.
  EXPECT_EQ(idle[SN_IDLE_FIELD_A], 0xEE);
  EXPECT_EQ(idle[SN_IDLE_FIELD_B], 0xEE);
  EXPECT_EQ(Texts(),
            std::vector<std::string>{"Internal error reading from the TargetCount property."});
  // No call reaches the new owner; the idle fails before asking it anything.
  EXPECT_TRUE(planner_->Calls().empty());
  // The next add connects again, and its row is the only one in the new planner's plan.
  ASSERT_EQ(Add(), 0);
  EXPECT_EQ(planner_->Rows().size(), 1u);
}

TEST_F(PlannerBusTest, HostScriptDrivesThePlannerAndStopsAtABadLine) {
  const fs::path script = tmp_.Path() / "script.txt";
  std::ofstream(script) << "now 2026-01-01T00:00\n"
                           "load nofov\n"
                           "time 2026-01-01T04:00\n"
                           "menu \"M 31\" 0.712 41.27\n"
                           "add \"M 31\" 0.712 41.27 55\n"
                           "idle\n"
                           "time 2026-01-01T03:00\n"
                           "draw\n"
                           "jump 5\n"
                           "draw\n";
  // Errors are captured along with output. The quotes keep the script path a single argument for
  // the shell.
  const std::string command = std::string(KORVO_LUMISK_HOST) + " '" + script.string() + "' 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  const int status = ::pclose(pipe);
  EXPECT_EQ(WEXITSTATUS(status), 1) << out;
  for (const char* line :
       {"  menu item \"Add M 31 to Korvo Plan\" (12400)\n", "  clock 2026-01-01 05:00:05",
        "  draw \"60 minutes until start imaging M 31\"\n",
        "lumisk-host: line 9: unknown command jump\n"}) {
    EXPECT_NE(out.find(line), std::string::npos) << line << " in\n" << out;
  }
  // No draw output may follow the jump line.
  EXPECT_EQ(out.find("> draw\n  draw", out.find("jump")), std::string::npos)
      << "nothing runs after the bad line";
  ASSERT_EQ(planner_->Rows().size(), 1u);
  EXPECT_EQ(planner_->Rows()[0].Name, "M 31");
}

// Without the fixture, each case builds its own bus, points the session bus address at it and
// restores the caller's value afterwards.
TEST(PlannerConnect, NotFoundAndNotStartable) {
  TempDir tmp;
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> services;
    const char* text;
  };
  // With no service file, nobody can own the name. With a service whose program exits at once,
  // activation fails. Each gives its own message.
  const Case cases[] = {
      {"nobody owns or starts the name", {}, "Failed to find Korvo Planner on this system"},
      {"its program does not start",
       {{"Orrelin.Planner", "/bin/false"}},
       "Failed to connect to Korvo Planner."},
  };
  int n = 0;
  for (const Case& c : cases) {
    os::testing::PrivateBus bus(tmp.Path() / std::to_string(n++),
                                {.ServiceFiles = {}, .Services = c.services, .Home = {}});
    ASSERT_FALSE(bus.Address().empty());
    const char* old = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const std::string saved = old ? old : "";
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.Address().c_str(), 1);
    auto& host = host::Host::Get();
    host.ClearRecords();
    host.Load(KORVO_LUMISK, KORVO_LUMISK_FOV, true);
    host.NowJd = kNewYearJd;
    host.TimeChanged(kNewYearJd + 1);
    EXPECT_EQ(host.Command(SN_CMD_ADD_OBJECT, kM31), -1) << c.what;
    ASSERT_EQ(host.Messages.size(), 1u) << c.what;
    EXPECT_EQ(host.Messages[0].Text, c.text) << c.what;
    EXPECT_EQ(host.Messages[0].Caption, "Korvo Planner Plugin") << c.what;
    host.Unload();
    if (old) {
      ::setenv("DBUS_SESSION_BUS_ADDRESS", saved.c_str(), 1);
    } else {
      ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
  }
}

}  // namespace
}  // namespace korvo::lumisk
