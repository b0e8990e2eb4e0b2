#pragma once
// lstTargets: the plan list as a view over core::Plan. The model reads the rows from the plan
// each time they are drawn; the view reports the user's clicks, keys and right clicks.

#include <QAbstractTableModel>
#include <QTreeView>
#include <functional>
#include <vector>

namespace korvo::core {
class Observation;
class Plan;
}  // namespace korvo::core

namespace korvo::ui {

class PlanModel final : public QAbstractTableModel {
 public:
  /// `rename` gets the row and the text of a finished in-place edit of the target's name.
  PlanModel(core::Plan& plan, std::function<void(int, const QString&)> rename,
            QObject* parent = nullptr);
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  /// The plan's rows were added, removed or reordered: one added entry is told to the view as
  /// that row's insert, anything else as a reset.
  void Reset();
  /// The texts of the rows changed (times, names).
  void Refresh();
  /// No more renames are passed on (the window is going).
  void DetachRename() { rename_ = nullptr; }

 private:
  /// The plan's entries in row order.
  void Snapshot(std::vector<const core::Observation*>* rows) const;

  core::Plan& plan_;
  std::function<void(int, const QString&)> rename_;
  /// The entries the view knows of, in its row order (changed only inside an insert or reset).
  std::vector<const core::Observation*> shown_;
};

/// The list control. A left click or a keyboard move on a row reports the row (the click rule
/// runs); a right click never selects, it only reports where it happened.
class TargetList final : public QTreeView {
 public:
  explicit TargetList(QWidget* parent = nullptr);
  std::function<void(int)> RowClicked;
  std::function<void(const QPoint&)> RightClicked;  ///< viewport position

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  int pressedRow_ = -1;
};

}  // namespace korvo::ui
