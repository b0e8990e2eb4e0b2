/*
 * The main planner window puts the target list beside an eight-row image-set editor, a box of plan
 * options, the menus and a right-click menu, and passes each user action to the image-set editor
 * object, the plan or an optional seam. Most handlers follow one order: act through editor_ or a
 * seam, refresh or reset model_, recompute the row warnings in PlanChanged, then copy the editor's
 * state back into the widgets with ShowEditorState. The list shows model_ through
 * SkyWarningsModel, which adds a warning icon and tool tip to flagged rows. The window is the
 * plan's listener, so the plan calls RowsChanged and SelectionChanged back into it. A WindowSeams
 * member left empty disables its menu item or button.
 */
#include "planner/ui/frm_main.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>
#include <exception>
#include <system_error>

#include "catalog/loader/loader.h"
#include "planner/app/startup.h"
#include "planner/core/observation.h"
#include "planner/editor/help_catalog.h"
#include "planner/editor/image_set_editor.h"
#include "planner/files/plan_writer.h"
#include "planner/files/save_plan_as.h"
#include "planner/profile/config.h"
#include "planner/profile/settings.h"
#include "planner/sky/check.h"
#include "planner/sky/gallet_lookup.h"
#include "planner/time/datetime.h"
#include "planner/time/prompter.h"
#include "planner/time/win32time.h"
#include "planner/ui/frm_night_chart.h"
#include "planner/ui/frm_plan_night.h"
#include "planner/ui/frm_rtml.h"
#include "planner/ui/frm_run.h"
#include "planner/ui/help_window.h"
#include "planner/ui/plan_view.h"
#include "planner/ui/services.h"
#include "planner/ui/tool_tip.h"
#include "planner/ui/transfer_progress.h"
#include "platform/text/text.h"

namespace korvo::ui {

// ---------------------------------------------------------------------------------------------
// SkyWarningsModel

/// The plan model as the list shows it: a row with sky warnings carries a warning icon and the
/// warnings as its tool tip.
class SkyWarningsModel final : public QIdentityProxyModel {
 public:
  // The parent owns the proxy; the source model is set afterwards with setSourceModel.
  explicit SkyWarningsModel(QObject* parent) : QIdentityProxyModel(parent) {}

  // Only two roles are answered here: a tool tip in any column and a decoration in column 0, and
  // then only for rows with non-empty warning text; every other request goes to the PlanModel
  // unchanged.
  QVariant data(const QModelIndex& index, int role) const override {
    // The icon stands in the first column; the tool tip answers anywhere on the row.
    if (index.isValid() &&
        (role == Qt::ToolTipRole || (role == Qt::DecorationRole && index.column() == 0))) {
      // A valid index never has a negative row, so the cast cannot wrap.
      const auto row = static_cast<std::size_t>(index.row());
      // warnings_ may hold fewer entries than the model has rows (it is empty when no check ran),
      // and rows past its end simply show no icon.
      if (row < warnings_.size() && !warnings_[row].empty()) {
        if (role == Qt::ToolTipRole) return QString::fromStdString(warnings_[row]);
        return QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning);
      }
    }
    return QIdentityProxyModel::data(index, role);
  }

  // Exposes the per-row texts as PlanChanged last set them, one entry per row or an empty vector.
  const std::vector<std::string>& Warnings() const noexcept { return warnings_; }

  /// Each row's warnings, one a line ("" for none): the icons and tips are asked for again.
  void SetWarnings(std::vector<std::string> warnings) {
    // The vector is taken by value and moved in, so the caller's copy is consumed.
    warnings_ = std::move(warnings);
    // With no rows, index(0, 0) and index(-1, 0) would be invalid, so no signal is sent. The
    // signal covers column 0 from the first row to the last.
    if (rowCount() > 0) {
      emit dataChanged(index(0, 0), index(rowCount() - 1, 0),
                       {Qt::DecorationRole, Qt::ToolTipRole});
    }
  }

 private:
  // Indexed by proxy row; one row's several warnings are joined with "\n".
  std::vector<std::string> warnings_;
};

// ---------------------------------------------------------------------------------------------
// frmMain

namespace {

// Balloon shown on the Apply preset button by SetUpBalloonTips.
constexpr const char* kBalloonPresetTitle = "Reminder";
constexpr const char* kBalloonPresetText =
    "Applying this preset will instantly update your target.";
// Balloon shown on the target list's viewport by SetUpBalloonTips.
constexpr const char* kBalloonListTitle = "Target List Tip";
constexpr const char* kBalloonListText =
    "Right click on either a target in the list or in the empty area for more options.";
// Filter string handed to the chooser for both the load and save profile dialogs.
constexpr const char* kProfileFilter = "Profile files (*.xml)|*.xml||All Files (*.*)|*.*";
// Pixel width of the two timing columns, used only while timing is shown.
constexpr int kTimeColumnWidth = 80;

// Shorthand for the many std::string to QString conversions in this window.
QString Q(const std::string& s) { return QString::fromStdString(s); }

// Sets the object name and hands back the same pointer, so creating, naming and storing a widget
// fit in one expression; the names let the widgets be found with findChild.
template <class T>
T* Named(T* widget, const char* name) {
  widget->setObjectName(QString::fromUtf8(name));
  return widget;
}

// Builds per-row object names, e.g. Indexed("txtCount", 3) gives "txtCount3".
QString Indexed(const char* name, int i) { return QString::fromUtf8(name) + QString::number(i); }

// setText is skipped when the text already matches. ShowEditorState runs after each count
// keystroke, and setText would move the caret of the box being typed in. setText does not emit
// textEdited, so this never loops back into the editor.
void SetBoxText(QLineEdit* box, const std::string& text) {
  const QString t = Q(text);
  if (box->text() != t) box->setText(t);
}

/// Greys a box the way the editor does (0xC0C0C0) or gives it the window background.
void SetBoxEnabled(QLineEdit* box, bool enabled) {
  // Both the active and the disabled Base colours are set, so a disabled box shows the grey
  // whatever the style uses for disabled boxes.
  box->setEnabled(enabled);
  QPalette p = box->palette();
  const QColor base = enabled ? QApplication::palette().color(QPalette::Active, QPalette::Base)
                              : QColor(0xC0, 0xC0, 0xC0);
  p.setColor(QPalette::Base, base);
  p.setColor(QPalette::Disabled, QPalette::Base, base);
  box->setPalette(p);
}

/// The proposed file name of a saved profile: the observatory name, a "/" made "-".
std::string ProfileFileName(std::string obsName) {
  for (char& c : obsName) {
    if (c == '/') c = '-';
  }
  return obsName + ".xml";
}

}  // namespace

