/*
 * Implements the shared test helpers: a QApplication created on first use, event-loop spinning
 * with a deadline, a temporary folder removed with its contents, and a Win32Time whose clock and
 * zone are pinned.
 */
#include "skycapture/tests/gui_rig.h"

#include <stdlib.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

namespace korvo::skycapture::testing {

void EnsureApplication() {
  // These are static because QApplication keeps references to argc and argv, which must outlive
  // it.
  static int argc = 1;
  static char name[] = "skycapture_gui_tests";
  static char* argv[] = {name, nullptr};
  if (QCoreApplication::instance() == nullptr) new QApplication(argc, argv);
}

bool SpinUntil(const std::function<bool()>& done, int timeoutMs) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // The 5 ms pause runs only while the condition is still unmet, so the loop does not spin the
    // CPU between checks.
    if (!done()) {
      QEventLoop pause;
      QTimer::singleShot(5, &pause, &QEventLoop::quit);
      pause.exec();
    }
  }
  return true;
}

void SpinFor(int ms) {
  QElapsedTimer clock;
  clock.start();
  SpinUntil([&] { return clock.elapsed() >= ms; }, ms + 1000);
}

TempFolder::TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "skycapture-XXXXXX").string();
  // mkdtemp fills in the XXXXXX in place, hence the writable buffer.
  path_ = mkdtemp(pattern.data());
}

TempFolder::~TempFolder() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

class PinnedTime::Clock : public core::Clock {
 public:
  explicit Clock(double nowJd) : now_(nowJd - core::kJdOfDateZero) {}
  double PcNow() const override { return now_; }

 private:
  double now_;
};

class PinnedTime::Zone : public core::TimeZoneSource {
 public:
  os::TimeZoneSnapshot Read() override { return {0, 0}; }
};

// clock_, zone_ and settings_ are declared before time_, so they are built before it and outlive
// the Win32Time that refers to them.
PinnedTime::PinnedTime(double nowJd)
    : clock_(std::make_unique<Clock>(nowJd)), zone_(std::make_unique<Zone>()) {
  time_ = std::make_unique<core::Win32Time>(*clock_, *zone_, settings_);
  time_->RefreshTimeZone();
}

}  // namespace korvo::skycapture::testing

namespace korvo::skycapture::testing {
// Defined here, where Clock and Zone are complete types, as unique_ptr requires for destruction.
PinnedTime::~PinnedTime() = default;
}  // namespace korvo::skycapture::testing
