#include "planner/ui/tool_tip.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QWidget>

namespace korvo::ui {
namespace {

QColor FromColorRef(std::uint32_t c) {
  return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                static_cast<int>((c >> 16) & 0xFF));
}

QStyle::StandardPixmap IconPixmap(int icon) {
  switch (icon) {
    case ToolTip::kWarningIcon:
      return QStyle::SP_MessageBoxWarning;
    case ToolTip::kErrorIcon:
      return QStyle::SP_MessageBoxCritical;
    default:
      return QStyle::SP_MessageBoxInformation;
  }
}

}  // namespace

ToolTip::ToolTip() : delay_(std::make_unique<QTimer>()), visible_(std::make_unique<QTimer>()) {
  delay_->setSingleShot(true);
  visible_->setSingleShot(true);
  QObject::connect(delay_.get(), &QTimer::timeout, this, [this] { Show(); });
  QObject::connect(visible_.get(), &QTimer::timeout, this, [this] { Hide(); });
}

ToolTip::~ToolTip() { Deactivate(); }

void ToolTip::SetIcon(int icon) {
  icon_ = icon;
  ApplyTexts();
}

void ToolTip::SetForeColor(std::uint32_t color) {
  foreColor_ = color;
  ApplyColors();
}

void ToolTip::SetTitle(const QString& title) {
  title_ = title;
  ApplyTexts();
}

void ToolTip::SetBackColor(std::uint32_t color) {
  backColor_ = color;
  ApplyColors();
}

void ToolTip::SetTipText(const QString& text) {
  tipText_ = text;
  ApplyTexts();
}

void ToolTip::Activate(QWidget* control) {
  Deactivate();
  if (control == nullptr) return;
  control_ = control;
  popup_ = std::make_unique<QFrame>(nullptr, Qt::ToolTip | Qt::FramelessWindowHint);
  popup_->setObjectName(QStringLiteral("ToolTipPopup"));
  popup_->setFrameShape(QFrame::Box);
  popup_->setAttribute(Qt::WA_ShowWithoutActivating);
  auto* grid = new QGridLayout(popup_.get());
  grid->setContentsMargins(8, 6, 8, 6);
  iconLabel_ = new QLabel(popup_.get());
  titleLabel_ = new QLabel(popup_.get());
  titleLabel_->setObjectName(QStringLiteral("title"));
  titleLabel_->setTextFormat(Qt::PlainText);
  QFont bold = titleLabel_->font();
  bold.setBold(true);
  titleLabel_->setFont(bold);
  textLabel_ = new QLabel(popup_.get());
  textLabel_->setObjectName(QStringLiteral("text"));
  textLabel_->setTextFormat(Qt::PlainText);
  textLabel_->setWordWrap(true);
  textLabel_->setMaximumWidth(360);
  grid->addWidget(iconLabel_, 0, 0, Qt::AlignTop);
  grid->addWidget(titleLabel_, 0, 1);
  grid->addWidget(textLabel_, 1, 0, 1, 2);
  if (style_ == 1) {
    popup_->setStyleSheet(
        QStringLiteral("QFrame#ToolTipPopup { border: 1px solid palette(dark); "
                       "border-radius: 8px; }"));
  }
  ApplyTexts();
  ApplyColors();
  control->installEventFilter(this);
  // The control may go first: the tip then simply ends.
  QObject::connect(control, &QObject::destroyed, this, [this] { Deactivate(); });
}

void ToolTip::Deactivate() {
  delay_->stop();
  visible_->stop();
  if (control_) {
    control_->removeEventFilter(this);
    QObject::disconnect(control_, &QObject::destroyed, this, nullptr);
  }
  control_.clear();
  iconLabel_ = titleLabel_ = textLabel_ = nullptr;
  popup_.reset();
}

void ToolTip::ApplyTexts() {
  if (!popup_) return;
  textLabel_->setText(tipText_);
  const bool titled = !title_.isEmpty() || icon_ != 0;
  titleLabel_->setText(title_);
  titleLabel_->setVisible(titled);
  iconLabel_->setVisible(icon_ != 0);
  if (icon_ != 0) {
    const int size = popup_->style()->pixelMetric(QStyle::PM_SmallIconSize);
    iconLabel_->setPixmap(popup_->style()->standardIcon(IconPixmap(icon_)).pixmap(size, size));
  }
  popup_->adjustSize();
}

void ToolTip::ApplyColors() {
  if (!popup_) return;
  QPalette palette = QApplication::palette(popup_.get());
  const QPalette tips = QApplication::palette("QToolTip");
  palette.setColor(QPalette::Window,
                   backColor_ != 0 ? FromColorRef(backColor_) : tips.color(QPalette::ToolTipBase));
  palette.setColor(QPalette::WindowText,
                   foreColor_ != 0 ? FromColorRef(foreColor_) : tips.color(QPalette::ToolTipText));
  popup_->setPalette(palette);
  popup_->setAutoFillBackground(true);
}

void ToolTip::Show() {
  if (!popup_ || !control_) return;
  popup_->adjustSize();
  QPoint at;
  if (centered_) {
    const QPoint bottom = control_->mapToGlobal(QPoint(control_->width() / 2, control_->height()));
    at = QPoint(bottom.x() - popup_->width() / 2, bottom.y() + 2);
  } else {
    at = QCursor::pos() + QPoint(12, 16);
  }
  popup_->move(at);
  popup_->show();
  visible_->start(visibleMs_);
}

void ToolTip::Hide() {
  delay_->stop();
  visible_->stop();
  if (popup_) popup_->hide();
}

bool ToolTip::eventFilter(QObject* watched, QEvent* event) {
  if (watched == control_) {
    switch (event->type()) {
      case QEvent::Enter:
        delay_->start(delayMs_);
        break;
      case QEvent::Leave:
      case QEvent::MouseButtonPress:
      case QEvent::Hide:
        Hide();
        break;
      case QEvent::ToolTip:
        // The control's own plain tip would show on top of this one: it waits until the balloon
        // is gone (then a row's or a control's own tip shows as usual).
        if (delay_->isActive() || (popup_ && popup_->isVisible())) return true;
        break;
      default:
        break;
    }
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace korvo::ui
