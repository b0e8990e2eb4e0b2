/*
 * Implements the start-time picker as a UTC QDateTimeEdit whose value is converted to and from
 * day-count date-times. It also holds the leave rule that moves or refuses a start, and the
 * reminder balloon. Every user change raises Changed. Steps, calendar clicks, Enter, section
 * changes and leaving the field go through CommitIfChanged, which fires Committed only when the
 * value differs from committed_. Leaving runs LeaveRule once per entry, with inRule_ stopping a
 * second run while the rule's message box holds the focus. The setting_ flag silences Changed
 * during the class's own writes in SetValue and ShowTextForState.
 */
#include "planner/ui/start_time_picker.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QTimer>

#include "planner/core/plan.h"
#include "planner/dialogs/start_time.h"
#include "planner/profile/settings.h"
#include "planner/time/datetime.h"
#include "planner/time/prompter.h"
#include "planner/time/win32time.h"
#include "planner/ui/dialog_context.h"
#include "planner/ui/tool_tip.h"
#include "platform/text/number.h"

namespace korvo::ui {

// Builds a UTC QDateTime from the split calendar parts, so no zone of the PC shifts the wall-clock
// fields.
QDateTime DayCountToDateTime(double dayCount) {
  const core::DateParts p = core::SplitDate(dayCount);
  return QDateTime(QDate(p.Year, p.Month, p.Day), QTime(p.Hour, p.Minute, p.Second), Qt::UTC);
}

// Reads back only whole fields down to seconds; any milliseconds in the QDateTime are dropped.
double DateTimeToDayCount(const QDateTime& dt) {
  const QDate d = dt.date();
  const QTime t = dt.time();
  return core::MakeDate(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second());
}

StartTimePicker::StartTimePicker(QWidget* parent) : QDateTimeEdit(parent) {
  setTimeSpec(Qt::UTC);
  setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
  setDisplayFormat(QStringLiteral("dd-MMM-yyyy HH:mm:ss"));
  // This same minimum is what ShowTextForState restores for an enabled picker, so changing it here
  // means changing it there too.
  setMinimumDateTime(QDateTime(QDate(100, 1, 1), QTime(0, 0), Qt::UTC));
  setCalendarPopup(true);
  // The class's own writes report nothing. A user change arms the leave rule, so the next leave or
  // OK checks it.
  connect(this, &QDateTimeEdit::dateTimeChanged, this, [this] {
    if (setting_) return;
    leavePending_ = true;
    if (Changed) Changed();
  });
  // A day picked in the calendar is a committed edit; the edit takes the date first.
  connect(calendarWidget(), &QCalendarWidget::clicked, this,
          [this] { QTimer::singleShot(0, this, [this] { CommitIfChanged(); }); });
  // The starting value counts as committed, so the first Committed needs a real change.
  committed_ = Value();
}

double StartTimePicker::Value() const { return DateTimeToDayCount(dateTime()); }

void StartTimePicker::SetValue(double dayCount) {
  // While setting_ is true, the minimum, special text and value writes below neither raise Changed
  // nor arm the leave rule.
  setting_ = true;
  // A disabled picker holds its value as its minimum: free the range before the new value.
  setSpecialValueText(QString());
  setMinimumDateTime(QDateTime(QDate(100, 1, 1), QTime(0, 0), Qt::UTC));
  setDateTime(DayCountToDateTime(dayCount));
  setting_ = false;
  // The new value becomes the committed one, so CommitIfChanged stays silent until the user
  // changes it.
  committed_ = Value();
  // Reapplies the blank of a disabled picker, because the minimum was just reset to the earliest
  // date.
  ShowTextForState();
}

void StartTimePicker::changeEvent(QEvent* event) {
  QDateTimeEdit::changeEvent(event);
  if (event->type() == QEvent::EnabledChange) ShowTextForState();
}

void StartTimePicker::showEvent(QShowEvent* event) {
  QDateTimeEdit::showEvent(event);
  ShowTextForState();
}

void StartTimePicker::ShowTextForState() {
  // The spin box writes its text again on many occasions (showing, style and font changes), so
  // the blank is its own "special value": shown while the value equals the minimum.
  const QDateTime earliest(QDate(100, 1, 1), QTime(0, 0), Qt::UTC);
  // The flag is saved and restored rather than cleared, so a caller that already set it keeps it
  // set after this returns.
  const bool wasSetting = setting_;
  setting_ = true;  // no change is reported: the value stays as it is
  if (isEnabled()) {
    setSpecialValueText(QString());
    setMinimumDateTime(earliest);
  } else {
    // Raising the minimum to the current value makes value equal minimum, so the one-space special
    // text shows in place of the date.
    setMinimumDateTime(dateTime());
    setSpecialValueText(QStringLiteral(" "));
  }
  setting_ = wasSetting;
}

void StartTimePicker::CommitIfChanged() {
  // Exact comparison works because both sides come from whole-second fields passed through
  // MakeDate.
  if (Value() == committed_) return;
  committed_ = Value();
  if (Committed) Committed();
}

bool StartTimePicker::LeaveField() {
  // Nothing runs when the field was not entered or changed since the last run, when the rule is
  // already running, or when no rule is set.
  if (!leavePending_ || inRule_ || !LeaveRule) return true;
  // Committed handlers run before the rule, so the rule checks the value they saw.
  CommitIfChanged();
  leavePending_ = false;
  inRule_ = true;
  const bool ok = LeaveRule();
  inRule_ = false;
  // A refused leave takes the focus back and re-arms the rule, so the next leave or OK checks
  // again.
  if (!ok) {
    setFocus(Qt::OtherFocusReason);
    leavePending_ = true;
  }
  return ok;
}

void StartTimePicker::stepBy(int steps) {
  QDateTimeEdit::stepBy(steps);
  // An arrow or wheel step is a finished edit, so it commits at once.
  CommitIfChanged();
}

void StartTimePicker::focusInEvent(QFocusEvent* event) {
  QDateTimeEdit::focusInEvent(event);
  // Focus coming back from the rule's own message box does not re-arm the rule.
  if (!inRule_) leavePending_ = true;
}

void StartTimePicker::focusOutEvent(QFocusEvent* event) {
  QDateTimeEdit::focusOutEvent(event);
  // The calendar popup takes the focus without leaving the field.
  if (event->reason() == Qt::PopupFocusReason) return;
  // While the rule's message box has the focus, losing it is not a leave.
  if (inRule_) return;
  CommitIfChanged();
  // Cancel closes without change, so leaving the field for it asks nothing.
  const QWidget* next = QApplication::focusWidget();
  if (next != nullptr && next->objectName() == QLatin1String("cmdCancel")) return;
  LeaveField();
}

void StartTimePicker::keyPressEvent(QKeyEvent* event) {
  const Section before = currentSection();
  QDateTimeEdit::keyPressEvent(event);
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  // Typing within one section only raises Changed. Enter, or moving to another section, commits.
  if (enter || currentSection() != before) CommitIfChanged();
}

void StartTimePicker::mousePressEvent(QMouseEvent* event) {
  const Section before = currentSection();
  QDateTimeEdit::mousePressEvent(event);
  // A click that moves the caret into another section commits what was typed in the previous one.
  if (currentSection() != before) CommitIfChanged();
}

std::unique_ptr<ToolTip> MakeBalloon(QWidget* control, const std::string& text) {
  auto tip = std::make_unique<ToolTip>();
  tip->SetStyle(1);
  tip->SetIcon(ToolTip::kInfoIcon);
  tip->SetVisibleTime(5000);
  tip->SetDelayTime(100);
  tip->SetTitle(QStringLiteral("Reminder"));
  tip->SetTipText(QString::fromStdString(text));
  // The balloon is attached to the control before it is returned. The caller owns it, and dropping
  // the pointer ends it.
  tip->Activate(control);
  return tip;
}

std::string LocalTimeReminder(float obsTimeFromUtc) {
  // The offset is printed in its shortest form, so -7 gives "-7 hours from UTC".
  return "Local times are for the (remote) observatory, which is " +
         text::ShortestDecimal(obsTimeFromUtc) + " hours from UTC.";
}

std::function<bool()> StartLeaveRule(StartTimePicker& picker, const DialogContext& context,
                                     std::function<void()> refresh) {
  // Measures from the plan's present observatory-local time, with the thirty-minute allowance and
  // "starts in the past" message, and skips while DisableTiming is set. The lambdas keep a
  // reference to context.
  return StartLeaveRule(
      picker, context.Prompter, [&context] { return context.Plan.Time().NowObsLocal(); },
      dialogs::kThirtyMinutesDays, dialogs::kStartInPast,
      [&context] { return context.Settings.DisableTiming; }, std::move(refresh));
}

std::function<bool()> StartLeaveRule(StartTimePicker& picker, core::Prompter& prompter,
                                     std::function<double()> reference, double allowanceDays,
                                     std::string message, std::function<bool()> skip,
                                     std::function<void()> refresh) {
  // The picker and the prompter are captured by reference; the reference function, message, skip
  // and refresh are moved into the closure.
  return [&picker, &prompter, reference = std::move(reference), allowanceDays,
          message = std::move(message), skip = std::move(skip), refresh = std::move(refresh)] {
    if (skip && skip()) return true;
    // The dialogs rule returns the possibly moved start, plus whether it is still too early.
    const dialogs::LeaveResult r = dialogs::LeaveRule(picker.Value(), reference(), allowanceDays);
    // Only a moved start is written back, through SetValue, so it counts as committed and raises
    // no Changed; refresh then lets the dialog follow.
    if (r.Value != picker.Value()) {
      picker.SetValue(r.Value);
      if (refresh) refresh();
    }
    if (r.TooEarly) {
      // The warning is shown first, then false tells LeaveField to keep the focus in the picker.
      prompter.Message(message, core::MsgIcon::Exclamation);
      return false;
    }
    return true;
  };
}

}  // namespace korvo::ui