// The widgets are built before the window becomes the plan's listener, because plan callbacks
// touch model_, the list and the editor widgets; LoadWindow then fills them.
frmMain::frmMain(MainContext context, WindowSeams seams, QWidget* parent)
    : QMainWindow(parent),
      ctx_(context),
      seams_(std::move(seams)),
      editor_(std::make_unique<editor::ImageSetEditor>(ctx_.Plan, ctx_.Prompter)) {
  setObjectName(QStringLiteral("frmMain"));
  model_ = new PlanModel(
      ctx_.Plan, [this](int row, const QString& text) { RenameFinished(row, text); }, this);
  BuildControls();
  BuildMenus();
  // From here on the plan calls RowsChanged, SelectionChanged and the other listener methods on
  // this window.
  ctx_.Plan.SetListener(this);
  LoadWindow();
}

frmMain::~frmMain() {
  // An in-place rename still open commits when its editor goes with the window's children.
  model_->DetachRename();
  // The plan is unhooked so it makes no further calls into this window once it is gone.
  ctx_.Plan.SetListener(nullptr);
  // The balloons are released while the button and viewport they were activated on still exist,
  // because QWidget deletes its children only after this destructor body.
  presetTip_.reset();
  listTip_.reset();
}

// Builds the list column on the left and, on the right, the banner, the image-set grid and the
// plan options. Each of the eight grid rows feeds its edits to editor_ by row number.
void frmMain::BuildControls() {
  auto* central = new QWidget(this);
  setCentralWidget(central);

  // The plan list and its hint.
  lstTargets = Named(new TargetList(central), "lstTargets");
  listModel_ = new SkyWarningsModel(this);
  listModel_->setSourceModel(model_);
  lstTargets->setModel(listModel_);
  lstTargets->setMinimumWidth(330);
  // The plan's selection is set first, so lstTargets_Click and the editor act on the clicked row.
  lstTargets->RowClicked = [this](int row) {
    ctx_.Plan.Select(row);
    lstTargets_Click();
  };
  // Right clicks open the context menu through lstTargets_MouseUp.
  lstTargets->RightClicked = [this](const QPoint& pos) { lstTargets_MouseUp(pos); };
  auto* hint = new QLabel(QStringLiteral("Right-click for options"), central);
  QFont small = hint->font();
  // The hint is drawn at 85% of the default font size.
  small.setPointSizeF(small.pointSizeF() * 0.85);
  hint->setFont(small);
  lblSkyWarnings = Named(new QLabel(central), "lblSkyWarnings");
  lblSkyWarnings->setToolTip(
      QStringLiteral("Rows with a warning icon may not be observable when planned: point at "
                     "the row for why"));
  // Hidden until PlanChanged finds at least one flagged row.
  lblSkyWarnings->hide();
  auto* listColumn = new QVBoxLayout;
  listColumn->addWidget(lstTargets, 1);
  listColumn->addWidget(lblSkyWarnings);
  listColumn->addWidget(hint);

  // The image-set editor.
  // Its title names the row Update changes; the line under it says when the sets shown were
  // carried over from another entry.
  fraImageSets = Named(new QGroupBox(QStringLiteral("Image sets"), central), "fraImageSets");
  QGroupBox* sets = fraImageSets;
  auto* frame = new QVBoxLayout(sets);
  lblSetsSource = Named(new QLabel(sets), "lblSetsSource");
  lblSetsSource->setWordWrap(true);
  // Dark red; ShowEditorSource shows it only while the editor reports a non-empty copied note.
  lblSetsSource->setStyleSheet(QStringLiteral("color: #a00000;"));
  lblSetsSource->hide();
  frame->addWidget(lblSetsSource);
  auto* grid = new QGridLayout;
  frame->addLayout(grid);
  grid->setHorizontalSpacing(6);
  grid->setVerticalSpacing(3);
  const char* const heads[] = {"Filter", "Num.", "Sec.", "Bin."};
  // Grid row 0 holds the headings, rows 1 to 8 the image sets, row 9 the repeat line, 10 Update
  // and Reset, 11 the presets, 12 Save as new preset and 13 the run time.
  for (int c = 0; c < 4; ++c) grid->addWidget(new QLabel(QString::fromUtf8(heads[c]), sets), 0, c);
  // The count of eight must match the eight entries of each widget array and the rows that
  // ShowEditorState reads from EditorState.
  for (int i = 0; i < 8; ++i) {
    cbFilter[static_cast<std::size_t>(i)] = new QComboBox(sets);
    txtCount[static_cast<std::size_t>(i)] = new QLineEdit(sets);
    txtExposure[static_cast<std::size_t>(i)] = new QLineEdit(sets);
    txtBinning[static_cast<std::size_t>(i)] = new QLineEdit(sets);
    QComboBox* cb = cbFilter[static_cast<std::size_t>(i)];
    QLineEdit* count = txtCount[static_cast<std::size_t>(i)];
    QLineEdit* exposure = txtExposure[static_cast<std::size_t>(i)];
    QLineEdit* binning = txtBinning[static_cast<std::size_t>(i)];
    cb->setObjectName(Indexed("cbFilter", i));
    count->setObjectName(Indexed("txtCount", i));
    exposure->setObjectName(Indexed("txtExposure", i));
    binning->setObjectName(Indexed("txtBinning", i));
    cb->setToolTip(QStringLiteral("Filter to use"));
    count->setToolTip(QStringLiteral("Number of images for this filter"));
    exposure->setToolTip(QStringLiteral("Exposure duration for each image"));
    binning->setToolTip(QStringLiteral("Binning level for this set of images"));
    cb->setMinimumWidth(110);
    for (QLineEdit* box : {count, exposure, binning}) box->setMaximumWidth(64);
    grid->addWidget(cb, i + 1, 0);
    grid->addWidget(count, i + 1, 1);
    grid->addWidget(exposure, i + 1, 2);
    grid->addWidget(binning, i + 1, 3);
    // currentIndexChanged also fires when ShowEditorState clears, refills or sets the combo;
    // syncing_ drops those, so only the user's picks reach the editor. The line edits use
    // textEdited, which fires for user typing only, so they need no such guard.
    connect(cb, &QComboBox::currentIndexChanged, this, [this, i](int index) {
      if (syncing_) return;
      editor_->SelectFilter(i, index);
      ShowEditorState();
    });
    // A count edit re-shows the whole editor state, while exposure and binning edits only pass
    // their text on.
    connect(count, &QLineEdit::textEdited, this, [this, i](const QString& t) {
      editor_->EditCount(i, t.toStdString());
      ShowEditorState();
    });
    connect(exposure, &QLineEdit::textEdited, this,
            [this, i](const QString& t) { editor_->EditExposure(i, t.toStdString()); });
    connect(binning, &QLineEdit::textEdited, this,
            [this, i](const QString& t) { editor_->EditBinning(i, t.toStdString()); });
  }
  txtRepeatCount = Named(new QLineEdit(sets), "txtRepeatCount");
  txtRepeatCount->setToolTip(QStringLiteral("Repeat the image set for this target"));
  txtRepeatCount->setMaximumWidth(48);
  connect(txtRepeatCount, &QLineEdit::textEdited, this,
          [this](const QString& t) { editor_->EditRepeat(t.toStdString()); });
  auto* repeat = new QHBoxLayout;
  repeat->setSpacing(6);
  repeat->addWidget(new QLabel(QStringLiteral("Repeat above image set"), sets));
  repeat->addWidget(txtRepeatCount);
  repeat->addWidget(new QLabel(QStringLiteral("times"), sets));
  repeat->addStretch(1);
  // The repeat line and the lines below it span all four grid columns.
  grid->addLayout(repeat, 9, 0, 1, 4);

  cmdUpdate = Named(new QPushButton(QStringLiteral("Update"), sets), "cmdUpdate");
  cmdUpdate->setToolTip(QStringLiteral("Save the image specs to the current target"));
  cmdReset = Named(new QPushButton(QStringLiteral("Reset"), sets), "cmdReset");
  cmdReset->setToolTip(QStringLiteral("Clear the image specs"));
  connect(cmdUpdate, &QPushButton::clicked, this, [this] { cmdUpdate_Click(); });
  connect(cmdReset, &QPushButton::clicked, this, [this] { cmdReset_Click(); });
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(cmdUpdate);
  buttons->addWidget(cmdReset);
  grid->addLayout(buttons, 10, 0, 1, 4);

  cbPresets = Named(new QComboBox(sets), "cbPresets");
  cbPresets->setToolTip(QStringLiteral("Pre-defined image sets (create in preferences)"));
  cmdApplyPreset = Named(new QPushButton(QStringLiteral("Apply"), sets), "cmdApplyPreset");
  cmdApplyPreset->setToolTip(QStringLiteral("Fill in image specs with selected preset"));
  cmdSaveAsPreset =
      Named(new QPushButton(QStringLiteral("Save as new preset"), sets), "cmdSaveAsPreset");
  cmdSaveAsPreset->setToolTip(QStringLiteral("Save the image specs as a new preset"));
  connect(cmdApplyPreset, &QPushButton::clicked, this, [this] { cmdApplyPreset_Click(); });
  connect(cmdSaveAsPreset, &QPushButton::clicked, this, [this] { cmdSaveAsPreset_Click(); });
  auto* presets = new QHBoxLayout;
  presets->addWidget(new QLabel(QStringLiteral("Presets:"), sets));
  presets->addWidget(cbPresets, 1);
  presets->addWidget(cmdApplyPreset);
  grid->addLayout(presets, 11, 0, 1, 4);
  grid->addWidget(cmdSaveAsPreset, 12, 0, 1, 4);

  lblRunTime = Named(new QLabel(sets), "lblRunTime");
  grid->addWidget(lblRunTime, 13, 0, 1, 4);

  // Plan-level options.
  auto* options = new QGroupBox(QStringLiteral("Plan options"), central);
  chkDuskFlats = Named(new QCheckBox(QStringLiteral("Dusk flats"), options), "chkDuskFlats");
  chkDuskFlats->setToolTip(QStringLiteral("Do sky flats at dusk"));
  chkDawnFlats = Named(new QCheckBox(QStringLiteral("Dawn flats"), options), "chkDawnFlats");
  chkDawnFlats->setToolTip(QStringLiteral("Do sky-flats at dawn"));
  chkShutdown =
      Named(new QCheckBox(QStringLiteral("Shutdown at end of run"), options), "chkShutdown");
  chkShutdown->setToolTip(QStringLiteral("Shut down observatory after this run"));
  // The three options write straight into the plan's fields; nothing else is refreshed.
  connect(chkDuskFlats, &QCheckBox::toggled, this, [this](bool on) { ctx_.Plan.DuskFlats = on; });
  connect(chkDawnFlats, &QCheckBox::toggled, this, [this](bool on) { ctx_.Plan.DawnFlats = on; });
  connect(chkShutdown, &QCheckBox::toggled, this, [this](bool on) { ctx_.Plan.Shutdown = on; });
  cmdStartup =
      Named(new QPushButton(QStringLiteral("Startup: Open && Chill"), options), "cmdStartup");
  connect(cmdStartup, &QPushButton::clicked, this, [this] { cmdStartup_Click(); });
  hypAutoFlat = Named(new QLabel(QStringLiteral("<a href=\"help\">Sky flat help</a>"), options),
                      "hypAutoFlat");
  hypAutoFlat->setToolTip(QStringLiteral("Display Planner Help for sky-flats"));
  // The link's href is ignored; any activation opens the sky-flat help topic.
  connect(hypAutoFlat, &QLabel::linkActivated, this,
          [this] { ShowHelp(editor::topics::kAutoFlat); });
  hypPlanHelp = Named(
      new QLabel(QStringLiteral("<a href=\"doc\">Plan format specs, sample plans, and more</a>"),
                 options),
      "hypPlanHelp");
  hypPlanHelp->setWordWrap(true);
  connect(hypPlanHelp, &QLabel::linkActivated, this, [this] { mnuPlanDoc_Click(); });
  auto* flats = new QHBoxLayout;
  flats->addWidget(chkDuskFlats);
  flats->addWidget(chkDawnFlats);
  flats->addStretch(1);
  flats->addWidget(hypAutoFlat);
  auto* optionsLayout = new QVBoxLayout(options);
  optionsLayout->addLayout(flats);
  optionsLayout->addWidget(chkShutdown);
  optionsLayout->addWidget(cmdStartup);
  optionsLayout->addWidget(hypPlanHelp);

  // Banner clicks are caught in eventFilter, which opens the home page.
  imgBanner = Named(new QLabel(central), "imgBanner");
  imgBanner->setToolTip(QStringLiteral("Show the Korvo home page (internet required)"));
  // The banner shows the application icon at 48×48 pixels.
  imgBanner->setPixmap(QApplication::windowIcon().pixmap(48, 48));
  imgBanner->setCursor(Qt::PointingHandCursor);
  imgBanner->installEventFilter(this);
  auto* bannerText = new QLabel(QStringLiteral("Korvo Planner"), central);
  QFont big = bannerText->font();
  big.setBold(true);
  big.setPointSizeF(big.pointSizeF() * 1.4);
  bannerText->setFont(big);
  auto* banner = new QHBoxLayout;
  banner->addWidget(imgBanner);
  banner->addWidget(bannerText, 1);

  auto* right = new QVBoxLayout;
  right->addLayout(banner);
  right->addWidget(sets);
  right->addWidget(options);
  right->addStretch(1);
  auto* layout = new QHBoxLayout(central);
  // Stretch 1 against 0 gives the list every extra pixel of width while the right column keeps its
  // natural size.
  layout->addLayout(listColumn, 1);
  layout->addLayout(right, 0);
  resize(760, 620);
}

