// Brannock, "TheSky Quick Capture": the sky chart's clock on the mouse wheel and the chart
// centre's coordinates; no planner.

#include <QApplication>
#include <QDBusConnection>
#include <QMessageBox>

#include "skycapture/common/tool_start.h"
#include "skycapture/common/tool_window.h"

int main(int argc, char** argv) {
  using namespace korvo::skycapture;
  QApplication app(argc, argv);
  QApplication::setApplicationName("brannock");

  std::string message;
  std::optional<ToolOptions> options =
      LoadOptions(QApplication::arguments(), SettingsFile(), &message);
  if (!options) {
    QMessageBox::warning(nullptr, "TheSky Quick Capture", QString::fromStdString(message));
    return 2;
  }
  std::unique_ptr<SkyChart> chart = OpenChart(*options, QDBusConnection::sessionBus(), &message);
  const QString title = ProgramFor(*options) + " Quick Capture";  // the program taken
  if (!chart) {
    QMessageBox::information(nullptr, title, QString::fromStdString(message));
    return 1;
  }

  BrannockWindow window(*chart);
  window.show();
  window.StartWheelAndTopMost();
  return QApplication::exec();
}
