#include "planner/ui/transfer_progress.h"

#include <QApplication>
#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>
#include <atomic>
#include <exception>
#include <memory>
#include <thread>

namespace korvo::ui {

std::unique_ptr<QProgressDialog> MakeTransferBox(const std::string& what, QWidget* owner) {
  auto box = std::make_unique<QProgressDialog>(QString::fromStdString(what),
                                               QStringLiteral("Cancel"), 0, 0, owner);
  box->setObjectName(QString::fromUtf8(kTransferProgressName));
  box->setWindowTitle(QStringLiteral("Korvo Planner"));
  box->setWindowModality(Qt::ApplicationModal);
  box->setMinimumDuration(0);
  box->setAutoClose(false);
  box->setAutoReset(false);
  box->setMinimumWidth(360);
  return box;
}

QtTransferRunner::QtTransferRunner(QWidget* owner, int showAfterMs)
    : owner_(owner), showAfterMs_(showAfterMs) {}

http::Response QtTransferRunner::Run(const std::string& what, http::Request request) {
  // Shared with the worker's request: the hook may still be asked after the box is gone.
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  request.cancelled = [cancel] { return cancel->load(); };

  QEventLoop loop;
  std::atomic<bool> finished{false};
  http::Response response;
  std::exception_ptr failure;
  std::thread worker([&] {
    try {
      response = http::Perform(request);
    } catch (...) {
      failure = std::current_exception();
    }
    finished = true;
    // Runs on the window's thread, inside one of the waits below (each checks `finished` first,
    // so a quit that arrives between them is not lost).
    QMetaObject::invokeMethod(
        &loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
  });
  const auto wait = [&](QEventLoop::ProcessEventsFlags flags) {
    if (!finished) loop.exec(flags);
  };

  // A quick answer shows no box at all; meanwhile clicks and keys wait, paints do not.
  QTimer::singleShot(showAfterMs_, &loop, [&loop] { loop.quit(); });
  wait(QEventLoop::ExcludeUserInputEvents);
  if (!finished) {
    const std::unique_ptr<QProgressDialog> box = MakeTransferBox(what, owner_);
    QObject::connect(box.get(), &QProgressDialog::canceled, &loop, [&loop, &cancel] {
      cancel->store(true);
      loop.quit();
    });
    box->show();
    wait(QEventLoop::AllEvents);
    box->hide();
  }
  // After Cancel the transfer ends at libcurl's next progress call (well within a second).
  wait(QEventLoop::ExcludeUserInputEvents);
  worker.join();
  if (failure) std::rethrow_exception(failure);
  return response;
}

}  // namespace korvo::ui
