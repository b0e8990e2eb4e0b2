// The chart program's bus binding and the planner's proxy against fake services on a private
// bus, and the plan-capture window between them.

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QLabel>
#include <QPushButton>
#include <filesystem>
#include <memory>

#include "platform/os/testing/private_bus.h"
#include "skycapture/common/planner_bus.h"
#include "skycapture/common/thesky_chart.h"
#include "skycapture/common/tool_window.h"
#include "skycapture/tests/fake_services.h"
#include "skycapture/tests/gui_rig.h"

namespace korvo::skycapture {
namespace {

namespace fs = std::filesystem;
using testing::FakePlanner;
using testing::FakeSky;
using testing::FakeSkyState;
using testing::ServedObject;

// Screen to window by a fixed offset: (130, 90) becomes (30, 40), the spot where the fake sky
// serves its objects.
class FixedProbe : public PointerProbe {
 public:
  std::optional<QPoint> PointInWindowAt(QPoint global) override { return global - QPoint(100, 50); }
};

class Bus : public ::testing::Test {
 protected:
  Bus() {
    testing::EnsureApplication();
    // A new name for each test, because Qt keeps named connections; the destructor drops the
    // client before disconnecting that name.
    static int serial = 0;
    connection = QString("client-%1").arg(++serial);
    client = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(QString::fromStdString(bus->Address()), connection));
  }
  ~Bus() override {
    client.reset();
    QDBusConnection::disconnectFromBus(connection);
  }

  void ServeSky(const std::function<void(FakeSkyState&)>& setUp = {}) {
    if (setUp) sky.Change(setUp);
    skyServed = std::make_unique<ServedObject>(bus->Address(), kTheSkyBusName, kTheSkyPath, &sky,
                                               /*exportAll=*/true);
    ASSERT_TRUE(skyServed->Ok());
  }
  void ServePlanner() {
    plannerServed = std::make_unique<ServedObject>(bus->Address(), "Orrelin.Planner", "/Planner",
                                                   &planner, /*exportAll=*/false);
    ASSERT_TRUE(plannerServed->Ok());
  }

