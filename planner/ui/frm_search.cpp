#include "planner/ui/frm_search.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "catalog/catalog.h"
#include "planner/core/plan.h"
#include "planner/dialogs/search_rules.h"
#include "planner/profile/field_checks.h"
#include "planner/profile/settings.h"
#include "planner/sky/up_tonight_search.h"
#include "planner/time/prompter.h"
#include "platform/text/number.h"

namespace korvo::ui {

namespace {

template <class T>
T* Named(T* widget, const char* name, const char* tip = nullptr) {
  widget->setObjectName(QString::fromUtf8(name));
  if (tip != nullptr) widget->setToolTip(QString::fromUtf8(tip));
  return widget;
}

/// The list lets the window paint after this many names.
constexpr int kNamesPerPause = 50;

constexpr const char* kUpTonightTip =
    "Keep only the objects that stay above the altitude for at least the hours given in "
    "tonight's astronomical darkness at the observatory";
constexpr const char* kUpTonightNoSite =
    "Needs the observatory's site: set its latitude and longitude in the preferences";

}  // namespace

frmDeepSkySearch::frmDeepSkySearch(core::Prompter& prompter,
                                   std::function<gallet::Catalog*()> catalog,
                                   std::function<void(const std::string&)> showHelp,
                                   QWidget* parent)
    : QDialog(parent),
      prompter_(prompter),
      catalog_(std::move(catalog)),
      showHelp_(std::move(showHelp)) {
  setObjectName(QStringLiteral("frmDeepSkySearch"));
  setWindowTitle(QStringLiteral("Search Deep Sky Catalog"));
  rbContains = Named(new QRadioButton(QStringLiteral("Contains"), this), "rbContains");
  rbStartsWith = Named(new QRadioButton(QStringLiteral("Starts with"), this), "rbStartsWith");
  txtSearchPat = Named(new QLineEdit(this), "txtSearchPat",
                       "Examples: M, NGC, PGC 21 (note space after catalog name!)");
  cmdSearch = Named(new QPushButton(QStringLiteral("&Search"), this), "cmdSearch",
                    "Click to search the catalog with the given match pattern");
  lstFoundObjects = Named(new QListWidget(this), "lstFoundObjects",
                          "Lists the objects found based on the search pattern");
  cmdOK = Named(new QPushButton(QStringLiteral("&OK"), this), "cmdOK",
                "Close the window and return the selected object");
  cmdCancel = Named(new QPushButton(QStringLiteral("&Cancel"), this), "cmdCancel",
                    "Close the window without returning search results");
  lblMatchPattern =
      Named(new QLabel(QStringLiteral("<a href=\"help\">Help me with this</a>"), this),
            "lblMatchPattern", "Click for online help with search/match patterns");
  cmdSearch->setDefault(true);
  chkUpTonight = Named(new QCheckBox(QStringLiteral("Only objects up tonight"), this),
                       "chkUpTonight", kUpTonightTip);
  txtUpAlt = Named(new QLineEdit(this), "txtUpAlt", "Lowest altitude, degrees");
  txtUpHours = Named(new QLineEdit(QStringLiteral("2"), this), "txtUpHours",
                     "Hours above that altitude in tonight's darkness");
  txtUpAlt->setMaximumWidth(44);
  txtUpHours->setMaximumWidth(44);

  auto* layout = new QVBoxLayout(this);
  auto* how = new QHBoxLayout;
  how->addWidget(rbStartsWith);
  how->addWidget(rbContains);
  how->addStretch(1);
  layout->addLayout(how);
  auto* pattern = new QHBoxLayout;
  pattern->addWidget(txtSearchPat, 1);
  pattern->addWidget(cmdSearch);
  layout->addLayout(pattern);
  auto* up = new QHBoxLayout;
  up->addWidget(chkUpTonight);
  up->addStretch(1);
  layout->addLayout(up);
  auto* upLimits = new QHBoxLayout;
  upLimits->addSpacing(20);
  upLimits->addWidget(new QLabel(QStringLiteral("above"), this));
  upLimits->addWidget(txtUpAlt);
  upLimits->addWidget(new QLabel(QStringLiteral("\u00B0 for at least"), this));
  upLimits->addWidget(txtUpHours);
  upLimits->addWidget(new QLabel(QStringLiteral("h"), this));
  upLimits->addStretch(1);
  layout->addLayout(upLimits);
  layout->addWidget(lstFoundObjects, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(lblMatchPattern);
  buttons->addStretch(1);
  buttons->addWidget(cmdOK);
  buttons->addWidget(cmdCancel);
  layout->addLayout(buttons);
  resize(340, 420);

  connect(txtSearchPat, &QLineEdit::textChanged, this, [this] { ButtonRule(); });
  connect(lstFoundObjects, &QListWidget::itemSelectionChanged, this, [this] { ButtonRule(); });
  connect(lstFoundObjects, &QListWidget::itemDoubleClicked, this, [this] { cmdOK_Click(); });
  connect(chkUpTonight, &QCheckBox::toggled, this, [this] { UpTonightRule(); });
  connect(cmdSearch, &QPushButton::clicked, this, [this] { cmdSearch_Click(); });
  connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
  connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
  connect(lblMatchPattern, &QLabel::linkActivated, this, [this] {
    if (showHelp_) showHelp_("deepsky.htm");
  });

  // Loading.
  txtSearchPat->clear();
  lstFoundObjects->clear();
  rbStartsWith->setChecked(true);
  ButtonRule();
  UseSkyOf(nullptr);
}

void frmDeepSkySearch::UseSkyOf(const core::Plan* plan) {
  plan_ = plan;
  // The altitude starts as the site's own limit; what the user typed stays.
  if (plan_ != nullptr && txtUpAlt->text().isEmpty()) {
    txtUpAlt->setText(QString::fromStdString(text::ShortestDecimal(plan_->Settings().HorizonAlt)));
  }
  UpTonightRule();
}

void frmDeepSkySearch::UpTonightRule() {
  const bool site = plan_ != nullptr && sky::SiteFrom(plan_->Settings(), std::nullopt);
  chkUpTonight->setEnabled(site);
  chkUpTonight->setToolTip(QString::fromUtf8(site ? kUpTonightTip : kUpTonightNoSite));
  txtUpAlt->setEnabled(site && chkUpTonight->isChecked());
  txtUpHours->setEnabled(site && chkUpTonight->isChecked());
}

void frmDeepSkySearch::ButtonRule() {
  cmdSearch->setEnabled(!txtSearchPat->text().isEmpty());
  cmdOK->setEnabled(!lstFoundObjects->selectedItems().isEmpty());
}

void frmDeepSkySearch::ShowModal(QWidget* over) {
  // Kept by the main window (its parent), so it outlives the dialog it is shown over.
  if (over != nullptr) move(over->geometry().center() - rect().center());
  exec();
}

void frmDeepSkySearch::cmdSearch_Click() {
  gallet::Catalog* catalog = catalog_ ? catalog_() : nullptr;
  if (catalog == nullptr || txtSearchPat->text().isEmpty()) return;
  const std::string pattern =
      dialogs::SearchPattern(txtSearchPat->text().toStdString(), rbStartsWith->isChecked());
  if (chkUpTonight->isEnabled() && chkUpTonight->isChecked()) {
    SearchUpTonight(*catalog, pattern);
    ButtonRule();
    return;
  }
  const dialogs::SearchOutcome out = dialogs::RunSearch(*catalog, pattern);
  if (out.ReplaceList) {
    lstFoundObjects->clear();
    QApplication::processEvents();
    int added = 0;
    for (const std::string& name : out.Names) {
      lstFoundObjects->addItem(QString::fromStdString(name));
      if (++added % kNamesPerPause == 0) QApplication::processEvents();
    }
  }
  if (!out.Message.empty()) prompter_.Message(out.Message, core::MsgIcon::Exclamation);
  ButtonRule();
}

bool frmDeepSkySearch::SearchUpTonight(gallet::Catalog& catalog, const std::string& pattern) {
  const profile::FieldVerdict<double> alt =
      profile::CheckDecimalField(txtUpAlt->text().toStdString(), 0, 90, "Altitude");
  const profile::FieldVerdict<double> hours =
      profile::CheckDecimalField(txtUpHours->text().toStdString(), 0.1, 24, "Hours up");
  for (const auto& [verdict, box] : {std::pair{&alt, txtUpAlt}, std::pair{&hours, txtUpHours}}) {
    if (!*verdict) {
      prompter_.Message(verdict->message, core::MsgIcon::Exclamation);
      box->setFocus();
      box->selectAll();
      return false;
    }
  }
  const std::optional<sky::Site> site = sky::SiteFrom(plan_->Settings(), std::nullopt);
  if (!site) return false;
  const sky::UpTonightOutcome out = sky::SearchUpTonight(
      catalog, pattern, *site, {plan_->Time().NowJD(), *alt.value, *hours.value});
  if (out.ReplaceList) {
    lstFoundObjects->clear();
    QApplication::processEvents();
    int added = 0;
    for (const sky::UpMatch& match : out.Matches) {
      // The row shows the hours and best time; the name alone is what OK returns.
      auto* item = new QListWidgetItem(
          QString::fromStdString(sky::UpMatchText(match, plan_->Time())), lstFoundObjects);
      item->setData(Qt::UserRole, QString::fromStdString(match.name));
      if (++added % kNamesPerPause == 0) QApplication::processEvents();
    }
  }
  if (!out.Message.empty()) prompter_.Message(out.Message, core::MsgIcon::Exclamation);
  return true;
}

void frmDeepSkySearch::cmdOK_Click() {
  const QList<QListWidgetItem*> selected = lstFoundObjects->selectedItems();
  if (selected.isEmpty()) return;
  const QVariant name = selected.first()->data(Qt::UserRole);
  m_sSelectedObject = (name.isValid() ? name.toString() : selected.first()->text()).toStdString();
  QDialog::accept();
}

void frmDeepSkySearch::cmdCancel_Click() {
  m_sSelectedObject.clear();
  QDialog::reject();
}

void frmDeepSkySearch::reject() { cmdCancel_Click(); }

}  // namespace korvo::ui
