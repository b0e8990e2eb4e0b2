// Pelterin, "TheSky Plan Capture": adds plan targets to the planner from a sky chart and keeps
// the chart clock on the plan.

#include <QApplication>
#include <QDBusConnection>
#include <QMessageBox>

#include "planner/time/win32time.h"
#include "skycapture/common/planner_bus.h"
#include "skycapture/common/tool_start.h"
#include "skycapture/common/tool_window.h"

int main(int argc, char** argv) {
  using namespace korvo::skycapture;
  QApplication app(argc, argv);
  QApplication::setApplicationName("pelterin");
  // Ended by a signal, the tool still puts the chart clock back (End below).
  QuitOnTerminationSignals();

  std::string message;
  std::optional<ToolOptions> options =
      LoadOptions(QApplication::arguments(), SettingsFile(), &message);
  if (!options) {
    QMessageBox::warning(nullptr, "TheSky Plan Capture", QString::fromStdString(message));
    return 2;
  }
  std::unique_ptr<SkyChart> chart = OpenChart(*options, QDBusConnection::sessionBus(), &message);
  const QString title = ProgramFor(*options) + " Plan Capture";  // the program taken
  if (!chart) {
    QMessageBox::information(nullptr, title, QString::fromStdString(message));
    return 1;
  }

  korvo::core::SystemClock clock;
  korvo::core::SystemTimeZone zone;
  const korvo::core::LocalTimeSettings pcClock;  // "local" is the PC's clock here
  korvo::core::Win32Time time(clock, zone, pcClock);
  time.RefreshTimeZone();
  PlannerBus planner(QDBusConnection::sessionBus());

  PelterinWindow window(*chart, planner, time);
  window.show();
  window.Start();
  const int rc = QApplication::exec();
  window.End();
  return rc;
}
