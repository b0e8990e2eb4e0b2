/*
 * Edits named imaging presets, each a fixed set of rows holding a filter, a count, an exposure and
 * a binning, kept in the profile through a PresetStore. The constructor builds the list, the row
 * grid, the buttons and the list's popup menu, then Open reads the settings, fills every row's
 * filter box from the settings' filter names, lists the stored presets and shows the first. The
 * modified_ flag, set by edits and by SetRow, decides when switching, adding or closing must ask
 * first. syncing_ is raised whenever code changes the list itself, so the selection and
 * item-change handlers only act on the user's doing. PresetsSeam gives the rest of the planner
 * preset names, the dialog, applying a preset to an editor, and saving editor rows as a new
 * preset.
 */
#include "planner/ui/frm_presets.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <exception>

#include "planner/editor/image_set_editor.h"
#include "planner/presets/preset_apply.h"
#include "planner/profile/config.h"
#include "planner/time/prompter.h"

namespace korvo::ui {

namespace {

// The list's second, hidden column holds each preset's id; column 0 holds the name the user sees
// and edits.
constexpr int kIdColumn = 1;
constexpr const char* kSaveFailed = "The presets could not be saved.\r\n";

// Asked by SelectionChanged and NewPreset when the shown preset has unsaved edits.
std::string SwitchQuestion(const std::string& name) {
  return "Unsaved changes to " + name +
         " will be lost. Do you really want to switch presets?\r\nAnswer No and click Update to "
         "save changes.";
}

std::string CloseQuestion(const std::string& name) {
  return "Unsaved changes to " + name + " will be lost." +
         " Are you sure you want to close Presets?\r\nAnswer No and click Update to save changes.";
}

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

/// Greys a row box (light grey, RGB 192,192,192) or gives it the window background.
void SetBoxEnabled(QLineEdit* box, bool enabled) {
  box->setEnabled(enabled);
  QPalette p = box->palette();
  // An enabled box takes the application's active Base colour, so a row that was greyed and is
  // used again loses the grey.
  const QColor base = enabled ? QApplication::palette().color(QPalette::Active, QPalette::Base)
                              : QColor(192, 192, 192);
  p.setColor(QPalette::Base, base);
  p.setColor(QPalette::Disabled, QPalette::Base, base);
  box->setPalette(p);
}

/// The preset list: a right click never selects; it reports where it was released.
class PresetList final : public QTreeWidget {
 public:
  using QTreeWidget::QTreeWidget;
  std::function<void(const QPoint&)> RightClicked;

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    // Accepting the press without passing it on keeps a right click from changing the selection or
    // the current item.
    if (event->button() == Qt::RightButton) {
      event->accept();
      return;
    }
    QTreeWidget::mousePressEvent(event);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::RightButton) {
      event->accept();
      // lstPresets_MouseUp uses this position with itemAt and maps it from the viewport to place
      // the popup.
      if (RightClicked) RightClicked(event->position().toPoint());
      return;
    }
    QTreeWidget::mouseReleaseEvent(event);
  }
};

}  // namespace

