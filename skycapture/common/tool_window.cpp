/*
 * Builds the two capture windows on a shared ChartToolWindow base that holds the wheel hook, the
 * FOVI button and fallback prompter and dialogs. PelterinWindow runs Start, then 500 ms tmrFB
 * ticks that refresh lblFeedback and the button states, then End, which acts once. A capture
 * starts in BeginCapture and takes one of two routes: a pointer grab whose press reaches ClickAt,
 * or a chart selection polled by tmrPoll into PollSelection. Both routes, Esc and a second
 * cmdCapture click finish in EndCapture. While m_captureMode is set, the feedback ticks leave the
 * label and buttons alone.
 */
#include "skycapture/common/tool_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "skycapture/common/capture_logic.h"
#include "skycapture/common/planner_link.h"
#include "skycapture/common/tool_dialogs.h"

namespace korvo::skycapture {

namespace {

QString Program(SkyChart& chart) { return QString::fromStdString(chart.ProgramName()); }

}  // namespace

// When prompter or dialogs is null, the window builds its own and binds the reference to it;
// assigning the unique_ptr inside the initializer works because the owners are declared before the
// references and so are already constructed.
ChartToolWindow::ChartToolWindow(SkyChart& chart, core::Prompter* prompter, ToolDialogs* dialogs,
                                 QWidget* parent)
    : QWidget(parent),
      m_chart(chart),
      m_prompter(prompter ? *prompter : *(ownPrompter_ = std::make_unique<QtPrompter>(this))),
      m_dialogs(dialogs ? *dialogs
                        : *(ownDialogs_ = std::make_unique<QtToolDialogs>(this, Program(chart)))) {
  cmdDispFOVI = new QPushButton(this);
  cmdDispFOVI->setObjectName("cmdDispFOVI");
  // Wired once here; each subclass sets the button's text and tooltip.
  connect(cmdDispFOVI, &QPushButton::clicked, this, [this] { DisplayFovi(); });
}

ChartToolWindow::~ChartToolWindow() {
  // Takes the application-wide filter installed by StartWheelAndTopMost off when the window goes.
  if (filter_) qApp->removeEventFilter(filter_);
}

QWidget* ChartToolWindow::WheelLabels() {
  auto* box = new QWidget(this);
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  layout->addWidget(new QLabel("Time control: This window must be active, then...", box));
  // Fixed texts only; the steps they name are applied by skycapture::MouseWheelRolled, not here.
  for (const char* text : {"Mouse Roll - 10 min", "Shift + Roll - 30 min", "Ctrl + Roll - 1 min",
                           "Wheel Down Roll - 1 hr"}) {
    auto* label = new QLabel(text, box);
    label->setIndent(16);
    layout->addWidget(label);
  }
  return box;
}

void ChartToolWindow::MouseWheelRolled(short buttons, short delta) {
  try {
    // Qualified so it reaches the free function instead of recursing into this method; a chart
    // error becomes an exclamation message instead of leaving the wheel handler.
    skycapture::MouseWheelRolled(m_chart, buttons, delta);
  } catch (const SkyChartError& e) {
    m_prompter.Message(e.what(), core::MsgIcon::Exclamation);
  }
}

void ChartToolWindow::StartWheelAndTopMost() {
  // Installed only once, so calling this again only reasserts top-most.
  if (!filter_) {
    filter_ = new WheelFilter(this, this, this);
    qApp->installEventFilter(filter_);
  }
  SetTopMost(this, true);
}

void ChartToolWindow::DisplayFovi() {
  // An empty result shows no dialog; either way the window is made top-most again afterwards, as
  // after the other actions.
  if (const std::optional<FoviDisplay> texts = FoviDisplayTexts(m_chart, m_prompter))
    m_dialogs.ShowFovi(*texts);
  SetTopMost(this, true);
}

BrannockWindow::BrannockWindow(SkyChart& chart, core::Prompter* prompter, ToolDialogs* dialogs,
                               QWidget* parent)
    : ChartToolWindow(chart, prompter, dialogs, parent) {
  setObjectName("frmBrannock");
  setWindowTitle(Program(chart) + " Quick Capture");
  cmdDispFOVI->setText("Capture FOVI Coordinates");
  cmdDispFOVI->setToolTip(QString::fromStdString(TextsFor(chart).DispFoviTip));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(WheelLabels());
  layout->addWidget(cmdDispFOVI);
  // Called after the layout is filled, so the width grows from the laid-out size.
  FitTitle(this);
}

PelterinWindow::PelterinWindow(SkyChart& chart, PlannerLink& planner, const core::Win32Time& time,
                               core::Prompter* prompter, ToolDialogs* dialogs, PointerProbe* probe,
                               QWidget* parent)
    : ChartToolWindow(chart, prompter, dialogs, parent),
      m_planner(planner),
      m_time(time),
      m_probe(probe ? *probe : *(ownProbe_ = std::make_unique<X11PointerProbe>())) {
  const ChartTexts texts = TextsFor(chart);
  setObjectName("frmPelterin");
  setWindowTitle(Program(chart) + " Plan Capture");

  cmdCapture = new QPushButton("Click here  then click an object in " + Program(chart), this);
  cmdCapture->setObjectName("cmdCapture");
  cmdCenterSky = new QPushButton("Add Target from FOVI", this);
  cmdCenterSky->setObjectName("cmdCenterSky");
  cmdCenterSky->setToolTip(QString::fromStdString(texts.CenterSkyTip));
  cmdScopeCoords = new QPushButton("Add target at current telescope coordinates", this);
  cmdScopeCoords->setObjectName("cmdScopeCoords");
  // Disabled up front when the chart has no telescope; later feedback ticks set this button's
  // state from the view they get.
  if (!chart.HasTelescope()) {
    cmdScopeCoords->setEnabled(false);
    cmdScopeCoords->setToolTip(QString::fromStdString(texts.NoTelescopeTip));
  }
  cmdDispFOVI->setText("Quick FOVI Display");
  cmdDispFOVI->setToolTip(QString::fromStdString(texts.DispFoviTip));
  lblFeedback = new QLabel(this);
  lblFeedback->setObjectName("lblFeedback");
  lblFeedback->setWordWrap(true);
  lblFeedback->setFrameShape(QFrame::StyledPanel);
  // Room for two text lines plus 8 pixels, e.g. a 16-pixel line spacing gives 40.
  lblFeedback->setMinimumHeight(lblFeedback->fontMetrics().lineSpacing() * 2 + 8);
  tmrFB = new QTimer(this);
  tmrFB->setObjectName("tmrFB");
  // Both timers tick every 500 ms, but tmrPoll runs only during a selection capture.
  tmrFB->setInterval(500);
  tmrPoll = new QTimer(this);
  tmrPoll->setObjectName("tmrPoll");
  tmrPoll->setInterval(500);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(cmdCapture);
  layout->addWidget(cmdCenterSky);
  layout->addWidget(cmdScopeCoords);
  layout->addWidget(cmdDispFOVI);
  layout->addWidget(lblFeedback);
  layout->addWidget(WheelLabels());
  setMinimumWidth(340);
  FitTitle(this);

  connect(tmrFB, &QTimer::timeout, this, [this] { TimerTick(); });
  connect(tmrPoll, &QTimer::timeout, this, [this] { PollSelection(); });
  // In selection capture cmdCapture stays enabled, so the same button both starts and ends the
  // capture.
  connect(cmdCapture, &QPushButton::clicked, this, [this] {
    if (m_captureMode)
      EndCapture();  // selection capture: a second click ends it
    else
      BeginCapture();
  });
  connect(cmdCenterSky, &QPushButton::clicked, this, [this] {
    AddFoviTarget(m_chart, m_planner, m_prompter);
    SetTopMost(this, true);
  });
  connect(cmdScopeCoords, &QPushButton::clicked, this, [this] {
    AddScopeTarget(m_chart, m_planner, m_prompter);
    SetTopMost(this, true);
  });
}

PelterinWindow::~PelterinWindow() = default;

void PelterinWindow::Start() {
  // If Create fails, the clock set-up is skipped and m_strictTime and m_savedClockFlag stay false,
  // which is what End then hands to RestoreChartClock.
  if (m_planner.Create()) {
    try {
      const ClockSetUp setUp = SetUpChartClock(m_chart, m_planner, m_time);
      m_strictTime = setUp.StrictTime;
      m_savedClockFlag = setUp.SavedClockFlag;
    } catch (const PlannerError&) {
      // No planner after all: the timer shows timing as disabled; a capture tries again.
    } catch (const SkyChartError& e) {
      m_prompter.Message(e.what(), core::MsgIcon::Exclamation);
    }
  }
  StartWheelAndTopMost();
  // Ticks at once so the label and buttons are set before the first 500 ms pass.
  TimerTick();
  tmrFB->start();
}

void PelterinWindow::End() {
  // closeEvent and the caller after the event loop can both reach here; only the first call stops
  // the timers and restores the clock.
  if (m_ended) return;
  m_ended = true;
  tmrFB->stop();
  tmrPoll->stop();
  try {
    RestoreChartClock(m_chart, m_savedClockFlag, m_strictTime);
  } catch (const SkyChartError&) {
    // The chart went away first: nothing to restore.
  }
}

void PelterinWindow::closeEvent(QCloseEvent* event) {
  End();
  event->accept();
}

void PelterinWindow::SetCaptureButtons(bool capture, bool scope) {
  cmdCapture->setEnabled(capture);
  cmdCenterSky->setEnabled(capture);
  cmdScopeCoords->setEnabled(scope);
}

void PelterinWindow::TimerTick() {
  // tmrFB is restarted by ClickAt and PollSelection before EndCapture clears the mode, so this
  // guard keeps a tick from overwriting the capture prompt.
  if (m_captureMode) return;
  const std::optional<FeedbackView> view = FeedbackTick(m_chart, m_planner, m_time);
  if (!view) return;
  lblFeedback->setText(QString::fromStdString(view->Text));
  SetCaptureButtons(view->CaptureEnabled, view->ScopeEnabled);
  // A tick can change strict time; End restores the clock with the latest value.
  if (view->StrictTime) m_strictTime = *view->StrictTime;
}

void PelterinWindow::BeginCapture() {
  tmrFB->stop();
  m_captureMode = true;
  // Pointer capture grabs the mouse, so the next press anywhere arrives in mousePressEvent with
  // its screen position, and every button is disabled; selection capture leaves cmdCapture usable.
  if (m_chart.CaptureKind() == ClickCapture::Pointer) {
    grabMouse(Qt::CrossCursor);
    m_grabbed = true;
    SetCaptureButtons(false, false);
  } else {
    cmdCenterSky->setEnabled(false);
    cmdScopeCoords->setEnabled(false);
    cmdCapture->setEnabled(true);  // a second click ends the capture
  }
  // Kept so that EndCapture can put the line back.
  m_feedbackBefore = lblFeedback->text();
  lblFeedback->setText("Click an object in " + Program(m_chart) + " (Esc cancels)");
  try {
    m_chart.Redraw();
    // Clearing the selection first keeps an earlier selection from counting as the pick; polling
    // then waits for a non-zero count.
    if (m_chart.CaptureKind() == ClickCapture::Selection) {
      m_chart.ClearSelection();
      tmrPoll->start();
    }
  } catch (const SkyChartError& e) {
    // The capture ends before the message, so a mouse grab is released before the message box
    // opens.
    EndCapture();
    m_prompter.Message(e.what(), core::MsgIcon::Exclamation);
  }
}

void PelterinWindow::mousePressEvent(QMouseEvent* event) {
  if (m_captureMode && m_chart.CaptureKind() == ClickCapture::Pointer) {
    ClickAt(event->globalPosition().toPoint());
    return;
  }
  QWidget::mousePressEvent(event);
}

void PelterinWindow::keyPressEvent(QKeyEvent* event) {
  // Esc cancels without adding anything, in either capture kind.
  if (m_captureMode && event->key() == Qt::Key_Escape) {
    EndCapture();
    return;
  }
  QWidget::keyPressEvent(event);
}

void PelterinWindow::ClickAt(QPoint global) {
  // The grab is released first, so the list dialog or message that AddClickedObject may show
  // receives the mouse.
  if (m_grabbed) {
    releaseMouse();
    m_grabbed = false;
  }
  // No point when the press was outside the chart window; the count then stays 0 and the capture
  // just ends.
  const std::optional<QPoint> at = m_probe.PointInWindowAt(global);
  EnsurePlanner(m_chart, m_planner);
  tmrFB->start();
  int count = 0;
  if (at) {
    try {
      count = m_chart.ObjectsAt(at->x(), at->y());
    } catch (const SkyChartError&) {
      count = 0;  // an empty click
    }
  }
  // Only a click on at least one object adds anything; either way the capture ends afterwards.
  if (count > 0) AddClickedObject(m_chart, m_planner, count, m_dialogs, m_prompter);
  EndCapture();
}

void PelterinWindow::PollSelection() {
  // A poll that fires after the capture has ended does nothing.
  if (!m_captureMode) return;
  int count = 0;
  try {
    count = m_chart.SelectedObjects();
  } catch (const SkyChartError& e) {
    EndCapture();
    m_prompter.Message(e.what(), core::MsgIcon::Exclamation);
    return;
  }
  // No selection yet: polling goes on every 500 ms until one appears, Esc is pressed or cmdCapture
  // is clicked again.
  if (count == 0) return;
  // Stopped before AddClickedObject, whose modal dialog runs an event loop, so no second poll can
  // add the same selection again.
  tmrPoll->stop();
  EnsurePlanner(m_chart, m_planner);
  tmrFB->start();
  AddClickedObject(m_chart, m_planner, count, m_dialogs, m_prompter);
  EndCapture();
}

void PelterinWindow::EndCapture() {
  const bool wasCapturing = m_captureMode;
  m_captureMode = false;
  // The line before the capture comes back until the next tick writes it afresh.
  if (wasCapturing) lblFeedback->setText(m_feedbackBefore);
  tmrPoll->stop();
  if (m_grabbed) {
    releaseMouse();
    m_grabbed = false;
  }
  // After End the feedback timer stays stopped.
  if (!m_ended) tmrFB->start();
  SetTopMost(this, true);
}

}  // namespace korvo::skycapture
