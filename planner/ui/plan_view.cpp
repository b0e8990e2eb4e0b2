#include "planner/ui/plan_view.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <algorithm>
#include <utility>

#include "planner/core/observation.h"
#include "planner/core/plan.h"

namespace korvo::ui {

// ---------------------------------------------------------------------------------------------
// PlanModel

PlanModel::PlanModel(core::Plan& plan, std::function<void(int, const QString&)> rename,
                     QObject* parent)
    : QAbstractTableModel(parent), plan_(plan), rename_(std::move(rename)) {
  Snapshot(&shown_);
}

void PlanModel::Snapshot(std::vector<const core::Observation*>* rows) const {
  const core::Plan& plan = plan_;  // read only: keeps the plan's remembered row ends
  rows->resize(static_cast<std::size_t>(plan.Count()));
  for (int i = 0; i < plan.Count(); ++i) (*rows)[static_cast<std::size_t>(i)] = &plan.At(i);
}

int PlanModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(shown_.size());
}

int PlanModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 4; }

QVariant PlanModel::data(const QModelIndex& index, int role) const {
  // Read only: a drawn row must not make the plan forget its remembered row ends.
  const core::Plan& plan = plan_;
  if (!index.isValid() || index.row() >= plan.Count() || index.row() >= rowCount()) return {};
  if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
  const int row = index.row();
  switch (index.column()) {
    case 0:
      return QString::fromStdString(plan.At(row).name);
    case 1:
      return QString::fromStdString(plan.StartText(row));
    case 2:
      return QString::fromStdString(plan.FinishText(row));
    case 3:
      return QString::fromStdString(plan.SortKey(row));
    default:
      return {};
  }
}

QVariant PlanModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  static const char* const kTitles[] = {"Target", "Start", "Finish", "JD for sorting (invisible)"};
  return section >= 0 && section < 4 ? QString::fromUtf8(kTitles[section]) : QVariant();
}

Qt::ItemFlags PlanModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = QAbstractTableModel::flags(index);
  if (index.column() == 0) f |= Qt::ItemIsEditable;
  return f;
}

bool PlanModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::EditRole || index.column() != 0 || !rename_) return false;
  rename_(index.row(), value.toString());
  return true;
}

void PlanModel::Reset() {
  std::vector<const core::Observation*> now;
  Snapshot(&now);
  if (now == shown_) {
    // The same entries in the same places (a rename, a push-out, an edit): the texts are read
    // afresh, and an in-place edit that caused it is left to finish.
    Refresh();
    return;
  }
  // One entry added (the usual change, one per add): the view is told of that row alone, so it
  // lays out and draws what it shows, not the whole list again.
  if (now.size() == shown_.size() + 1) {
    const auto at = std::mismatch(shown_.begin(), shown_.end(), now.begin()).second;
    const auto row = static_cast<std::size_t>(at - now.begin());
    if (std::equal(shown_.begin() + static_cast<std::ptrdiff_t>(row), shown_.end(),
                   now.begin() + static_cast<std::ptrdiff_t>(row) + 1)) {
      beginInsertRows({}, static_cast<int>(row), static_cast<int>(row));
      shown_ = std::move(now);
      endInsertRows();
      // An insert moves the start-order neighbours' slews: their finish texts may change.
      if (row + 1 < shown_.size()) {
        emit dataChanged(index(static_cast<int>(row) + 1, 0),
                         index(rowCount() - 1, columnCount() - 1));
      }
      return;
    }
  }
  beginResetModel();
  shown_ = std::move(now);
  endResetModel();
}

void PlanModel::Refresh() {
  if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

// ---------------------------------------------------------------------------------------------
// TargetList

TargetList::TargetList(QWidget* parent) : QTreeView(parent) {
  setRootIsDecorated(false);
  setUniformRowHeights(true);
  setItemsExpandable(false);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setAllColumnsShowFocus(true);
}

void TargetList::mousePressEvent(QMouseEvent* event) {
  pressedRow_ = -1;
  if (event->button() != Qt::LeftButton) {
    event->accept();  // a right click never selects
    return;
  }
  const QModelIndex index = indexAt(event->position().toPoint());
  if (!index.isValid()) {
    event->accept();
    return;
  }
  pressedRow_ = index.row();
  QTreeView::mousePressEvent(event);
}

void TargetList::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) {
    event->accept();
    if (RightClicked) RightClicked(event->position().toPoint());
    return;
  }
  QTreeView::mouseReleaseEvent(event);
  const int row = std::exchange(pressedRow_, -1);
  if (event->button() == Qt::LeftButton && row >= 0 && RowClicked) RowClicked(row);
}

void TargetList::mouseDoubleClickEvent(QMouseEvent* event) {
  // A double click is two clicks; no in-place editing starts from it.
  mousePressEvent(event);
}

void TargetList::keyPressEvent(QKeyEvent* event) {
  const int before = currentIndex().row();
  QTreeView::keyPressEvent(event);
  const int after = currentIndex().row();
  if (after != before && after >= 0 && RowClicked) RowClicked(after);
}

}  // namespace korvo::ui
