#include "planner/ui/services.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "planner/editor/documents.h"
#include "planner/ui/window_search.h"
#include "platform/text/number.h"

namespace korvo::ui {

QString PlainText(std::string_view text) {
  QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  s.replace(QChar('\r'), QChar('\n'));
  return s;
}

namespace {

QMessageBox::Icon BoxIcon(core::MsgIcon icon) {
  switch (icon) {
    case core::MsgIcon::Information:
      return QMessageBox::Information;
    case core::MsgIcon::Exclamation:
      return QMessageBox::Warning;
    case core::MsgIcon::Critical:
      return QMessageBox::Critical;
    case core::MsgIcon::Question:
      return QMessageBox::Question;
    case core::MsgIcon::None:
      break;
  }
  return QMessageBox::NoIcon;
}

int ShowBox(QMessageBox::Icon icon, std::string_view text, QMessageBox::StandardButtons buttons) {
  QMessageBox box(icon, QString::fromUtf8(kAppTitle), PlainText(text), buttons,
                  QApplication::activeWindow());
  box.setTextFormat(Qt::PlainText);
  box.setWindowModality(Qt::ApplicationModal);
  box.raise();
  box.activateWindow();
  return box.exec();
}

}  // namespace

void QtPrompter::Message(std::string_view text, core::MsgIcon icon) {
  ShowBox(BoxIcon(icon), text, QMessageBox::Ok);
}

bool QtPrompter::AskYesNo(std::string_view text) {
  return ShowBox(QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No) ==
         QMessageBox::Yes;
}

QStringList NameFilters(const std::string& filter) {
  const QStringList parts = QString::fromStdString(filter).split(QChar('|'));
  QStringList filters;
  for (qsizetype i = 0; i < parts.size();) {
    const QString label = parts[i].trimmed();
    if (label.isEmpty()) {
      // "||" ends a filter list in the dialog's own syntax: the empty piece is skipped.
      ++i;
      continue;
    }
    QString pattern = i + 1 < parts.size() ? parts[i + 1].trimmed() : QString();
    i += 2;
    if (pattern.isEmpty()) continue;
    pattern.replace(QStringLiteral("*.*"), QStringLiteral("*"));
    // Windows matches the patterns whatever the case of the name; here "*.FITS" is listed too.
    QStringList patterns = pattern.split(QChar(';'), Qt::SkipEmptyParts);
    for (const QString& p : QStringList(patterns)) {
      if (p.toUpper() != p && !patterns.contains(p.toUpper())) patterns << p.toUpper();
    }
    pattern = patterns.join(QChar(' '));
    // Qt reads the patterns from the last parentheses of the label; a label that already shows
    // them ("Korvo Plans (*.txt)") gets them again from the pattern.
    const QString shown =
        label.endsWith(QChar(')')) ? label.left(label.lastIndexOf(QChar('('))).trimmed() : label;
    filters << shown + QStringLiteral(" (") + pattern + QStringLiteral(")");
  }
  return filters;
}

namespace {

/// The suffix a filter adds to a bare name: "txt" for "(*.txt)", none for "(*)".
QString SuffixOf(const QString& nameFilter, const QString& fallback) {
  if (nameFilter.isEmpty()) return fallback;
  const qsizetype open = nameFilter.lastIndexOf(QChar('('));
  const QString first = nameFilter.mid(open + 1).chopped(1).section(QChar(' '), 0, 0);
  if (!first.startsWith(QStringLiteral("*."))) return {};
  const QString suffix = first.mid(2);
  return suffix.contains(QChar('*')) || suffix.contains(QChar('?')) ? QString() : suffix;
}

}  // namespace

std::optional<std::string> QtFileChooser::Choose(const files::FileDialogRequest& request,
                                                 bool save) {
  QFileDialog dialog(QApplication::activeWindow(), QString::fromStdString(request.Title),
                     QString::fromStdString(request.InitialFolder));
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  if (!native_) dialog.setOption(QFileDialog::DontUseNativeDialog);
  const QStringList filters = NameFilters(request.Filter);
  if (!filters.isEmpty()) dialog.setNameFilters(filters);
  QString fallback = QString::fromStdString(request.DefaultExt);
  if (fallback.startsWith(QChar('.'))) fallback.remove(0, 1);
  auto applySuffix = [&dialog, fallback](const QString& filter) {
    dialog.setDefaultSuffix(SuffixOf(filter, fallback));
  };
  applySuffix(filters.isEmpty() ? QString() : filters.first());
  QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, applySuffix);
  if (!request.FileName.empty()) dialog.selectFile(QString::fromStdString(request.FileName));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().first().toStdString();
}

