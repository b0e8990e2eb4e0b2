/*
 * Shows HTML help pages from one folder beside a contents tree and a keyword index, both read from
 * files in that folder by LoadCatalog. Each tree and list item stores its target ("page" or
 * "page#anchor") under kTopicRole. Tree clicks, index activation, Enter in the keyword box,
 * internal links and ShowHelp all open pages through OpenTopic. OpenTopic records page_ and has
 * SyncContents select the matching tree item. frmTip shows tips from a TipCycle it owns, which
 * loads and stores the start-up choice.
 */
#include "planner/ui/help_window.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "planner/editor/help_catalog.h"
#include "planner/editor/tips.h"
#include "planner/ui/services.h"
#include "planner/ui/tool_tip.h"
#include "platform/text/number.h"

namespace korvo::ui {
namespace {

// The item data role holding a topic target; tree items keep it in column 0.
constexpr int kTopicRole = Qt::UserRole;

QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

HelpWindow::HelpWindow(std::filesystem::path folder, DocumentService& documents, QWidget* owner)
    : QWidget(owner, Qt::Window), folder_(std::move(folder)), documents_(documents) {
  setObjectName(QStringLiteral("frmHelp"));
  setWindowTitle(QStringLiteral("Korvo Planner Help"));
  tabs = new QTabWidget(this);
  tvwContents = new QTreeWidget(tabs);
  tvwContents->setObjectName(QStringLiteral("tvwContents"));
  tvwContents->setHeaderHidden(true);
  auto* indexPane = new QWidget(tabs);
  txtKeyword = new QLineEdit(indexPane);
  txtKeyword->setObjectName(QStringLiteral("txtKeyword"));
  txtKeyword->setPlaceholderText(QStringLiteral("Type in the keyword to find"));
  lstIndex = new QListWidget(indexPane);
  lstIndex->setObjectName(QStringLiteral("lstIndex"));
  auto* indexLayout = new QVBoxLayout(indexPane);
  indexLayout->setContentsMargins(4, 4, 4, 4);
  indexLayout->addWidget(txtKeyword);
  indexLayout->addWidget(lstIndex);
  tabs->addTab(tvwContents, QStringLiteral("Contents"));
  tabs->addTab(indexPane, QStringLiteral("Index"));
  page = new QTextBrowser(this);
  page->setObjectName(QStringLiteral("page"));
  // With links not followed by the browser, every click goes to LinkClicked, which sends web links
  // to the document service and local ones through OpenTopic. The search path resolves relative
  // references in the folder.
  page->setOpenLinks(false);
  page->setSearchPaths({QString::fromStdString(folder_.string())});
  auto* splitter = new QSplitter(this);
  splitter->addWidget(tabs);
  splitter->addWidget(page);
  splitter->setStretchFactor(1, 1);
  splitter->setSizes({270, 610});
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(splitter);
  resize(900, 600);
  // Opened inside the screen's available area, whatever its size.
  if (const QScreen* screen = owner != nullptr ? owner->screen() : this->screen()) {
    const QRect area = screen->availableGeometry();
    resize(std::min(900, area.width() - 40), std::min(600, area.height() - 60));
    move(area.left() + std::max(0, (area.width() - width()) / 2),
         area.top() + std::max(0, (area.height() - height()) / 2));
  }

  connect(tvwContents, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
    // Entries without a target (folder entries) do nothing when clicked.
    const QString topic = item->data(0, kTopicRole).toString();
    if (!topic.isEmpty()) OpenTopic(topic.toStdString());
  });
  connect(lstIndex, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
    OpenTopic(item->data(kTopicRole).toString().toStdString());
  });
  connect(lstIndex, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    OpenTopic(item->data(kTopicRole).toString().toStdString());
  });
  // textEdited fires only on typing, so setting the text in code does not move the index.
  connect(txtKeyword, &QLineEdit::textEdited, this, [this](const QString& t) { FilterIndex(t); });
  connect(txtKeyword, &QLineEdit::returnPressed, this, [this] {
    if (QListWidgetItem* item = lstIndex->currentItem()) {
      OpenTopic(item->data(kTopicRole).toString().toStdString());
    }
  });
  connect(page, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) { LinkClicked(url); });
  LoadCatalog();
}

HelpWindow::~HelpWindow() = default;