frmPresets::frmPresets(profile::Config& config, core::Prompter& prompter, QWidget* parent)
    : QDialog(parent), config_(config), prompter_(prompter), store_(config) {
  setObjectName(QStringLiteral("frmPresets"));
  setWindowTitle(QStringLiteral("Imaging Presets"));

  auto* list = new PresetList(this);
  lstPresets = list;
  lstPresets->setObjectName(QStringLiteral("lstPresets"));
  lstPresets->setColumnCount(2);
  lstPresets->setHeaderLabels(
      {QStringLiteral("Preset Name"), QStringLiteral("Hidden - Key for preset")});
  lstPresets->setColumnHidden(kIdColumn, true);
  lstPresets->setRootIsDecorated(false);
  lstPresets->setSelectionMode(QAbstractItemView::SingleSelection);
  lstPresets->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lstPresets->setMinimumWidth(180);
  list->RightClicked = [this](const QPoint& pos) { lstPresets_MouseUp(pos); };
  connect(lstPresets, &QTreeWidget::itemSelectionChanged, this, [this] { SelectionChanged(); });
  // itemChanged also fires when code sets an item's text, so syncing_ keeps those changes from
  // reaching NameEdited.
  connect(lstPresets, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
    if (column == 0 && !syncing_) NameEdited(item);
  });

  auto* rows = new QGridLayout;
  rows->setHorizontalSpacing(6);
  rows->setVerticalSpacing(3);
  const char* const heads[] = {"Filter", "Num.", "Sec.", "Bin."};
  for (int c = 0; c < 4; ++c) rows->addWidget(new QLabel(QString::fromUtf8(heads[c]), this), 0, c);
  for (int r = 0; r < presets::kPresetRows; ++r) {
    const auto i = static_cast<std::size_t>(r);
    cbFilter[i] = new QComboBox(this);
    txtCount[i] = new QLineEdit(this);
    txtExposure[i] = new QLineEdit(this);
    txtBinning[i] = new QLineEdit(this);
    // The row index in the object names is how RowRule finds each row's Clear button again.
    cbFilter[i]->setObjectName(QStringLiteral("cbFilter%1").arg(r));
    txtCount[i]->setObjectName(QStringLiteral("txtCount%1").arg(r));
    txtExposure[i]->setObjectName(QStringLiteral("txtExposure%1").arg(r));
    txtBinning[i]->setObjectName(QStringLiteral("txtBinning%1").arg(r));
    cbFilter[i]->setMinimumWidth(100);
    rows->addWidget(cbFilter[i], r + 1, 0);
    for (QLineEdit* box : {txtCount[i], txtExposure[i], txtBinning[i]}) {
      box->setMaximumWidth(60);
      // textEdited fires only on the user's typing, not on setText.
      connect(box, &QLineEdit::textEdited, this, [this] { modified_ = true; });
    }
    rows->addWidget(txtCount[i], r + 1, 1);
    rows->addWidget(txtExposure[i], r + 1, 2);
    rows->addWidget(txtBinning[i], r + 1, 3);
    // activated fires only on the user's choice, so RowRule here follows that choice at once.
    connect(cbFilter[i], &QComboBox::activated, this, [this, r] {
      RowRule(r);
      modified_ = true;
    });
    // Back to unused: no filter, the row's boxes greyed out.
    auto* clear = new QPushButton(QStringLiteral("Clear"), this);
    clear->setObjectName(QStringLiteral("cmdClearRow%1").arg(r));
    clear->setToolTip(QStringLiteral("Set this row back to unused"));
    clear->setAutoDefault(false);
    rows->addWidget(clear, r + 1, 4);
    connect(clear, &QPushButton::clicked, this, [this, r] {
      const auto row = static_cast<std::size_t>(r);
      // A row already unused is left alone and does not mark the preset modified.
      if (cbFilter[row]->currentIndex() < 0) return;
      cbFilter[row]->setCurrentIndex(-1);
      RowRule(r);
      modified_ = true;
    });
  }

  cmdNew = new QPushButton(QStringLiteral("&New"), this);
  cmdNew->setObjectName(QStringLiteral("cmdNew"));
  cmdNew->setToolTip(QStringLiteral("A new preset with the default rows"));
  cmdNew->setAutoDefault(false);
  connect(cmdNew, &QPushButton::clicked, this, [this] { NewPreset(); });
  cmdUpdate = new QPushButton(QStringLiteral("Update"), this);
  cmdUpdate->setObjectName(QStringLiteral("cmdUpdate"));
  cmdUpdate->setAutoDefault(false);
  connect(cmdUpdate, &QPushButton::clicked, this, [this] { UpdatePreset(); });
  cmdClose = new QPushButton(QStringLiteral("Close"), this);
  cmdClose->setObjectName(QStringLiteral("cmdClose"));
  cmdClose->setAutoDefault(false);
  connect(cmdClose, &QPushButton::clicked, this, [this] { reject(); });
  auto* hint = new QLabel(QStringLiteral("Right-click the list for New, Rename and Delete"), this);
  QFont small = hint->font();
  small.setPointSizeF(small.pointSizeF() * 0.85);
  hint->setFont(small);

  auto* left = new QVBoxLayout;
  left->addWidget(lstPresets, 1);
  left->addWidget(cmdNew, 0, Qt::AlignLeft);
  left->addWidget(hint);
  auto* right = new QVBoxLayout;
  right->addLayout(rows);
  right->addStretch(1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(cmdUpdate);
  buttons->addWidget(cmdClose);
  right->addLayout(buttons);
  auto* top = new QHBoxLayout(this);
  top->addLayout(left, 1);
  top->addLayout(right);

  mnuListPopup = new QMenu(QStringLiteral("List Popup"), this);
  mnuListPopup->setObjectName(QStringLiteral("mnuListPopup"));
  mnuNew = mnuListPopup->addAction(QStringLiteral("New"), this, [this] { NewPreset(); });
  mnuNew->setObjectName(QStringLiteral("mnuNew"));
  mnuRename = mnuListPopup->addAction(QStringLiteral("Rename"), this, [this] { RenamePreset(); });
  mnuRename->setObjectName(QStringLiteral("mnuRename"));
  mnuDelete = mnuListPopup->addAction(QStringLiteral("Delete"), this, [this] { DeletePreset(); });
  mnuDelete->setObjectName(QStringLiteral("mnuDelete"));

  // Called last, because filling the filter boxes and loading a preset use every widget built
  // above.
  Open();
}