void frmMain::BuildMenus() {
  // Adds, names and connects one action and returns it, so the caller can keep it and enable or
  // disable it later.
  auto action = [this](QMenu* menu, const char* name, const char* caption, auto handler) {
    QAction* a = menu->addAction(QString::fromUtf8(caption));
    a->setObjectName(QString::fromUtf8(name));
    connect(a, &QAction::triggered, this, handler);
    return a;
  };
  QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
  file->setObjectName(QStringLiteral("mnuFile"));
  mnuNewPlan = action(file, "mnuNewPlan", "New Plan", [this] { mnuNewPlan_Click(); });
  mnuSaveAs = action(file, "mnuSaveAs", "Save Plan As...", [this] { mnuSaveAs_Click(); });
  file->addSeparator();
  mnuLoadProfile = action(file, "mnuLoadProfile", "Load Observatory Profile...",
                          [this] { mnuLoadProfile_Click(); });
  mnuSaveProfile = action(file, "mnuSaveProfile", "Save Observatory Profile...",
                          [this] { mnuSaveProfile_Click(); });
  file->addSeparator();
  // Wraps an import seam: it runs the import with this window as parent, then rebuilds everything
  // from the plan, since an import may add or replace any rows. The model is reset, not just
  // refreshed, and the plan's selected row is applied again. An empty seam gives a lambda that
  // does nothing, and its menu item is disabled below.
  auto seam = [this](const std::function<void(QWidget*)>& open) {
    return [this, open] {
      if (open) {
        open(this);
        model_->Reset();
        PlanChanged();
        SelectionChanged(ctx_.Plan.SelectedRow());
        ShowEditorState();
      }
    };
  };
  mnuImportPlan = action(file, "mnuImportPlan", "Import Korvo Plan...", seam(seams_.ImportPlan));
  mnuSkyData =
      action(file, "mnuSkyData", "Import TheSky Data Wizard...", seam(seams_.ImportSkyData));
  mnuMosaic = action(file, "mnuMosaic", "Import TheSky Mosaic...", seam(seams_.ImportMosaic));
  mnuSkyTools = action(file, "mnuSkyTools", "Import SkyTools List...", seam(seams_.ImportSkyTools));
  mnuImportPlan->setEnabled(static_cast<bool>(seams_.ImportPlan));
  mnuSkyData->setEnabled(static_cast<bool>(seams_.ImportSkyData));
  mnuMosaic->setEnabled(static_cast<bool>(seams_.ImportMosaic));
  mnuSkyTools->setEnabled(static_cast<bool>(seams_.ImportSkyTools));
  file->addSeparator();
  // Exit goes through close(), so closeEvent can still refuse while the editor holds edits.
  mnuExit = action(file, "mnuExit", "Exit", [this] { close(); });

  QMenu* tools = menuBar()->addMenu(QStringLiteral("&Tools"));
  tools->setObjectName(QStringLiteral("mnuTools"));
  mnuPresets = action(tools, "mnuPresets", "Presets...", [this] { mnuPresets_Click(); });
  mnuPrefs = action(tools, "mnuPrefs", "Preferences...", [this] { mnuPrefs_Click(); });
  mnuPrefs->setEnabled(static_cast<bool>(seams_.Preferences));
  mnuNightChart =
      action(tools, "mnuNightChart", "Night Chart...", [this] { mnuNightChart_Click(); });
  mnuPlanNight =
      action(tools, "mnuPlanNight", "Plan the Ni&ght...", [this] { mnuPlanNight_Click(); });

  QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
  help->setObjectName(QStringLiteral("mnuHelp"));
  // An empty topic opens the help contents.
  mnuHelpItem[0] = action(help, "mnuHelpItem0", "Contents", [this] { ShowHelp(""); });
  mnuHelpItem[1] = action(help, "mnuHelpItem1", "Index", [this] { ShowHelp("index"); });
  mnuTipOfDay = action(help, "mnuTipOfDay", "Tip of Day", [this] { mnuTipOfDay_Click(); });
  help->addSeparator();
  mnuPlanDoc = action(help, "mnuPlanDoc", "Plan Specs && Samples", [this] { mnuPlanDoc_Click(); });
  help->addSeparator();
  mnuAbout = action(help, "mnuAbout", "About...", [this] { mnuAbout_Click(); });

  // Kept out of the menu bar; lstTargets_MouseUp sets its enables and pops it up.
  mnuListPopup = new QMenu(QStringLiteral("TargetListPopup"), this);
  mnuListPopup->setObjectName(QStringLiteral("mnuListPopup"));
  mnuRenameTarget =
      action(mnuListPopup, "mnuRenameTarget", "Rename", [this] { mnuRenameTarget_Click(); });
  mnuEditTarget =
      action(mnuListPopup, "mnuEditTarget", "Edit...", [this] { mnuEditTarget_Click(); });
  mnuDeleteTarget =
      action(mnuListPopup, "mnuDeleteTarget", "Delete", [this] { mnuDeleteTarget_Click(); });
  mnuListPopup->addSeparator();
  mnuAddTarget =
      action(mnuListPopup, "mnuAddTarget", "Add New Target...", [this] { mnuAddTarget_Click(); });
  mnuAddCalFrames = action(mnuListPopup, "mnuAddCalFrames", "Add Cal Frames...",
                           [this] { mnuAddCalFrames_Click(); });
  BuildKeyboard();
}

