#include "planner/ui/frm_add_tgt.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "catalog/catalog.h"
#include "planner/core/observation.h"
#include "planner/core/plan.h"
#include "planner/dialogs/folders.h"
#include "planner/dialogs/start_time.h"
#include "planner/dialogs/target_rules.h"
#include "planner/profile/settings.h"
#include "planner/sky/gallet_lookup.h"
#include "planner/sky/up_tonight.h"
#include "planner/time/win32time.h"
#include "planner/ui/frm_search.h"
#include "planner/ui/start_time_picker.h"
#include "planner/ui/tool_tip.h"
#include "platform/fits/plate.h"
#include "platform/text/number.h"
#include "platform/text/sexagesimal.h"

namespace korvo::ui {

namespace {

using dialogs::TargetKind;

constexpr const char* kDeepSkyTip = "The target name must be a valid Korvo deep sky object name.";
constexpr const char* kDeepSkyCatalogTip =
    "\r\nIf the OK button is disabled, the name is not in the catalog.\r\nUse the Search Names "
    "button to search for a valid target name";
constexpr const char* kMinorPlanetTip =
    "The target name must be a minor planet name, number, or designation,\r\nand the MPCORB "
    "catalog must be installed at the observatory.";
constexpr const char* kMajorPlanetTip =
    "The target name must be a valid major planet name (not Moon, but Pluto is OK).";
constexpr const char* kImageFilter =
    "FITS Images (*.fts;*.fit;*.fits)|*.fts;*.fit;*.fits|All files (*.*)|*.*";

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

template <class T>
T* Named(T* widget, const char* name, const char* tip = nullptr) {
  widget->setObjectName(QString::fromUtf8(name));
  if (tip != nullptr) widget->setToolTip(QString::fromUtf8(tip));
  return widget;
}

QLabel* SmallLabel(const char* text, QWidget* parent) {
  auto* label = new QLabel(QString::fromUtf8(text), parent);
  QFont f = label->font();
  f.setPointSizeF(f.pointSizeF() * 0.85);
  label->setFont(f);
  return label;
}

}  // namespace

frmAddTgt::frmAddTgt(DialogContext context, QWidget* parent)
    : QDialog(parent), ctx_(std::move(context)) {
  setObjectName(QStringLiteral("frmAddTgt"));
  BuildControls();
  defaultFolder_ = dialogs::DefaultImagesFolder(ctx_.DocumentsFolder);
  SetUpBalloonTips();
}

frmAddTgt::~frmAddTgt() = default;

void frmAddTgt::BuildControls() {
  setWindowTitle(QStringLiteral("Add Target to Plan"));
  auto* nameLabel = new QLabel(QStringLiteral("Target Name:"), this);
  txtName = Named(new QLineEdit(this), "txtName", "Name of the target");
  lblNameReason = Named(new QLabel(this), "lblNameReason");
  lblNameReason->setWordWrap(true);
  lblNameReason->setStyleSheet(QStringLiteral("color: #a00000;"));
  // The line keeps its room while empty, so the dialog does not jump as the name is typed.
  lblNameReason->setMinimumHeight(lblNameReason->fontMetrics().height());

  auto* kinds = new QButtonGroup(this);
  rbCoords = Named(new QRadioButton(this), "rbCoords", "Specify coordinates directly");
  fraCoords = Named(new QGroupBox(QStringLiteral("Coordinates"), this), "fraCoords");
  txtRA = Named(new QLineEdit(fraCoords), "txtRA", "J2000 Right Ascension (deg or dms)");
  txtDec = Named(new QLineEdit(fraCoords), "txtDec", "J2000 Declination (deg or dms)");
  cmdFromImage = Named(new QPushButton(QStringLiteral("From Image"), fraCoords), "cmdFromImage",
                       "Capture J2000 coordinates from FITS image");
  auto* coords = new QGridLayout(fraCoords);
  coords->addWidget(new QLabel(QStringLiteral("RA:"), fraCoords), 0, 0);
  coords->addWidget(txtRA, 0, 1);
  coords->addWidget(new QLabel(QStringLiteral("Dec:"), fraCoords), 1, 0);
  coords->addWidget(txtDec, 1, 1);
  coords->addWidget(cmdFromImage, 0, 2, 2, 1);

  rbDeepSky = Named(new QRadioButton(QStringLiteral("Deep sky catalog lookup"), this), "rbDeepSky",
                    "Coordinates from Gallet deep sky catalog");
  cmdSearch = Named(new QPushButton(QStringLiteral("Search Names"), this), "cmdSearch");
  rbMP = Named(new QRadioButton(QStringLiteral("Minor Planet elements (MPCORB lookup)"), this),
               "rbMP", "Orbital elements from MPCORB database at observatory");
  rbMajPlanet = Named(new QRadioButton(QStringLiteral("Major Planet (except Moon)"), this),
                      "rbMajPlanet", "Ephemerides from JPL Major Planet DE404 at Observatory");
  rbScopePos =
      Named(new QRadioButton(QStringLiteral("Current telescope position (manual position)"), this),
            "rbScopePos", "Present position of telescope (must be 1st target)");
  for (QRadioButton* rb : {rbCoords, rbDeepSky, rbMP, rbMajPlanet, rbScopePos}) {
    kinds->addButton(rb);
  }
  chkOrbTrack = Named(new QCheckBox(QStringLiteral("Enable orbital tracking"), this), "chkOrbTrack",
                      "Telescope will track motion of solar system body");
  chkDither = Named(new QCheckBox(QStringLiteral("Automatic dithering"), this), "chkDither",
                    "Random small position change between repeated images");
  txtPA = Named(new QLineEdit(this), "txtPA");
  txtMinAlt = Named(new QLineEdit(this), "txtMinAlt",
                    "Translates to Horizon constraint for Korvo Scheduler");
  for (QLineEdit* box : {txtPA, txtMinAlt}) box->setMaximumWidth(64);
  dtpStartTime = Named(new StartTimePicker(this), "dtpStartTime",
                       "Wait until this time before starting this target");
  lblStartTime = Named(new QLabel(QStringLiteral("Start imaging at:"), this), "lblStartTime");
  lblStartTime2 = Named(SmallLabel("Obs. local time", this), "lblStartTime2");
  lblImagesFolder = Named(new QLabel(QStringLiteral("Images Folder:"), this), "lblImagesFolder");
  txtImageDir = Named(new QLineEdit(this), "txtImageDir", "Force images to go into this folder");
  txtImageDir->setReadOnly(true);
  cmdBrowse = Named(new QPushButton(QStringLiteral("..."), this), "cmdBrowse",
                    "Open browser for images folder");
  cmdBrowse->setMaximumWidth(32);
  lblSkyNight = Named(new QLabel(this), "lblSkyNight",
                      "The target's night at the observatory, in obs. local time: above its "
                      "minimum altitude (else the horizon altitude) from-to, its highest point");
  lblSkyNight->hide();
  hypHelp =
      Named(new QLabel(QStringLiteral("<a href=\"help\">Help me with this</a>"), this), "hypHelp");
  cmdOK = Named(new QPushButton(QStringLiteral("OK"), this), "cmdOK");
  cmdCancel = Named(new QPushButton(QStringLiteral("Cancel"), this), "cmdCancel");
  cmdOK->setDefault(true);
  cmdOK->setAutoDefault(true);
  cmdCancel->setAutoDefault(false);

  auto* grid = new QGridLayout(this);
  int r = 0;
  grid->addWidget(nameLabel, r, 0);
  grid->addWidget(txtName, r++, 1, 1, 3);
  grid->addWidget(lblNameReason, r++, 1, 1, 3);
  auto* coordRow = new QHBoxLayout;
  coordRow->addWidget(rbCoords, 0, Qt::AlignTop);
  coordRow->addWidget(fraCoords, 1);
  grid->addLayout(coordRow, r++, 0, 1, 4);
  auto* deepRow = new QHBoxLayout;
  deepRow->addWidget(rbDeepSky);
  deepRow->addStretch(1);
  deepRow->addWidget(cmdSearch);
  grid->addLayout(deepRow, r++, 0, 1, 4);
  grid->addWidget(rbMP, r++, 0, 1, 4);
  grid->addWidget(rbMajPlanet, r++, 0, 1, 4);
  grid->addWidget(rbScopePos, r++, 0, 1, 4);
  auto* checks = new QHBoxLayout;
  checks->addWidget(chkOrbTrack);
  checks->addWidget(chkDither);
  checks->addStretch(1);
  grid->addLayout(checks, r++, 0, 1, 4);
  auto* paRow = new QHBoxLayout;
  paRow->addWidget(new QLabel(QStringLiteral("Imager rotator angle:"), this));
  paRow->addWidget(txtPA);
  paRow->addWidget(new QLabel(QStringLiteral("deg."), this));
  paRow->addStretch(1);
  grid->addLayout(paRow, r++, 0, 1, 4);
  auto* altRow = new QHBoxLayout;
  altRow->addWidget(new QLabel(QStringLiteral("Minimum altitude (Korvo Scheduler only):"), this));
  altRow->addWidget(txtMinAlt);
  altRow->addWidget(new QLabel(QStringLiteral("deg."), this));
  altRow->addStretch(1);
  grid->addLayout(altRow, r++, 0, 1, 4);
  grid->addWidget(lblStartTime, r, 0);
  grid->addWidget(dtpStartTime, r, 1);
  grid->addWidget(lblStartTime2, r++, 2, 1, 2);
  grid->addWidget(lblSkyNight, r++, 0, 1, 4);
  grid->addWidget(lblImagesFolder, r, 0);
  grid->addWidget(txtImageDir, r, 1, 1, 2);
  grid->addWidget(cmdBrowse, r++, 3);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(hypHelp);
  buttons->addStretch(1);
  buttons->addWidget(cmdOK);
  buttons->addWidget(cmdCancel);
  grid->addLayout(buttons, r++, 0, 1, 4);
  grid->setColumnStretch(1, 1);

  auto refresh = [this] {
    if (!initialising_) RefreshTargetControls();
  };
  connect(txtName, &QLineEdit::textChanged, this, refresh);
  connect(txtRA, &QLineEdit::textChanged, this, refresh);
  connect(txtDec, &QLineEdit::textChanged, this, refresh);
  connect(txtMinAlt, &QLineEdit::textChanged, this, [this] {
    if (!initialising_) ShowSkyNight();
  });
  for (QRadioButton* rb : {rbCoords, rbDeepSky, rbMP, rbMajPlanet}) {
    connect(rb, &QRadioButton::toggled, this, [this, refresh](bool on) {
      if (on) refresh();
    });
  }
  connect(rbScopePos, &QRadioButton::toggled, this, [this](bool on) {
    if (on) KindChosen();
  });
  dtpStartTime->Changed = [this, refresh] {
    if (initialising_) return;
    balloons_[0].reset();  // the local-time reminder goes at the first change
    refresh();
  };
  dtpStartTime->LeaveRule =
      StartLeaveRule(*dtpStartTime, ctx_, [this] { RefreshTargetControls(); });
  connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
  connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
  connect(cmdFromImage, &QPushButton::clicked, this, [this] { cmdFromImage_Click(); });
  connect(cmdSearch, &QPushButton::clicked, this, [this] { cmdSearch_Click(); });
  connect(cmdBrowse, &QPushButton::clicked, this, [this] { cmdBrowse_Click(); });
  connect(hypHelp, &QLabel::linkActivated, this, [this] {
    if (ctx_.ShowHelp) ctx_.ShowHelp("AddTarget.htm");
  });
}

void frmAddTgt::SetUpBalloonTips() {
  const profile::ObservatorySettings& s = ctx_.Settings;
  if (s.DisableBalloons) return;
  if (s.UseObsLocalTime)
    balloons_[0] = MakeBalloon(dtpStartTime, LocalTimeReminder(s.ObsTimeFromUTC));
  std::string deepSky = kDeepSkyTip;
  if (ctx_.Catalog && ctx_.Catalog() != nullptr) deepSky += kDeepSkyCatalogTip;
  balloons_[1] = MakeBalloon(rbDeepSky, deepSky);
  balloons_[2] = MakeBalloon(rbMP, kMinorPlanetTip);
  balloons_[3] = MakeBalloon(rbMajPlanet, kMajorPlanetTip);
}

ToolTip* frmAddTgt::Balloon(int index) const {
  return index >= 0 && index < 4 ? balloons_[index].get() : nullptr;
}

TargetKind frmAddTgt::Kind() const {
  if (rbDeepSky->isChecked()) return TargetKind::DeepSky;
  if (rbMP->isChecked()) return TargetKind::MinorPlanet;
  if (rbMajPlanet->isChecked()) return TargetKind::MajorPlanet;
  if (rbScopePos->isChecked()) return TargetKind::ScopePosition;
  return TargetKind::Coordinates;
}

void frmAddTgt::KindChosen() {
  if (!initialising_) {
    ctx_.Prompter.Message(dialogs::kFirstTarget, core::MsgIcon::Information);
    RefreshTargetControls();
  }
}

void frmAddTgt::InitForAdd(const core::Observation* previous, double previousSpanHrs) {
  initialising_ = true;
  const profile::ObservatorySettings& s = ctx_.Settings;
  setWindowTitle(QStringLiteral("Add Target to Plan"));
  editMode_ = false;
  edited_ = nullptr;
  rbCoords->setChecked(true);
  txtName->clear();
  txtRA->clear();
  txtDec->clear();
  chosen_.clear();
  txtImageDir->setText(Q(dialogs::FolderDisplayText("", defaultFolder_)));
  txtMinAlt->setText(QStringLiteral("0"));
  cmdOK->setEnabled(false);
  chkOrbTrack->setChecked(false);
  chkOrbTrack->setEnabled(false);
  chkDither->setChecked(s.DefImageDither);
  txtPA->setText(s.HasRotator ? QStringLiteral("0") : QString::fromUtf8(dialogs::kNoAngle));
  dtpStartTime->SetValue(dialogs::ProposedStart(previous, previousSpanHrs, ctx_.Plan.Time()));
  RefreshTargetControls();
  initialising_ = false;
}

void frmAddTgt::InitForEdit(core::Observation& entry) {
  initialising_ = true;
  editMode_ = true;
  txtRA->clear();
  txtDec->clear();
  edited_ = &entry;
  setWindowTitle(Q("Edit " + entry.name));
  txtName->setText(Q(entry.name));
  chkOrbTrack->setChecked(false);
  chkDither->setChecked(entry.Dithering);
  dtpStartTime->SetValue(ctx_.Plan.Time().JDToLocal(entry.StartJD));
  switch (dialogs::KindOf(entry.ObsType)) {
    case TargetKind::Coordinates:
      rbCoords->setChecked(true);
      txtRA->setText(Q(dialogs::EditRaText(entry.RA)));
      txtDec->setText(Q(dialogs::EditDecText(entry.Dec)));
      txtPA->setText(Q(dialogs::AngleText(entry.PA)));
      break;
    case TargetKind::MinorPlanet:
      rbMP->setChecked(true);
      txtPA->setText(Q(dialogs::AngleText(entry.PA)));
      chkOrbTrack->setChecked(entry.OrbitalTracking);
      break;
    case TargetKind::DeepSky:
      rbDeepSky->setChecked(true);
      txtPA->setText(Q(dialogs::AngleText(entry.PA)));
      break;
    case TargetKind::ScopePosition:
      rbScopePos->setChecked(true);
      txtPA->clear();
      break;
    case TargetKind::MajorPlanet:
      rbMajPlanet->setChecked(true);
      txtPA->setText(Q(dialogs::AngleText(entry.PA)));
      chkOrbTrack->setChecked(entry.OrbitalTracking);
      break;
  }
  chosen_ = entry.ImageDir;
  txtImageDir->setText(Q(dialogs::FolderDisplayText(chosen_, defaultFolder_)));
  txtMinAlt->setText(Q(text::ShortestDecimal(entry.MinAlt)));
  RefreshTargetControls();
  initialising_ = false;
}

void frmAddTgt::RefreshTargetControls() {
  const profile::ObservatorySettings& s = ctx_.Settings;
  gallet::Catalog* catalog = ctx_.Catalog ? ctx_.Catalog() : nullptr;
  dialogs::TargetInputs in;
  in.Kind = Kind();
  in.Name = S(txtName->text());
  in.Angle = S(txtPA->text());
  in.HasRotator = s.HasRotator;
  in.DisableTiming = s.DisableTiming;
  in.RemoteObs = ctx_.Plan.RemoteObs();
  in.CatalogPresent = catalog != nullptr;
  in.NameKnown = dialogs::NameAcceptable(in.Kind, in.Name, catalog);
  nameKnown_ = in.NameKnown;
  lblNameReason->setText(Q(dialogs::NameRefusal(in.Kind, in.Name, in.NameKnown)));
  in.Start = dtpStartTime->Value();
  in.Now = ctx_.Plan.Time().NowObsLocal();
  const dialogs::TargetControls c = dialogs::RefreshTargetControls(in);
  const bool was = initialising_;
  initialising_ = true;  // the boxes below change without re-running this
  if (c.ClearRaDec) {
    txtRA->clear();
    txtDec->clear();
  }
  initialising_ = was;
  txtRA->setEnabled(c.RaDecEnabled);
  txtDec->setEnabled(c.RaDecEnabled);
  cmdFromImage->setEnabled(c.FromImageEnabled);
  if (txtPA->text() != Q(c.Angle)) txtPA->setText(Q(c.Angle));
  txtPA->setEnabled(c.AngleEnabled);
  chkOrbTrack->setEnabled(c.OrbitalTrackingEnabled);
  cmdSearch->setEnabled(c.SearchEnabled);
  cmdSearch->setVisible(c.SearchVisible);
  dtpStartTime->setVisible(c.StartTimeVisible);
  lblStartTime->setVisible(c.StartTimeVisible);
  lblStartTime2->setVisible(c.StartTimeVisible);
  txtImageDir->setVisible(c.FolderVisible);
  cmdBrowse->setVisible(c.FolderVisible);
  lblImagesFolder->setVisible(c.FolderVisible);
  cmdOK->setEnabled(c.OkEnabled);
  ShowSkyNight();
}

void frmAddTgt::ShowSkyNight() {
  const std::optional<sky::Site> site = sky::SiteFrom(ctx_.Settings, std::nullopt);
  if (!site) {
    lblSkyNight->clear();
    lblSkyNight->hide();
    return;
  }
  sky::EntryPosition where;
  const std::string name(text::TrimBlanks(S(txtName->text())));
  switch (Kind()) {
    case TargetKind::Coordinates:
      try {
        const double ra = text::ParseSexagesimal(S(txtRA->text()));
        const double dec = text::ParseSexagesimal(S(txtDec->text()));
        if (ra >= 0 && ra < 24 && dec >= -90 && dec <= 90) {
          where.kind = sky::EntryPosition::Kind::kFixed;
          where.fixed = {ra, dec};
        }
      } catch (const std::exception&) {
        // Not coordinates yet: nothing to show.
      }
      break;
    case TargetKind::DeepSky:
      // Only a name the refresh found is looked up again for its position.
      if (gallet::Catalog* catalog = nameKnown_ && ctx_.Catalog ? ctx_.Catalog() : nullptr) {
        if (const std::optional<sky::Equatorial> p = sky::CatalogLookup(*catalog)(name)) {
          where.kind = sky::EntryPosition::Kind::kFixed;
          where.fixed = *p;
        }
      }
      break;
    case TargetKind::MajorPlanet:
      if (const std::optional<sky::Planet> planet = sky::PlanetByName(name)) {
        where.kind = sky::EntryPosition::Kind::kPlanet;
        where.planet = *planet;
      }
      break;
    default:
      break;
  }
  if (where.kind == sky::EntryPosition::Kind::kNone) {
    lblSkyNight->clear();
    lblSkyNight->hide();
    return;
  }
  // The entry's own minimum altitude, else the site's horizon altitude.
  const std::optional<double> minAlt = text::ParseDouble(S(txtMinAlt->text()));
  const double limit = minAlt && *minAlt > 0 && *minAlt <= 90 ? *minAlt : ctx_.Settings.HorizonAlt;
  const core::Win32Time& time = ctx_.Plan.Time();
  const bool timed = !ctx_.Settings.DisableTiming;
  const double start = timed ? time.LocalToJD(dtpStartTime->Value()) : time.NowJD();
  try {
    sky::Sky sky(*site);
    const sky::TargetNight night = sky::NightOfTarget(sky, where, start, limit);
    lblSkyNight->setText(Q(sky::TargetNightText(night, time, timed)));
    lblSkyNight->show();
  } catch (const std::exception&) {
    // A start the sky cannot be computed for (before 1960): nothing to show.
    lblSkyNight->clear();
    lblSkyNight->hide();
  }
}

void frmAddTgt::cmdOK_Click() {
  if (!dtpStartTime->LeaveField()) return;
  dialogs::TargetForm f;
  f.Kind = Kind();
  f.Name = S(txtName->text());
  f.RA = S(txtRA->text());
  f.Dec = S(txtDec->text());
  f.Angle = S(txtPA->text());
  f.MinAlt = S(txtMinAlt->text());
  f.FolderText = S(txtImageDir->text());
  f.ChosenFolder = chosen_;
  f.Dithering = chkDither->isChecked();
  f.OrbitalTracking = chkOrbTrack->isChecked();
  f.Start = dtpStartTime->Value();
  const dialogs::TargetBuild b =
      dialogs::BuildTarget(f, ctx_.Settings.HasRotator, ctx_.Plan.Time());
  if (!b.Values) {
    ctx_.Prompter.Message(b.Error, core::MsgIcon::Exclamation);
    return;
  }
  if (editMode_ && edited_ != nullptr) {
    if (!dialogs::ApplyTargetEdit(ctx_.Plan, *edited_, *b.Values)) return;
  } else if (!dialogs::AddTarget(ctx_.Plan, ctx_.Settings, *b.Values)) {
    return;
  }
  edited_ = nullptr;
  ok_ = true;
  hide();
  QDialog::accept();
}

void frmAddTgt::cmdCancel_Click() {
  edited_ = nullptr;
  ok_ = false;
  QDialog::reject();
}

void frmAddTgt::reject() { cmdCancel_Click(); }

void frmAddTgt::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (enter && !cmdOK->isEnabled() && !lblNameReason->text().isEmpty()) {
    ctx_.Prompter.Message(S(lblNameReason->text()), core::MsgIcon::Exclamation);
    return;
  }
  QDialog::keyPressEvent(event);
}

