#pragma once
// The planner's main window as the automation object sees it: loaded and shown for the first
// client of an automation start, unloaded through its closing rule after the last.

#include <QPointer>
#include <QWidget>
#include <functional>

#include "planner/automation/planner.h"

namespace korvo::automation {

class QtWindowHost final : public WindowHost {
 public:
  /// `load` creates the main window (owned by the caller) the first time it is needed;
  /// `closed`, when given, runs once the loaded window has closed (by its closing rule).
  explicit QtWindowHost(std::function<QWidget*()> load, std::function<void()> closed = {});
  ~QtWindowHost() override;
  /// The window of a user start, loaded already.
  void Adopt(QWidget* window) { window_ = window; }

  void Show() override;
  bool Unload() override;
  bool ModalDialogOpen() const override;
  /// Holds the window's painting for a moment (kDrawLaterMs); the adds meanwhile change its
  /// controls at once and are drawn together when it ends. Answers never wait for it.
  void DrawChangesLater() override;

 private:
  std::function<QWidget*()> load_;
  QPointer<QWidget> window_;
  QObject* watch_ = nullptr;  ///< tells `closed` when the window is hidden by its closing
  bool holding_ = false;      ///< painting is held; a timer gives it back
};

}  // namespace korvo::automation
