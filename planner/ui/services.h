#pragma once
// Window services every window shares: message boxes (QtPrompter), file dialogs, the folder
// picker, bringing a window to the front, opening documents, and the small dialogs frmPA,
// frmComments and frmAbout.

#include <QDialog>
#include <memory>
#include <optional>
#include <string>

#include "planner/files/save_services.h"
#include "planner/time/prompter.h"

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class QWidget;

namespace korvo::editor {
class DocumentLauncher;
enum class OpenKind;
}  // namespace korvo::editor

namespace korvo::ui {

inline constexpr const char* kAppTitle = "Korvo Planner";

/// Message boxes titled "Korvo Planner", over the active window, raised to the front. Texts are
/// plain (a name with "<" or "&" shows as typed); CR LF is one line break.
class QtPrompter final : public core::Prompter {
 public:
  void Message(std::string_view text, core::MsgIcon icon) override;
  bool AskYesNo(std::string_view text) override;
};

/// Text for a Qt label or box: UTF-8, CR LF and lone CR become one line break.
QString PlainText(std::string_view text);

/// The file dialogs. A filter is "label|pattern|label|pattern..." ("||" marks an empty pair,
/// which is skipped; "*.*" means every file); the suffix added to a bare name follows the
/// filter the user picked.
class QtFileChooser final : public files::FileChooser {
 public:
  /// `nativeDialogs` false: Qt's own dialogs (tests find and drive them).
  explicit QtFileChooser(bool nativeDialogs = false) : native_(nativeDialogs) {}
  std::optional<std::string> ChooseSaveFile(const files::FileDialogRequest& request) override;
  /// An existing file to open; nothing on cancel.
  std::optional<std::string> ChooseOpenFile(const files::FileDialogRequest& request);

 private:
  std::optional<std::string> Choose(const files::FileDialogRequest& request, bool save);
  bool native_;
};

/// The Qt name filters of a "label|pattern" string, in order ("Korvo Plans (*.txt)").
QStringList NameFilters(const std::string& filter);

/// Shows the window (restored when minimised) and raises it above the others, without keeping
/// it on top.
void BringWindowToFront(QWidget* window);

/// The folder picker: the chosen folder, or "" on cancel.
std::string BrowseForFolder(QWidget* owner, const std::string& startFolder,
                            const std::string& prompt, bool nativeDialog = false);

/// Opens documents with the desktop's program (OpenDocument, OpenInNotepad): failures are
/// told through the prompter; waits keep the windows serviced; children nobody waits for are
/// reaped (and their failures told) on a timer.
class DocumentService final : public files::DocumentOpener {
 public:
  DocumentService(core::Prompter& prompter, std::string opener = "xdg-open");
  ~DocumentService() override;
  void OpenDocument(const std::string& path, bool offset, bool wait) override;
  void OpenInNotepad(const std::string& path, bool offset, bool wait);
  /// Collects ended children now (the timer does it every 500 ms).
  void Reap();

 private:
  void Open(const std::string& path, editor::OpenKind kind, bool offset, bool wait);
  core::Prompter& prompter_;
  std::string opener_;
  std::unique_ptr<editor::DocumentLauncher> launcher_;
  std::unique_ptr<QTimer> reaper_;
};

/// frmPA: asks for the imager rotator angle. Closing or Escape act as OK.
class frmPA final : public QDialog {
 public:
  frmPA(core::Prompter& prompter, QWidget* parent = nullptr);
  double PA() const noexcept { return pa_; }
  void reject() override;
  void accept() override;

  QLineEdit* txtPA;
  QPushButton* cmdOK;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  bool cmdOK_Click();
  core::Prompter& prompter_;
  double pa_ = 0;
};

/// Shows frmPA modally and returns the angle in degrees [0, 360).
double AskRotatorAngle(core::Prompter& prompter, QWidget* parent);

/// frmComments: free text for the top of a plan file.
class frmComments final : public QDialog {
 public:
  explicit frmComments(QWidget* parent = nullptr);
  QPlainTextEdit* txtComments;
  QPushButton* OKButton;
};

/// The save command's comment source: frmComments shown modally with an empty text.
class CommentsDialogSource final : public files::CommentSource {
 public:
  explicit CommentsDialogSource(QWidget* parent) : parent_(parent) {}
  std::string Comments() override;

 private:
  QWidget* parent_;
};

/// frmAbout: title, version of this build and the notice.
class frmAbout final : public QDialog {
 public:
  explicit frmAbout(QWidget* parent = nullptr);
};

/// The version of this build, "major.minor.revision".
const char* VersionText();

}  // namespace korvo::ui