std::optional<std::string> QtFileChooser::ChooseSaveFile(const files::FileDialogRequest& request) {
  return Choose(request, true);
}

std::optional<std::string> QtFileChooser::ChooseOpenFile(const files::FileDialogRequest& request) {
  return Choose(request, false);
}

void BringWindowToFront(QWidget* window) {
  if (window == nullptr) return;
  // A minimised window comes back; a maximised one stays maximised.
  if (window->isMinimized()) {
    window->showNormal();
  } else {
    window->show();
  }
  window->raise();
  window->activateWindow();
  QApplication::processEvents();
}

std::string BrowseForFolder(QWidget* owner, const std::string& startFolder,
                            const std::string& prompt, bool nativeDialog) {
  QFileDialog dialog(owner, QString::fromStdString(prompt), QString::fromStdString(startFolder));
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  if (!nativeDialog) dialog.setOption(QFileDialog::DontUseNativeDialog);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().first().toStdString();
}

DocumentService::DocumentService(core::Prompter& prompter, std::string opener)
    : prompter_(prompter),
      opener_(opener),
      launcher_(std::make_unique<editor::DocumentLauncher>(std::move(opener))),
      reaper_(std::make_unique<QTimer>()) {
  reaper_->setInterval(500);
  QObject::connect(reaper_.get(), &QTimer::timeout, [this] { Reap(); });
}

DocumentService::~DocumentService() = default;

void DocumentService::OpenDocument(const std::string& path, bool offset, bool wait) {
  Open(path, editor::OpenKind::Document, offset, wait);
}

void DocumentService::OpenInNotepad(const std::string& path, bool offset, bool wait) {
  Open(path, editor::OpenKind::TextEditor, offset, wait);
}

void DocumentService::Open(const std::string& path, editor::OpenKind kind, bool offset, bool wait) {
  const editor::DocumentLauncher::Started started = launcher_->Open(path, kind, wait);
  if (started.Pid < 0) {
    prompter_.Message(editor::OpenFailureMessage(path, kind, opener_), core::MsgIcon::Exclamation);
    return;
  }
  if (offset) OffsetProcessWindow(started.Pid, 20, 20);
  if (wait) {
    const std::string failure =
        launcher_->Wait(started.Pid, [] { QApplication::processEvents(QEventLoop::AllEvents); });
    if (!failure.empty()) prompter_.Message(failure, core::MsgIcon::Exclamation);
  } else {
    // An opener that fails at once (no editor for text files) is told now, not at the next
    // reap.
    if (kind == editor::OpenKind::TextEditor) {
      const std::string failure = launcher_->Settle(
          started.Pid, [] { QApplication::processEvents(QEventLoop::ExcludeUserInputEvents); });
      if (!failure.empty()) prompter_.Message(failure, core::MsgIcon::Exclamation);
    }
    if (launcher_->Pending() > 0 && !reaper_->isActive()) reaper_->start();
  }
}

void DocumentService::Reap() {
  for (const std::string& message : launcher_->Reap()) {
    prompter_.Message(message, core::MsgIcon::Exclamation);
  }
  if (launcher_->Pending() == 0) reaper_->stop();
}

// --- frmPA ---

namespace {
constexpr const char* kBadAngle = "The angle field is not a number between 0 and 360.";
}

frmPA::frmPA(core::Prompter& prompter, QWidget* parent) : QDialog(parent), prompter_(prompter) {
  setObjectName(QStringLiteral("frmPA"));
  setWindowTitle(QStringLiteral("Rotator Angle"));
  setModal(true);
  txtPA = new QLineEdit(QStringLiteral("0.0"), this);
  txtPA->setObjectName(QStringLiteral("txtPA"));
  cmdOK = new QPushButton(QStringLiteral("OK"), this);
  cmdOK->setObjectName(QStringLiteral("cmdOK"));
  cmdOK->setDefault(true);
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel(QStringLiteral("Imager rotator angle:"), this));
  row->addWidget(txtPA);
  row->addWidget(new QLabel(QStringLiteral("deg."), this));
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(row);
  layout->addWidget(cmdOK, 0, Qt::AlignRight);
  connect(cmdOK, &QPushButton::clicked, this, [this] { accept(); });
}

