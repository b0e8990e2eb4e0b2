#include "planner/ui/frm_cal_frames.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "planner/core/observation.h"
#include "planner/core/plan.h"
#include "planner/dialogs/cal_rules.h"
#include "planner/dialogs/folders.h"
#include "planner/dialogs/start_time.h"
#include "planner/profile/settings.h"
#include "planner/time/win32time.h"
#include "planner/ui/start_time_picker.h"
#include "planner/ui/tool_tip.h"
#include "platform/text/number.h"

namespace korvo::ui {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

template <class T>
T* Named(T* widget, const char* name, const char* tip = nullptr) {
  widget->setObjectName(QString::fromUtf8(name));
  if (tip != nullptr) widget->setToolTip(QString::fromUtf8(tip));
  return widget;
}

}  // namespace

frmAddCal::frmAddCal(DialogContext context, QWidget* parent)
    : QDialog(parent), ctx_(std::move(context)) {
  setObjectName(QStringLiteral("frmAddCal"));
  BuildControls();
  defaultFolder_ = dialogs::DefaultCalFolder(ctx_.DocumentsFolder);
  const profile::ObservatorySettings& s = ctx_.Settings;
  if (s.UseObsLocalTime && !s.DisableBalloons) {
    balloon_ = MakeBalloon(dtpStartTime, LocalTimeReminder(s.ObsTimeFromUTC));
  }
}

frmAddCal::~frmAddCal() = default;

void frmAddCal::BuildControls() {
  setWindowTitle(QStringLiteral("Add/Edit Calibration Frame(s)"));
  rbDark = Named(new QRadioButton(QStringLiteral("Dark Frame(s)"), this), "rbDark");
  rbBias = Named(new QRadioButton(QStringLiteral("Bias Frame(s)"), this), "rbBias");
  txtExposure = Named(new QLineEdit(this), "txtExposure", "Exposure duration for each image");
  txtBinning = Named(new QLineEdit(this), "txtBinning", "Binning level for this set of images");
  txtCount = Named(new QLineEdit(this), "txtCount", "Number of images for this filter");
  for (QLineEdit* box : {txtExposure, txtBinning, txtCount}) box->setMaximumWidth(72);
  dtpStartTime = Named(new StartTimePicker(this), "dtpStartTime");
  lblStartTime =
      Named(new QLabel(QStringLiteral("Start doing cal frames at:"), this), "lblStartTime");
  lblStartTime2 = Named(new QLabel(QStringLiteral("Obs. local time"), this), "lblStartTime2");
  QFont small = lblStartTime2->font();
  small.setPointSizeF(small.pointSizeF() * 0.85);
  lblStartTime2->setFont(small);
  txtImageDir = Named(new QLineEdit(this), "txtImageDir", "Force images to go into this folder");
  txtImageDir->setReadOnly(true);
  cmdBrowse = Named(new QPushButton(QStringLiteral("..."), this), "cmdBrowse",
                    "Open browser for images folder");
  cmdBrowse->setMaximumWidth(32);
  hypHelp =
      Named(new QLabel(QStringLiteral("<a href=\"help\">Help me with this</a>"), this), "hypHelp");
  cmdOK = Named(new QPushButton(QStringLiteral("OK"), this), "cmdOK");
  cmdCancel = Named(new QPushButton(QStringLiteral("Cancel"), this), "cmdCancel");
  cmdOK->setDefault(true);
  cmdCancel->setAutoDefault(false);

  auto* grid = new QGridLayout(this);
  auto* kinds = new QHBoxLayout;
  kinds->addWidget(rbDark);
  kinds->addWidget(rbBias);
  kinds->addStretch(1);
  grid->addLayout(kinds, 0, 0, 1, 4);
  grid->addWidget(new QLabel(QStringLiteral("Exposure:"), this), 1, 0);
  grid->addWidget(txtExposure, 1, 1);
  grid->addWidget(new QLabel(QStringLiteral("Binning:"), this), 2, 0);
  grid->addWidget(txtBinning, 2, 1);
  grid->addWidget(new QLabel(QStringLiteral("Count:"), this), 3, 0);
  grid->addWidget(txtCount, 3, 1);
  grid->addWidget(lblStartTime, 4, 0);
  grid->addWidget(dtpStartTime, 4, 1, 1, 2);
  grid->addWidget(lblStartTime2, 4, 3);
  grid->addWidget(new QLabel(QStringLiteral("Images Folder:"), this), 5, 0);
  grid->addWidget(txtImageDir, 5, 1, 1, 2);
  grid->addWidget(cmdBrowse, 5, 3);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(hypHelp);
  buttons->addStretch(1);
  buttons->addWidget(cmdOK);
  buttons->addWidget(cmdCancel);
  grid->addLayout(buttons, 6, 0, 1, 4);
  grid->setColumnStretch(2, 1);

  connect(rbDark, &QRadioButton::toggled, this, [this](bool on) {
    if (on) KindSelected();
  });
  connect(rbBias, &QRadioButton::toggled, this, [this](bool on) {
    if (on) KindSelected();
  });
  dtpStartTime->Changed = [this] {
    if (initialising_) return;
    balloon_.reset();  // the local-time reminder goes at the first change
    Refresh();
  };
  dtpStartTime->Committed = [this] { StartCommitted(); };
  dtpStartTime->LeaveRule = StartLeaveRule(*dtpStartTime, ctx_, [this] { Refresh(); });
  connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
  connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
  connect(cmdBrowse, &QPushButton::clicked, this, [this] { cmdBrowse_Click(); });
  connect(hypHelp, &QLabel::linkActivated, this, [this] {
    if (ctx_.ShowHelp) ctx_.ShowHelp("CalFrames.htm");
  });
}