void frmMain::LoadWindow() {
  const profile::ObservatorySettings& s = ctx_.Settings;
  setWindowTitle(Q("Create Plan for " + s.ObsName));
  // The editor learns whether presets exist before Load runs.
  editor_->SetPresetsAvailable(seams_.Presets != nullptr);
  editor_->Load();
  RefreshPresetCombo();
  SizeListColumns();
  SetUpBalloonTips();
  // The error_code overload never throws, so a profiles folder that cannot be made is silently
  // skipped.
  std::error_code ec;
  if (!ctx_.Paths.ProfilesFolder.empty()) {
    std::filesystem::create_directories(ctx_.Paths.ProfilesFolder, ec);
  }
  // Every window load sets the dome-open and chill times to 0 and the chill temperature to -20.
  ctx_.Plan.m_dtDomeOpenTime = 0;
  ctx_.Plan.m_dtChillTime = 0;
  ctx_.Plan.m_iChillTemp = -20;
  // The catalog is optional: without the component its features stay hidden, without a word.
  gallet::CreateResult created = gallet::CreateObject("Gallet.Catalog");
  // gallet_ stays empty when the component cannot be created; each later use checks it first.
  gallet_ = std::shared_ptr<gallet::Catalog>(std::move(created.object));
  ShowEditorState();
  PlanChanged();
}

