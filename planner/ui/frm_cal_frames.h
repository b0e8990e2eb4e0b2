#pragma once
// frmAddCal: adds or edits a set of dark or bias frames. The rules live in planner/dialogs.

#include <QDialog>
#include <memory>
#include <string>

#include "planner/ui/dialog_context.h"
#include "planner/ui/seams.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace korvo::ui {

class StartTimePicker;
class ToolTip;

class frmAddCal final : public QDialog, public EntryDialog {
 public:
  explicit frmAddCal(DialogContext context, QWidget* parent = nullptr);
  ~frmAddCal() override;

  void InitForAdd(const core::Observation* previous, double previousSpanHrs) override;
  void InitForEdit(core::Observation& entry) override;
  void ShowModal(QWidget* parent) override;
  bool OK() const override { return ok_; }

  void cmdOK_Click();
  void cmdCancel_Click();
  void cmdBrowse_Click();
  const std::string& ChosenFolder() const noexcept { return chosen_; }
  ToolTip* Balloon() const noexcept { return balloon_.get(); }

  QRadioButton *rbDark, *rbBias;
  QLineEdit *txtExposure, *txtBinning, *txtCount;
  StartTimePicker* dtpStartTime;
  QLabel *lblStartTime, *lblStartTime2;
  QLineEdit* txtImageDir;
  QPushButton* cmdBrowse;
  QLabel* hypHelp;
  QPushButton *cmdOK, *cmdCancel;

 protected:
  void reject() override;

 private:
  void BuildControls();
  void KindSelected();
  void Refresh();
  void StartCommitted();

  DialogContext ctx_;
  std::string defaultFolder_;
  std::string chosen_;
  bool editMode_ = false;
  bool refused_ = false;  ///< InitForEdit met an entry that is not a calibration entry
  core::Observation* edited_ = nullptr;
  bool initialising_ = false;
  bool ok_ = false;
  std::unique_ptr<ToolTip> balloon_;
};

}  // namespace korvo::ui
