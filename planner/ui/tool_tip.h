#pragma once
// A tool tip attached to one control: rectangular or balloon, with an optional bold title and
// icon, its own colours and delays. Properties may be written before or after Activate; texts,
// title, icon and colours take effect at once on an active tip. The tip is safe to keep after
// its control is gone.

#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <memory>

class QFrame;
class QLabel;
class QTimer;
class QWidget;

namespace korvo::ui {

class ToolTip final : public QObject {
 public:
  enum IconKind { kNoIcon = 0, kInfoIcon = 1, kWarningIcon = 2, kErrorIcon = 3 };

  ToolTip();
  ~ToolTip() override;

  void SetStyle(int style) { style_ = style; }  ///< 0 rectangular, 1 balloon
  int Style() const noexcept { return style_; }
  void SetCentered(bool centered) { centered_ = centered; }
  bool Centered() const noexcept { return centered_; }
  void SetIcon(int icon);
  int Icon() const noexcept { return icon_; }
  /// Colours are 0x00BBGGRR; 0 leaves the system colour.
  void SetForeColor(std::uint32_t color);
  std::uint32_t ForeColor() const noexcept { return foreColor_; }
  void SetTitle(const QString& title);
  const QString& Title() const noexcept { return title_; }
  void SetBackColor(std::uint32_t color);
  std::uint32_t BackColor() const noexcept { return backColor_; }
  void SetTipText(const QString& text);
  const QString& TipText() const noexcept { return tipText_; }
  void SetVisibleTime(int ms) { visibleMs_ = ms; }
  int VisibleTime() const noexcept { return visibleMs_; }
  void SetDelayTime(int ms) { delayMs_ = ms; }
  int DelayTime() const noexcept { return delayMs_; }

  /// Attaches the tip to `control` (replacing an earlier activation).
  void Activate(QWidget* control);
  /// Removes the tip; nothing when it is not active.
  void Deactivate();
  bool IsActive() const noexcept { return popup_ != nullptr; }

  /// Shows the tip now (what hovering does after DelayTime); for the window that wants it seen.
  void Show();
  /// The tip's window while it exists (tests look at its labels).
  QFrame* Popup() const noexcept { return popup_.get(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ApplyTexts();
  void ApplyColors();
  void Hide();

  int style_ = 0;
  bool centered_ = false;
  int icon_ = 0;
  std::uint32_t foreColor_ = 0;
  QString title_;
  std::uint32_t backColor_ = 0;
  QString tipText_;
  int visibleMs_ = 5000;
  int delayMs_ = 500;

  QPointer<QWidget> control_;
  std::unique_ptr<QFrame> popup_;
  QLabel* iconLabel_ = nullptr;
  QLabel* titleLabel_ = nullptr;
  QLabel* textLabel_ = nullptr;
  std::unique_ptr<QTimer> delay_;
  std::unique_ptr<QTimer> visible_;
};

}  // namespace korvo::ui