// A full reload: settings are read again from the config, the editor re-reads its own, and the
// widgets are refreshed in the same order as at startup. The model is refreshed because row text
// may depend on the settings.
void frmMain::SettingsReloaded() {
  ctx_.Settings = profile::LoadSettings(ctx_.Config);
  editor_->SettingsReloaded();
  RefreshPresetCombo();
  SizeListColumns();
  SetUpBalloonTips();
  setWindowTitle(Q("Create Plan for " + ctx_.Settings.ObsName));
  model_->Refresh();
  PlanChanged();
  ShowEditorState();
}

void frmMain::ShowEditorState() {
  // syncing_ stays true across the whole body, so every signal sent while the widgets are written
  // is ignored; the body has no early return that could leave it set.
  syncing_ = true;
  const editor::EditorState& st = editor_->State();
  for (std::size_t i = 0; i < 8; ++i) {
    const editor::EditorRow& r = st.Rows[i];
    QComboBox* cb = cbFilter[i];
    QStringList items;
    for (const std::string& item : r.FilterItems) items << Q(item);
    QStringList shown;
    for (int k = 0; k < cb->count(); ++k) shown << cb->itemText(k);
    // The items are replaced only when they differ, so the combo is not cleared and refilled on
    // every call.
    if (shown != items) {
      cb->clear();
      cb->addItems(items);
    }
    // An index of -1 leaves the combo with no current item; the change signal this sends is
    // dropped by syncing_.
    cb->setCurrentIndex(r.FilterIndex);
    cb->setEnabled(r.FilterEnabled);
    SetBoxText(txtCount[i], r.Count);
    SetBoxText(txtExposure[i], r.Exposure);
    SetBoxText(txtBinning[i], r.Binning);
    for (QLineEdit* box : {txtCount[i], txtExposure[i], txtBinning[i]}) {
      SetBoxEnabled(box, r.BoxesEnabled);
      box->setVisible(r.Shown);
    }
    cb->setVisible(r.Shown);
  }
  SetBoxText(txtRepeatCount, st.Repeat);
  lblRunTime->setText(Q(st.RunTime));
  ShowEditorSource();
  const editor::EditorEnables& e = st.Enables;
  cbPresets->setEnabled(e.Presets);
  cmdApplyPreset->setEnabled(e.ApplyPreset);
  cmdSaveAsPreset->setEnabled(e.SaveAsPreset);
  txtRepeatCount->setEnabled(e.Repeat);
  cmdReset->setEnabled(e.Reset);
  cmdUpdate->setEnabled(e.Update);
  mnuPresets->setEnabled(e.PresetsMenu);
  // The startup button needs both the editor's enable and a StartupOptions seam.
  cmdStartup->setEnabled(e.Startup && static_cast<bool>(seams_.StartupOptions));
  // The keyboard enables follow the editor's enables set just above.
  RefreshKeyboardEnables();
  syncing_ = false;
}

void frmMain::ShowEditorSource() {
  // The frame's title names the row that Update changes.
  fraImageSets->setTitle(Q(editor_->Heading()));
  const std::string copied = editor_->CopiedNote();
  lblSetsSource->setText(Q(copied));
  lblSetsSource->setVisible(!copied.empty());
}

void frmMain::SizeListColumns() {
  QHeaderView* header = lstTargets->header();
  header->setStretchLastSection(false);
  // Column 0 takes all spare width; column 3 is always hidden, and columns 1 and 2 are hidden
  // while DisableTiming is set.
  header->setSectionResizeMode(0, QHeaderView::Stretch);
  lstTargets->setColumnHidden(3, true);
  const bool timing = !ctx_.Settings.DisableTiming;
  lstTargets->setColumnHidden(1, !timing);
  lstTargets->setColumnHidden(2, !timing);
  if (timing) {
    lstTargets->setColumnWidth(1, kTimeColumnWidth);
    lstTargets->setColumnWidth(2, kTimeColumnWidth);
  }
}

void frmMain::SetUpBalloonTips() {
  // Both balloons are released first, so each call replaces them and a setting that disables
  // balloons removes them.
  presetTip_.reset();
  listTip_.reset();
  if (ctx_.Settings.DisableBalloons) return;
  auto make = [](QWidget* control, const char* title, const char* text) {
    auto tip = std::make_unique<ToolTip>();
    tip->SetStyle(1);
    tip->SetIcon(ToolTip::kInfoIcon);
    tip->SetVisibleTime(5000);
    tip->SetDelayTime(100);
    tip->SetTitle(QString::fromUtf8(title));
    tip->SetTipText(QString::fromUtf8(text));
    tip->Activate(control);
    return tip;
  };
  presetTip_ = make(cmdApplyPreset, kBalloonPresetTitle, kBalloonPresetText);
  // The balloon sits on the viewport, where an item view receives its mouse events.
  listTip_ = make(lstTargets->viewport(), kBalloonListTitle, kBalloonListText);
}

void frmMain::RefreshPresetCombo() {
  // The combo stays empty without a presets seam or without filters in the settings.
  cbPresets->clear();
  if (seams_.Presets == nullptr || !ctx_.Settings.HasFilters) return;
  const std::vector<std::string> names = seams_.Presets->PresetNames();
  for (const std::string& name : names) cbPresets->addItem(Q(name));
  if (names.empty()) {
    editor_->DisableApplyPreset();  // never enabled here: the editor's enables decide that
    cmdApplyPreset->setEnabled(false);
  } else {
    // With at least one name the first is selected, so Apply always has a current preset name.
    cbPresets->setCurrentIndex(0);
  }
}

void frmMain::cmdApplyPreset_Click() {
  // Without presets or a listed name the click does nothing, not even Update.
  if (seams_.Presets == nullptr || cbPresets->count() == 0) return;
  seams_.Presets->ApplyPreset(cbPresets->currentText().toStdString(), *editor_);
  // Update runs even when no preset matched, so the rows' numbers get its checks.
  cmdUpdate_Click();
}

void frmMain::cmdSaveAsPreset_Click() {
  if (seams_.Presets == nullptr) return;
  // The preset is built from the editor's current state; the combo is refilled afterwards so it
  // lists the new one.
  seams_.Presets->SaveAsPreset(this, editor_->State());
  RefreshPresetCombo();
  ShowEditorState();
}

void frmMain::FocusFailedField() {
  // After Update or an edit, puts the caret in the box the editor's checks rejected and selects
  // its text, so the user can retype it. For Repeat the row is ignored; for None nothing changes.
  const editor::FieldRef& f = editor_->Failed();
  QLineEdit* box = nullptr;
  const std::size_t row = static_cast<std::size_t>(f.Row);
  switch (f.Field) {
    case editor::EditorField::Count:
      box = txtCount[row];
      break;
    case editor::EditorField::Exposure:
      box = txtExposure[row];
      break;
    case editor::EditorField::Binning:
      box = txtBinning[row];
      break;
    case editor::EditorField::Repeat:
      box = txtRepeatCount;
      break;
    case editor::EditorField::None:
      return;
  }
  box->setFocus();
  box->selectAll();
}

