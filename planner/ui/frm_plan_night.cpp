/*
 * Runs the night planner from a dialog and shows its proposal without touching the plan until
 * Apply. Each plan row has a RowChoice in choices_ (priority, darkness, keep), edited through the
 * combo boxes for all selected rows. Propose builds a schedule::Request from the plan, the
 * choices, the site and the night's date, then draws the resulting Proposal as a night chart of a
 * throwaway copy plan. Any edit to a choice or to the date goes through Forget, which drops the
 * request and the proposal and disables Apply. Apply hands the request and proposal to the
 * schedule code and closes the dialog.
 */
#include "planner/ui/frm_plan_night.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QSvgRenderer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cmath>
#include <exception>
#include <map>

#include "planner/core/observation.h"
#include "planner/core/plan.h"
#include "planner/profile/settings.h"
#include "planner/sky/night_chart.h"
#include "planner/time/datetime.h"
#include "planner/time/prompter.h"
#include "planner/time/win32time.h"

namespace korvo::ui {

namespace {

// Converts a std::string to QString with QString::fromStdString.
QString Q(const std::string& s) { return QString::fromStdString(s); }

// Sets a widget's object name and, when given, its tooltip, then returns the same pointer so
// creation, naming and assignment fit in one expression.
template <class T>
T* Named(T* widget, const char* name, const char* tip = nullptr) {
  widget->setObjectName(QString::fromUtf8(name));
  if (tip != nullptr) widget->setToolTip(QString::fromUtf8(tip));
  return widget;
}

// Column indices of lstEntries, in the order of its header labels.
enum Column { kTarget, kStart, kPriority, kDarkness, kProposed };

constexpr const char* kNoSiteText =
    "Planning the night needs the observatory's site: its latitude and longitude are set in the "
    "preferences (Site).";

/// The proposal's own plan, for the chart: nothing in it is told to the user.
class QuietPrompter final : public core::Prompter {
 public:
  // Messages are dropped and every yes/no question is answered no, so building the copy plan never
  // shows anything to the user.
  void Message(std::string_view, core::MsgIcon) override {}
  bool AskYesNo(std::string_view) override { return false; }
};

// Formats a Julian date as local "HH:MM": FormatHms gives hours, minutes and seconds, and left(5)
// keeps the first five characters.
QString Hm(const core::Win32Time& time, double jd) {
  return Q(core::FormatHms(time.JDToLocal(jd))).left(5);
}

// Turns a day count into a QDate through its calendar year, month and day.
QDate ToQDate(double dayCount) {
  const core::DateParts p = core::SplitDate(dayCount);
  return {p.Year, p.Month, p.Day};
}

}  // namespace

/// The chart document drawn as large as fits, centred, keeping its shape.
class frmPlanNight::ChartPicture final : public QWidget {
 public:
  // The renderer is a child QObject of the widget, so Qt deletes it along with the widget.
  explicit ChartPicture(QWidget* parent) : QWidget(parent), renderer_(new QSvgRenderer(this)) {
    setObjectName(QStringLiteral("picChart"));
    setMinimumSize(560, 330);
  }
  // Replaces the drawn document and schedules a repaint. A document that fails to parse leaves the
  // renderer invalid, and paintEvent then shows only the white background.
  void Load(const std::string& svg) {
    renderer_->load(QByteArray::fromStdString(svg));
    update();
  }

 protected:
  // Scales the view box to the widget, keeping its aspect ratio, and centres it. For example, a
  // 1000 x 640 view box in an 800 x 800 widget becomes 800 x 512, drawn from y = (800 - 512) / 2 =
  // 144.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    if (!renderer_->isValid()) return;
    QSizeF fit = renderer_->viewBoxF().size();
    fit.scale(size(), Qt::KeepAspectRatio);
    renderer_->render(
        &painter, QRectF(QPointF((width() - fit.width()) / 2, (height() - fit.height()) / 2), fit));
  }

 private:
  QSvgRenderer* renderer_;
};

