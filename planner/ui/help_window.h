#pragma once
// The help window (contents tree, keyword index, page) and the tip-of-the-day window frmTip.

#include <QDialog>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class QTextBrowser;
class QTreeWidget;
class QTreeWidgetItem;

namespace korvo::editor {
class TipCycle;
}

namespace korvo::ui {

class DocumentService;
class ToolTip;

/// The help window. Pages, contents.txt and index.txt come from one folder; web links open in
/// the browser.
class HelpWindow final : public QWidget {
 public:
  HelpWindow(std::filesystem::path folder, DocumentService& documents, QWidget* owner);
  ~HelpWindow() override;

  /// "" the contents, "index" (any case) the index, else "page.htm" or "page.htm#anchor" with
  /// the contents synchronised; an unknown topic says so on the page.
  void ShowHelp(const std::string& topic);

  /// The page shown ("AddTarget.htm", as the file is named), empty for none.
  const std::string& CurrentPage() const noexcept { return page_; }

  QTabWidget* tabs;
  QTreeWidget* tvwContents;
  QLineEdit* txtKeyword;
  QListWidget* lstIndex;
  QTextBrowser* page;

 protected:
  void keyPressEvent(QKeyEvent* event) override;  // Escape closes the window

 private:
  void LoadCatalog();
  bool OpenTopic(const std::string& topic);
  void SyncContents();
  void FilterIndex(const QString& typed);
  void LinkClicked(const QUrl& url);

  std::filesystem::path folder_;
  DocumentService& documents_;
  std::string page_;
};

/// frmTip: "Korvo Planner Tips".
class frmTip final : public QDialog {
 public:
  /// Loads the state and the tips and shows the next tip (the window itself is not shown).
  frmTip(std::filesystem::path stateFile, std::filesystem::path tipsFile,
         std::function<void(const std::string&)> showHelp, QWidget* parent = nullptr);
  ~frmTip() override;

  /// Show the window at start-up.
  bool StartupTips() const;
  void DisplayCurrentTip();
  const editor::TipCycle& Cycle() const { return *cycle_; }

  QLabel* lblTipText;
  QLabel* lblHelpLink;
  QCheckBox* chkShowTipsAtStartup;
  QPushButton* cmdNextTip;
  QPushButton* cmdOK;

 private:
  std::unique_ptr<editor::TipCycle> cycle_;
  std::unique_ptr<ToolTip> balloon_;
  std::function<void(const std::string&)> showHelp_;
  std::string topic_;
  bool loading_ = true;
};

}  // namespace korvo::ui
