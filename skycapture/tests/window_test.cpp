// The two main windows and the pick list off screen, over a chart and a planner in memory.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include "skycapture/common/capture_rules.h"
#include "skycapture/common/tool_window.h"
#include "skycapture/tests/gui_rig.h"
#include "skycapture/tests/memory_chart.h"

namespace korvo::skycapture {
namespace {

using testing::MemoryChart;
using testing::MemoryPlanner;

constexpr double kNowJd = 2461400.0;

// Maps a global point into the window by subtracting the rect's top-left corner, and records the
// point it was asked about. When rect is empty it reports the chart window as not found.
class FixedProbe : public PointerProbe {
 public:
  std::optional<QPoint> PointInWindowAt(QPoint global) override {
    asked = global;
    if (!rect) return std::nullopt;
    return global - rect->topLeft();
  }
  std::optional<QRect> rect = QRect(100, 50, 800, 600);
  std::optional<QPoint> asked;
};

class Windows : public ::testing::Test {
 protected:
  Windows() { testing::EnsureApplication(); }
  MemoryChart chart;
  MemoryPlanner planner;
  testing::PinnedTime pinned{kNowJd};
  testing::ScriptedPrompter prompter;
  testing::ScriptedDialogs dialogs;
  FixedProbe probe;
};

// Checks the TheSky texts, the 500 ms feedback timer and the five help labels in order, with the
// feedback label left out. It also checks the object names a window built from the form must keep.
TEST_F(Windows, PelterinTextsAndToolTips) {
  PelterinWindow w(chart, planner, pinned.Time(), &prompter, &dialogs, &probe);
  EXPECT_EQ("TheSky Plan Capture", w.windowTitle());
  EXPECT_EQ("Click here  then click an object in TheSky", w.cmdCapture->text());
  EXPECT_EQ("Add Target from FOVI", w.cmdCenterSky->text());
  EXPECT_EQ("Add plan target from FOVI", w.cmdCenterSky->toolTip());
  EXPECT_EQ("Add target at current telescope coordinates", w.cmdScopeCoords->text());
  EXPECT_EQ("Quick FOVI Display", w.cmdDispFOVI->text());
  EXPECT_EQ("Display RA/Dec/PA", w.cmdDispFOVI->toolTip());
  EXPECT_EQ(500, w.tmrFB->interval());
  QStringList labels;
  for (const QLabel* l : w.findChildren<QLabel*>())
    if (l != w.lblFeedback) labels << l->text();
  EXPECT_EQ((QStringList{"Time control: This window must be active, then...", "Mouse Roll - 10 min",
                         "Shift + Roll - 30 min", "Ctrl + Roll - 1 min", "Wheel Down Roll - 1 hr"}),
            labels);
  for (const char* name :
       {"cmdCapture", "cmdCenterSky", "cmdScopeCoords", "cmdDispFOVI", "lblFeedback"})
    EXPECT_TRUE(w.findChild<QWidget*>(name)) << name;
  EXPECT_TRUE(w.findChild<QTimer*>("tmrFB"));

  BrannockWindow b(chart, &prompter, &dialogs);
  EXPECT_EQ("TheSky Quick Capture", b.windowTitle());
  EXPECT_EQ("Capture FOVI Coordinates", b.cmdDispFOVI->text());
}

// Without a telescope the scope button is off at construction, and the timer tick must not turn it
// back on.
TEST_F(Windows, StellariumTextsAndNoTelescope) {
  chart.Program = "Stellarium";
  chart.Telescope_ = false;
  PelterinWindow w(chart, planner, pinned.Time(), &prompter, &dialogs, &probe);
  EXPECT_EQ("Stellarium Plan Capture", w.windowTitle());
  EXPECT_EQ("Click here  then click an object in Stellarium", w.cmdCapture->text());
  EXPECT_FALSE(w.cmdScopeCoords->isEnabled());
  EXPECT_EQ("Stellarium gives no telescope position to this program", w.cmdScopeCoords->toolTip());
  EXPECT_TRUE(w.cmdCenterSky->toolTip().contains("FOV marker"));
  w.TimerTick();
  EXPECT_FALSE(w.cmdScopeCoords->isEnabled());
}

// Start moves the chart to now plus 30 minutes, which is 0.0208 day and lies inside M 42's span
// from now+0.01 to now+0.0933. The end is 2 h 14 min 24 s after kNowJd, and 0.0725 day, about
// 104.4 minutes, remains, which the label shows as 104. While inside a target, the three capture
// buttons are off.
TEST_F(Windows, StartSetsTheClockAndTheTickDisablesButtonsInsideATarget) {
  planner.Targets = {{"M 42", kNowJd + 0.01, 2.0}};
  PelterinWindow w(chart, planner, pinned.Time(), &prompter, &dialogs, &probe);
  w.Start();
  EXPECT_TRUE(w.tmrFB->isActive());
  EXPECT_EQ("Home", planner.LocationName);
  // The chart went to now + 30 min: inside M 42's imaging window.
  EXPECT_EQ("Imaging M 42 until 14:14:24 (104 more min.)", w.lblFeedback->text().toStdString());
  EXPECT_FALSE(w.cmdCapture->isEnabled());
  EXPECT_FALSE(w.cmdCenterSky->isEnabled());
  EXPECT_FALSE(w.cmdScopeCoords->isEnabled());

  // At half a day after now the target is over, so the tick must re-enable the buttons.
  chart.Numbers[kPropChartJd] = kNowJd + 0.5;
  w.TimerTick();
  EXPECT_EQ("Remainder of night is free", w.lblFeedback->text().toStdString());
  EXPECT_TRUE(w.cmdCapture->isEnabled());
  EXPECT_TRUE(w.cmdScopeCoords->isEnabled());

  chart.Writes.clear();
  w.close();
  w.End();  // once only
  // Only the clock flag write is expected, a single entry after close and End together.
  EXPECT_EQ((std::vector<std::pair<int, double>>{{kPropClockFlag, 1}}), chart.Writes);
}

TEST_F(Windows, PointerCaptureFromClickToTarget) {
  testing::MemoryObject orion;
  orion.Names = {"M 42: Orion Nebula"};
  orion.Numbers = {{kObjRaHours, 5.588}, {kObjDecDeg, -5.39}, {kObjSixth, 21.75}};
  // The objects are stored under window-relative (30, 40). The click at (130, 90) minus the
  // probe's corner (100, 50) gives exactly that key.
  chart.At[{30, 40}] = {orion};
  planner.Running = false;  // a capture creates the planner
  PelterinWindow w(chart, planner, pinned.Time(), &prompter, &dialogs, &probe);
  // The timer is started by hand here, because this test never calls Start.
  w.tmrFB->start();

  // Capture mode stops the feedback timer and turns off the capture buttons. A tick during capture
  // leaves the label alone.
  w.cmdCapture->click();
  EXPECT_TRUE(w.CaptureMode());
  EXPECT_FALSE(w.tmrFB->isActive());
  EXPECT_FALSE(w.cmdCapture->isEnabled());
  EXPECT_FALSE(w.cmdCenterSky->isEnabled());
  w.lblFeedback->setText("kept");
  w.TimerTick();  // skipped in capture mode
  EXPECT_EQ("kept", w.lblFeedback->text());

  w.ClickAt(QPoint(130, 90));
  EXPECT_EQ((std::pair<int, int>(30, 40)), chart.AskedAt);
  EXPECT_FALSE(w.CaptureMode());
  EXPECT_TRUE(w.tmrFB->isActive());
  // The planner was not running, so the capture creates it once. The name is added without its "M
  // 42: " prefix.
  EXPECT_EQ(1, planner.Creates);
  ASSERT_EQ(1u, planner.Added.size());
  EXPECT_EQ("Orion Nebula", planner.Added[0].Name);

  // Empty sky: nothing asked, nothing added, capture ends.
  w.cmdCapture->click();
  // (500, 500) maps to (400, 450), which has no objects. The capture ends with nothing added and
  // no message shown.
  w.ClickAt(QPoint(500, 500));
  EXPECT_FALSE(w.CaptureMode());
  EXPECT_EQ(1u, planner.Added.size());
  EXPECT_TRUE(prompter.messages.empty());
}

// Selection capture clears the chart's selection, polls it on a timer, and keeps the capture
// button enabled so a second click can cancel.
TEST_F(Windows, SelectionCaptureEndsWithEscapeOrASecondClick) {
  chart.Kind = ClickCapture::Selection;
  PelterinWindow w(chart, planner, pinned.Time(), &prompter, &dialogs, &probe);
  w.cmdCapture->click();
  EXPECT_TRUE(w.CaptureMode());
  EXPECT_EQ(1, chart.Clears);
  EXPECT_TRUE(w.tmrPoll->isActive());
  EXPECT_TRUE(w.cmdCapture->isEnabled());
  w.PollSelection();  // nothing selected yet
  EXPECT_TRUE(w.CaptureMode());
  QTest::keyClick(&w, Qt::Key_Escape);
  EXPECT_FALSE(w.CaptureMode());
  EXPECT_FALSE(w.tmrPoll->isActive());

  w.cmdCapture->click();
  w.cmdCapture->click();
  EXPECT_FALSE(w.CaptureMode());

  testing::MemoryObject vega;
  // The two identical names collapse to one entry in the pick list that is shown.
  vega.Names = {"Vega", "Vega"};
  vega.Numbers = {{kObjRaHours, 18.6}, {kObjDecDeg, 38.8}, {kObjSixth, 60}};
  chart.Selection = {vega};
  w.cmdCapture->click();
  w.PollSelection();
  EXPECT_FALSE(w.CaptureMode());
  EXPECT_EQ((std::vector<std::string>{"Vega"}), dialogs.shown);
  ASSERT_EQ(1u, planner.Added.size());
  EXPECT_EQ("Vega", planner.Added[0].Name);
}

// Quick capture needs a screen-referenced FOVI. The telescope one is refused with a message and no
// display. The screen one shows the chart's centre and its angle of 12, padded to "012.0".
TEST_F(Windows, FoviDisplayAndItsCheck) {
  BrannockWindow b(chart, &prompter, &dialogs);
  chart.FoviList = {{true, 12, kFoviTelescope, 0, 0}};
  b.cmdDispFOVI->click();
  EXPECT_FALSE(dialogs.fovi);
  EXPECT_EQ((std::vector<std::string>{"This capture needs a screen-referenced FOVI."}),
            prompter.messages);
  chart.FoviList = {{true, 12, kFoviScreen, 0, 0}};
  b.cmdDispFOVI->click();
  ASSERT_TRUE(dialogs.fovi);
  EXPECT_EQ("05h 30m 00.0s", dialogs.fovi->Ra);
  EXPECT_EQ("-00 30' 00\"", dialogs.fovi->Dec);
  EXPECT_EQ("012.0", dialogs.fovi->Pa);
}

// Wheel deltas add up across events. Three rolls of 40 make one 120 notch of 10 minutes. Ctrl with
// -120 takes 1 minute off, giving 9. The middle button adds 60, giving 69. Shift with 240 adds two
// notches of 30, giving 129.
TEST_F(Windows, TheActiveWindowsWheelPiecesAddUpToNotches) {
  BrannockWindow b(chart, &prompter, &dialogs);
  b.show();
  b.StartWheelAndTopMost();
  EXPECT_TRUE(b.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  b.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&b));
  const double start = chart.Numbers[kPropChartJd];
  const auto roll = [&](int delta, Qt::KeyboardModifiers mods, Qt::MouseButtons buttons) {
    // Every event goes to a child button, so the test also checks that wheel turns over a child
    // reach the window's handling.
    QWheelEvent e(QPointF(5, 5), b.mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, delta), buttons,
                  mods, Qt::NoScrollPhase, false);
    QApplication::sendEvent(b.cmdDispFOVI, &e);
  };
  roll(40, Qt::NoModifier, Qt::NoButton);
  roll(40, Qt::NoModifier, Qt::NoButton);
  EXPECT_EQ(start, chart.Numbers[kPropChartJd]);  // two thirds of a notch
  roll(40, Qt::NoModifier, Qt::NoButton);
  EXPECT_NEAR(10.0, (chart.Numbers[kPropChartJd] - start) * 1440, 1e-4);
  roll(-120, Qt::ControlModifier, Qt::NoButton);
  EXPECT_NEAR(9.0, (chart.Numbers[kPropChartJd] - start) * 1440, 1e-4);
  roll(120, Qt::NoModifier, Qt::MiddleButton);
  EXPECT_NEAR(69.0, (chart.Numbers[kPropChartJd] - start) * 1440, 1e-4);
  roll(240, Qt::ShiftModifier, Qt::NoButton);
  EXPECT_NEAR(129.0, (chart.Numbers[kPropChartJd] - start) * 1440, 1e-4);
}