void frmAddCal::KindSelected() {
  txtExposure->setText(rbBias->isChecked()
                           ? QStringLiteral("0")
                           : Q(text::ShortestDecimal(ctx_.Settings.DefImageInterval)));
  Refresh();
}

void frmAddCal::Refresh() {
  const bool timing = !ctx_.Settings.DisableTiming;
  dtpStartTime->setVisible(timing);
  lblStartTime->setVisible(timing);
  lblStartTime2->setVisible(timing);
  txtExposure->setEnabled(rbDark->isChecked());
  cmdOK->setEnabled(dialogs::StartAllowed(dtpStartTime->Value(), ctx_.Plan.Time().NowObsLocal(),
                                          ctx_.Settings.DisableTiming));
}

void frmAddCal::StartCommitted() {
  if (initialising_) return;
  const double pulled = dialogs::PullBack(dtpStartTime->Value(), ctx_.Plan.Time().NowObsLocal());
  if (pulled != dtpStartTime->Value()) dtpStartTime->SetValue(pulled);
  Refresh();
}

void frmAddCal::InitForAdd(const core::Observation* previous, double previousSpanHrs) {
  initialising_ = true;
  const profile::ObservatorySettings& s = ctx_.Settings;
  setWindowTitle(QStringLiteral("Add Cal Frame to Plan"));
  editMode_ = false;
  edited_ = nullptr;
  rbDark->setChecked(true);
  KindSelected();
  txtCount->setText(Q(std::to_string(s.DefImageCount)));
  txtExposure->setText(Q(text::ShortestDecimal(s.DefImageInterval)));
  txtBinning->setText(Q(std::to_string(s.DefImageBinning)));
  chosen_.clear();
  txtImageDir->setText(Q(dialogs::FolderDisplayText("", defaultFolder_)));
  cmdOK->setEnabled(false);
  dtpStartTime->SetValue(dialogs::ProposedStart(previous, previousSpanHrs, ctx_.Plan.Time()));
  Refresh();
  initialising_ = false;
}

void frmAddCal::InitForEdit(core::Observation& entry) {
  initialising_ = true;
  editMode_ = true;
  edited_ = &entry;
  setWindowTitle(QStringLiteral("Edit Cal Frame"));
  dtpStartTime->SetValue(ctx_.Plan.Time().JDToLocal(entry.StartJD));
  // The kind first: selecting it puts an exposure into the box, which set 0 then replaces.
  if (entry.ObsType == core::kObsDark) {
    rbDark->setChecked(true);
    KindSelected();
  } else if (entry.ObsType == core::kObsBias) {
    rbBias->setChecked(true);
    KindSelected();
  } else {
    ctx_.Prompter.Message(dialogs::kNotCalFrame, core::MsgIcon::Exclamation);
    refused_ = true;
    edited_ = nullptr;
    initialising_ = false;
    return;
  }
  txtExposure->setText(Q(entry.Exposure(0)));
  txtCount->setText(Q(entry.Count(0)));
  txtBinning->setText(Q(entry.Binning(0)));
  chosen_ = entry.ImageDir;
  txtImageDir->setText(Q(dialogs::FolderDisplayText(chosen_, defaultFolder_)));
  Refresh();
  initialising_ = false;
}

void frmAddCal::ShowModal(QWidget* parent) {
  if (refused_) return;  // hidden at once: nothing to edit
  if (parent != nullptr && parentWidget() != parent) setParent(parent, windowFlags() | Qt::Dialog);
  exec();
}

void frmAddCal::cmdOK_Click() {
  if (!dtpStartTime->LeaveField()) return;
  dialogs::CalForm f;
  f.Bias = rbBias->isChecked();
  f.Exposure = txtExposure->text().toStdString();
  f.Binning = txtBinning->text().toStdString();
  f.Count = txtCount->text().toStdString();
  f.FolderText = txtImageDir->text().toStdString();
  f.ChosenFolder = chosen_;
  f.Start = dtpStartTime->Value();
  const dialogs::CalBuild b = dialogs::BuildCal(f, ctx_.Plan.Time());
  if (!b.Values) {
    ctx_.Prompter.Message(b.Error, core::MsgIcon::Exclamation);
    return;
  }
  if (editMode_ && edited_ != nullptr) {
    if (!dialogs::ApplyCalEdit(ctx_.Plan, *edited_, *b.Values)) return;
  } else if (!dialogs::AddCal(ctx_.Plan, ctx_.Settings, *b.Values)) {
    return;
  }
  edited_ = nullptr;
  ok_ = true;
  QDialog::accept();
}

void frmAddCal::cmdCancel_Click() {
  edited_ = nullptr;
  ok_ = false;
  QDialog::reject();
}

void frmAddCal::reject() { cmdCancel_Click(); }

void frmAddCal::cmdBrowse_Click() {
  if (!ctx_.BrowseFolder) return;
  const std::string start = dialogs::BrowseStartFolder(chosen_, defaultFolder_);
  const std::string picked = ctx_.BrowseFolder(this, start, "Folder for these cal images");
  if (picked.empty()) return;
  chosen_ = picked;
  txtImageDir->setText(Q(dialogs::FolderDisplayText(chosen_, defaultFolder_)));
}

}  // namespace korvo::ui
