#pragma once
// frmAddTgt: adds a target to the plan or edits one. The rules live in planner/dialogs; this
// class wires the controls to them.

#include <QDialog>
#include <memory>
#include <string>

#include "planner/ui/dialog_context.h"
#include "planner/ui/seams.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace korvo::dialogs {
enum class TargetKind;
}

namespace korvo::ui {

class StartTimePicker;
class ToolTip;

class frmAddTgt final : public QDialog, public EntryDialog {
 public:
  explicit frmAddTgt(DialogContext context, QWidget* parent = nullptr);
  ~frmAddTgt() override;

  // --- EntryDialog ---
  void InitForAdd(const core::Observation* previous, double previousSpanHrs) override;
  void InitForEdit(core::Observation& entry) override;
  void ShowModal(QWidget* parent) override;
  bool OK() const override { return ok_; }

  // --- handlers ---
  void cmdOK_Click();
  void cmdCancel_Click();
  void cmdFromImage_Click();
  void cmdSearch_Click();
  void cmdBrowse_Click();
  /// Fills name, RA, Dec and angle from the image at `path` (the button after its file dialog).
  void FillFromImage(const std::string& path);
  void RefreshTargetControls();
  /// The folder as OK stores it (empty, relative to the default images folder, or absolute).
  const std::string& ChosenFolder() const noexcept { return chosen_; }
  /// The balloon tips: 0 start time, 1 deep sky, 2 minor planet, 3 major planet (null when off).
  ToolTip* Balloon(int index) const;

  QLineEdit* txtName;
  QLabel* lblNameReason;  ///< why the name is refused (empty while it is accepted)
  QRadioButton *rbCoords, *rbDeepSky, *rbMP, *rbMajPlanet, *rbScopePos;
  QGroupBox* fraCoords;
  QLineEdit *txtRA, *txtDec;
  QPushButton *cmdFromImage, *cmdSearch;
  QCheckBox *chkOrbTrack, *chkDither;
  QLineEdit *txtPA, *txtMinAlt;
  StartTimePicker* dtpStartTime;
  QLabel *lblStartTime, *lblStartTime2;
  QLineEdit* txtImageDir;
  QLabel* lblImagesFolder;
  QPushButton* cmdBrowse;
  QLabel* hypHelp;
  QPushButton *cmdOK, *cmdCancel;
  QLabel* lblSkyNight;  ///< that night's rise, transit and set, with a site

 protected:
  void reject() override;
  /// Enter while OK is disabled by the name says why instead of doing nothing.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void BuildControls();
  void SetUpBalloonTips();
  dialogs::TargetKind Kind() const;
  void KindChosen();
  /// The night of the start for the name or coordinates entered (hidden without a site or a
  /// position).
  void ShowSkyNight();

  DialogContext ctx_;
  std::string defaultFolder_;
  std::string chosen_;
  bool editMode_ = false;
  core::Observation* edited_ = nullptr;
  bool initialising_ = false;
  bool nameKnown_ = false;  ///< the catalog knew the name at the last refresh
  bool ok_ = false;
  std::unique_ptr<ToolTip> balloons_[4];
};

}  // namespace korvo::ui
