#include "planner/ui/frm_search.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "catalog/catalog.h"
#include "planner/dialogs/search_rules.h"
#include "planner/time/prompter.h"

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

void frmDeepSkySearch::cmdOK_Click() {
  const QList<QListWidgetItem*> selected = lstFoundObjects->selectedItems();
  if (selected.isEmpty()) return;
  m_sSelectedObject = selected.first()->text().toStdString();
  QDialog::accept();
}

void frmDeepSkySearch::cmdCancel_Click() {
  m_sSelectedObject.clear();
  QDialog::reject();
}

void frmDeepSkySearch::reject() { cmdCancel_Click(); }

}  // namespace korvo::ui