// OK stays disabled until a row is chosen, and Cancelled stays true until the dialog is accepted.
// A double-click, or Enter after an arrow key, also accepts, and Cancel leaves it cancelled even
// with a row set.
TEST(ObjSelect, OkWaitsForAClickAndCancelledSaysHowItEnded) {
  testing::EnsureApplication();
  {
    frmObjSelect d("TheSky", {"M 42", "NGC 1976"});
    EXPECT_EQ("Select Object from TheSky", d.windowTitle());
    EXPECT_EQ("Select and click OK or double-click", d.lstObjs->toolTip());
    EXPECT_FALSE(d.cmdOK->isEnabled());
    EXPECT_TRUE(d.Cancelled());
    const QRect r = d.lstObjs->visualItemRect(d.lstObjs->item(1));
    d.show();
    QTest::mouseClick(d.lstObjs->viewport(), Qt::LeftButton, {}, r.center());
    EXPECT_TRUE(d.cmdOK->isEnabled());
    d.cmdOK->click();
    EXPECT_FALSE(d.Cancelled());
    EXPECT_EQ(1, d.Chosen());
  }
  {
    frmObjSelect d("TheSky", {"M 42"});
    d.lstObjs->setCurrentRow(0);
    emit d.lstObjs->itemDoubleClicked(d.lstObjs->item(0));
    EXPECT_FALSE(d.Cancelled());
    EXPECT_EQ(QDialog::Accepted, d.result());
  }
  {
    frmObjSelect d("TheSky", {"M 42"});
    d.lstObjs->setCurrentRow(0);
    d.cmdCancel->click();
    EXPECT_TRUE(d.Cancelled());
  }
  {
    // From the keyboard alone: an arrow key chooses, Enter takes it.
    frmObjSelect d("TheSky", {"M 42", "NGC 1976"});
    d.show();
    d.lstObjs->setFocus();
    EXPECT_FALSE(d.cmdOK->isEnabled());
    QTest::keyClick(d.lstObjs, Qt::Key_Down);
    EXPECT_TRUE(d.cmdOK->isEnabled());
    QTest::keyClick(d.lstObjs, Qt::Key_Return);
    EXPECT_FALSE(d.Cancelled());
    EXPECT_EQ(QDialog::Accepted, d.result());
    EXPECT_GE(d.Chosen(), 0);
  }
}

}  // namespace
}  // namespace korvo::skycapture
