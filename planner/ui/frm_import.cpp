#include "planner/ui/frm_import.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "planner/core/plan.h"
#include "planner/dialogs/import_rules.h"
#include "planner/profile/settings.h"
#include "planner/time/prompter.h"
#include "planner/ui/seams.h"
#include "planner/ui/start_time_picker.h"
#include "planner/ui/tool_tip.h"

namespace korvo::ui {

namespace {

using files::ClipboardFormat;

QString Q(const char* s) { return QString::fromUtf8(s); }

template <class T>
T* Named(T* widget, const char* name, const char* tip = nullptr) {
  widget->setObjectName(QString::fromUtf8(name));
  if (tip != nullptr) widget->setToolTip(QString::fromUtf8(tip));
  return widget;
}

}  // namespace

frmImport::frmImport(ClipboardFormat format, ImportDialogContext context, QWidget* parent)
    : QDialog(parent), format_(format), ctx_(std::move(context)) {
  const dialogs::ImportTexts& texts = dialogs::TextsFor(format_);
  setObjectName(Q(texts.FormName));
  setWindowTitle(Q(texts.Caption));
  BuildControls();

  const profile::ObservatorySettings& s = ctx_.Settings;
  cancel_ = true;
  earliest_ = files::EarliestImportStart(ctx_.Plan);
  dtpStartTime->SetValue(earliest_ + files::kOneSecondDays);
  StartChanged();
  if (format_ == ClipboardFormat::Mosaic) {
    FillPresets();
    pa_ = 0;
    txtPA->setText(s.HasRotator ? QStringLiteral("0") : QStringLiteral("n/a"));
    txtPA->setEnabled(s.HasRotator);
  }
  txtMinAlt->setText(Q(dialogs::InitialMinAlt(format_)));
  chkDither->setChecked(s.DefImageDither);
  if (s.UseObsLocalTime && !s.DisableBalloons) {
    balloon_ = MakeBalloon(dtpStartTime, LocalTimeReminder(s.ObsTimeFromUTC));
  }
}

frmImport::~frmImport() = default;

void frmImport::BuildControls() {
  const dialogs::ImportTexts& texts = dialogs::TextsFor(format_);
  const bool mosaic = format_ == ClipboardFormat::Mosaic;
  lblInstruction = Named(new QLabel(Q(texts.Instruction), this), "lblInstruction");
  lblInstruction->setWordWrap(true);
  dtpStartTime = Named(new StartTimePicker(this), "dtpStartTime", texts.PickerTip);
  lblStartTime = Named(new QLabel(QStringLiteral("Start at:"), this), "lblStartTime");
  lblStartTime2 = Named(new QLabel(QStringLiteral("Obs. local time"), this), "lblStartTime2");
  QFont small = lblStartTime2->font();
  small.setPointSizeF(small.pointSizeF() * 0.85);
  lblStartTime2->setFont(small);
  txtMinAlt = Named(new QLineEdit(this), "txtMinAlt",
                    "Translates to a Horizon constraint for Korvo Scheduler");
  txtMinAlt->setMaximumWidth(64);
  chkDither = Named(new QCheckBox(QStringLiteral("Automatic dithering"), this), "chkDither",
                    "Random small position changes between repeated images of each frame");
  hypHelp =
      Named(new QLabel(QStringLiteral("<a href=\"help\">Help me with this</a>"), this), "hypHelp");
  cmdImport = Named(new QPushButton(QStringLiteral("Import"), this), "cmdImport");
  cmdCancel = Named(new QPushButton(QStringLiteral("Cancel"), this), "cmdCancel");
  cmdImport->setDefault(true);
  cmdCancel->setAutoDefault(false);

  auto* grid = new QGridLayout(this);
  int r = 0;
  grid->addWidget(lblInstruction, r++, 0, 1, 4);
  grid->addWidget(lblStartTime, r, 0);
  grid->addWidget(dtpStartTime, r, 1, 1, 2);
  grid->addWidget(lblStartTime2, r++, 3);
  grid->addWidget(new QLabel(QStringLiteral("Minimum altitude (Korvo Scheduler only):"), this), r,
                  0, 1, 2);
  grid->addWidget(txtMinAlt, r, 2);
  grid->addWidget(new QLabel(QStringLiteral("deg."), this), r++, 3);
  if (mosaic) {
    txtPA = Named(new QLineEdit(this), "txtPA", "Rotator equatorial position angle for mosaic");
    txtPA->setMaximumWidth(64);
    grid->addWidget(new QLabel(QStringLiteral("PA of mosaic:"), this), r, 0, 1, 2);
    grid->addWidget(txtPA, r, 2);
    grid->addWidget(new QLabel(QStringLiteral("deg. (rotator only)"), this), r++, 3);
  }
  grid->addWidget(chkDither, r++, 0, 1, 4);
  if (mosaic) {
    cbPresets =
        Named(new QComboBox(this), "cbPresets", "Specify images to be taken for each mosaic frame");
    cmdPresets = Named(new QPushButton(QStringLiteral("Presets..."), this), "cmdPresets");
    cmdPresets->setAutoDefault(false);
    grid->addWidget(cbPresets, r, 0, 1, 3);
    grid->addWidget(cmdPresets, r++, 3);
    connect(cmdPresets, &QPushButton::clicked, this, [this] { cmdPresets_Click(); });
  }
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(hypHelp);
  buttons->addStretch(1);
  buttons->addWidget(cmdImport);
  buttons->addWidget(cmdCancel);
  grid->addLayout(buttons, r++, 0, 1, 4);
  grid->setColumnStretch(1, 1);
  setMinimumWidth(420);

  dtpStartTime->Changed = [this] { StartChanged(); };
  dtpStartTime->LeaveRule = StartLeaveRule(
      *dtpStartTime, ctx_.Prompter, [this] { return earliest_; }, 0, dialogs::kStartNotAfterLast,
      [this] { return StartCheckSkipped(); }, [this] { StartChanged(); });
  connect(cmdImport, &QPushButton::clicked, this, [this] { cmdImport_Click(); });
  connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
  connect(hypHelp, &QLabel::linkActivated, this, [this] {
    if (ctx_.ShowHelp) ctx_.ShowHelp(dialogs::TextsFor(format_).HelpTopic);
  });
}

bool frmImport::StartCheckSkipped() const {
  return dialogs::StartCheckSkipped(format_, ctx_.Settings.DisableTiming);
}

double frmImport::StartTime() const { return dtpStartTime->Value(); }

std::string frmImport::SelectedPreset() const {
  if (cancel_ || cbPresets == nullptr || !ctx_.Settings.HasFilters) return {};
  return cbPresets->currentIndex() >= 0 ? cbPresets->currentText().toStdString() : std::string();
}

void frmImport::StartChanged() {
  balloon_.reset();
  const dialogs::ImportStartControls c = dialogs::ImportChangeRule(
      format_, dtpStartTime->Value(), earliest_, ctx_.Settings.DisableTiming);
  lblStartTime->setVisible(c.StartVisible);
  lblStartTime2->setVisible(c.StartVisible);
  dtpStartTime->setVisible(c.StartVisible);
  cmdImport->setEnabled(c.ImportEnabled);
}

void frmImport::FillPresets() {
  if (cbPresets == nullptr) return;
  const bool inUse = ctx_.Settings.HasFilters;
  cbPresets->setEnabled(inUse);
  cmdPresets->setEnabled(ctx_.Presets != nullptr);
  if (!inUse) return;
  cbPresets->clear();
  if (ctx_.Presets == nullptr) return;
  for (const std::string& name : ctx_.Presets->PresetNames()) {
    cbPresets->addItem(QString::fromStdString(name));
  }
  if (cbPresets->count() > 0) cbPresets->setCurrentIndex(0);
}

void frmImport::cmdPresets_Click() {
  if (ctx_.Presets == nullptr) return;
  ctx_.Presets->ShowPresetsDialog(this);
  FillPresets();
}

void frmImport::cmdImport_Click() {
  if (!dtpStartTime->LeaveField()) return;
  const dialogs::ImportFieldsRead read = dialogs::ReadImportFields(
      format_, txtPA != nullptr ? txtPA->text().toStdString() : std::string(),
      txtMinAlt->text().toStdString(), ctx_.Settings.HasRotator);
  if (!read.Fields) {
    ctx_.Prompter.Message(read.Error, core::MsgIcon::Exclamation);
    return;
  }
  pa_ = read.Fields->PA;
  minAlt_ = read.Fields->MinAlt;
  cancel_ = false;
  if (const char* done = dialogs::TextsFor(format_).Done) {
    ctx_.Prompter.Message(done, core::MsgIcon::Information);
  }
  hide();
  QDialog::accept();
}

void frmImport::cmdCancel_Click() {
  cancel_ = true;
  QDialog::reject();
}

void frmImport::reject() { cmdCancel_Click(); }

void frmImport::ShowModal(QWidget* parent) {
  if (parent != nullptr && parentWidget() != parent) setParent(parent, windowFlags() | Qt::Dialog);
  exec();
}

}  // namespace korvo::ui
