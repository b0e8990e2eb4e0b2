#pragma once
// frmRun ("Korvo Detected"): offers to start a just-saved plan in Korvo now. Created once per
// main window and kept hidden between uses, so the ready box keeps its state; the labels are
// set before every showing and the answer is read afterwards.

#include <QDialog>
#include <functional>
#include <string>

#include "planner/files/run_now.h"
#include "planner/files/upload.h"

class QCheckBox;
class QLabel;
class QPushButton;

namespace korvo::core {
class Prompter;
}

namespace korvo::ui {

/// The preferences' "Test" button: the login test with the texts given, told through
/// `prompter`, run off the window's thread behind a progress box with Cancel.
std::function<void(const std::string&, const std::string&, const std::string&)> RemoteLoginTester(
    core::Prompter& prompter);

class frmRun final : public QDialog, public files::RunDialog {
 public:
  explicit frmRun(QWidget* parent = nullptr);

  /// The one dialog of `owner`, created on first use as its child.
  static frmRun& Of(QWidget* owner);

  /// Sets the labels, shows the dialog modally and returns Answer.
  int Ask(const files::RunLabels& labels) override;

  /// 6 after Yes, 7 after No or when the window was closed.
  int Answer() const noexcept { return answer_; }

  QLabel* lblIntro;
  QLabel* lblImgStart;
  QLabel* lblQuestion;
  QCheckBox* chkReady;
  QPushButton* cmdYes;
  QPushButton* cmdNo;

 protected:
  void reject() override;  // closing and Escape answer as No does

 private:
  void chkReady_Click();
  void cmdYes_Click();

  int answer_ = 7;
};

}  // namespace korvo::ui