void HelpWindow::keyPressEvent(QKeyEvent* event) {
  // Escape closes the window, as it closes a dialog; the page and lists pass it up to here.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

void HelpWindow::LoadCatalog() {
  // parents[k] is the latest item at level k. An entry at level L hangs under parents[min(L,
  // size)-1]; the chain is then cut to that length and the new item appended. Levels 0,1,2,1 give
  // A; B under A; C under B; D under A, leaving [A,D]. A level 5 after [A,B] goes under B. Level
  // 0, or an empty chain, starts a new top-level item.
  std::vector<QTreeWidgetItem*> parents;
  for (const editor::HelpEntry& e : editor::ReadHelpEntries(folder_ / editor::kContentsFile)) {
    auto* item = new QTreeWidgetItem({Q(e.Title)});
    item->setData(0, kTopicRole, Q(e.Target));
    // Entries without a target get a folder icon, the others a file icon.
    item->setIcon(
        0, style()->standardIcon(e.Target.empty() ? QStyle::SP_DirIcon : QStyle::SP_FileIcon));
    const std::size_t level = static_cast<std::size_t>(e.Level);
    if (level == 0 || parents.empty()) {
      tvwContents->addTopLevelItem(item);
      parents.assign(1, item);
    } else {
      QTreeWidgetItem* parent = parents[std::min(level, parents.size()) - 1];
      parent->addChild(item);
      parents.resize(std::min(level, parents.size()));
      parents.push_back(item);
    }
  }
  tvwContents->expandAll();
  for (const editor::HelpEntry& e : editor::ReadHelpEntries(folder_ / editor::kIndexFile)) {
    // Each level adds two leading spaces (level 2 gives four); FilterIndex trims them before
    // matching.
    auto* item = new QListWidgetItem(QString(e.Level, QChar(' ')).repeated(2) + Q(e.Title));
    item->setData(kTopicRole, Q(e.Target));
    lstIndex->addItem(item);
  }
}

void HelpWindow::FilterIndex(const QString& typed) {
  // The index is sorted: the first entry beginning with the typed text becomes current.
  for (int i = 0; i < lstIndex->count(); ++i) {
    // Matching is a case-insensitive prefix test on trimmed text; the first match in list order
    // wins, and no match leaves the current row as it was.
    if (lstIndex->item(i)->text().trimmed().startsWith(typed.trimmed(), Qt::CaseInsensitive)) {
      lstIndex->setCurrentRow(i);
      lstIndex->scrollToItem(lstIndex->item(i), QAbstractItemView::PositionAtTop);
      return;
    }
  }
}

void HelpWindow::ShowHelp(const std::string& topic) {
  // The topic is lowered to ASCII before the comparison, so "Index" and "INDEX" both open the
  // index tab.
  if (text::ToLowerAscii(topic) == "index") {
    tabs->setCurrentIndex(1);
    txtKeyword->setFocus();
  } else {
    if (!topic.empty()) {
      OpenTopic(topic);
    } else if (page_.empty() && tvwContents->topLevelItemCount() > 0) {
      // The contents open at their first page.
      const QString first = tvwContents->topLevelItem(0)->data(0, kTopicRole).toString();
      if (!first.isEmpty()) OpenTopic(first.toStdString());
    }
    tabs->setCurrentIndex(0);
  }
  // Raising and activating brings back a window that is already open behind others.
  show();
  raise();
  activateWindow();
}

bool HelpWindow::OpenTopic(const std::string& topic) {
  // SplitTopic divides the topic into Page and Anchor, and FindHelpPage returns an empty path when
  // the page is not in folder_. In that case the tree selection is left unchanged and false is
  // returned.
  const editor::HelpTopic t = editor::SplitTopic(topic);
  const std::filesystem::path file = editor::FindHelpPage(folder_, t.Page);
  if (file.empty()) {
    page_.clear();
    page->setPlainText(QStringLiteral("The help topic \"") + Q(topic) +
                       QStringLiteral("\" was not found."));
    return false;
  }
  // page_ takes the file's name as found, which SyncContents then compares against.
  page_ = file.filename().string();
  QUrl url = QUrl::fromLocalFile(QString::fromStdString(file.string()));
  if (!t.Anchor.empty()) url.setFragment(Q(t.Anchor));
  page->setSource(url);
  if (!t.Anchor.empty()) page->scrollToAnchor(Q(t.Anchor));
  SyncContents();
  return true;
}

void HelpWindow::SyncContents() {
  const QString wanted = Q(page_);
  // The iterator walks every item, children included. Only the part of a target before '#' is
  // compared, case-insensitively: "AddTarget.htm#x" matches a page_ of "addtarget.htm". With no
  // match, the selection is cleared.
  QTreeWidgetItemIterator it(tvwContents);
  for (; *it != nullptr; ++it) {
    const QString target = (*it)->data(0, kTopicRole).toString();
    if (target.section(QChar('#'), 0, 0).compare(wanted, Qt::CaseInsensitive) == 0) {
      tvwContents->setCurrentItem(*it);
      tvwContents->scrollToItem(*it);
      return;
    }
  }
  tvwContents->clearSelection();
}

void HelpWindow::LinkClicked(const QUrl& url) {
  const std::string link = url.toString().toStdString();
  // Web links are tested first and handed to the document service without changing the page.
  if (editor::IsWebLink(link)) {
    documents_.OpenDocument(link, false, false);
    return;
  }
  // A bare "#name" link scrolls within the current page without reloading it.
  if (url.isRelative() && url.path().isEmpty() && url.hasFragment()) {
    page->scrollToAnchor(url.fragment());
    return;
  }
  // Only the file name is kept ("sub/Page.htm#a" becomes "Page.htm"), and the fragment is
  // re-appended so OpenTopic receives "Page.htm#a".
  const QString name = url.isLocalFile() ? QUrl(url).adjusted(QUrl::RemoveFragment).fileName()
                                         : url.path().section(QChar('/'), -1);
  OpenTopic(name.toStdString() + (url.hasFragment() ? "#" + url.fragment().toStdString() : ""));
}

// --- frmTip ---

frmTip::frmTip(std::filesystem::path stateFile, std::filesystem::path tipsFile,
               std::function<void(const std::string&)> showHelp, QWidget* parent)
    : QDialog(parent),
      cycle_(std::make_unique<editor::TipCycle>(std::move(stateFile), std::move(tipsFile))),
      showHelp_(std::move(showHelp)) {
  setObjectName(QStringLiteral("frmTip"));
  setWindowTitle(QStringLiteral("Korvo Planner Tips"));
  auto* picture = new QLabel(this);
  picture->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(40, 40));
  auto* know = new QLabel(QStringLiteral("Did you know..."), this);
  QFont bold = know->font();
  bold.setBold(true);
  bold.setPointSizeF(bold.pointSizeF() * 1.3);
  know->setFont(bold);
  lblTipText = new QLabel(this);
  lblTipText->setObjectName(QStringLiteral("lblTipText"));
  lblTipText->setWordWrap(true);
  lblTipText->setTextFormat(Qt::PlainText);
  lblTipText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  lblTipText->setMinimumHeight(90);
  // The href value itself is never followed; activating the link passes topic_ to showHelp_.
  lblHelpLink = new QLabel(QStringLiteral("<a href=\"help\">Click here for more info</a>"), this);
  lblHelpLink->setObjectName(QStringLiteral("lblHelpLink"));
  chkShowTipsAtStartup = new QCheckBox(QStringLiteral("&Show Tips at Startup"), this);
  chkShowTipsAtStartup->setObjectName(QStringLiteral("chkShowTipsAtStartup"));
  cmdNextTip = new QPushButton(QStringLiteral("&Next Tip"), this);
  cmdNextTip->setObjectName(QStringLiteral("cmdNextTip"));
  cmdOK = new QPushButton(QStringLiteral("&Close"), this);
  cmdOK->setObjectName(QStringLiteral("cmdOK"));
  cmdOK->setDefault(true);

  auto* text = new QVBoxLayout;
  text->addWidget(know);
  text->addWidget(lblTipText, 1);
  text->addWidget(lblHelpLink);
  auto* top = new QHBoxLayout;
  top->addWidget(picture, 0, Qt::AlignTop);
  top->addLayout(text, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(chkShowTipsAtStartup);
  buttons->addStretch(1);
  buttons->addWidget(cmdNextTip);
  buttons->addWidget(cmdOK);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top, 1);
  layout->addLayout(buttons);
  resize(480, 220);

  connect(cmdNextTip, &QPushButton::clicked, this, [this] {
    cycle_->Next();
    DisplayCurrentTip();
  });
  // Close only hides the dialog, so the same object and its cycle can be shown again.
  connect(cmdOK, &QPushButton::clicked, this, &QDialog::hide);
  connect(lblHelpLink, &QLabel::linkActivated, this, [this] {
    if (showHelp_) showHelp_(topic_);
  });
  connect(chkShowTipsAtStartup, &QCheckBox::clicked, this, [this](bool ticked) {
    // The box shows what SetShowAtStartup returns, so a refused change snaps the box back.
    if (loading_) return;
    chkShowTipsAtStartup->setChecked(cycle_->SetShowAtStartup(ticked));
  });

  cycle_->Load();
  const editor::TipState& s = cycle_->State();
  // Until every tip has been seen, the box starts ticked whatever the stored choice is, and a
  // balloon on it explains why.
  chkShowTipsAtStartup->setChecked(s.AllSeen ? s.ShowAtStartup : true);
  if (!s.AllSeen) {
    balloon_ = std::make_unique<ToolTip>();
    balloon_->SetStyle(1);
    balloon_->SetIcon(ToolTip::kInfoIcon);
    balloon_->SetVisibleTime(5000);
    balloon_->SetDelayTime(100);
    balloon_->SetTitle(QString::fromUtf8(kAppTitle));
    balloon_->SetTipText(
        QStringLiteral("You'll be able to turn this off when you've seen all tips once."));
    balloon_->Activate(chkShowTipsAtStartup);
  }
  DisplayCurrentTip();
  loading_ = false;
}

frmTip::~frmTip() = default;

// This reads the cycle's stored choice, not the checkbox.
bool frmTip::StartupTips() const { return cycle_->State().ShowAtStartup; }

void frmTip::DisplayCurrentTip() {
  // With no tips, the link is hidden and the tip label keeps its previous text.
  if (cycle_->TipCount() == 0) {
    topic_.clear();
    lblHelpLink->hide();
    return;
  }
  const editor::Tip tip = cycle_->CurrentTip();
  lblTipText->setText(Q(tip.Text));
  topic_ = tip.Topic;
  lblHelpLink->setVisible(!topic_.empty());
}

}  // namespace korvo::ui
