#pragma once
// frmRTML: the scheduler's values for an RTML export. Created once per main window and hidden
// between exports, so the mode, plan name, minimum altitude, sky condition and Moon box keep
// their values; the observer and the project are set afresh before every showing.

#include <QDialog>
#include <functional>
#include <string>

#include "planner/files/rtml_export.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QLabel;

namespace korvo::core {
class Prompter;
}

namespace korvo::ui {

class DocumentService;

/// The export's "open in the text editor" (the Notepad path of the document service).
class TextEditorOpener final : public files::DocumentOpener {
 public:
  explicit TextEditorOpener(DocumentService& documents) : documents_(documents) {}
  void OpenDocument(const std::string& path, bool offset, bool wait) override;

 private:
  DocumentService& documents_;
};

class frmRTML final : public QDialog, public files::RtmlExportDialog {
 public:
  /// `prompter` shows the caution and OK's warnings; `showHelp` opens a help topic.
  frmRTML(core::Prompter& prompter, std::function<void(const std::string&)> showHelp,
          QWidget* parent = nullptr);

  /// The one dialog of `owner`, created on first use as its child.
  static frmRTML& Of(QWidget* owner, core::Prompter& prompter,
                     std::function<void(const std::string&)> showHelp);

  /// Observer := the login name, project := "", then modal; the values once it is hidden.
  files::RtmlExportChoices Show() override;

  QRadioButton* rbOnePlan;
  QRadioButton* rbSepPlan;
  QLineEdit* txtPlanName;
  QLineEdit* txtMinAlt;
  QLineEdit* txtProject;
  QLineEdit* txtObserver;
  QComboBox* cbSkyCondition;
  QCheckBox* chkMoonAvoid;
  QPushButton* cmdOK;
  QPushButton* cmdCancel;
  QLabel* hypHelp;

 protected:
  void reject() override;  // closing and Escape answer as Cancel does

 private:
  void Refresh();
  void rbOnePlan_Click();
  void rbSepPlan_Click();
  void cmdOK_Click();

  core::Prompter& prompter_;
  std::function<void(const std::string&)> showHelp_;
  files::RtmlExportChoices choices_;
};

}  // namespace korvo::ui
