#pragma once
// What the bus tests share: a Qt application for the test process, a private bus per test, and
// client programs (gdbus, busctl, orrelin-ctl) run as child processes while this process keeps
// serving its own bus calls.

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/os/testing/private_bus.h"

namespace korvo::automation::testing {

/// The test process's QCoreApplication (made once).
void EnsureApplication();

/// Runs the event loop until `done` is true or `timeoutMs` passed; returns `done()`.
bool SpinUntil(const std::function<bool()>& done, int timeoutMs = 20000);
/// Runs the event loop for `ms` milliseconds.
void SpinFor(int ms);

/// A temporary folder, removed with everything in it.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

struct ClientResult {
  int ExitCode = -1;
  std::string Out, Err;
};

/// A client program on the private bus. Started at once; Wait() spins the event loop.
class ClientProcess {
 public:
  ClientProcess(const std::string& busAddress, const QString& program, const QStringList& args,
                const QByteArray& input = {}, const QProcessEnvironment& extra = {});
  bool Finished() const { return process_->state() == QProcess::NotRunning; }
  qint64 Pid() const { return process_->processId(); }
  ClientResult Wait(int timeoutMs = 30000);

 private:
  std::unique_ptr<QProcess> process_;
};

/// Runs a client to the end.
ClientResult RunClient(const std::string& busAddress, const QString& program,
                       const QStringList& args, const QByteArray& input = {});

/// gdbus call on Orrelin.Planner's /Planner with the given method and arguments.
QStringList GdbusCall(const QString& method, const QStringList& args);

}  // namespace korvo::automation::testing
