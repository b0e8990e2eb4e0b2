#include "planner/automation/tests/bus_rig.h"

#include <stdlib.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

namespace korvo::automation::testing {

namespace fs = std::filesystem;

void EnsureApplication() {
  static int argc = 1;
  static char name[] = "planner_automation_bus_tests";
  static char* argv[] = {name, nullptr};
  if (QCoreApplication::instance() == nullptr) new QCoreApplication(argc, argv);
}

bool SpinUntil(const std::function<bool()>& done, int timeoutMs) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoreApplication::sendPostedEvents();
    if (!done()) {
      QEventLoop pause;
      QTimer::singleShot(5, &pause, &QEventLoop::quit);
      pause.exec();
    }
  }
  return true;
}

void SpinFor(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

TempFolder::TempFolder() {
  std::string tmpl = (fs::temp_directory_path() / "korvo-automation-XXXXXX").string();
  if (::mkdtemp(tmpl.data()) != nullptr) path_ = tmpl;
}

TempFolder::~TempFolder() {
  std::error_code ec;
  if (!path_.empty()) fs::remove_all(path_, ec);
}

ClientProcess::ClientProcess(const std::string& busAddress, const QString& program,
                             const QStringList& args, const QByteArray& input,
                             const QProcessEnvironment& extra)
    : process_(std::make_unique<QProcess>()) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromStdString(busAddress));
  env.insert(extra);
  process_->setProcessEnvironment(env);
  process_->start(program, args);
  process_->waitForStarted();
  if (!input.isNull()) process_->write(input);
  process_->closeWriteChannel();
}

ClientResult ClientProcess::Wait(int timeoutMs) {
  SpinUntil([this] { return Finished(); }, timeoutMs);
  ClientResult result;
  if (!Finished()) {
    process_->kill();
    process_->waitForFinished();
    result.Err = "timed out\n";
  } else {
    result.ExitCode = process_->exitStatus() == QProcess::NormalExit ? process_->exitCode() : -1;
  }
  result.Out = process_->readAllStandardOutput().toStdString();
  result.Err += process_->readAllStandardError().toStdString();
  return result;
}

ClientResult RunClient(const std::string& busAddress, const QString& program,
                       const QStringList& args, const QByteArray& input) {
  return ClientProcess(busAddress, program, args, input).Wait();
}

QStringList GdbusCall(const QString& method, const QStringList& args) {
  return QStringList{QStringLiteral("call"),          QStringLiteral("--session"),
                     QStringLiteral("--dest"),        QStringLiteral("Orrelin.Planner"),
                     QStringLiteral("--object-path"), QStringLiteral("/Planner"),
                     QStringLiteral("--timeout"),     QStringLiteral("60"),
                     QStringLiteral("--method"),      method} +
         args;
}

}  // namespace korvo::automation::testing
