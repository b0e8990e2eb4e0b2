#include "planner/ui/frm_rtml.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <exception>
#include <utility>

#include "planner/time/mod_main.h"
#include "planner/time/prompter.h"
#include "planner/ui/services.h"

namespace korvo::ui {

namespace {

constexpr const char* kNotApplicable = "n/a";

QString Q(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string Text(const QLineEdit* box) { return box->text().toStdString(); }

std::string LoginName() {
  try {
    return core::GetLoginName();
  } catch (const std::exception&) {
    return {};  // the observer box then stays empty, and OK waits for a name
  }
}

}  // namespace

void TextEditorOpener::OpenDocument(const std::string& path, bool offset, bool wait) {
  documents_.OpenInNotepad(path, offset, wait);
}

frmRTML::frmRTML(core::Prompter& prompter, std::function<void(const std::string&)> showHelp,
                 QWidget* parent)
    : QDialog(parent), prompter_(prompter), showHelp_(std::move(showHelp)) {
  setObjectName(QStringLiteral("frmRTML"));
  setWindowTitle(QStringLiteral("Export RTML to Scheduler"));
  setModal(true);

  rbOnePlan = new QRadioButton(QStringLiteral("Single plan for all targets (caution!)"), this);
  rbOnePlan->setObjectName(QStringLiteral("rbOnePlan"));
  rbOnePlan->setToolTip(QStringLiteral("Special mode - Schedule all targets as a unit (CAUTION!)"));
  rbSepPlan = new QRadioButton(QStringLiteral("Separate plans for each target"), this);
  rbSepPlan->setObjectName(QStringLiteral("rbSepPlan"));
  rbSepPlan->setToolTip(QStringLiteral("Normal mode - Schedule each target separately"));
  txtPlanName = new QLineEdit(this);
  txtPlanName->setObjectName(QStringLiteral("txtPlanName"));
  txtPlanName->setToolTip(QStringLiteral("Master plan for collective scheduling"));
  txtMinAlt = new QLineEdit(this);
  txtMinAlt->setObjectName(QStringLiteral("txtMinAlt"));
  txtMinAlt->setToolTip(QStringLiteral("Horizon constraint for collective scheduling"));
  txtProject = new QLineEdit(this);
  txtProject->setObjectName(QStringLiteral("txtProject"));
  txtProject->setToolTip(
      QStringLiteral("The project name in Korvo Scheduler, created if doesn't exist"));
  txtObserver = new QLineEdit(this);
  txtObserver->setObjectName(QStringLiteral("txtObserver"));
  txtObserver->setToolTip(QStringLiteral("The name of the observer in Korvo Scheduler"));
  cbSkyCondition = new QComboBox(this);
  cbSkyCondition->setObjectName(QStringLiteral("cbSkyCondition"));
  cbSkyCondition->setToolTip(
      QStringLiteral("Created a sky condition constraint for all observations in all plans"));
  for (const files::RtmlSkyItem& item : files::kRtmlSkyItems) {
    cbSkyCondition->addItem(Q(item.Text), static_cast<int>(item.Value));
  }
  chkMoonAvoid = new QCheckBox(QStringLiteral("Include Moon Avoidance Lorentzian"), this);
  chkMoonAvoid->setObjectName(QStringLiteral("chkMoonAvoid"));
  chkMoonAvoid->setToolTip(QStringLiteral("Uses typical values for distance and width"));
  cmdOK = new QPushButton(QStringLiteral("OK"), this);
  cmdOK->setObjectName(QStringLiteral("cmdOK"));
  cmdOK->setDefault(true);
  cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
  cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
  hypHelp = new QLabel(QStringLiteral("<a href=\"#\">Help me with this</a>"), this);
  hypHelp->setObjectName(QStringLiteral("hypHelp"));

  auto* mode = new QGroupBox(QStringLiteral("Plan Structure"), this);
  auto* modeLayout = new QVBoxLayout(mode);
  modeLayout->addWidget(rbSepPlan);
  modeLayout->addWidget(rbOnePlan);
  auto* single = new QFormLayout;
  single->addRow(QStringLiteral("Master plan name:"), txtPlanName);
  single->addRow(QStringLiteral("Min altitude for all targets (0 to disable):"), txtMinAlt);
  single->addRow(QStringLiteral("Project:"), txtProject);
  single->addRow(QStringLiteral("Observer:"), txtObserver);
  modeLayout->addLayout(single);
  auto* note = new QLabel(
      QStringLiteral("The observer and the project are created in the scheduler when needed. "
                     "When the scheduler allows only one observer, this name must match it."),
      mode);
  note->setObjectName(QStringLiteral("lblNote"));
  note->setWordWrap(true);
  modeLayout->addWidget(note);

  auto* constraints = new QGroupBox(QStringLiteral("Constraints"), this);
  auto* form = new QFormLayout(constraints);
  form->addRow(QStringLiteral("Minimum sky condition:"), cbSkyCondition);
  form->addRow(chkMoonAvoid);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(hypHelp);
  buttons->addStretch();
  buttons->addWidget(cmdOK);
  buttons->addWidget(cmdCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(mode);
  layout->addWidget(constraints);
  layout->addLayout(buttons);

  // The first showing: separate plans, "Good", Moon avoidance on.
  rbSepPlan->setChecked(true);
  txtPlanName->setText(QString::fromLatin1(kNotApplicable));
  txtMinAlt->setText(QString::fromLatin1(kNotApplicable));
  cbSkyCondition->setCurrentIndex(1);
  chkMoonAvoid->setChecked(true);

  connect(rbOnePlan, &QRadioButton::clicked, this, [this] { rbOnePlan_Click(); });
  connect(rbSepPlan, &QRadioButton::clicked, this, [this] { rbSepPlan_Click(); });
  for (QLineEdit* box : {txtMinAlt, txtObserver, txtPlanName, txtProject}) {
    connect(box, &QLineEdit::textChanged, this, [this] { Refresh(); });
  }
  connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
  connect(cmdCancel, &QPushButton::clicked, this, [this] { reject(); });
  connect(hypHelp, &QLabel::linkActivated, this, [this] {
    if (showHelp_) showHelp_("ExportRTML.htm");
  });
  Refresh();
  resize(sizeHint().width() + 40, sizeHint().height());
}

frmRTML& frmRTML::Of(QWidget* owner, core::Prompter& prompter,
                     std::function<void(const std::string&)> showHelp) {
  if (auto* existing =
          owner->findChild<frmRTML*>(QStringLiteral("frmRTML"), Qt::FindDirectChildrenOnly)) {
    return *existing;
  }
  return *new frmRTML(prompter, std::move(showHelp), owner);
}

files::RtmlExportChoices frmRTML::Show() {
  txtObserver->setText(QString::fromStdString(LoginName()));
  txtProject->clear();
  choices_ = {};
  choices_.Answer = 2;
  exec();
  return choices_;
}

void frmRTML::Refresh() {
  const bool single = rbOnePlan->isChecked();
  txtPlanName->setEnabled(single);
  txtMinAlt->setEnabled(single);
  cmdOK->setEnabled(
      files::RtmlOkEnabled(Text(txtObserver), Text(txtProject), single, Text(txtPlanName)));
}

void frmRTML::rbOnePlan_Click() {
  prompter_.Message(files::kRtmlCaution, core::MsgIcon::Information);
  txtPlanName->setText(QString());
  txtMinAlt->setText(QStringLiteral("0"));
  Refresh();
}

void frmRTML::rbSepPlan_Click() {
  txtPlanName->setText(QString::fromLatin1(kNotApplicable));
  txtMinAlt->setText(QString::fromLatin1(kNotApplicable));
  Refresh();
}

void frmRTML::cmdOK_Click() {
  files::RtmlExportChoices c;
  c.SinglePlan = rbOnePlan->isChecked();
  if (c.SinglePlan) {
    const files::RtmlMinAltCheck minAlt = files::CheckRtmlMinAlt(Text(txtMinAlt));
    if (!minAlt.Degrees) {
      prompter_.Message(minAlt.Warning, core::MsgIcon::Exclamation);
      return;  // the dialog stays open
    }
    c.MinAlt = *minAlt.Degrees;
  }
  c.Answer = 1;
  c.SinglePlanName = Text(txtPlanName);
  c.Project = Text(txtProject);
  c.Observer = Text(txtObserver);
  c.SkyCondition = static_cast<files::RtmlSky>(cbSkyCondition->currentData().toInt());
  c.MoonAvoidance = chkMoonAvoid->isChecked();
  choices_ = std::move(c);
  hide();
  done(QDialog::Accepted);
}

void frmRTML::reject() {
  choices_.Answer = 2;
  QDialog::reject();
}

}  // namespace korvo::ui
