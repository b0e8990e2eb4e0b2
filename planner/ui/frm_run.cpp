#include "planner/ui/frm_run.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "planner/ui/transfer_progress.h"

namespace korvo::ui {

namespace {

constexpr int kYes = 6;
constexpr int kNo = 7;

QString Q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

std::function<void(const std::string&, const std::string&, const std::string&)> RemoteLoginTester(
    core::Prompter& prompter) {
  return
      [&prompter](const std::string& domain, const std::string& user, const std::string& password) {
        QtTransferRunner runner(QApplication::activeModalWidget() != nullptr
                                    ? QApplication::activeModalWidget()
                                    : QApplication::activeWindow());
        files::RemoteObservatory(prompter, runner).TestLogin({domain, user, password});
      };
}

frmRun::frmRun(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmRun"));
  setWindowTitle(QStringLiteral("Korvo Detected"));
  setModal(true);

  lblIntro = new QLabel(this);
  lblIntro->setObjectName(QStringLiteral("lblIntro"));
  lblIntro->setWordWrap(true);
  lblImgStart = new QLabel(this);
  lblImgStart->setObjectName(QStringLiteral("lblImgStart"));
  lblImgStart->setWordWrap(true);
  QFont bold = lblImgStart->font();
  bold.setBold(true);
  lblImgStart->setFont(bold);
  lblQuestion = new QLabel(QStringLiteral("Would you like to start this plan in Korvo now?"), this);
  lblQuestion->setObjectName(QStringLiteral("lblQuestion"));
  chkReady = new QCheckBox(QStringLiteral("My observatory and Korvo are ready for imaging!"), this);
  chkReady->setObjectName(QStringLiteral("chkReady"));
  cmdYes = new QPushButton(QStringLiteral("Yes"), this);
  cmdYes->setObjectName(QStringLiteral("cmdYes"));
  cmdNo = new QPushButton(QStringLiteral("No"), this);
  cmdNo->setObjectName(QStringLiteral("cmdNo"));
  cmdNo->setDefault(true);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(cmdYes);
  buttons->addWidget(cmdNo);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lblIntro);
  layout->addSpacing(6);
  layout->addWidget(lblImgStart);
  layout->addSpacing(6);
  layout->addWidget(lblQuestion);
  layout->addWidget(chkReady);
  layout->addLayout(buttons);

  // Loaded anew: the answer is No and Yes waits for the ready box.
  answer_ = kNo;
  cmdYes->setEnabled(false);

  connect(chkReady, &QCheckBox::toggled, this, [this] { chkReady_Click(); });
  connect(cmdYes, &QPushButton::clicked, this, [this] { cmdYes_Click(); });
  connect(cmdNo, &QPushButton::clicked, this, [this] { reject(); });
  setMinimumWidth(420);
}

frmRun& frmRun::Of(QWidget* owner) {
  if (auto* existing =
          owner->findChild<frmRun*>(QStringLiteral("frmRun"), Qt::FindDirectChildrenOnly)) {
    return *existing;
  }
  return *new frmRun(owner);
}

int frmRun::Ask(const files::RunLabels& labels) {
  lblIntro->setText(Q(labels.Intro));
  lblImgStart->setText(Q(labels.ImgStart));
  adjustSize();
  // Whatever ends the showing other than Yes leaves No: an earlier Yes does not linger.
  answer_ = kNo;
  exec();
  return answer_;
}

void frmRun::chkReady_Click() { cmdYes->setEnabled(chkReady->isChecked()); }

void frmRun::cmdYes_Click() {
  answer_ = kYes;
  done(QDialog::Accepted);
}

void frmRun::reject() {
  answer_ = kNo;
  QDialog::reject();
}

}  // namespace korvo::ui
