/*
 * Edits the planner's preferences in a dialog whose controls are bound to PrefsForm fields through
 * member pointers kept in texts_ and checks_, with the ten filter-name boxes handled on their own.
 * LoadForm reads the stored settings into the form, fills the controls and runs the enable/disable
 * rules. Form collects the controls back into a PrefsForm, and Save writes it and focuses the
 * field that was rejected. Balloon tips are created per control and switched on or off together.
 * Filter names used by any saved preset are locked, and when timing is locked, the plan-timing
 * controls are disabled and their loaded values are kept on save.
 */
#include "planner/ui/frm_prefs.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <set>

#include "planner/presets/preset_store.h"
#include "planner/profile/config.h"
#include "planner/time/prompter.h"
#include "planner/ui/tool_tip.h"

namespace korvo::ui {

namespace {

using profile::PrefsForm;

constexpr const char* kFillFilterNames =
    "Fill in all filter names before creating presets. Once you have presets, filter names will "
    "be locked.";
constexpr const char* kFiltersLockedTitle = "Filters Locked";
constexpr const char* kFiltersOpenText =
    "Filters should be listed in dusk order for proper flat sequencing. See Getting Started, Flat "
    "Planning.";
constexpr const char* kFiltersLockedText =
    "Filters cannot be changed because there are presets that depend on them.";
// The message ends in a line break so the exception text that Save appends follows on its own
// line.
constexpr const char* kNotSaved = "The preferences could not be saved.\r\n";
constexpr const char* kPresetsNeedSavedFilters =
    "The presets use the filter names as they are saved. Press OK to keep the changed filter "
    "names, then open Presets... again.";

// Two overloads: C strings are read as UTF-8, and std::string goes through QString::fromStdString.
QString Q(const char* s) { return QString::fromUtf8(s); }
QString Q(const std::string& s) { return QString::fromStdString(s); }

template <class T>
T* Named(T* widget, const QString& name) {
  widget->setObjectName(name);
  return widget;
}

/// A number box wide enough for any value it takes ("-111.6667", "36000") with room to spare;
/// the layout may widen it but never squeeze it below that.
void FitNumberBox(QLineEdit* box) {
  const int sample = box->fontMetrics().horizontalAdvance(QStringLiteral("-000.0000"));
  box->setMinimumWidth(sample + 16);
  box->setMaximumWidth(sample + 40);
}

// A label holding one rich-text anchor whose href is "#". Clicking it emits linkActivated, and the
// connected handlers ignore the href.
QLabel* Link(const char* text, QWidget* parent, const char* name) {
  auto* label =
      Named(new QLabel(QStringLiteral("<a href=\"#\">%1</a>").arg(Q(text)), parent), Q(name));
  label->setTextFormat(Qt::RichText);
  return label;
}

}  // namespace

frmPrefs::frmPrefs(PrefsServices services, QWidget* parent)
    : QDialog(parent), svc_(std::move(services)) {
  setObjectName(QStringLiteral("frmPrefs"));
  setWindowTitle(QStringLiteral("Korvo Planner - Preferences"));
  BuildControls();
  LoadForm();
}

frmPrefs::~frmPrefs() = default;

void frmPrefs::BuildControls() {
  // Creates a line edit, sizes it as a number box and records its PrefsForm field. LoadForm and
  // Form then move values through the member pointer. A null field gives a box that is not bound.
  auto text = [this](std::string PrefsForm::*field, const char* name, QWidget* parent,
                     const char* tip = nullptr) {
    auto* box = Named(new QLineEdit(parent), Q(name));
    if (tip != nullptr) box->setToolTip(Q(tip));
    FitNumberBox(box);
    if (field != nullptr) texts_.emplace_back(field, box);
    return box;
  };
  // Creates a check box and always records its PrefsForm field in checks_.
  auto check = [this](bool PrefsForm::*field, const char* name, const char* caption,
                      QWidget* parent, const char* tip = nullptr) {
    auto* box = Named(new QCheckBox(Q(caption), parent), Q(name));
    if (tip != nullptr) box->setToolTip(Q(tip));
    checks_.emplace_back(field, box);
    return box;
  };
  // Lays out a caption in column 0, the control in column 1 and an optional unit text in column 2.
  auto row = [](QGridLayout* grid, int r, const char* label, QWidget* w,
                const char* after = nullptr) {
    grid->addWidget(new QLabel(Q(label)), r, 0);
    grid->addWidget(w, r, 1);
    if (after != nullptr) grid->addWidget(new QLabel(Q(after)), r, 2);
  };

  // Available Filters
  auto* filters = new QGroupBox(QStringLiteral("Available Filters"), this);
  auto* fg = new QGridLayout(filters);
  // Ten filter boxes in two columns of five: box i goes to row i % 5 and column i / 5, so box 7
  // lands in row 2, column 1. These boxes are not in texts_; LoadForm and Form handle them through
  // txtFilterName.
  for (int i = 0; i < 10; ++i) {
    QLineEdit* box = Named(new QLineEdit(filters), QStringLiteral("txtFilterName%1").arg(i));
    box->setToolTip(QStringLiteral("Must match filter names at observatory"));
    box->setMinimumWidth(box->fontMetrics().horizontalAdvance(QStringLiteral("Luminance")) + 16);
    txtFilterName[static_cast<std::size_t>(i)] = box;
    fg->addWidget(box, i % 5, i / 5);
    connect(box, &QLineEdit::textChanged, this, [this] { FilterNameChanged(); });
  }
  cmdGetFromMaxIm = Named(new QPushButton(QStringLiteral("Get From MaxIm"), filters),
                          QStringLiteral("cmdGetFromMaxIm"));
  cmdGetFromMaxIm->setToolTip(QStringLiteral("Read the filter setup from MaxIm DL"));
  cmdPresets =
      Named(new QPushButton(QStringLiteral("Presets..."), filters), QStringLiteral("cmdPresets"));
  auto* filterButtons = new QHBoxLayout;
  filterButtons->addWidget(cmdGetFromMaxIm);
  filterButtons->addWidget(cmdPresets);
  // The two filter buttons share row 5, below the boxes, spanning both columns.
  fg->addLayout(filterButtons, 5, 0, 1, 2);
  connect(cmdGetFromMaxIm, &QPushButton::clicked, this, [this] { cmdGetFromMaxIm_Click(); });
  connect(cmdPresets, &QPushButton::clicked, this, [this] { cmdPresets_Click(); });

  // Observing Time Overhead
  auto* overhead = new QGroupBox(QStringLiteral("Observing Time Overhead"), this);
  auto* og = new QGridLayout(overhead);
  og->addWidget(new QLabel(QStringLiteral("Imager D/L times:")), 0, 0, 1, 4);
  txtBin1Time =
      text(&PrefsForm::txtBin1Time, "txtBin1Time", overhead, "Camera download time for binning 1");
  txtBin2Time =
      text(&PrefsForm::txtBin2Time, "txtBin2Time", overhead, "Camera download time for binning 2");
  txtBin3Time =
      text(&PrefsForm::txtBin3Time, "txtBin3Time", overhead, "Camera download time for binning 3");
  txtBin4Time = text(&PrefsForm::txtBin4Time, "txtBin4Time", overhead,
                     "Camera download time for binning 4 and higher");
  QLineEdit* bins[] = {txtBin1Time, txtBin2Time, txtBin3Time, txtBin4Time};
  // Bin-1..Bin-4 sit as label-and-box pairs, two per row. For example, i = 3 goes to row 2, with
  // its label in column 2 and its box in column 3.
  for (int i = 0; i < 4; ++i) {
    og->addWidget(new QLabel(QStringLiteral("Bin-%1").arg(i + 1)), 1 + i / 2, (i % 2) * 2);
    og->addWidget(bins[i], 1 + i / 2, (i % 2) * 2 + 1);
  }
  txtGuiderStartTime = text(&PrefsForm::txtGuiderStartTime, "txtGuiderStartTime", overhead,
                            "Time needed for guider to start up");
  txtGuiderSettleTime = text(&PrefsForm::txtGuiderSettleTime, "txtGuiderSettleTime", overhead,
                             "Time needed for guider to settle after an image download");
  txtFilterSwitchTime = text(&PrefsForm::txtFilterSwitchTime, "txtFilterSwitchTime", overhead,
                             "Time needed to switch filters");
  txtMaxUnguided = text(&PrefsForm::txtMaxUnguided, "txtMaxUnguided", overhead,
                        "Longest exposure that can be unguided");
  txtPointingUpdateTime = text(&PrefsForm::txtPointingUpdateTime, "txtPointingUpdateTime", overhead,
                               "Time needed for an Korvo pointing update");
  txtAutoFocusTime = text(&PrefsForm::txtAutoFocusTime, "txtAutoFocusTime", overhead,
                          "Time needed for auto-focus");
  txtSlewRate =
      text(&PrefsForm::txtSlewRate, "txtSlewRate", overhead, "Average slew rate of telescope");
  const std::pair<const char*, QLineEdit*> timeRows[] = {
      {"Guider startup time:", txtGuiderStartTime},
      {"Guider settling time:", txtGuiderSettleTime},
      {"Filter switch time:", txtFilterSwitchTime},
      {"Max unguided exp:", txtMaxUnguided},
      {"Pointing upd. time:", txtPointingUpdateTime},
      {"Auto focus time:", txtAutoFocusTime}};
  // The timing rows start at row 3, below the heading (row 0) and the two bin rows.
  int r = 3;
  for (const auto& [label, box] : timeRows) {
    og->addWidget(new QLabel(Q(label)), r, 0, 1, 3);
    og->addWidget(box, r++, 3);
  }
  // The slew-rate row uses one column less for its label, so its box in column 2 leaves column 3
  // free for the unit.
  og->addWidget(new QLabel(QStringLiteral("Slew rate:")), r, 0, 1, 2);
  og->addWidget(txtSlewRate, r, 2);
  og->addWidget(new QLabel(QStringLiteral("degrees/sec.")), r++, 3);
  og->addWidget(new QLabel(QStringLiteral("All times in sec.")), r, 0, 1, 4);

  // Auto-Focus
  auto* focus = new QGroupBox(QStringLiteral("Auto-Focus"), this);
  auto* ag = new QGridLayout(focus);
  chkAFAtPlanStart = check(&PrefsForm::chkAFAtPlanStart, "chkAFAtPlanStart", "At plan start", focus,
                           "Turn on for autofocus at start of plan");
  chkAFBetweenFilters = check(&PrefsForm::chkAFBetweenFilters, "chkAFBetweenFilters",
                              "On filter changes", focus, "Turn on for autofocus between filters");
  chkAFBeforeTarget =
      check(&PrefsForm::chkAFBeforeTarget, "chkAFBeforeTarget", "Before each target", focus,
            "Turn on for autofocus before each target");
  chkAFPeriodic = check(&PrefsForm::chkAFPeriodic, "chkAFPeriodic", "Every", focus,
                        "Turn on for periodic autofocus");
  txtAFInterval = text(&PrefsForm::txtAFInterval, "txtAFInterval", focus);
  ag->addWidget(chkAFAtPlanStart, 0, 0, 1, 3);
  ag->addWidget(chkAFBetweenFilters, 1, 0, 1, 3);
  ag->addWidget(chkAFBeforeTarget, 2, 0, 1, 3);
  ag->addWidget(chkAFPeriodic, 3, 0);
  ag->addWidget(txtAFInterval, 3, 1);
  ag->addWidget(new QLabel(QStringLiteral("min.")), 3, 2);
  connect(chkAFPeriodic, &QCheckBox::toggled, this, [this] { chkAFPeriodic_Click(); });

  // Imager Characteristics
  auto* imager = new QGroupBox(QStringLiteral("Imager Characteristics"), this);
  auto* ig = new QVBoxLayout(imager);
  chkHasFilters = check(&PrefsForm::chkHasFilters, "chkHasFilters", "Multiple filters", imager,
                        "Enable only if observatory has filters");
  chkInternalGuider = check(&PrefsForm::chkInternalGuider, "chkInternalGuider", "Internal guider",
                            imager, "Enable if observatory guider is internal to camera");
  chkHasRotator = check(&PrefsForm::chkHasRotator, "chkHasRotator", "Field rotator", imager,
                        "Enable only if observatory has an imager rotator");
  for (QCheckBox* c : {chkHasFilters, chkInternalGuider, chkHasRotator}) ig->addWidget(c);
  connect(chkHasFilters, &QCheckBox::toggled, this, [this] { chkHasFilters_Click(); });

  // Flat Planning
  auto* flats = new QGroupBox(QStringLiteral("Flat Planning"), this);
  auto* flg = new QGridLayout(flats);
  chkEnableFlatPlans = check(&PrefsForm::chkEnableFlatPlans, "chkEnableFlatPlans",
                             "Enable flat plans", flats, "Enable flat planning features");
  chkSpecifyFlatPlans =
      check(&PrefsForm::chkSpecifyFlatPlans, "chkSpecifyFlatPlans", "Specify file name", flats,
            "Specify separate name for flat plan files");
  txtFlatCount = text(&PrefsForm::txtFlatCount, "txtFlatCount", flats,
                      "#flats in each set for generated flat plans");
  hypFlatHelp = Link("Help me with this", flats, "hypFlatHelp");
  flg->addWidget(chkEnableFlatPlans, 0, 0, 1, 2);
  flg->addWidget(chkSpecifyFlatPlans, 1, 0, 1, 2);
  row(flg, 2, "Default flat count:", txtFlatCount);
  flg->addWidget(hypFlatHelp, 3, 0, 1, 2);
  connect(chkEnableFlatPlans, &QCheckBox::toggled, this, [this] { chkEnableFlatPlans_Click(); });
  // The help link does nothing when no ShowHelp service is supplied.
  connect(hypFlatHelp, &QLabel::linkActivated, this, [this] {
    if (svc_.ShowHelp) svc_.ShowHelp("GettingStarted.htm#flatopts");
  });

  // Image Defaults
  auto* defaults = new QGroupBox(QStringLiteral("Image Defaults"), this);
  auto* dg = new QGridLayout(defaults);
  txtDefCount = text(&PrefsForm::txtDefCount, "txtDefCount", defaults,
                     "Default image count when creating image sets and presets");
  txtDefInterval = text(&PrefsForm::txtDefInterval, "txtDefInterval", defaults,
                        "Default exposure duration when creating image sets and presets");
  txtDefBinning = text(&PrefsForm::txtDefBinning, "txtDefBinning", defaults,
                       "Default binning when creating image sets and presets");
  chkDefDither = check(&PrefsForm::chkDefDither, "chkDefDither", "Automatic dithering", defaults,
                       "Default setting for dithering on new targets and imports");
  row(dg, 0, "Count:", txtDefCount);
  row(dg, 1, "Duration:", txtDefInterval);
  row(dg, 2, "Binning:", txtDefBinning);
  dg->addWidget(chkDefDither, 3, 0, 1, 2);

  // Observatory
  auto* obs = new QGroupBox(QStringLiteral("Observatory"), this);
  auto* obg = new QGridLayout(obs);
  txtObsName = text(&PrefsForm::txtObsName, "txtObsName", obs);
  // The observatory name can be longer than a number, so its width cap is lifted.
  txtObsName->setMaximumWidth(QWIDGETSIZE_MAX);
  chkObsLocTime = check(&PrefsForm::chkObsLocTime, "chkObsLocTime", "Local time at obs.", obs,
                        "Show local times for remote observatory");
  txtUTCOffset =
      text(&PrefsForm::txtUTCOffset, "txtUTCOffset", obs, "West of UTC this is negative!");
  lblUTCOffset = Named(new QLabel(QStringLiteral("hrs from UTC"), obs), Q("lblUTCOffset"));
  txtObsDomain = text(&PrefsForm::txtObsDomain, "txtObsDomain", obs);
  txtObsUsername = text(&PrefsForm::txtObsUsername, "txtObsUsername", obs);
  txtObsPassword = text(&PrefsForm::txtObsPassword, "txtObsPassword", obs);
  // Any change to domain, user name or password re-runs the rules that enable Test and "Specify
  // file name".
  for (QLineEdit* b : {txtObsDomain, txtObsUsername, txtObsPassword}) {
    b->setMaximumWidth(QWIDGETSIZE_MAX);
    connect(b, &QLineEdit::textChanged, this, [this] { UpdateLoginControls(); });
  }
  txtObsPassword->setEchoMode(QLineEdit::Password);
  cmdObsTest = Named(new QPushButton(QStringLiteral("Test"), obs), Q("cmdObsTest"));
  connect(cmdObsTest, &QPushButton::clicked, this, [this] { cmdObsTest_Click(); });
  obg->addWidget(new QLabel(QStringLiteral("Obs Name:")), 0, 0);
  obg->addWidget(txtObsName, 0, 1, 1, 3);
  obg->addWidget(chkObsLocTime, 1, 0, 1, 2);
  obg->addWidget(txtUTCOffset, 1, 2);
  obg->addWidget(lblUTCOffset, 1, 3);
  obg->addWidget(new QLabel(QStringLiteral("Domain or IP:")), 2, 0);
  obg->addWidget(txtObsDomain, 2, 1, 1, 3);
  obg->addWidget(new QLabel(QStringLiteral("User Name:")), 3, 0);
  obg->addWidget(txtObsUsername, 3, 1, 1, 3);
  obg->addWidget(new QLabel(QStringLiteral("Password:")), 4, 0);
  obg->addWidget(txtObsPassword, 4, 1, 1, 3);
  obg->addWidget(cmdObsTest, 5, 1);
  obg->addWidget(new QLabel(QStringLiteral("Check domain/login")), 5, 2, 1, 2);
  connect(chkObsLocTime, &QCheckBox::toggled, this, [this] { chkObsLocTime_Click(); });

  // The site: where the sky features compute altitudes, twilight and the Moon.
  auto* site = new QGroupBox(QStringLiteral("Site"), this);
  // The object name makes the Site group findable by name.
  site->setObjectName(QStringLiteral("grpSite"));
  auto* sg = new QGridLayout(site);
  txtObsLatitude = text(&PrefsForm::txtObsLatitude, "txtObsLatitude", site,
                        "Degrees, north positive; leave latitude and longitude empty for no site");
  txtObsLongitude = text(&PrefsForm::txtObsLongitude, "txtObsLongitude", site,
                         "Degrees, east positive; leave latitude and longitude empty for no site");
  txtObsElevation =
      text(&PrefsForm::txtObsElevation, "txtObsElevation", site, "Metres above sea level");
  txtHorizonAlt = text(&PrefsForm::txtHorizonAlt, "txtHorizonAlt", site,
                       "Lowest altitude for a target without its own minimum altitude");
  txtDarkSunAlt = text(&PrefsForm::txtDarkSunAlt, "txtDarkSunAlt", site,
                       "Sun altitude below which the sky counts as dark");
  txtMoonMinSep = text(&PrefsForm::txtMoonMinSep, "txtMoonMinSep", site,
                       "Closest a target may be to the Moon while it is up");
  row(sg, 0, "Latitude:", txtObsLatitude, "deg.");
  row(sg, 1, "Longitude:", txtObsLongitude, "deg.");
  row(sg, 2, "Elevation:", txtObsElevation, "m");
  sg->addWidget(new QLabel(QStringLiteral("Horizon altitude:")), 0, 3);
  sg->addWidget(txtHorizonAlt, 0, 4);
  sg->addWidget(new QLabel(QStringLiteral("Dark Sun altitude:")), 1, 3);
  sg->addWidget(txtDarkSunAlt, 1, 4);
  sg->addWidget(new QLabel(QStringLiteral("Moon separation:")), 2, 3);
  sg->addWidget(txtMoonMinSep, 2, 4);
  // The right-hand column (horizon, dark Sun, Moon separation) gets its units in column 5.
  for (int unitRow = 0; unitRow < 3; ++unitRow) {
    sg->addWidget(new QLabel(QStringLiteral("deg.")), unitRow, 5);
  }
  chkWarnSkyOnSave = check(&PrefsForm::chkWarnSkyOnSave, "chkWarnSkyOnSave",
                           "Warn about observability when saving", site,
                           "After a save, list the targets that may not be observable as planned");
  sg->addWidget(chkWarnSkyOnSave, 3, 0, 1, 6);

  // Display options, links and buttons.
  chkDisableBalloons =
      check(&PrefsForm::chkDisableBalloons, "chkDisableBalloons", "Don't show help balloons", this);
  chkReusablePlans = check(&PrefsForm::chkReusablePlans, "chkReusablePlans",
                           "Produce reusable plans (no dates in waits)", this,
                           "Recommended (Korvo 5.1 HF1 or later)");
  chkDisableTiming =
      check(&PrefsForm::chkDisableTiming, "chkDisableTiming", "Disable timing features", this,
            "This will disable visualization of time and position");
  // The check box means "disable", so the balloons are switched on when it is unchecked.
  connect(chkDisableBalloons, &QCheckBox::toggled, this,
          [this](bool checked) { SetBalloons(!checked); });
  connect(chkDisableTiming, &QCheckBox::toggled, this, [this] { chkDisableTiming_Click(); });
  hypHelp = Link("Help me with setting up Korvo Planner", this, "hypHelp");
  connect(hypHelp, &QLabel::linkActivated, this, [this] {
    if (svc_.ShowHelp) svc_.ShowHelp("GettingStarted.htm");
  });
  lblTimingLocked = Named(new QLabel(Q(kTimingLockedText), this), Q("lblTimingLocked"));
  lblTimingLocked->setWordWrap(true);
  {
    QFont bold = lblTimingLocked->font();
    bold.setBold(true);
    lblTimingLocked->setFont(bold);
  }
  // Shown only when the services say timing is locked.
  lblTimingLocked->setVisible(svc_.TimingLocked);
  cmdOK = Named(new QPushButton(QStringLiteral("OK"), this), Q("cmdOK"));
  cmdCancel = Named(new QPushButton(QStringLiteral("Cancel"), this), Q("cmdCancel"));
  cmdOK->setDefault(true);
  connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
  connect(cmdCancel, &QPushButton::clicked, this, [this] { reject(); });

  auto* left = new QVBoxLayout;
  left->addWidget(filters);
  left->addWidget(imager);
  left->addWidget(focus);
  // The columns are balanced so that the dialog fits a 1024x700 screen.
  left->addWidget(flats);
  left->addStretch(1);
  auto* middle = new QVBoxLayout;
  middle->addWidget(overhead);
  middle->addWidget(defaults);
  middle->addStretch(1);
  auto* right = new QVBoxLayout;
  right->addWidget(obs);
  right->addWidget(site);
  right->addWidget(chkDisableBalloons);
  right->addWidget(chkReusablePlans);
  right->addWidget(chkDisableTiming);
  right->addWidget(hypHelp);
  right->addStretch(1);
  right->addWidget(lblTimingLocked);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(cmdOK);
  buttons->addWidget(cmdCancel);
  right->addLayout(buttons);
  // Tight rows: the whole dialog fits a 1024x700 screen.
  for (QGridLayout* grid : {fg, og, ag, flg, dg, obg, sg}) grid->setVerticalSpacing(3);
  ig->setSpacing(3);
  for (QVBoxLayout* column : {left, middle, right}) column->setSpacing(4);
  auto* top = new QHBoxLayout(this);
  top->addLayout(left);
  top->addLayout(middle);
  top->addLayout(right);
}

void frmPrefs::CreateBalloons() {
  // Builds one balloon tip for a control and stores it in balloons_, replacing any balloon that
  // control already had. Each balloon stays visible for 5000 ms and appears after the given delay.
  auto make = [this](QWidget* control, const char* title, const QString& text, int delayMs) {
    auto tip = std::make_unique<ToolTip>();
    tip->SetStyle(1);
    tip->SetIcon(ToolTip::kInfoIcon);
    tip->SetVisibleTime(5000);
    tip->SetDelayTime(delayMs);
    tip->SetTitle(Q(title));
    tip->SetTipText(text);
    balloons_[control] = std::move(tip);
  };
  // The filter balloons start with no text; UpdateFilterLocks later sets each one to the open or
  // locked message.
  for (QLineEdit* box : txtFilterName) make(box, kFiltersLockedTitle, QString(), 200);
  make(cmdPresets, "Preset Management",
       Q("Click to manage pre-defined sets of exposures and filters (presets)."), 100);
  make(chkEnableFlatPlans, "Flat Planning",
       Q("This is an advanced feature. Please look over the\nflat planning info in Korvo Planner "
         "Help."),
       100);
  make(txtUTCOffset, "Local Time Display",
       Q("This MUST be the local time offset from UTC of the observatory.\nIt is used in several "
         "places, some critical."),
       100);
  make(txtObsDomain, "Login Information",
       Q("Optional login info for remote observatory allows you to directly upload plan(s).\n"
         "Leave this blank for your local Korvo observatory."),
       100);
  make(chkAFBetweenFilters, "Please Note",
       Q("This is not needed if the observatory has filter focus offsets available. \nIf you "
         "enable it, your plans will be in an expanded format - one target per filter."),
       100);
  for (QLineEdit* box : {txtObsLatitude, txtObsLongitude}) {
    make(box, "Observatory Site", Q("Latitude and longitude of the telescope, east positive"), 100);
  }
  make(txtObsName, "Please Note",
       Q("This should match the name of the local or remote observatory. It is\nused in several "
         "places including plan headers and Planner's title bar."),
       100);
}

// Returns null for a control without a balloon.
ToolTip* frmPrefs::Balloon(const QWidget* control) const {
  const auto it = balloons_.find(control);
  return it != balloons_.end() ? it->second.get() : nullptr;
}

// Fills the controls from the stored settings. loading_ stops the flat-plan and local-time rules
// from switching balloons on mid-fill, and the balloons are created first so that
// UpdateFilterLocks can set their texts. loaded_ keeps the loaded form for the timing lock in Form
// and for the check in cmdPresets_Click.
void frmPrefs::LoadForm() {
  loading_ = true;
  CreateBalloons();
  const profile::ObservatorySettings settings = profile::LoadSettings(svc_.Config);
  // Remembered separately from the check box: SetBalloons uses the stored value for the flat-plan
  // and UTC balloons.
  storedDisableBalloons_ = settings.DisableBalloons;
  const PrefsForm form = profile::FormFromSettings(settings);
  loaded_ = form;
  // Texts first, so that the rules the check boxes fire see the filter names.
  for (std::size_t i = 0; i < txtFilterName.size(); ++i) {
    txtFilterName[i]->setText(Q(form.txtFilterName[i]));
  }
  for (const auto& [field, box] : texts_) box->setText(Q(form.*field));
  for (const auto& [field, box] : checks_) box->setChecked(form.*field);
  // The login rule runs with the fill; the click rules after it have the last word ("Specify
  // file name" stays off while flat plans are).
  UpdateLoginControls();
  chkHasFilters_Click();
  chkAFPeriodic_Click();
  chkEnableFlatPlans_Click();
  chkDisableTiming_Click();
  chkObsLocTime_Click();
  loading_ = false;
  // With every rule run, the balloons are switched to match the check box once.
  SetBalloons(!chkDisableBalloons->isChecked());
  // Runs last so that no enable rule above can re-enable a locked timing control.
  ApplyTimingLock();
}

// Does nothing unless timing is locked. Otherwise it disables every control named by
// PlanTimingControls (names with no matching child are skipped) and the MaxIm button.
void frmPrefs::ApplyTimingLock() {
  if (!svc_.TimingLocked) return;
  for (const std::string& name : profile::PlanTimingControls()) {
    if (auto* control = findChild<QWidget*>(Q(name))) control->setEnabled(false);
  }
  cmdGetFromMaxIm->setEnabled(false);
}

// Reads the filter boxes, then every bound text and check box. When timing is locked,
// KeepPlanTiming merges the result with loaded_.
PrefsForm frmPrefs::Form() const {
  PrefsForm form;
  for (std::size_t i = 0; i < txtFilterName.size(); ++i) {
    form.txtFilterName[i] = txtFilterName[i]->text().toStdString();
  }
  for (const auto& [field, box] : texts_) form.*field = box->text().toStdString();
  for (const auto& [field, box] : checks_) form.*field = box->isChecked();
  return svc_.TimingLocked ? profile::KeepPlanTiming(std::move(form), loaded_) : form;
}

// With multiple filters off, the internal-guider and between-filter focus boxes are unchecked and
// disabled, and Presets is disabled. With it on, they are enabled, and if all ten filter names are
// empty a message asks for them and Presets stays disabled. Either way the filter locks are
// recomputed.
void frmPrefs::chkHasFilters_Click() {
  if (chkHasFilters->isChecked()) {
    chkInternalGuider->setEnabled(true);
    chkAFBetweenFilters->setEnabled(true);
    const bool allEmpty = std::all_of(txtFilterName.begin(), txtFilterName.end(),
                                      [](const QLineEdit* b) { return b->text().isEmpty(); });
    if (allEmpty) svc_.Prompter.Message(kFillFilterNames, core::MsgIcon::Information);
    cmdPresets->setEnabled(!allEmpty);
  } else {
    chkInternalGuider->setChecked(false);
    chkInternalGuider->setEnabled(false);
    chkAFBetweenFilters->setChecked(false);
    chkAFBetweenFilters->setEnabled(false);
    cmdPresets->setEnabled(false);
  }
  UpdateFilterLocks();
}

// Each filter box ends in one of three states: editable, read-only with greyed text when a preset
// uses its name, or disabled with a grey background when multiple filters is off. For example, if
// a preset uses "Red", the box holding "Red" becomes read-only while an empty box stays editable.
// The used names are gathered by loading every preset in the store.
void frmPrefs::UpdateFilterLocks() {
  const bool multiple = chkHasFilters->isChecked();
  presets::PresetStore store(svc_.Config);
  const bool anyPreset = store.Any();
  // Only the names the presets use are locked: an empty slot, or a name no preset uses, can
  // still be filled in.
  std::set<std::string> used;
  if (anyPreset) {
    const profile::ObservatorySettings defaults;
    for (const presets::PresetEntry& entry : store.List()) {
      for (const presets::PresetRow& row : store.Load(entry.Id, defaults)) {
        if (!row.Filter.empty()) used.insert(row.Filter);
      }
    }
  }
  // Every box starts from the application palette, so a box leaving the locked or disabled state
  // loses the earlier colours.
  const QPalette normal = QApplication::palette();
  for (QLineEdit* box : txtFilterName) {
    QPalette p = normal;
    ToolTip* balloon = Balloon(box);
    const bool locked = anyPreset && used.contains(box->text().toStdString());
    if (multiple && !locked) {
      box->setEnabled(true);
      box->setReadOnly(false);
      if (balloon != nullptr) balloon->SetTipText(Q(kFiltersOpenText));
    } else if (multiple) {
      box->setEnabled(true);
      box->setReadOnly(true);
      p.setColor(QPalette::Text, normal.color(QPalette::Disabled, QPalette::Text));
      if (balloon != nullptr) balloon->SetTipText(Q(kFiltersLockedText));
    } else {
      box->setEnabled(false);
      p.setColor(QPalette::Base, QColor(192, 192, 192));
      p.setColor(QPalette::Disabled, QPalette::Base, QColor(192, 192, 192));
    }
    box->setPalette(p);
  }
  // Reading filters from MaxIm is offered only with multiple filters, no presets, and MaxIm
  // present. ApplyTimingLock afterwards can still disable it.
  cmdGetFromMaxIm->setEnabled(multiple && !anyPreset && svc_.MaxImPresent);
  ApplyTimingLock();
}

// Presets is enabled as soon as any filter name is non-empty.
void frmPrefs::FilterNameChanged() {
  cmdPresets->setEnabled(std::any_of(txtFilterName.begin(), txtFilterName.end(),
                                     [](const QLineEdit* b) { return !b->text().isEmpty(); }));
}

// The interval box is usable only while periodic focusing is checked.
void frmPrefs::chkAFPeriodic_Click() { txtAFInterval->setEnabled(chkAFPeriodic->isChecked()); }

// The flat-plan options follow the check box. Outside loading, the balloons are refreshed.
void frmPrefs::chkEnableFlatPlans_Click() {
  const bool on = chkEnableFlatPlans->isChecked();
  chkSpecifyFlatPlans->setEnabled(on);
  txtFlatCount->setEnabled(on);
  if (!loading_) SetBalloons(!chkDisableBalloons->isChecked());
}

// Turning local time off resets the offset text to "0" and disables the box.
void frmPrefs::chkObsLocTime_Click() {
  if (chkObsLocTime->isChecked()) {
    txtUTCOffset->setEnabled(true);
  } else {
    txtUTCOffset->setText(QStringLiteral("0"));
    txtUTCOffset->setEnabled(false);
  }
  if (!loading_) SetBalloons(!chkDisableBalloons->isChecked());
}

// Checking "Disable timing" disables the local-time controls and the reusable-plans option;
// unchecking re-enables them.
void frmPrefs::chkDisableTiming_Click() {
  const bool on = !chkDisableTiming->isChecked();
  for (QWidget* w : std::initializer_list<QWidget*>{chkObsLocTime, txtUTCOffset, lblUTCOffset,
                                                    chkReusablePlans}) {
    w->setEnabled(on);
  }
}

// "Specify file name" is usable only while the domain is empty. Test needs a TestLogin service and
// non-empty domain, user name and password.
void frmPrefs::UpdateLoginControls() {
  chkSpecifyFlatPlans->setEnabled(txtObsDomain->text().isEmpty());
  cmdObsTest->setEnabled(static_cast<bool>(svc_.TestLogin) && !txtObsDomain->text().isEmpty() &&
                         !txtObsUsername->text().isEmpty() && !txtObsPassword->text().isEmpty());
}

// Does nothing before CreateBalloons has run. Off deactivates every balloon. On activates the
// filter boxes and a fixed set of controls, plus the flat-plan and UTC balloons, but only when
// balloons are not disabled in the stored settings, and each of those only while its own box is
// checked.
void frmPrefs::SetBalloons(bool on) {
  if (balloons_.empty()) return;
  auto set = [this](const QWidget* control, bool active) {
    ToolTip* tip = Balloon(control);
    if (tip == nullptr) return;
    if (active) {
      tip->Activate(const_cast<QWidget*>(control));
    } else {
      tip->Deactivate();
    }
  };
  if (!on) {
    for (auto& [control, tip] : balloons_) tip->Deactivate();
    return;
  }
  for (QLineEdit* box : txtFilterName) set(box, true);
  for (const QWidget* w :
       std::initializer_list<const QWidget*>{cmdPresets, txtObsDomain, chkAFBetweenFilters,
                                             txtObsName, txtObsLatitude, txtObsLongitude}) {
    set(w, true);
  }
  // These two follow the setting as stored, not the box as it is now.
  if (!storedDisableBalloons_) {
    set(chkEnableFlatPlans, chkEnableFlatPlans->isChecked());
    set(txtUTCOffset, chkObsLocTime->isChecked());
  }
}

// Returns true when SaveSettings accepts the form. When it rejects it, failed names the field to
// focus. When it throws, the message is shown and nothing is focused.
bool frmPrefs::Save() {
  std::string failed;
  try {
    if (profile::SaveSettings(Form(), svc_.Config, svc_.Prompter, &failed)) return true;
  } catch (const std::exception& e) {
    // The file could not be written; what is in memory is written by the next save.
    svc_.Prompter.Message(kNotSaved + std::string(e.what()), core::MsgIcon::Exclamation);
    return false;
  }
  FocusField(failed);
  return false;
}

// Looks up the line edit by object name, which matches the PrefsForm field names used by the text
// boxes. An empty name or one that matches no line edit is ignored.
void frmPrefs::FocusField(const std::string& name) {
  if (name.empty()) return;
  auto* box = findChild<QLineEdit*>(Q(name));
  if (box == nullptr) return;
  box->setFocus();
  box->selectAll();
}

// The dialog closes only after a successful save.
void frmPrefs::cmdOK_Click() {
  if (Save()) accept();
}

void frmPrefs::cmdPresets_Click() {
  // Nothing is saved behind the user's back (Cancel still undoes everything); the presets use
  // the filter names as saved, so names changed here wait for OK first.
  const PrefsForm form = Form();
  // Compares with the form as loaded: a change to any filter name or to multiple filters stops
  // here with a message.
  if (form.txtFilterName != loaded_.txtFilterName || form.chkHasFilters != loaded_.chkHasFilters) {
    svc_.Prompter.Message(kPresetsNeedSavedFilters, core::MsgIcon::Information);
    return;
  }
  if (svc_.ShowPresets) svc_.ShowPresets(this);
  // Presets may have been added or removed, so the locks are read again from the store.
  UpdateFilterLocks();
}

// Passes the three login fields as they are to the TestLogin service.
void frmPrefs::cmdObsTest_Click() {
  if (!svc_.TestLogin) return;
  svc_.TestLogin(txtObsDomain->text().toStdString(), txtObsUsername->text().toStdString(),
                 txtObsPassword->text().toStdString());
}

// Gets a camera program from the factory (a missing factory counts as the same failure), turns its
// link on if it was off, and copies up to ten filter names into the boxes. Each failing step shows
// its message and stops.
void frmPrefs::cmdGetFromMaxIm_Click() {
  auto say = [this](const char* text) { svc_.Prompter.Message(text, core::MsgIcon::Exclamation); };
  std::unique_ptr<CameraProgram> camera;
  bool wasOn = false;
  try {
    // Throwing here routes a missing factory into the same catch, and the same message, as a
    // failed creation.
    if (!svc_.Camera) throw AutomationError(kObjectError, kCameraProgId, "no camera program");
    camera = svc_.Camera();
    wasOn = camera->LinkEnabled();
  } catch (const std::exception&) {
    say(kNoMaxImScripting);
    return;
  }
  if (!wasOn) {
    try {
      camera->SetLinkEnabled(true);
      // The camera connects meanwhile; the window stays alive.
      for (int i = 0; i < 5001; ++i) QApplication::processEvents();
    } catch (const std::exception&) {
      say(kNoCameraLink);
      return;
    }
  }
  try {
    const std::vector<std::string> names = camera->FilterNames();
    // At most ten names are copied. With more than ten, the first ten are still filled in before
    // the message.
    const std::size_t shown = std::min(names.size(), txtFilterName.size());
    for (std::size_t i = 0; i < shown; ++i) txtFilterName[i]->setText(Q(names[i]));
    if (names.size() > txtFilterName.size()) {
      say(kNoFilterList);
      return;
    }
    // The link is turned off again only if it was off before and the list fit.
    if (!wasOn) camera->SetLinkEnabled(false);
  } catch (const std::exception&) {
    say(kNoFilterList);
  }
}

// Every way of closing (OK, Cancel or the window's close) goes through done, so the balloons are
// always deactivated.
void frmPrefs::done(int result) {
  // Closing releases the balloon tips.
  for (auto& [control, tip] : balloons_) tip->Deactivate();
  QDialog::done(result);
}

}  // namespace korvo::ui