// --- PlanListener ---

void frmMain::RowsChanged() {
  // Rows may have been added or removed, so the model is reset rather than refreshed; a reset
  // clears the view's selection, which SelectionChanged then applies again.
  model_->Reset();
  PlanChanged();
  SelectionChanged(ctx_.Plan.SelectedRow());
}

// The per-row texts as the list shows them, taken from the proxy.
const std::vector<std::string>& frmMain::RowSkyWarnings() const noexcept {
  return listModel_->Warnings();
}

void frmMain::PlanChanged() {
  const core::Plan& plan = ctx_.Plan;  // read only: keeps the plan's cached row ends
  std::vector<std::string> rows;
  skyWarnings_.clear();
  // The sky check runs only when the settings give a site and the plan has rows; without it, only
  // overrun notes can flag rows.
  if (sky::SiteFrom(ctx_.Settings, std::nullopt) && !plan.Empty()) {
    try {
      const sky::SkyCheck check =
          sky::CheckPlan(plan, ctx_.Settings, std::nullopt,
                         gallet_ ? sky::CatalogLookup(*gallet_) : sky::DeepSkyLookup{});
      // The vector is sized to the plan so each warning's row indexes it directly.
      rows.resize(static_cast<std::size_t>(plan.Count()));
      for (const sky::SkyWarning& w : check.warnings) {
        std::string& row = rows[static_cast<std::size_t>(w.row)];
        // Several warnings for one row are joined by newlines, e.g. "A" then "B" gives "A\nB";
        // skyWarnings_ keeps each text on its own for TellSkyWarnings.
        row += (row.empty() ? "" : "\n") + w.text;
        skyWarnings_.push_back(w.text);
      }
    } catch (const std::exception&) {
      // A time the sky cannot be computed for (before 1960): no warnings to show.
      rows.clear();
      skyWarnings_.clear();
    }
  }
  // A row that runs into the next one (a delete or an edit re-timed it, and the user kept it).
  for (int i = 0; i < plan.Count(); ++i) {
    const std::optional<core::Overrun> over = plan.OverrunOf(i);
    if (!over) continue;
    // Sized again because the sky check may have been skipped or cleared; resizing to the same
    // size changes nothing.
    rows.resize(static_cast<std::size_t>(plan.Count()));
    std::string& row = rows[static_cast<std::size_t>(i)];
    const std::string text =
        plan.At(i).name + " runs into " + over->Next + " by " + core::FormatHms(over->Days) + ".";
    // The overrun note goes in front of the row's sky text, e.g. a row holding "X" becomes "<name>
    // runs into <next> by <duration>.\nX".
    row.insert(0, text + (row.empty() ? "" : "\n"));
  }
  // Rows are counted, not warnings: a row with three warnings counts once.
  const auto flagged =
      std::count_if(rows.begin(), rows.end(), [](const std::string& w) { return !w.empty(); });
  listModel_->SetWarnings(std::move(rows));
  // Exactly one flagged row takes the singular text; any other count, zero included, takes the
  // plural, though zero hides the label.
  lblSkyWarnings->setText(flagged == 1 ? QStringLiteral("1 target has warnings")
                                       : QString::number(flagged) +
                                             QStringLiteral(" targets have warnings"));
  lblSkyWarnings->setVisible(flagged > 0);
  // A closed chart is drawn afresh when it is opened again.
  if (nightChart_ != nullptr && nightChart_->isVisible()) nightChart_->Redraw();
}

void frmMain::SelectionChanged(int row) {
  // Any add or delete moves the highlight: the editor's frame names the row Update changes.
  ShowEditorSource();
  // An index out of range, -1 included, clears both the selection and the current index.
  QItemSelectionModel* sel = lstTargets->selectionModel();
  if (row < 0 || row >= model_->rowCount()) {
    sel->clearSelection();
    sel->setCurrentIndex(QModelIndex(), QItemSelectionModel::Clear);
    return;
  }
  // The index comes from the proxy, since the view shows listModel_ and not model_.
  const QModelIndex index = listModel_->index(row, 0);
  sel->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  lstTargets->scrollTo(index);
}

// The row argument is not used; lstTargets_Click acts on the plan's selected row.
void frmMain::ShowInEditor(int /*row*/) { lstTargets_Click(); }

void frmMain::BringToFront() {
  // A hidden window is not brought forward.
  if (isVisible()) BringWindowToFront(this);
}

// --- handlers ---

void frmMain::lstTargets_Click() {
  // The list balloon is withdrawn at the first click on the list.
  if (listTip_ && !ctx_.Settings.DisableBalloons) listTip_->Deactivate();
  editor_->Click();
  ShowEditorState();
}

void frmMain::cmdUpdate_Click() {
  // After Update the model is refreshed in place, since rows keep their places while their text
  // and times may change; the failed box then gets the focus.
  editor_->Update();
  model_->Refresh();
  PlanChanged();
  ShowEditorState();
  FocusFailedField();
}

void frmMain::cmdReset_Click() {
  // Same refresh order as Update, without moving the focus.
  editor_->Reset();
  model_->Refresh();
  PlanChanged();
  ShowEditorState();
}

void frmMain::mnuNewPlan_Click() {
  // The options are cleared only when NewPlan returns true; the editor state is shown either way.
  if (editor_->NewPlan()) {
    // A new plan starts without the last one's flats and shutdown.
    for (QCheckBox* option : {chkDuskFlats, chkDawnFlats, chkShutdown}) option->setChecked(false);
  }
  ShowEditorState();
}

void frmMain::mnuSaveAs_Click() {
  // Everything the save needs is built on the stack for this one call and released when it
  // returns.
  CommentsDialogSource comments(this);
  QtTransferRunner transfer(this);
  files::RemoteObservatory remote(ctx_.Prompter, transfer);
  files::KorvoHandOver handOver(ctx_.Plan, ctx_.Settings, ctx_.Plan.Time(), ctx_.Prompter,
                                ctx_.Documents, &frmRun::Of(this), remote);
  handOver.SetKorvoProbe(seams_.FindKorvo);
  TextEditorOpener textEditor(ctx_.Documents);
  frmRTML& rtmlDialog =
      frmRTML::Of(this, ctx_.Prompter, [this](const std::string& topic) { ShowHelp(topic); });
  files::RtmlExport rtml(ctx_.Plan, ctx_.Prompter, rtmlDialog, textEditor,
                         files::DefaultWriterContext(), ctx_.Config.ProfilePath());
  const files::SaveServices services{ctx_.Chooser, comments, ctx_.Documents, handOver, rtml};
  files::PlanSaver saver(ctx_.Plan, ctx_.Config, ctx_.Startup, ctx_.Prompter, services,
                         files::DefaultWriterContext());
  const bool saved = saver.SavePlanAs();
  // A save that wrote no files is not remembered and nothing is shown.
  if (saved && !saver.Written().empty()) {
    lastSavedPlan_ = saver.Written().front();
    ShowSaved(saver.Written());
  }
  ShowEditorState();
  // Sky warnings are told only after a save that succeeded.
  if (saved) TellSkyWarnings();
}