  testing::TempFolder tmp;
  fs::path marker = tmp.Path() / "planner-started";
  // The planner name is given a start command that only touches marker and exits 3, so a
  // bus-started planner never registers, and marker shows whether anything asked the bus to start
  // it.
  std::unique_ptr<os::testing::PrivateBus> bus = std::make_unique<os::testing::PrivateBus>(
      tmp.Path() / "bus",
      os::testing::PrivateBus::Options{
          {}, {{"Orrelin.Planner", "/bin/sh -c \"touch '" + marker.string() + "'; exit 3\""}}, {}});
  QString connection;
  std::unique_ptr<QDBusConnection> client;
  FakeSky sky;
  FakePlanner planner;
  std::unique_ptr<ServedObject> skyServed, plannerServed;
  testing::PinnedTime pinned{2461400.0};
  testing::ScriptedPrompter prompter;
  testing::ScriptedDialogs dialogs;
  FixedProbe probe;
};

TEST_F(Bus, StartChecksNameAndVersion) {
  EXPECT_EQ(kTheSkyNotInstalled, CheckTheSky(*client).value_or(""));
  ServeSky([](FakeSkyState& s) { s.Version = "6.0.0.33"; });
  EXPECT_EQ(kTheSkyTooOld, CheckTheSky(*client).value_or(""));
  sky.Change([](FakeSkyState& s) { s.Version = "6.0.0.34"; });
  EXPECT_FALSE(CheckTheSky(*client));
}

TEST_F(Bus, TheSkyBindingReadsAndWritesByIndex) {
  ServeSky([](FakeSkyState& s) {
    testing::FakeSkyObject o;
    o.Names = {"M 42: Orion Nebula", "", "NGC 1976"};
    o.Numbers = {{56, 5.588}, {57, -5.39}, {59, 21.75}};
    s.At[{30, 40}] = {o};
    s.Fovis = {{0, 10, 2, 0, 0}, {1, 30, 0, 0, 1.5}};
  });
  TheSkyChart chart(*client);
  // Latitude 40.5 and the "Home" location come from the fake's own defaults, not from the set-up
  // above.
  EXPECT_DOUBLE_EQ(40.5, chart.Number(kPropLatitude));
  EXPECT_EQ("Home", chart.Text(kPropLocation));
  chart.SetNumber(kPropChartJd, 2461401.25);
  chart.Redraw();
  EXPECT_DOUBLE_EQ(2461401.25, chart.Number(kPropChartJd));
  const SkyPosition c = chart.Centre();
  EXPECT_DOUBLE_EQ(5.5, c.RaHours);
  EXPECT_DOUBLE_EQ(-0.5, c.DecDeg);
  EXPECT_DOUBLE_EQ(42, chart.CentreSecondValue(c));
  // Nothing is served at (1, 1), so the count there is 0.
  EXPECT_EQ(0, chart.ObjectsAt(1, 1));
  ASSERT_EQ(1, chart.ObjectsAt(30, 40));
  const std::vector<std::string> names = chart.ObjectNames(0);
  // Ten entries come back although only three names were served; missing names read as empty
  // strings.
  ASSERT_EQ(10u, names.size());
  EXPECT_EQ("M 42: Orion Nebula", names[0]);
  EXPECT_EQ("", names[1]);
  EXPECT_EQ("NGC 1976", names[2]);
  EXPECT_DOUBLE_EQ(21.75, chart.ObjectNumber(0, kObjSixth));
  // A property the fake does not hold raises SkyChartError for an object and for the chart alike.
  EXPECT_THROW(chart.ObjectNumber(0, 58), SkyChartError);
  EXPECT_THROW(chart.Number(7), SkyChartError);
  const std::vector<Fovi> fovis = chart.Fovis();
  ASSERT_EQ(2u, fovis.size());
  EXPECT_FALSE(fovis[0].Visible);
  EXPECT_EQ(kFoviTelescope, fovis[0].Reference);
  EXPECT_TRUE(fovis[1].Visible);
  EXPECT_DOUBLE_EQ(1.5, fovis[1].OffsetY);
  EXPECT_EQ(1, chart.TelescopeState());
  const TelescopeReading scope = chart.Telescope();
  EXPECT_DOUBLE_EQ(9.875, scope.J2000.RaHours);  // through the chart's own conversion
  EXPECT_DOUBLE_EQ(19.75, scope.J2000.DecDeg);
  EXPECT_DOUBLE_EQ(33, scope.Sixth);

  const FakeSkyState s = sky.State();
  // Only SetNumber counts as a write; Redraw is counted separately.
  ASSERT_EQ(1, s.Writes.size());
  EXPECT_EQ(kPropChartJd, s.Writes[0].first);
  EXPECT_EQ(1, s.Redraws);
}

TEST_F(Bus, CaptureOfAClickedObjectIntoThePlanner) {
  ServeSky([](FakeSkyState& s) {
    testing::FakeSkyObject o;
    // The trailing space and the "M 42: " prefix are there to show the capture storing only "Orion
    // Nebula".
    o.Names = {"M 42: Orion Nebula "};
    o.Numbers = {{56, 5.588}, {57, -5.39}, {59, 21.75}};
    s.At[{30, 40}] = {o};
  });
  ServePlanner();
  TheSkyChart chart(*client);
  PlannerBus link(*client);
  ASSERT_TRUE(link.Create());
  PelterinWindow w(chart, link, pinned.Time(), &prompter, &dialogs, &probe);

  // The click turns capture mode on; ClickAt stands in for the grabbed press, and the probe maps
  // it onto the served object.
  w.cmdCapture->click();
  w.ClickAt(QPoint(130, 90));
  ASSERT_EQ(1, planner.Added().size());
  const testing::FakeAdd add = planner.Added()[0];
  EXPECT_EQ("Orion Nebula", add.Name);
  EXPECT_DOUBLE_EQ(5.588, add.Ra);
  EXPECT_DOUBLE_EQ(-5.39, add.Dec);
  EXPECT_DOUBLE_EQ(2461400.5, add.StartJD);
  EXPECT_DOUBLE_EQ(999, add.Pa);
  EXPECT_DOUBLE_EQ(21.75, add.MinAlt);
  // The captured object is also selected in the chart, by index.
  EXPECT_EQ(QVector<int>{0}, sky.State().Selected);
  EXPECT_TRUE(prompter.messages.empty());

  // With selection failing, the second capture adds nothing, reports "Click was lost." and still
  // leaves capture mode.
  sky.Change([](FakeSkyState& s) { s.FailSelect = true; });
  w.cmdCapture->click();
  w.ClickAt(QPoint(130, 90));
  EXPECT_EQ(1, planner.Added().size());
  EXPECT_EQ((std::vector<std::string>{"Click was lost."}), prompter.messages);
  EXPECT_FALSE(w.CaptureMode());
}

TEST_F(Bus, TheTimerNeverStartsThePlannerButACaptureDoes) {
  ServeSky();
  TheSkyChart chart(*client);
  PlannerBus link(*client);
  PelterinWindow w(chart, link, pinned.Time(), &prompter, &dialogs, &probe);
  // With no planner on the bus, the tick shows timing as disabled.
  w.TimerTick();
  EXPECT_EQ(kTimingDisabled, w.lblFeedback->text().toStdString());

  ServePlanner();
  ASSERT_TRUE(link.Create());
  w.TimerTick();
  EXPECT_EQ("Home", planner.Location().toStdString());
  // After the planner goes, ticks notice it is gone, and the untouched marker shows they never
  // asked the bus to start it.
  plannerServed.reset();  // the planner ends
  w.TimerTick();
  w.TimerTick();
  EXPECT_FALSE(link.Present());
  EXPECT_FALSE(fs::exists(marker));

  // Adding a FOVI target does ask, and the bus runs the start command, so the marker appears.
  w.cmdCenterSky->click();  // a capture creates it again: the bus starts it
  EXPECT_TRUE(testing::SpinUntil([&] { return fs::exists(marker); }));
}

}  // namespace
}  // namespace korvo::skycapture