// Builds the controls and layouts, connects the signals, then fills the rows and selects the first
// one. Selecting the first row fires RowChosen, which loads that row's choice into the combo
// boxes.
frmPlanNight::frmPlanNight(PlanNightContext context, QWidget* parent)
    : QDialog(parent), ctx_(std::move(context)) {
  setObjectName(QStringLiteral("frmPlanNight"));
  setWindowTitle(QStringLiteral("Plan the Night"));
  const core::Win32Time& time = ctx_.Plan.Time();

  auto* nightLabel = new QLabel(QStringLiteral("&Night of"), this);
  dtNight = Named(new QDateEdit(this), "dtNight", "The date of the night's evening");
  dtNight->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
  dtNight->setCalendarPopup(true);
  // Tonight: until six in the morning, the night that began yesterday evening.
  dtNight->setDate(ToQDate(std::floor(time.NowObsLocal() - 0.25)));
  nightLabel->setBuddy(dtNight);
  lblSite = Named(new QLabel(this), "lblSite");
  lblSite->setWordWrap(true);
  cmdPropose = Named(new QPushButton(QStringLiteral("&Propose"), this), "cmdPropose",
                     "Propose the order and start times, and draw them on the chart");

  lstEntries = Named(new QTreeWidget(this), "lstEntries");
  lstEntries->setHeaderLabels({QStringLiteral("Target"), QStringLiteral("Start"),
                               QStringLiteral("Priority"), QStringLiteral("Darkness"),
                               QStringLiteral("Proposed")});
  lstEntries->setRootIsDecorated(false);
  lstEntries->setSelectionMode(QAbstractItemView::ExtendedSelection);
  lstEntries->setMinimumWidth(330);
  lstEntries->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  lstEntries->header()->setStretchLastSection(false);

  auto* priorityLabel = new QLabel(QStringLiteral("P&riority"), this);
  cboPriority = Named(new QComboBox(this), "cboPriority",
                      "1 is the highest: higher priorities get their time first");
  for (const char* p : {"1 (highest)", "2", "3", "4", "5 (lowest)"}) cboPriority->addItem(p);
  priorityLabel->setBuddy(cboPriority);
  auto* darknessLabel = new QLabel(QStringLiteral("&Darkness"), this);
  cboDarkness = Named(new QComboBox(this), "cboDarkness",
                      "Astronomical: the Sun below -18\xC2\xB0; nautical: below -12\xC2\xB0 "
                      "(enough for narrowband)");
  cboDarkness->addItem(QStringLiteral("astronomical"));
  cboDarkness->addItem(QStringLiteral("nautical"));
  darknessLabel->setBuddy(cboDarkness);
  chkKeep = Named(new QCheckBox(QStringLiteral("&Keep its start"), this), "chkKeep",
                  "The target stays where it is; the others are planned around it");

  chart_ = new ChartPicture(this);
  picChart = chart_;
  auto* unplacedLabel = new QLabel(QStringLiteral("N&ot placed:"), this);
  lstUnplaced = Named(new QListWidget(this), "lstUnplaced");
  lstUnplaced->setMaximumHeight(90);
  unplacedLabel->setBuddy(lstUnplaced);
  lblSummary = Named(new QLabel(this), "lblSummary");
  lblSummary->setWordWrap(true);
  cmdApply = Named(new QPushButton(QStringLiteral("&Apply"), this), "cmdApply",
                   "Set the proposed start times in the plan");
  cmdCancel = Named(new QPushButton(QStringLiteral("Cancel"), this), "cmdCancel");
  cmdApply->setEnabled(false);

  auto* top = new QHBoxLayout;
  top->addWidget(nightLabel);
  top->addWidget(dtNight);
  top->addWidget(lblSite, 1);
  top->addWidget(cmdPropose);
  auto* choice = new QHBoxLayout;
  choice->addWidget(priorityLabel);
  choice->addWidget(cboPriority);
  choice->addWidget(darknessLabel);
  choice->addWidget(cboDarkness);
  auto* left = new QVBoxLayout;
  left->addWidget(lstEntries, 1);
  left->addLayout(choice);
  left->addWidget(chkKeep);
  auto* middle = new QHBoxLayout;
  middle->addLayout(left, 2);
  middle->addWidget(picChart, 3);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(lblSummary, 1);
  bottom->addWidget(cmdApply);
  bottom->addWidget(cmdCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addLayout(middle, 1);
  layout->addWidget(unplacedLabel);
  layout->addWidget(lstUnplaced);
  layout->addLayout(bottom);
  resize(1000, 640);

  // The buttons call the click methods through lambdas, so tests can call those methods directly
  // without the signal.
  connect(cmdPropose, &QPushButton::clicked, this, [this] { cmdPropose_Click(); });
  connect(cmdApply, &QPushButton::clicked, this, [this] { cmdApply_Click(); });
  connect(cmdCancel, &QPushButton::clicked, this, [this] { reject(); });
  connect(lstEntries, &QTreeWidget::itemSelectionChanged, this, [this] { RowChosen(); });
  connect(cboPriority, &QComboBox::currentIndexChanged, this, [this] { ChoiceEdited(); });
  connect(cboDarkness, &QComboBox::currentIndexChanged, this, [this] { ChoiceEdited(); });
  connect(chkKeep, &QCheckBox::toggled, this, [this] { ChoiceEdited(); });
  // A new date invalidates any proposal, because the request was built for the old night.
  connect(dtNight, &QDateEdit::dateChanged, this, [this] { Forget(); });

  // Propose is enabled only when the settings yield a site and the plan has at least one entry;
  // without a site, lblSite shows what to set.
  const bool site = sky::SiteFrom(ctx_.Settings, std::nullopt).has_value();
  lblSite->setText(site ? QString() : Q(kNoSiteText));
  cmdPropose->setEnabled(site && ctx_.Plan.Count() > 0);
  cmdPropose->setDefault(true);
  // One default RowChoice per plan row. Its index matches the row index used by FillRows,
  // RowChosen and ChoiceEdited.
  choices_.assign(static_cast<std::size_t>(ctx_.Plan.Count()), schedule::RowChoice{});
  FillRows();
  if (lstEntries->topLevelItemCount() > 0) {
    lstEntries->setCurrentItem(lstEntries->topLevelItem(0));
  }
  lblSummary->setText(QStringLiteral("Choose each target's priority and darkness, then Propose."));
}

frmPlanNight::~frmPlanNight() = default;

// Rewrites every row's text from the plan, choices_ and the proposal, creating tree items for any
// rows still missing. Calibration entries get blank priority and darkness cells. The Proposed
// column shows a start time for moved placements, "kept" for placements left where they were, and
// "not placed" for unplaced candidates.
void frmPlanNight::FillRows() {
  filling_ = true;
  const core::Plan& plan = ctx_.Plan;
  const core::Win32Time& time = plan.Time();
  std::map<int, QString> proposed;
  if (proposal_) {
    for (const schedule::Placement& p : proposal_->placed) {
      proposed[p.candidate] = p.moved ? Hm(time, p.startJd) : QStringLiteral("kept");
    }
    for (const schedule::Unplaced& u : proposal_->unplaced) {
      proposed[u.candidate] = QStringLiteral("not placed");
    }
  }
  for (int row = 0; row < plan.Count(); ++row) {
    QTreeWidgetItem* item = lstEntries->topLevelItem(row);
    if (item == nullptr) item = new QTreeWidgetItem(lstEntries);
    const schedule::RowChoice& c = choices_[static_cast<std::size_t>(row)];
    const core::Observation& obs = plan.At(row);
    item->setText(kTarget, Q(obs.name));
    item->setText(kStart, Hm(time, obs.StartJD));
    const bool light = !obs.IsCalType();
    item->setText(kPriority, light ? QString::number(c.priority) : QString());
    item->setText(kDarkness, light ? QString::fromUtf8(schedule::DarknessName(c.darkness)) : "");
    QString state = proposed.count(row) ? proposed[row] : QString();
    // A row's keep choice shows as "kept" only while there is no proposal; once a proposal exists,
    // its own verdict fills the column.
    if (c.keep && !proposal_) state = QStringLiteral("kept");
    item->setText(kProposed, state);
  }
  filling_ = false;
}

// Enables the choice controls only while some row is selected, and loads them from the first
// selected row. filling_ stays set meanwhile, so the resulting index and toggle signals do not
// make ChoiceEdited write these values back over the other selected rows.
void frmPlanNight::RowChosen() {
  const QList<QTreeWidgetItem*> chosen = lstEntries->selectedItems();
  const bool any = !chosen.isEmpty();
  cboPriority->setEnabled(any);
  cboDarkness->setEnabled(any);
  chkKeep->setEnabled(any);
  if (!any) return;
  const schedule::RowChoice& c =
      choices_[static_cast<std::size_t>(lstEntries->indexOfTopLevelItem(chosen.front()))];
  filling_ = true;
  // Priorities 1..5 map to combo indices 0..4.
  cboPriority->setCurrentIndex(c.priority - 1);
  cboDarkness->setCurrentIndex(c.darkness == schedule::Darkness::kNautical ? 1 : 0);
  chkKeep->setChecked(c.keep);
  filling_ = false;
}

// Writes all three controls into every selected row's choice, even when only one control changed,
// so a multi-row selection ends up with identical choices.
void frmPlanNight::ChoiceEdited() {
  if (filling_) return;
  for (QTreeWidgetItem* item : lstEntries->selectedItems()) {
    schedule::RowChoice& c =
        choices_[static_cast<std::size_t>(lstEntries->indexOfTopLevelItem(item))];
    c.priority = cboPriority->currentIndex() + 1;
    c.darkness = cboDarkness->currentIndex() == 1 ? schedule::Darkness::kNautical
                                                  : schedule::Darkness::kAstronomical;
    c.keep = chkKeep->isChecked();
  }
  Forget();
}

// With nothing proposed, only the rows are refreshed so the new choices show. Otherwise the
// proposal and its request are dropped together, Apply is disabled and the unplaced list is
// cleared.
void frmPlanNight::Forget() {
  if (!proposal_ && !request_) {
    FillRows();
    return;
  }
  proposal_.reset();
  request_.reset();
  cmdApply->setEnabled(false);
  lstUnplaced->clear();
  lblSummary->setText(QStringLiteral("The choices changed: Propose again."));
  FillRows();
}

// The request is stored only after ProposeNight succeeds, so request_ and proposal_ are always
// both set or both empty. An exception from either step clears both and shows its message in the
// summary.
void frmPlanNight::cmdPropose_Click() {
  const core::Plan& plan = ctx_.Plan;
  const std::optional<sky::Site> site = sky::SiteFrom(ctx_.Settings, std::nullopt);
  if (!site) return;
  const QDate d = dtNight->date();
  try {
    auto request = std::make_unique<schedule::Request>(schedule::RequestForPlan(
        plan, choices_, *site, core::MakeDate(d.year(), d.month(), d.day(), 0, 0, 0),
        ctx_.DeepSky));
    proposal_ = std::make_unique<schedule::Proposal>(schedule::ProposeNight(*request));
    request_ = std::move(request);
  } catch (const std::exception& e) {
    proposal_.reset();
    request_.reset();
    lblSummary->setText(Q(std::string("The night cannot be planned: ") + e.what()));
    cmdApply->setEnabled(false);
    return;
  }
  DrawProposal();
  FillRows();
  lstUnplaced->clear();
  for (const schedule::Unplaced& u : proposal_->unplaced) {
    lstUnplaced->addItem(Q(plan.At(u.candidate).name + ": " + u.reason));
  }
  // moved counts the non-calibration placements marked moved, and light counts every
  // non-calibration row. For example, 3 moved targets of 5, lasting 1.5 h, 2 h and 0.75 h, give "3
  // of 5 targets placed: 4.3 h".
  int moved = 0, light = 0;
  for (const schedule::Placement& p : proposal_->placed) {
    if (p.moved && !plan.At(p.candidate).IsCalType()) ++moved;
  }
  for (int row = 0; row < plan.Count(); ++row) light += plan.At(row).IsCalType() ? 0 : 1;
  double hours = 0;
  for (const schedule::Placement& p : proposal_->placed) {
    if (p.moved && !plan.At(p.candidate).IsCalType()) hours += (p.endJd - p.startJd) * 24;
  }
  lblSummary->setText(
      QString::fromUtf8("%1 of %2 targets placed: %3 h, mean altitude %4\xC2\xB0.%5")
          .arg(moved)
          .arg(light)
          .arg(hours, 0, 'f', 1)
          .arg(std::lround(proposal_->meanAltDeg))
          .arg(proposal_->unplaced.empty()
                   ? QString()
                   : QStringLiteral(" Apply puts the others after the last one.")));
  cmdApply->setEnabled(true);
}

// Copies each placed observation with its proposed start into a separate Plan, checks that plan
// against the sky and builds its night chart. The proposal's windows are then added, keyed by each
// copy's row in that plan. Windows for candidates that were not placed are skipped.
void frmPlanNight::DrawProposal() {
  svg_.clear();
  const core::Plan& plan = ctx_.Plan;
  // The proposal as a plan of its own: the chart draws its slots and the sky check its night.
  QuietPrompter quiet;
  core::Plan proposed(ctx_.Settings, plan.Time(), quiet, [] { return 0.0; });
  std::map<int, const core::Observation*> copies;
  for (const schedule::Placement& p : proposal_->placed) {
    auto copy = std::make_unique<core::Observation>(plan.At(p.candidate));
    copy->StartJD = p.startJd;
    // The map keeps a pointer to each copy so that its row can be looked up after AddObservation
    // has taken ownership.
    copies[p.candidate] = copy.get();
    proposed.AddObservation(std::move(copy), false);
  }
  try {
    const sky::SkyCheck check = sky::CheckPlan(proposed, ctx_.Settings, std::nullopt, ctx_.DeepSky);
    std::optional<sky::NightChart> chart =
        sky::BuildNightChart(proposed, check, plan.Time().NowJD());
    // When no chart can be built for the copy plan, the method returns here, before the picture is
    // reloaded.
    if (!chart) return;
    for (const schedule::Window& w : proposal_->windows) {
      const auto copy = copies.find(w.candidate);
      if (copy == copies.end()) continue;
      const int row = proposed.RowOf(*copy->second);
      if (row >= 0) chart->windows.push_back({row, w.fromJd, w.toJd});
    }
    svg_ = sky::NightChartSvg(*chart);
  } catch (const std::exception& e) {
    lblSummary->setText(Q(std::string("The night chart cannot be drawn: ") + e.what()));
  }
  chart_->Load(svg_);
}

// Only runs when a proposal and its request are both held. Both are cleared after being applied,
// and accept() closes the dialog.
void frmPlanNight::cmdApply_Click() {
  if (!proposal_ || !request_) return;
  schedule::ApplyProposal(ctx_.Plan, *request_, *proposal_);
  proposal_.reset();
  request_.reset();
  accept();
}

}  // namespace korvo::ui
