#pragma once
// The main windows of the two capture tools. Brannock ("Quick Capture") has the wheel time
// control and the FOVI coordinate display; Pelterin ("Plan Capture") adds the planner: timing
// feedback every 500 ms, capture of a clicked object, FOVI and telescope targets.

#include <QWidget>
#include <memory>
#include <optional>

#include "planner/time/prompter.h"
#include "planner/time/win32time.h"
#include "skycapture/common/pointer.h"
#include "skycapture/common/sky_chart.h"

class QLabel;
class QPushButton;
class QTimer;

namespace korvo::skycapture {

class PlannerLink;
class ToolDialogs;

/// What both windows share: the wheel labels, cmdDispFOVI, the wheel and top-most.
class ChartToolWindow : public QWidget, public WheelTarget {
  Q_OBJECT
 public:
  /// `prompter` and `dialogs` may be null: message boxes and the real dialogs are used.
  ChartToolWindow(SkyChart& chart, core::Prompter* prompter, ToolDialogs* dialogs,
                  QWidget* parent = nullptr);
  ~ChartToolWindow() override;

  /// The wheel: Buttons (left 1, right 2, Shift 4, Ctrl 8, middle 16) and Delta (120 a notch).
  void MouseWheelRolled(short buttons, short delta) override;
  /// Hooks the wheel (an application event filter) and makes the window top-most.
  void StartWheelAndTopMost();

  QPushButton* cmdDispFOVI;

 protected:
  /// The wheel labels ("Mouse Roll - 10 min", ...), for the subclass's layout.
  QWidget* WheelLabels();
  void DisplayFovi();

  // The owners come first: the references below may point into them.
  std::unique_ptr<core::Prompter> ownPrompter_;
  std::unique_ptr<ToolDialogs> ownDialogs_;
  SkyChart& m_chart;
  core::Prompter& m_prompter;
  ToolDialogs& m_dialogs;

 private:
  class WheelFilter* filter_ = nullptr;
};

/// "TheSky Quick Capture".
class BrannockWindow final : public ChartToolWindow {
  Q_OBJECT
 public:
  BrannockWindow(SkyChart& chart, core::Prompter* prompter = nullptr,
                 ToolDialogs* dialogs = nullptr, QWidget* parent = nullptr);
};

/// "TheSky Plan Capture".
class PelterinWindow final : public ChartToolWindow {
  Q_OBJECT
 public:
  PelterinWindow(SkyChart& chart, PlannerLink& planner, const core::Win32Time& time,
                 core::Prompter* prompter = nullptr, ToolDialogs* dialogs = nullptr,
                 PointerProbe* probe = nullptr, QWidget* parent = nullptr);
  ~PelterinWindow() override;

  /// Start-up after the chart checks: the planner, the chart clock, the wheel, the timer,
  /// top-most.
  void Start();
  /// The end: the chart clock's flag restored. Runs once (also from closing the window).
  void End();

  /// One tick of tmrFB (skipped while capture mode is on).
  void TimerTick();
  /// Capture mode on (cmdCapture), and the click or selection that ends it.
  void BeginCapture();
  void ClickAt(QPoint global);
  void PollSelection();
  void EndCapture();
  bool CaptureMode() const { return m_captureMode; }

  QPushButton* cmdCapture;
  QPushButton* cmdCenterSky;
  QPushButton* cmdScopeCoords;
  QLabel* lblFeedback;
  QTimer* tmrFB;
  QTimer* tmrPoll;  ///< polls the chart's selection (selection capture)

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void SetCaptureButtons(bool capture, bool scope);

  std::unique_ptr<PointerProbe> ownProbe_;  // before m_probe, which may point into it
  PlannerLink& m_planner;
  const core::Win32Time& m_time;
  PointerProbe& m_probe;
  bool m_captureMode = false;
  bool m_grabbed = false;
  bool m_strictTime = false;
  bool m_savedClockFlag = false;
  bool m_ended = false;
  QString m_feedbackBefore;  ///< the feedback line a capture replaced
};

}  // namespace korvo::skycapture
