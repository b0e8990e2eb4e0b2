#pragma once
// frmStartupOpts: the plan's start-up steps (dome opening, cooler chilling). It has no buttons:
// closing the window, also when the program ends with it open, writes the values to the plan.

#include <QDialog>

class QCheckBox;
class QLineEdit;

namespace korvo::core {
class Plan;
class Prompter;
}  // namespace korvo::core

namespace korvo::ui {

class StartTimePicker;

class frmStartupOpts final : public QDialog {
 public:
  frmStartupOpts(core::Plan& plan, core::Prompter& prompter, QWidget* parent = nullptr);
  /// Commits when the window was not closed before.
  ~frmStartupOpts() override;

  /// Writes the values to the plan (what unloading does); once per showing.
  void Commit();

  QCheckBox *chkDomeOpen, *chkChill;
  StartTimePicker *dtpOpenTime, *dtpChillTime;
  QLineEdit* txtCoolerTemp;

 protected:
  void done(int result) override;

 private:
  void Refresh();
  void Ticked(QCheckBox* box, StartTimePicker* picker);
  void PickerCommitted(StartTimePicker* picker, bool open);

  core::Plan& plan_;
  core::Prompter& prompter_;
  bool committed_ = false;
};

}  // namespace korvo::ui
