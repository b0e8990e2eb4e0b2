#include "skycapture/common/tool_dialogs.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace korvo::skycapture {

frmObjSelect::frmObjSelect(const QString& program, const std::vector<std::string>& entries,
                           QWidget* parent)
    : QDialog(parent) {
  setObjectName("frmObjSelect");
  setWindowTitle("Select Object from " + program);
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  lstObjs = new QListWidget(this);
  lstObjs->setObjectName("lstObjs");
  lstObjs->setToolTip("Select and click OK or double-click");
  for (const std::string& e : entries) lstObjs->addItem(QString::fromStdString(e));
  cmdOK = new QPushButton("OK", this);
  cmdOK->setObjectName("cmdOK");
  cmdOK->setEnabled(false);
  cmdCancel = new QPushButton("Cancel", this);
  cmdCancel->setObjectName("cmdCancel");

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(cmdOK);
  buttons->addWidget(cmdCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lstObjs);
  layout->addLayout(buttons);
  resize(320, 240);
  FitTitle(this);

  // An entry chosen with the arrow keys counts as clicked, and Enter on it as the double-click.
  connect(lstObjs, &QListWidget::itemClicked, this, [this] { cmdOK->setEnabled(true); });
  connect(lstObjs, &QListWidget::itemSelectionChanged, this,
          [this] { cmdOK->setEnabled(!lstObjs->selectedItems().isEmpty()); });
  const auto chosen = [this] {
    m_cancelled = false;
    accept();
  };
  connect(lstObjs, &QListWidget::itemDoubleClicked, this, chosen);
  connect(lstObjs, &QListWidget::itemActivated, this, [this, chosen] {
    if (!lstObjs->selectedItems().isEmpty()) chosen();
  });
  connect(cmdOK, &QPushButton::clicked, this, [this] {
    m_cancelled = false;
    accept();
  });
  connect(cmdCancel, &QPushButton::clicked, this, [this] {
    m_cancelled = true;
    reject();
  });
}

int frmObjSelect::Chosen() const { return lstObjs->currentRow(); }

void FitTitle(QWidget* window) {
  // The title bar's font is the window manager's; the application's bold font is a fair
  // stand-in. Room is left for the icon and the close, maximise and minimise buttons.
  QFont bold = window->font();
  bold.setBold(true);
  const int needed = QFontMetrics(bold).horizontalAdvance(window->windowTitle()) + 150;
  window->setMinimumWidth(std::max(window->minimumWidth(), needed));
}

frmDispFOVI::frmDispFOVI(const FoviDisplay& texts, QWidget* parent) : QDialog(parent) {
  setObjectName("frmDispFOVI");
  setWindowTitle("J2000 Coordinates and PA");
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  const auto box = [&](const char* name, const std::string& text) {
    auto* e = new QLineEdit(QString::fromStdString(text), this);
    e->setObjectName(name);
    e->setReadOnly(true);
    e->setFont(fixed);
    return e;
  };
  txtRA = box("txtRA", texts.Ra);
  txtDec = box("txtDec", texts.Dec);
  txtPA = box("txtPA", texts.Pa);
  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel("Right Ascension:", this), 0, 0);
  grid->addWidget(txtRA, 0, 1);
  grid->addWidget(new QLabel("Declination:", this), 1, 0);
  grid->addWidget(txtDec, 1, 1);
  grid->addWidget(new QLabel("Position Angle:", this), 2, 0);
  grid->addWidget(txtPA, 2, 1);
  const int width = QFontMetrics(fixed).horizontalAdvance("00h 00m 00.0s") + 24;
  for (QLineEdit* e : {txtRA, txtDec, txtPA}) e->setMinimumWidth(width);
  FitTitle(this);
}

std::optional<int> QtToolDialogs::Choose(const std::vector<std::string>& entries) {
  frmObjSelect dialog(program_, entries, owner_);
  dialog.exec();  // top-most itself; the owner stays top-most
  if (dialog.Cancelled() || dialog.Chosen() < 0) return std::nullopt;
  return dialog.Chosen();
}

void QtToolDialogs::ShowFovi(const FoviDisplay& texts) {
  // The owner stays top-most: a window manager keeps a dialog in its owner's layer, so an owner
  // that left the top-most layer would take the dialog under the other tool's window.
  frmDispFOVI dialog(texts, owner_);
  dialog.show();
  dialog.raise();
  dialog.activateWindow();
  dialog.exec();
  SetTopMost(owner_, true);
}

void QtPrompter::Message(std::string_view text, core::MsgIcon icon) {
  QMessageBox::Icon i = QMessageBox::NoIcon;
  switch (icon) {
    case core::MsgIcon::Information:
      i = QMessageBox::Information;
      break;
    case core::MsgIcon::Exclamation:
      i = QMessageBox::Warning;
      break;
    case core::MsgIcon::Critical:
      i = QMessageBox::Critical;
      break;
    case core::MsgIcon::Question:
      i = QMessageBox::Question;
      break;
    case core::MsgIcon::None:
      break;
  }
  QMessageBox box(i, owner_ ? owner_->windowTitle() : QString(),
                  QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())),
                  QMessageBox::Ok, owner_);
  box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
  box.exec();
}

bool QtPrompter::AskYesNo(std::string_view text) {
  QMessageBox box(QMessageBox::Question, owner_ ? owner_->windowTitle() : QString(),
                  QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())),
                  QMessageBox::Yes | QMessageBox::No, owner_);
  box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
  return box.exec() == QMessageBox::Yes;
}

void SetTopMost(QWidget* window, bool on) {
  if (!window) return;
  if (window->windowFlags().testFlag(Qt::WindowStaysOnTopHint) == on) return;
  const bool shown = window->isVisible();
  window->setWindowFlag(Qt::WindowStaysOnTopHint, on);
  if (shown) window->show();
}

}  // namespace korvo::skycapture

#if defined(__SANITIZE_ADDRESS__)
// Leak checking in sanitizer builds: fontconfig keeps its caches, and the desktop bus library its
// connection, until the process ends; the leak checker would report them from every program that
// draws text. Nothing of ours is hidden.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libdbus-1.so\n";
}
#endif
