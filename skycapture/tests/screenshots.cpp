// korvo-skycapture-screenshots <folder>: PNGs of the plan-capture and quick-capture windows and
// the coordinate display, drawn over a chart in memory (run under xvfb-run or offscreen).

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QTimer>
#include <cstdio>

#include "planner/time/win32time.h"
#include "skycapture/common/capture_logic.h"
#include "skycapture/common/tool_dialogs.h"
#include "skycapture/common/tool_window.h"
#include "skycapture/tests/memory_chart.h"

namespace {

using namespace korvo::skycapture;

class PinnedClock : public korvo::core::Clock {
 public:
  // The PC clock is pinned 0.2 day before the in-memory chart's Julian date, so the planner
  // window's labels come out the same on every run.
  double PcNow() const override { return 2461400.5 - 0.2 - korvo::core::kJdOfDateZero; }
};
class UtcZone : public korvo::core::TimeZoneSource {
 public:
  // Zero offsets make local time equal UTC for the pictures.
  korvo::os::TimeZoneSnapshot Read() override { return {0, 0}; }
};

// Shows the widget, saves a grab of it under the folder, prints the outcome and hides it again,
// returning whether the file was written.
bool Save(QWidget& w, const QDir& dir, const QString& name) {
  w.show();
  // Pumping events a few times lets the widget lay out and paint before it is grabbed.
  for (int i = 0; i < 10; ++i) QApplication::processEvents();
  const QString path = dir.filePath(name);
  const bool ok = w.grab().save(path);
  std::printf("%s %s\n", ok ? "wrote" : "FAILED", path.toLocal8Bit().constData());
  w.hide();
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QDir dir(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString("."));
  // Exits with 1 when the folder neither exists nor can be created.
  if (!dir.exists() && !QDir().mkpath(dir.path())) return 1;

  testing::MemoryChart chart;
  testing::MemoryPlanner planner;
  // M 42 starts 0.05 day before the chart's date and lasts 2 hours, so the first picture shows the
  // chart inside an imaging window.
  planner.Targets = {{"M 42", 2461400.5 - 0.05, 2.0}, {"NGC 2024", 2461400.7, 1.5}};
  PinnedClock clock;
  UtcZone zone;
  const korvo::core::LocalTimeSettings pcClock;
  korvo::core::Win32Time time(clock, zone, pcClock);
  time.RefreshTimeZone();

  bool ok = true;
  {
    PelterinWindow w(chart, planner, time);
    w.TimerTick();
    // Save comes first in the expression, so every picture is still attempted after an earlier one
    // fails.
    ok = Save(w, dir, "pelterin.png") && ok;
  }
  {
    testing::MemoryChart stellarium;
    stellarium.Program = "Stellarium";
    stellarium.Telescope_ = false;
    stellarium.Kind = ClickCapture::Selection;
    // The targets are cleared, so the Stellarium pictures show no imaging window.
    planner.Targets.clear();
    PelterinWindow w(stellarium, planner, time);
    w.TimerTick();
    ok = Save(w, dir, "pelterin-stellarium.png") && ok;
    w.BeginCapture();  // waiting for the click in Stellarium
    ok = Save(w, dir, "pelterin-capturing.png") && ok;
    w.EndCapture();
  }
  {
    BrannockWindow w(chart);
    ok = Save(w, dir, "brannock.png") && ok;
  }
  {
    frmDispFOVI d(FoviDisplay{"05h 30m 00.0s", "-00 30' 00\"", "030.0"});
    ok = Save(d, dir, "frmDispFOVI.png") && ok;
  }
  {
    frmObjSelect d("TheSky", {"M 42: Orion Nebula", "NGC 1976"});
    ok = Save(d, dir, "frmObjSelect.png") && ok;
  }
  // Exits with 1 if any picture failed.
  return ok ? 0 : 1;
}