void frmMain::TellSkyWarnings() {
  // Told, never asked: the plan is saved as it is.
  if (!ctx_.Settings.WarnSkyOnSave) return;
  // PlanChanged runs first, so skyWarnings_ matches the plan just saved.
  PlanChanged();
  if (skyWarnings_.empty()) return;
  std::string text = "The plan was saved. These targets may not be observable as planned:\r\n";
  // Each warning starts a new line after the heading.
  for (const std::string& w : skyWarnings_) text += "\r\n" + w;
  text +=
      "\r\n\r\n(\"Warn about observability when saving\" in the preferences turns this message "
      "off.)";
  ctx_.Prompter.Message(text, core::MsgIcon::Information);
}

void frmMain::mnuNightChart_Click() {
  // The chart is created once and kept as a child of this window; later calls only redraw it and
  // bring it forward.
  if (nightChart_ == nullptr) {
    NightChartContext context{ctx_.Plan,
                              ctx_.Settings,
                              ctx_.Chooser,
                              ctx_.Prompter,
                              [this](std::string_view name) -> std::optional<sky::Equatorial> {
                                // gallet_ is checked on every lookup, because closeEvent may have
                                // released it after the chart was made.
                                if (!gallet_) return std::nullopt;
                                return sky::CatalogLookup(*gallet_)(name);
                              },
                              seams_.Preferences
                                  ? std::function<void()>([this] { mnuPrefs_Click(); })
                                  : std::function<void()>()};
    nightChart_ = new frmNightChart(std::move(context), this);
  } else {
    nightChart_->Redraw();
  }
  BringWindowToFront(nightChart_);
}

void frmMain::mnuPlanNight_Click() {
  // The dialog is modal and lives on the stack; it is destroyed when exec returns.
  frmPlanNight dialog({ctx_.Plan, ctx_.Settings,
                       [this](std::string_view name) -> std::optional<sky::Equatorial> {
                         if (!gallet_) return std::nullopt;
                         return sky::CatalogLookup(*gallet_)(name);
                       }},
                      this);
  dialog.exec();
}

void frmMain::mnuLoadProfile_Click() {
  const files::FileDialogRequest request{"Load Observatory Profile", ".xml", "", kProfileFilter,
                                         ctx_.Paths.ProfilesFolder.string()};
  const std::optional<std::string> chosen = ctx_.Chooser.ChooseOpenFile(request);
  if (!chosen) return;
  // The chosen file is read before it replaces the profile: a broken one is named in the
  // message and the current profile stays as it is.
  try {
    // ProgramEnd is caught before std::exception, so it ends the load with no further message
    // instead of a report of a broken file.
    profile::Config probe(*chosen, ctx_.Prompter);
    probe.FindProfileKey("");
  } catch (const profile::ProgramEnd&) {
    return;
  } catch (const std::exception& e) {
    ctx_.Prompter.Message("Failed to load config file " + *chosen + "\r\n" + e.what(),
                          core::MsgIcon::Critical);
    return;
  }
  try {
    const std::string bytes = text::ReadFileBytes(*chosen);
    // The chosen file's bytes replace the profile file in one atomic write, readable by the owner
    // only.
    text::AtomicWriteFile(ctx_.Config.ProfilePath(), bytes, {.ownerOnly = true});
  } catch (const std::exception& e) {
    ctx_.Prompter.Message(std::string("The observatory profile was not loaded.\r\n") + e.what(),
                          core::MsgIcon::Exclamation);
    return;
  }
  // The config drops what it held of the old profile before SettingsReloaded reads the new one.
  ctx_.Config.DiscardProfile();
  SettingsReloaded();
}

// Copies the current profile file byte for byte to the chosen path, proposing a name made from the
// observatory name; success is silent and a failure is shown.
void frmMain::mnuSaveProfile_Click() {
  const files::FileDialogRequest request{"Save Observatory Profile", ".xml",
                                         ProfileFileName(ctx_.Settings.ObsName), kProfileFilter,
                                         ctx_.Paths.ProfilesFolder.string()};
  const std::optional<std::string> chosen = ctx_.Chooser.ChooseSaveFile(request);
  if (!chosen) return;
  try {
    const std::string bytes = text::ReadFileBytes(ctx_.Config.ProfilePath());
    text::AtomicWriteFile(*chosen, bytes, {.ownerOnly = true});
  } catch (const std::exception& e) {
    ctx_.Prompter.Message(std::string("The observatory profile was not saved.\r\n") + e.what(),
                          core::MsgIcon::Exclamation);
  }
}

void frmMain::Add(bool calibration) {
  // Calibration frames and targets use separate dialog factories; an empty one makes the command
  // do nothing.
  const auto& factory = calibration ? seams_.CalibrationDialog : seams_.TargetDialog;
  if (!factory) return;
  // BeginAdd may refuse, in which case no dialog opens.
  const std::optional<editor::AddContext> add = editor_->BeginAdd();
  if (!add) return;
  {
    // The inner scope destroys the dialog before the list and editor are refreshed.
    std::unique_ptr<EntryDialog> dialog = factory();
    dialog->InitForAdd(add->Previous, add->PreviousSpanHrs);
    dialog->ShowModal(this);
  }
  // The refresh runs whether or not the dialog added anything.
  model_->Refresh();
  PlanChanged();
  ShowEditorState();
}

void frmMain::mnuAddTarget_Click() { Add(false); }

void frmMain::mnuAddCalFrames_Click() { Add(true); }

void frmMain::mnuEditTarget_Click() {
  const int row = ctx_.Plan.SelectedRow();
  if (row < 0) return;
  // A reference into the plan is handed to the dialog, so its changes land in the entry itself.
  core::Observation& entry = ctx_.Plan.At(row);
  const bool calibration = entry.IsCalType();
  const auto& factory = calibration ? seams_.CalibrationDialog : seams_.TargetDialog;
  if (!factory) return;
  bool ok = true;
  // The plan's ends are taken before the dialog so FinishEdit can compare them with the ends after
  // it.
  const core::PlanEnds ends = ctx_.Plan.Ends();
  {
    std::unique_ptr<EntryDialog> dialog = factory();
    dialog->InitForEdit(entry);
    dialog->ShowModal(this);
    // A calibration dialog always counts as accepted; a target dialog counts only when its OK
    // reports true.
    ok = calibration || dialog->OK();
  }
  editor_->FinishEdit(ok, ends);
  model_->Refresh();
  PlanChanged();
  ShowEditorState();
  FocusFailedField();
}