void frmAddTgt::ShowModal(QWidget* parent) {
  if (parent != nullptr && parentWidget() != parent) setParent(parent, windowFlags() | Qt::Dialog);
  exec();
}

void frmAddTgt::cmdFromImage_Click() {
  if (!ctx_.ChooseFile) return;
  const files::FileDialogRequest request{"Select Plate-Solved FITS Image", ".fts", "", kImageFilter,
                                         ""};
  const std::optional<std::string> chosen = ctx_.ChooseFile(request);
  if (!chosen) return;
  FillFromImage(*chosen);
}

void frmAddTgt::FillFromImage(const std::string& path) {
  std::unique_ptr<fits::Plate> plate = ctx_.MakePlate ? ctx_.MakePlate() : nullptr;
  if (plate == nullptr) {
    if (ctx_.MessageTitled) ctx_.MessageTitled("No FITS reader is available.", fits::kReaderSource);
    return;
  }
  const dialogs::ImageFillResult r = dialogs::FillFromImage(*plate, path, ctx_.Settings.HasRotator);
  if (!r.Fill) {
    if (ctx_.MessageTitled) ctx_.MessageTitled(r.Message, r.Title);
    return;
  }
  txtName->setText(Q(r.Fill->Name));
  txtRA->setText(Q(r.Fill->RA));
  txtDec->setText(Q(r.Fill->Dec));
  txtPA->setText(Q(r.Fill->Angle));
  RefreshTargetControls();
}

void frmAddTgt::cmdSearch_Click() {
  frmDeepSkySearch* search = ctx_.SearchDialog ? ctx_.SearchDialog() : nullptr;
  if (search == nullptr) return;
  search->UseSkyOf(&ctx_.Plan);
  search->ShowModal(this);
  if (!search->m_sSelectedObject.empty()) txtName->setText(Q(search->m_sSelectedObject));
}

void frmAddTgt::cmdBrowse_Click() {
  if (!ctx_.BrowseFolder) return;
  const std::string start = dialogs::BrowseStartFolder(chosen_, defaultFolder_);
  const std::string picked = ctx_.BrowseFolder(this, start, "Folder for images of this target");
  if (picked.empty()) return;
  chosen_ = picked;
  txtImageDir->setText(Q(dialogs::FolderDisplayText(chosen_, defaultFolder_)));
}

}  // namespace korvo::ui
