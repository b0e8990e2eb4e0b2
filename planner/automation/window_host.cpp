#include "planner/automation/window_host.h"

#include <QApplication>
#include <QEvent>
#include <QThread>
#include <QTimer>

namespace korvo::automation {

namespace {

// A stream of adds is drawn at most this often (about 20 times a second): drawing the window is
// what takes the time of an add, many times the add itself.
constexpr int kDrawLaterMs = 50;

/// Runs a callback when the watched window has been hidden for good (closed).
class CloseWatch final : public QObject {
 public:
  explicit CloseWatch(std::function<void()> closed) : closed_(std::move(closed)) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Hide && closed_) {
      auto* window = static_cast<QWidget*>(watched);
      if (!window->isVisible() && !window->isMinimized()) closed_();
    }
    return false;
  }

 private:
  std::function<void()> closed_;
};

}  // namespace

QtWindowHost::QtWindowHost(std::function<QWidget*()> load, std::function<void()> closed)
    : load_(std::move(load)), watch_(closed ? new CloseWatch(std::move(closed)) : nullptr) {}

QtWindowHost::~QtWindowHost() {
  if (window_ != nullptr && watch_ != nullptr) window_->removeEventFilter(watch_);
  delete watch_;
}

void QtWindowHost::Show() {
  if (window_ == nullptr) {
    window_ = load_();
    if (watch_ != nullptr) window_->installEventFilter(watch_);
  }
  window_->show();
  window_->raise();
  window_->activateWindow();
}

bool QtWindowHost::Unload() {
  // close() runs the window's closing rule (the exit question for an unsaved plan).
  return window_ == nullptr || window_->close();
}

void QtWindowHost::DrawChangesLater() {
  if (holding_ || window_ == nullptr || !window_->isVisible()) return;
  holding_ = true;
  window_->setUpdatesEnabled(false);
  QTimer::singleShot(kDrawLaterMs, window_, [this] {
    holding_ = false;
    if (window_ != nullptr) window_->setUpdatesEnabled(true);  // and draws what changed
  });
}

bool QtWindowHost::ModalDialogOpen() const {
  // A modal dialog, or anything else that waits in a nested event loop (a message box, a wait
  // for a started program): the window is not pulled away from under it.
  return QApplication::activeModalWidget() != nullptr || QThread::currentThread()->loopLevel() > 1;
}

}  // namespace korvo::automation