void frmMain::mnuDeleteTarget_Click() {
  editor_->DeleteSelected();
  model_->Refresh();
  PlanChanged();
  ShowEditorState();
}

void frmMain::mnuRenameTarget_Click() {
  const int row = ctx_.Plan.SelectedRow();
  if (row < 0) return;
  // Opens the in-place editor on column 0; the commit comes back through the PlanModel callback
  // into RenameFinished.
  lstTargets->edit(listModel_->index(row, 0));
}

void frmMain::RenameFinished(int row, const QString& text) {
  // A commit for a row that is no longer selected is dropped, since RenameSelected acts on the
  // selection.
  if (row != ctx_.Plan.SelectedRow()) return;
  editor_->RenameSelected(text.toStdString());
  // Warnings are recomputed because overrun notes include the row's name.
  PlanChanged();
}

void frmMain::lstTargets_MouseUp(const QPoint& viewportPos, bool show) {
  const int under = lstTargets->indexAt(viewportPos).row();
  // A right click on another row selects it first, as a left click does (with the question
  // about edits not yet stored); its commands then act on the row under the mouse.
  if (under >= 0 && under != ctx_.Plan.SelectedRow()) {
    ctx_.Plan.Select(under);
    lstTargets_Click();
  }
  const int selected = ctx_.Plan.SelectedRow();
  // A click on the empty area (row -1) leaves the selection as it was and disables Rename, Edit
  // and Delete; e.g. a right click on row 2 while row 0 is selected selects row 2, and its
  // commands are enabled.
  const bool onSelected = !ctx_.Plan.Empty() && under >= 0 && under == selected;
  bool editable = false;
  if (onSelected) {
    // Edit is enabled only when a dialog factory exists for the entry's kind.
    editable = ctx_.Plan.At(selected).IsCalType() ? static_cast<bool>(seams_.CalibrationDialog)
                                                  : static_cast<bool>(seams_.TargetDialog);
  }
  mnuRenameTarget->setEnabled(onSelected);
  mnuEditTarget->setEnabled(editable);
  mnuDeleteTarget->setEnabled(onSelected);
  mnuAddTarget->setEnabled(static_cast<bool>(seams_.TargetDialog));
  mnuAddCalFrames->setEnabled(static_cast<bool>(seams_.CalibrationDialog));
  // With show false only the enables are updated and no menu appears.
  if (show) mnuListPopup->popup(lstTargets->viewport()->mapToGlobal(viewportPos));
}

void frmMain::cmdStartup_Click() {
  // With no StartupOptions seam the click does nothing.
  if (seams_.StartupOptions) seams_.StartupOptions(this);
}

void frmMain::mnuPrefs_Click() {
  if (!seams_.Preferences) return;
  // With targets in the list the dialog keeps the timing and filter settings as they are, so
  // the plan and the editor's rows stay as they were.
  const bool planOpen = !ctx_.Plan.Empty();
  // planOpen is read before the dialog, so a plan that was empty then takes the full reload.
  seams_.Preferences(this);
  if (!planOpen) {
    SettingsReloaded();
    return;
  }
  // The lighter path: settings are read again but the editor keeps its rows and only its enables
  // are refreshed, and the list columns keep their sizes.
  ctx_.Settings = profile::LoadSettings(ctx_.Config);
  editor_->RefreshEditorEnables();
  RefreshPresetCombo();
  SetUpBalloonTips();
  setWindowTitle(Q("Create Plan for " + ctx_.Settings.ObsName));
  model_->Refresh();
  PlanChanged();
  ShowEditorState();
}

void frmMain::mnuPresets_Click() {
  if (seams_.Presets == nullptr) return;
  seams_.Presets->ShowPresetsDialog(this);
  RefreshPresetCombo();
  // Whether presets may be chosen follows the filter setting.
  editor_->EnablePresetChoice(ctx_.Settings.HasFilters);
  ShowEditorState();
}

HelpWindow* frmMain::Help() {
  // Created on first use and owned by this window; later calls return the same window.
  if (help_ == nullptr) help_ = new HelpWindow(ctx_.Paths.HelpFolder, ctx_.Documents, this);
  return help_;
}

frmTip* frmMain::Tips() {
  if (tips_ == nullptr) {
    // Created on first use with the tip state and tips files; tips can open help topics.
    tips_ = new frmTip(
        ctx_.Paths.TipStateFile, ctx_.Paths.TipsFile,
        [this](const std::string& topic) { ShowHelp(topic); }, this);
  }
  return tips_;
}

void frmMain::ShowHelp(const std::string& topic) { Help()->ShowHelp(topic); }

void frmMain::mnuTipOfDay_Click() {
  // A closed tip window is unloaded: showing it again loads it afresh, with the next tip.
  if (tips_ != nullptr && !tips_->isVisible()) {
    // The window is owned by this one, so deleting it here is its only release; Tips() then makes
    // a new one.
    delete tips_;
    tips_ = nullptr;
  }
  frmTip* tips = Tips();
  tips->show();
  tips->raise();
}

void frmMain::mnuAbout_Click() {
  frmAbout about(this);
  about.exec();
}

void frmMain::mnuPlanDoc_Click() {
  // A found page is opened as a file URL; otherwise the plain path under the help folder is passed
  // on.
  const std::filesystem::path page =
      editor::FindHelpPage(ctx_.Paths.HelpFolder, editor::topics::kPlanFormat);
  const std::string target = page.empty()
                                 ? (ctx_.Paths.HelpFolder / editor::topics::kPlanFormat).string()
                                 : QUrl::fromLocalFile(Q(page.string())).toString().toStdString();
  ctx_.Documents.OpenDocument(target, false, false);
}

void frmMain::UserStart(bool firstRun) {
  // On the first run the read-me help topic opens before any tips.
  if (firstRun) ShowHelp(editor::topics::kReadMe);
  frmTip* tips = Tips();
  // The tip window is shown at start only when StartupTips returns true.
  if (tips->StartupTips()) {
    tips->show();
    tips->raise();
  }
}

void frmMain::closeEvent(QCloseEvent* event) {
  // The editor may refuse the close, e.g. while it holds edits; the window then stays open and
  // nothing else is closed.
  if (!editor_->MayClose()) {
    event->ignore();
    return;
  }
  if (help_ != nullptr) help_->close();
  if (nightChart_ != nullptr) nightChart_->close();
  if (tips_ != nullptr) tips_->close();
  // The catalog is released once the child windows are closed.
  gallet_.reset();
  event->accept();
}

bool frmMain::eventFilter(QObject* watched, QEvent* event) {
  // A mouse release on the banner opens the home page and is consumed; every other event goes to
  // the base class.
  if (watched == imgBanner && event->type() == QEvent::MouseButtonRelease) {
    ctx_.Documents.OpenDocument(kHomePage, false, false);
    return true;
  }
  return QMainWindow::eventFilter(watched, event);
}

}  // namespace korvo::ui
