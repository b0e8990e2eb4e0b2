#pragma once
// The capture tools' small windows: the object pick list frmObjSelect and the coordinate
// display frmDispFOVI, message boxes, and what shows them modally on behalf of a main window.

#include <QDialog>
#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "planner/time/prompter.h"
#include "skycapture/common/capture_logic.h"

class QLineEdit;
class QListWidget;
class QPushButton;
class QWidget;

namespace korvo::skycapture {

/// "Select Object from TheSky": pick one entry; Cancelled after Cancel (or closing), false after
/// OK or a double-click.
class frmObjSelect : public QDialog {
  Q_OBJECT
 public:
  frmObjSelect(const QString& program, const std::vector<std::string>& entries,
               QWidget* parent = nullptr);
  bool Cancelled() const { return m_cancelled; }
  /// The chosen entry's position, -1 when none.
  int Chosen() const;

  QListWidget* lstObjs;
  QPushButton* cmdOK;
  QPushButton* cmdCancel;

 private:
  bool m_cancelled = true;
};

/// "J2000 Coordinates and PA": read-only right ascension, declination and position angle in a
/// fixed-pitch font; always on top.
class frmDispFOVI : public QDialog {
  Q_OBJECT
 public:
  explicit frmDispFOVI(const FoviDisplay& texts, QWidget* parent = nullptr);

  QLineEdit* txtRA;
  QLineEdit* txtDec;
  QLineEdit* txtPA;
};

/// The modal windows a main window shows; tests answer them without a screen.
class ToolDialogs : public ObjectChooser {
 public:
  virtual void ShowFovi(const FoviDisplay& texts) = 0;
};

/// The real ones, owned by `owner` (the tool window, kept top-most meanwhile).
class QtToolDialogs final : public ToolDialogs {
 public:
  QtToolDialogs(QWidget* owner, QString program) : owner_(owner), program_(std::move(program)) {}
  std::optional<int> Choose(const std::vector<std::string>& entries) override;
  void ShowFovi(const FoviDisplay& texts) override;

 private:
  QWidget* owner_;
  QString program_;
};

/// Message boxes titled with the tool's window title.
class QtPrompter final : public core::Prompter {
 public:
  explicit QtPrompter(QWidget* owner) : owner_(owner) {}
  void Message(std::string_view text, core::MsgIcon icon) override;
  bool AskYesNo(std::string_view text) override;

 private:
  QWidget* owner_;
};

/// Widens a window (at least) so that its title fits the title bar whole.
void FitTitle(QWidget* window);

/// Sets or clears "stay on top" on a window; a shown window is shown again with the new flag.
void SetTopMost(QWidget* window, bool on);

}  // namespace korvo::skycapture