frmPresets::~frmPresets() = default;

void frmPresets::Open() {
  settings_ = profile::LoadSettings(config_);
  FillFilterLists();
  FillPresetList();
  // With no presets stored, the rows stay as FillFilterLists left them: unused and greyed.
  if (lstPresets->topLevelItemCount() > 0) {
    current_ = lstPresets->topLevelItem(0);
    LoadPreset(current_);
  }
}

void frmPresets::FillFilterLists() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  for (int r = 0; r < presets::kPresetRows; ++r) {
    QComboBox* cb = cbFilter[static_cast<std::size_t>(r)];
    cb->clear();
    // Blank filter names are skipped, so a box's index does not match a settings slot; rows are
    // matched by text instead (findText in SetRow, currentText in Rows).
    for (const std::string& name : settings_.Filter) {
      if (!name.empty()) cb->addItem(Q(name));
    }
    cb->setCurrentIndex(-1);
    RowRule(r);
  }
  QApplication::restoreOverrideCursor();
}

void frmPresets::FillPresetList() {
  // clear deletes the items, so current_ is dropped, and syncing_ keeps the clearing and the first
  // selection from loading a preset; Open loads it itself.
  syncing_ = true;
  lstPresets->clear();
  current_ = nullptr;
  // The presets key is made before listing, so the store reads from a key that exists.
  config_.CreateProfileKey(presets::kPresetsKey);
  for (const presets::PresetEntry& e : store_.List()) {
    auto* item = new QTreeWidgetItem(lstPresets, {Q(e.Name), Q(e.Id)});
    item->setFlags(item->flags() | Qt::ItemIsEditable);
  }
  if (lstPresets->topLevelItemCount() > 0) lstPresets->topLevelItem(0)->setSelected(true);
  modified_ = false;
  syncing_ = false;
}

void frmPresets::RowRule(int r) {
  const auto i = static_cast<std::size_t>(r);
  const bool used = cbFilter[i]->currentIndex() >= 0;
  for (QLineEdit* box : {txtCount[i], txtExposure[i], txtBinning[i]}) SetBoxEnabled(box, used);
  if (auto* clear = findChild<QPushButton*>(QStringLiteral("cmdClearRow%1").arg(r))) {
    clear->setEnabled(used);
  }
}

void frmPresets::SetRow(int r, const presets::PresetRow& row) {
  const auto i = static_cast<std::size_t>(r);
  // A stored filter no longer in the box makes findText return -1, so the row shows as unused
  // while its count, exposure and binning texts are still filled in.
  cbFilter[i]->setCurrentIndex(row.Filter.empty() ? -1 : cbFilter[i]->findText(Q(row.Filter)));
  RowRule(r);
  txtCount[i]->setText(Q(row.Count));
  txtExposure[i]->setText(Q(row.Exposure));
  txtBinning[i]->setText(Q(row.Binning));
  // Loading a whole preset goes through here too; LoadPreset and ResetRows clear the flag again
  // once all rows are set.
  modified_ = true;
}

presets::PresetRows frmPresets::Rows() const {
  presets::PresetRows rows;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // An unused row gives an empty filter name but keeps whatever its three boxes hold.
    rows[i] = {cbFilter[i]->currentIndex() >= 0 ? S(cbFilter[i]->currentText()) : std::string(),
               S(txtCount[i]->text()), S(txtExposure[i]->text()), S(txtBinning[i]->text())};
  }
  return rows;
}

std::string frmPresets::CurrentId() const {
  return current_ != nullptr ? S(current_->text(kIdColumn)) : std::string();
}

QTreeWidgetItem* frmPresets::SelectedItem() const {
  const QList<QTreeWidgetItem*> selected = lstPresets->selectedItems();
  return selected.isEmpty() ? nullptr : selected.first();
}

