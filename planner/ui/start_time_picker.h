#pragma once
// The start-time picker of every dialog: a QDateTimeEdit over a day-count date-time taken as
// plain wall-clock time ("dd-MMM-yyyy HH:mm:ss", English months). The edit runs in UTC so that
// no zone of the PC (a daylight-saving gap, an observatory elsewhere) moves the value.

#include <QDateTimeEdit>
#include <functional>
#include <memory>
#include <string>

namespace korvo::core {
class Prompter;
}

namespace korvo::ui {

struct DialogContext;

class StartTimePicker final : public QDateTimeEdit {
 public:
  explicit StartTimePicker(QWidget* parent = nullptr);

  /// The value as a day-count date-time (whole seconds).
  double Value() const;
  /// Sets the value without a commit; it counts as committed.
  void SetValue(double dayCount);

  /// Any change of the value, typed keys included.
  std::function<void()> Changed;
  /// A committed change: an arrow step, a calendar pick, a section left, Enter or leaving the
  /// field. Rules that move the value or warn run here, not per keystroke.
  std::function<void()> Committed;
  /// The leave rule: true when the field may be left. A false answer keeps the focus here.
  std::function<bool()> LeaveRule;

  /// Runs the leave rule once for this leave: when the field was entered (or changed) since
  /// the rule last ran. OK calls it before acting; leaving the field calls it too. True when
  /// the rule passed or had nothing to check.
  bool LeaveField();
  /// Runs `Committed` when the value changed since the last commit (a dialog closing with a
  /// value typed and not yet committed).
  void CommitIfChanged();

 protected:
  void stepBy(int steps) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  /// A disabled picker shows no date at all (the zero date would read "30-Dec-1899").
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;  // showing writes the date again

 private:
  void ShowTextForState();

  double committed_ = 0;
  bool leavePending_ = false;
  bool inRule_ = false;  ///< the rule's message box has the focus: no second run
  bool setting_ = false;
};

class ToolTip;

/// A "Reminder" balloon (information icon, 5000 ms shown, 100 ms delay) on `control`.
std::unique_ptr<ToolTip> MakeBalloon(QWidget* control, const std::string& text);
/// "Local times are for the (remote) observatory, which is <offset> hours from UTC."
std::string LocalTimeReminder(float obsTimeFromUtc);

/// Day-count date-time <-> the picker's UTC wall-clock QDateTime.
QDateTime DayCountToDateTime(double dayCount);
double DateTimeToDayCount(const QDateTime& dt);

/// The target and calibration dialogs' leave rule for their start box. With timing on, a start
/// the rule moves is put in the box (then `refresh` runs); a start too early gets the "starts in
/// the past" message and keeps the focus. `context` must outlive the picker.
std::function<bool()> StartLeaveRule(StartTimePicker& picker, const DialogContext& context,
                                     std::function<void()> refresh);

/// The same leave rule measured from `reference()` (a day-count date-time) instead of now: a
/// start more than 12 hours before it gets a day added; one still more than `allowanceDays`
/// before it gets `message` and keeps the focus. While `skip()` is true nothing is checked.
/// `prompter` must outlive the picker.
std::function<bool()> StartLeaveRule(StartTimePicker& picker, core::Prompter& prompter,
                                     std::function<double()> reference, double allowanceDays,
                                     std::string message, std::function<bool()> skip,
                                     std::function<void()> refresh);

}  // namespace korvo::ui
