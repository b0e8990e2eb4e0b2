/*
 * Edits the plan's start-up steps (dome opening, cooler chilling) and the cooler temperature in a
 * dialog. The constructor builds the widgets and loads them from the plan, where a zero time means
 * the step is off. It then connects the boxes and pickers. Commit writes the values back at most
 * once, guarded by committed_. done() commits on Accept and only sets committed_ otherwise, so the
 * destructor's later Commit call does nothing in either case.
 */
#include "planner/ui/frm_startup_opts.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "planner/core/plan.h"
#include "planner/dialogs/startup_rules.h"
#include "planner/time/prompter.h"
#include "planner/time/win32time.h"
#include "planner/ui/start_time_picker.h"

namespace korvo::ui {

namespace {

// Each picker row gets its own "Obs. local time" label at 85% of the default point size (10 pt
// becomes 8.5 pt), because one widget can sit in only one grid cell.
QLabel* SmallLabel(QWidget* parent) {
  auto* label = new QLabel(QStringLiteral("Obs. local time"), parent);
  QFont f = label->font();
  f.setPointSizeF(f.pointSizeF() * 0.85);
  label->setFont(f);
  return label;
}

}  // namespace

frmStartupOpts::frmStartupOpts(core::Plan& plan, core::Prompter& prompter, QWidget* parent)
    : QDialog(parent), plan_(plan), prompter_(prompter) {
  setObjectName(QStringLiteral("frmStartupOpts"));
  setWindowTitle(QStringLiteral("Startup Events"));
  chkDomeOpen = new QCheckBox(QStringLiteral("Open dome/roof at:"), this);
  chkDomeOpen->setObjectName(QStringLiteral("chkDomeOpen"));
  chkChill = new QCheckBox(QStringLiteral("Chill cooler at:"), this);
  chkChill->setObjectName(QStringLiteral("chkChill"));
  dtpOpenTime = new StartTimePicker(this);
  dtpOpenTime->setObjectName(QStringLiteral("dtpOpenTime"));
  dtpChillTime = new StartTimePicker(this);
  dtpChillTime->setObjectName(QStringLiteral("dtpChillTime"));
  txtCoolerTemp = new QLineEdit(this);
  txtCoolerTemp->setObjectName(QStringLiteral("txtCoolerTemp"));
  txtCoolerTemp->setMaximumWidth(56);

  auto* grid = new QGridLayout(this);
  grid->addWidget(chkDomeOpen, 0, 0);
  grid->addWidget(dtpOpenTime, 0, 1);
  grid->addWidget(SmallLabel(this), 0, 2);
  grid->addWidget(chkChill, 1, 0);
  grid->addWidget(dtpChillTime, 1, 1);
  grid->addWidget(SmallLabel(this), 1, 2);
  grid->addWidget(new QLabel(QStringLiteral("Desired cooler temp:"), this), 2, 0, Qt::AlignRight);
  grid->addWidget(txtCoolerTemp, 2, 1, Qt::AlignLeft);
  cmdOK = new QPushButton(QStringLiteral("OK"), this);
  cmdOK->setObjectName(QStringLiteral("cmdOK"));
  cmdOK->setDefault(true);
  cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
  cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(cmdOK);
  buttons->addWidget(cmdCancel);
  grid->addLayout(buttons, 3, 0, 1, 3);
  connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);

  // Loading.
  dtpOpenTime->SetValue(plan_.m_dtDomeOpenTime);
  dtpChillTime->SetValue(plan_.m_dtChillTime);
  txtCoolerTemp->setText(QString::number(plan_.m_iChillTemp));
  // A stored time of 0 stands for the step being off, so a box is ticked only for a non-zero time.
  chkDomeOpen->setChecked(plan_.m_dtDomeOpenTime != 0);
  chkChill->setChecked(plan_.m_dtChillTime != 0);
  Refresh();

  // These are connected after the loading above, so the setChecked calls there do not run Ticked
  // and fill in a time.
  connect(chkDomeOpen, &QCheckBox::toggled, this, [this] { Ticked(chkDomeOpen, dtpOpenTime); });
  connect(chkChill, &QCheckBox::toggled, this, [this] { Ticked(chkChill, dtpChillTime); });
  dtpOpenTime->Committed = [this] { PickerCommitted(dtpOpenTime, true); };
  dtpChillTime->Committed = [this] { PickerCommitted(dtpChillTime, false); };
}

frmStartupOpts::~frmStartupOpts() { Commit(); }

void frmStartupOpts::Refresh() {
  // Each picker follows its own box; the temperature field follows the chill box only.
  dtpOpenTime->setEnabled(chkDomeOpen->isChecked());
  dtpChillTime->setEnabled(chkChill->isChecked());
  txtCoolerTemp->setEnabled(chkChill->isChecked());
}

void frmStartupOpts::Ticked(QCheckBox* box, StartTimePicker* picker) {
  // Ticking a box whose picker holds 0 fills it with the observatory's current local time, so an
  // enabled step does not commit 0, which would load as unticked next time.
  if (box->isChecked() && picker->Value() == 0) picker->SetValue(plan_.Time().NowObsLocal());
  Refresh();
}

void frmStartupOpts::PickerCommitted(StartTimePicker* picker, bool open) {
  // StartupChangeRule gets the picked time, the current observatory time and which step it is. The
  // picker is rewritten only when the returned value differs, and any warning text goes to the
  // prompter.
  const dialogs::StartupChange change =
      dialogs::StartupChangeRule(picker->Value(), plan_.Time().NowObsLocal(), open);
  if (change.Value != picker->Value()) picker->SetValue(change.Value);
  if (!change.Warning.empty()) prompter_.Message(change.Warning, core::MsgIcon::Exclamation);
  Refresh();
}

void frmStartupOpts::Commit() {
  // After done() has committed or cancelled, the destructor's call stops here.
  if (committed_) return;
  // A time typed and not yet committed (the dialog closed from the field) takes the change rule
  // first.
  if (chkDomeOpen->isChecked()) dtpOpenTime->CommitIfChanged();
  if (chkChill->isChecked()) dtpChillTime->CommitIfChanged();
  committed_ = true;
  // An unticked step is stored as 0, whatever its picker still shows.
  plan_.m_dtDomeOpenTime = chkDomeOpen->isChecked() ? dtpOpenTime->Value() : 0;
  plan_.m_dtChillTime = chkChill->isChecked() ? dtpChillTime->Value() : 0;
  // ReadChillTemp receives the field's text together with the plan's current temperature.
  plan_.m_iChillTemp =
      dialogs::ReadChillTemp(txtCoolerTemp->text().toStdString(), plan_.m_iChillTemp);
}

void frmStartupOpts::done(int result) {
  // Only Accepted writes to the plan; any other result just marks the dialog as committed.
  if (result == QDialog::Accepted) {
    Commit();
  } else {
    committed_ = true;  // Cancel, Escape or the close box: the plan keeps its values
  }
  QDialog::done(result);
}

}  // namespace korvo::ui