void frmPresets::LoadPreset(QTreeWidgetItem* item) {
  const presets::PresetRows rows = store_.Load(S(item->text(kIdColumn)), settings_);
  for (int r = 0; r < presets::kPresetRows; ++r) SetRow(r, rows[static_cast<std::size_t>(r)]);
  current_ = item;
  // SetRow marked the rows modified; a freshly loaded preset has nothing unsaved.
  modified_ = false;
}

void frmPresets::ResetRows() {
  for (int r = 0; r < presets::kPresetRows; ++r) SetRow(r, presets::DefaultRow(settings_));
  modified_ = false;
}

void frmPresets::Select(QTreeWidgetItem* item) {
  syncing_ = true;
  lstPresets->clearSelection();
  if (item != nullptr) {
    item->setSelected(true);
    lstPresets->setCurrentItem(item);
  }
  syncing_ = false;
}

void frmPresets::SelectionChanged() {
  if (syncing_) return;
  QTreeWidgetItem* clicked = SelectedItem();
  if (clicked == nullptr || lstPresets->topLevelItemCount() == 0) return;
  // Names are compared, not items: picking another preset with the same name as the shown one
  // loads it without asking.
  if (current_ != nullptr && modified_ && clicked->text(0) != current_->text(0) &&
      !prompter_.AskYesNo(SwitchQuestion(S(current_->text(0))))) {
    // The selection goes back to the preset still shown.
    Select(current_);
    return;
  }
  LoadPreset(clicked);
}

void frmPresets::UpdatePreset() {
  QTreeWidgetItem* item = SelectedItem();
  if (lstPresets->topLevelItemCount() == 0 || item == nullptr) return;
  try {
    // Stores under the selected item's id and name, which may differ from current_ when the
    // selection changed without a load.
    store_.Store(S(item->text(kIdColumn)), S(item->text(0)), Rows());
  } catch (const std::exception& e) {
    Report(e);
    return;
  }
  // The flag stays set when storing failed, so closing or switching still asks.
  modified_ = false;
}

void frmPresets::NewPreset() {
  if (modified_ && current_ != nullptr && !prompter_.AskYesNo(SwitchQuestion(S(current_->text(0)))))
    return;
  // The new preset is named and keyed from the same free number; for 3 the name is "Preset-3" and
  // the id is PresetId(3).
  const int n = store_.NextFreeNumber();
  syncing_ = true;
  auto* item =
      new QTreeWidgetItem(lstPresets, {Q("Preset-" + std::to_string(n)), Q(presets::PresetId(n))});
  item->setFlags(item->flags() | Qt::ItemIsEditable);
  syncing_ = false;
  Select(item);
  LoadPreset(item);
  // The new preset is stored at once, so the list and the store agree before any rename.
  UpdatePreset();
  QApplication::processEvents();
  StartNameEdit(item);
}

void frmPresets::StartNameEdit(QTreeWidgetItem* item) {
  // Before the dialog is shown, as in SaveAsPreset, editing cannot start; showEvent starts it
  // instead.
  if (!isVisible()) {
    editOnShow_ = item;  // the name is in edit when the dialog appears
    return;
  }
  lstPresets->setFocus();
  lstPresets->editItem(item, 0);
}

void frmPresets::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (editOnShow_ != nullptr) {
    // The zero-delay timer runs after the show has finished; the item is checked to be still in
    // the list before editing.
    QTimer::singleShot(0, this, [this] {
      QTreeWidgetItem* item = std::exchange(editOnShow_, nullptr);
      if (item != nullptr && lstPresets->indexOfTopLevelItem(item) >= 0) StartNameEdit(item);
    });
  }
}

void frmPresets::RenamePreset() {
  if (QTreeWidgetItem* item = SelectedItem()) StartNameEdit(item);
}

void frmPresets::NameEdited(QTreeWidgetItem* item) {
  if (lstPresets->topLevelItemCount() == 0) return;
  const std::string id = S(item->text(kIdColumn));
  // The name as stored, to go back to when the new one is refused.
  const std::string old = config_.GetProfile(std::string(presets::kPresetsKey) + "\\" + id, "", "");
  std::optional<std::string> stored;
  // A name that is empty or only spaces is refused and the stored one comes back.
  if (item->text(0).trimmed().isEmpty()) {
    prompter_.Message(presets::kNameCannotBeEmpty, core::MsgIcon::Exclamation);
  } else {
    try {
      stored = store_.Rename(id, S(item->text(0)));
    } catch (const std::exception& e) {
      Report(e);
    }
  }
  syncing_ = true;
  // The item shows what Rename stored, or the old name on refusal or failure; syncing_ keeps this
  // setText from re-entering here.
  item->setText(0, Q(stored.value_or(old)));
  syncing_ = false;
}

