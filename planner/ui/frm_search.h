#pragma once
// frmDeepSkySearch: finds catalog names by pattern for the target dialog. The main window keeps
// one, so the pattern, the choice and the list stay between uses.

#include <QDialog>
#include <functional>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace korvo::core {
class Plan;
class Prompter;
}  // namespace korvo::core
namespace korvo::gallet {
class Catalog;
}

namespace korvo::ui {

class frmDeepSkySearch final : public QDialog {
 public:
  /// `catalog` gives the catalog object (null when not installed); `showHelp` opens a topic.
  frmDeepSkySearch(core::Prompter& prompter, std::function<gallet::Catalog*()> catalog,
                   std::function<void(const std::string&)> showHelp, QWidget* parent = nullptr);

  /// Shows the dialog modally, centred over `over`; afterwards m_sSelectedObject holds the
  /// choice.
  void ShowModal(QWidget* over);
  /// "Only objects up tonight" works with the plan's site, limits and time (null: no plan, the
  /// box is disabled). The plan must outlive the dialog's use of it.
  void UseSkyOf(const core::Plan* plan);

  void cmdSearch_Click();
  void cmdOK_Click();
  void cmdCancel_Click();
  /// The close box and Escape: as Cancel.
  void reject() override;

  /// The chosen name; empty after Cancel or the close box.
  std::string m_sSelectedObject;

  QRadioButton *rbContains, *rbStartsWith;
  QLineEdit* txtSearchPat;
  QPushButton* cmdSearch;
  QListWidget* lstFoundObjects;
  QPushButton *cmdOK, *cmdCancel;
  QLabel* lblMatchPattern;
  QCheckBox* chkUpTonight;
  QLineEdit *txtUpAlt, *txtUpHours;

 private:
  void ButtonRule();
  void UpTonightRule();
  /// The search with "Only objects up tonight": false when a field was refused.
  bool SearchUpTonight(gallet::Catalog& catalog, const std::string& pattern);
  core::Prompter& prompter_;
  const core::Plan* plan_ = nullptr;
  std::function<gallet::Catalog*()> catalog_;
  std::function<void(const std::string&)> showHelp_;
};

}  // namespace korvo::ui
