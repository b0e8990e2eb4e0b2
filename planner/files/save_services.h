#pragma once
// What the save command asks of windows and outside programs: the file dialogs, the comments
// dialog, opening a written file, the RTML export and the upload/run-now step. The program
// passes its dialogs; korvo-plan passes non-interactive versions; tests pass fakes.

#include <optional>
#include <string>

namespace korvo::files {

/// One showing of a save-file dialog (Explorer style, overwrite prompt).
struct FileDialogRequest {
  std::string Title;
  std::string DefaultExt;  ///< ".txt"
  std::string FileName;    ///< proposed name, may be empty
  std::string Filter;      ///< "Korvo Plans (*.txt)|*.txt|..." pairs of label and pattern
  std::string InitialFolder;
};

class FileChooser {
 public:
  virtual ~FileChooser() = default;
  /// The chosen full path, or nothing when the user cancelled.
  virtual std::optional<std::string> ChooseSaveFile(const FileDialogRequest& request) = 0;
};

/// The comments dialog frmComments, shown modally with an empty text.
class CommentSource {
 public:
  virtual ~CommentSource() = default;
  /// The text typed (lines separated by CR LF or LF); empty for none.
  virtual std::string Comments() = 0;
};

/// Opens a file with its associated program (OpenDocument). Never throws: a document that cannot
/// be opened is reported to the user by the implementation.
class DocumentOpener {
 public:
  virtual ~DocumentOpener() = default;
  /// `offset`: move the new window 20 pixels right and down; `wait`: return when it is closed.
  virtual void OpenDocument(const std::string& path, bool offset, bool wait) = 0;
};

/// The step after a plan text file is written: remote upload or the local run-now dialog.
class PostSaveHandOver {
 public:
  virtual ~PostSaveHandOver() = default;
  /// Offers the written file for upload to the remote observatory (the implementation does
  /// nothing without a remote login).
  virtual void UploadPlan(const std::string& path) = 0;
  /// The run-now dialog for the plan at `planPath` (Korvo installed here, no remote login,
  /// nothing starts more than a day ahead). It opens the plan itself when the plan is not run.
  virtual void RunNow(const std::string& planPath) = 0;
  /// Whether Korvo is installed here as the save hands the plan over; `foundAtStart` is what
  /// start-up found (the answer of implementations that do not look again).
  virtual bool KorvoInstalled(bool foundAtStart) { return foundAtStart; }
};

/// The RTML export, for a chosen file name containing ".rtml".
class RtmlExporter {
 public:
  virtual ~RtmlExporter() = default;
  /// Exports the plan to `path`; true when the document was written.
  virtual bool ExportRtml(const std::string& path) = 0;
};

/// The services the save command uses, all owned by the caller.
struct SaveServices {
  FileChooser& Chooser;
  CommentSource& Comments;
  DocumentOpener& Opener;
  PostSaveHandOver& HandOver;
  RtmlExporter& Rtml;
};

}  // namespace korvo::files