void frmPresets::DeletePreset() {
  QTreeWidgetItem* item = SelectedItem();
  if (item == nullptr) return;
  if (!prompter_.AskYesNo("Are you sure you want to delete " + S(item->text(0)) + "?")) return;
  try {
    store_.Delete(S(item->text(kIdColumn)));
  } catch (const std::exception& e) {
    Report(e);
    return;
  }
  syncing_ = true;
  // current_ and editOnShow_ are cleared before the delete, so neither points to the freed item.
  if (current_ == item) current_ = nullptr;
  if (editOnShow_ == item) editOnShow_ = nullptr;
  delete item;
  lstPresets->clearSelection();
  syncing_ = false;
  // After a delete no preset is shown: every row takes the default row and nothing counts as
  // modified.
  ResetRows();
}

void frmPresets::lstPresets_MouseUp(const QPoint& viewportPos, bool show) {
  QTreeWidgetItem* under = lstPresets->itemAt(viewportPos);
  // Rename and Delete apply only when the click was released over the selected preset; New is
  // always offered.
  const bool onSelected = under != nullptr && under == SelectedItem();
  mnuRename->setEnabled(onSelected);
  mnuDelete->setEnabled(onSelected);
  mnuNew->setEnabled(true);
  if (show) mnuListPopup->popup(lstPresets->viewport()->mapToGlobal(viewportPos));
}

bool frmPresets::MayClose() {
  QTreeWidgetItem* item = SelectedItem();
  // With no presets, or nothing unsaved, the dialog closes without asking.
  if (lstPresets->topLevelItemCount() == 0 || !modified_) return true;
  const QTreeWidgetItem* named = item != nullptr ? item : current_;
  return prompter_.AskYesNo(CloseQuestion(named != nullptr ? S(named->text(0)) : std::string()));
}

void frmPresets::reject() {
  if (MayClose()) QDialog::reject();
}

void frmPresets::closeEvent(QCloseEvent* event) {
  // The title bar's close goes through reject too, so it asks about unsaved changes the same way
  // the Close button does.
  event->ignore();
  reject();
}

// Always returns false; the message joins kSaveFailed with the exception's text.
bool frmPresets::Report(const std::exception& e) {
  prompter_.Message(kSaveFailed + std::string(e.what()), core::MsgIcon::Exclamation);
  return false;
}

// ---------------------------------------------------------------------------------------------

std::vector<std::string> PresetsSeam::PresetNames() {
  std::vector<std::string> names;
  // A fresh store is made on each call, so the names are read from the profile as they are now.
  for (const presets::PresetEntry& e : presets::PresetStore(config_).List())
    names.push_back(e.Name);
  return names;
}

void PresetsSeam::ShowPresetsDialog(QWidget* parent) {
  // Modal: the call returns once the dialog is closed.
  frmPresets dialog(config_, prompter_, parent);
  dialog.exec();
}

void PresetsSeam::ApplyPreset(const std::string& name, editor::ImageSetEditor& editor) {
  presets::PresetStore store(config_);
  presets::FillEditorFromPreset(store, name, editor, settings_, prompter_);
}

void PresetsSeam::SaveAsPreset(QWidget* parent, const editor::EditorState& rows) {
  frmPresets dialog(config_, prompter_, parent);
  // NewPreset stores the new preset and, since the dialog is not shown yet, leaves its name edit
  // for when it appears.
  dialog.NewPreset();
  const presets::PresetRows taken = presets::RowsFromEditor(rows, settings_);
  for (int r = 0; r < presets::kPresetRows; ++r) {
    const presets::PresetRow& row = taken[static_cast<std::size_t>(r)];
    // Rows without a filter are skipped and keep what the new preset loaded.
    if (!row.Filter.empty()) dialog.SetRow(r, row);
  }
  // The taken rows are stored before the dialog is shown, so they are kept even if the user only
  // closes it.
  dialog.UpdatePreset();
  dialog.exec();
}

}  // namespace korvo::ui