bool frmPA::cmdOK_Click() {
  const auto value = text::ParseDouble(txtPA->text().toStdString());
  if (!value || !std::isfinite(*value) || *value < 0 || *value >= 360) {
    prompter_.Message(kBadAngle, core::MsgIcon::Exclamation);
    txtPA->setFocus();
    txtPA->selectAll();
    return false;
  }
  pa_ = *value;
  return true;
}

void frmPA::accept() {
  if (cmdOK_Click()) QDialog::accept();
}

void frmPA::reject() {
  // There is no cancel: Escape answers with the angle in the box.
  accept();
}

void frmPA::closeEvent(QCloseEvent* event) {
  if (cmdOK_Click()) {
    QDialog::accept();
    event->accept();
  } else {
    event->ignore();
  }
}

double AskRotatorAngle(core::Prompter& prompter, QWidget* parent) {
  frmPA dialog(prompter, parent);
  dialog.exec();
  return dialog.PA();
}

// --- frmComments ---

frmComments::frmComments(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmComments"));
  setWindowTitle(QStringLiteral("Add Comments"));
  setModal(true);
  auto* label = new QLabel(
      QStringLiteral("Enter any comments you would like included at the top of the plan or just "
                     "leave this blank."),
      this);
  label->setWordWrap(true);
  txtComments = new QPlainTextEdit(this);
  txtComments->setObjectName(QStringLiteral("txtComments"));
  OKButton = new QPushButton(QStringLiteral("OK"), this);
  OKButton->setObjectName(QStringLiteral("OKButton"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(label);
  layout->addWidget(txtComments);
  layout->addWidget(OKButton, 0, Qt::AlignRight);
  connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
  resize(420, 260);
}

std::string CommentsDialogSource::Comments() {
  frmComments dialog(parent_);
  dialog.exec();
  return dialog.txtComments->toPlainText().toStdString();
}

// --- frmAbout ---

const char* VersionText() { return KORVO_VERSION_TEXT; }

frmAbout::frmAbout(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmAbout"));
  setWindowTitle(QStringLiteral("About Korvo Planner"));
  setModal(true);
  auto* icon = new QLabel(this);
  icon->setObjectName(QStringLiteral("picIcon"));
  icon->setPixmap(QApplication::windowIcon().pixmap(64, 64));
  auto* title = new QLabel(QStringLiteral("Korvo Planner"), this);
  title->setObjectName(QStringLiteral("lblTitle"));
  QFont big = title->font();
  big.setPointSizeF(big.pointSizeF() * 1.6);
  big.setBold(true);
  title->setFont(big);
  auto* version = new QLabel(QStringLiteral("Version ") + QString::fromUtf8(VersionText()), this);
  version->setObjectName(QStringLiteral("lblVersion"));
  auto* notice = new QLabel(
      QStringLiteral(
          "Builds observing plans for the Korvo observatory control program.\n\n"
          "The deep-sky catalog is derived from OpenNGC by Mattia Verga and contributors, "
          "licensed under CC BY-SA 4.0; the adapted data file is shared under the same licence."),
      this);
  notice->setObjectName(QStringLiteral("lblNotice"));
  notice->setWordWrap(true);
  auto* cmdOK = new QPushButton(QStringLiteral("OK"), this);
  cmdOK->setObjectName(QStringLiteral("cmdOK"));
  cmdOK->setDefault(true);
  connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);

  auto* text = new QVBoxLayout;
  text->addWidget(title);
  text->addWidget(version);
  text->addSpacing(8);
  text->addWidget(notice);
  auto* top = new QHBoxLayout;
  top->addWidget(icon, 0, Qt::AlignTop);
  top->addLayout(text, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(cmdOK, 0, Qt::AlignRight);
  setMinimumWidth(420);
}

}  // namespace korvo::ui

#if defined(__SANITIZE_ADDRESS__)
// Leak checking in sanitizer builds: fontconfig keeps its caches, and the desktop bus library its
// connection, until the process ends; the leak checker would report them from every program that
// draws text on a display. Nothing of ours is hidden.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libdbus-1.so\n";
}
#endif
