#pragma once
// frmStartupOpts: the plan's start-up steps (dome opening, cooler chilling). OK writes the values
// to the plan, as does the program ending with the window open; Cancel and Escape change nothing.

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;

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
  QPushButton *cmdOK, *cmdCancel;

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
