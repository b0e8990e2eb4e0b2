#pragma once
// lstTargets: the plan list as a view over core::Plan. The model reads the rows from the plan
// each time they are drawn; the view reports the user's clicks, keys and right clicks.

#include <QAbstractTableModel>
#include <QTreeView>
#include <functional>

namespace korvo::core {
class Plan;
}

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
  /// The plan's rows were added, removed or reordered.
  void Reset();
  /// The texts of the rows changed (times, names).
  void Refresh();
  /// No more renames are passed on (the window is going).
  void DetachRename() { rename_ = nullptr; }

 private:
  core::Plan& plan_;
  std::function<void(int, const QString&)> rename_;
  int shownRows_ = 0;  ///< rows the view knows of (changed only inside a model reset)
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
