#pragma once
// frmPlanNight (Tools > Plan the Night...): the plan's entries with a priority and a darkness
// each, the night, and the proposal of the night planner drawn on the night chart. Propose
// leaves the plan alone; Apply sets the start times in one step; Cancel closes without a change.
// The rules live in planner/schedule; this window wires controls to them.

#include <QDialog>
#include <memory>
#include <string>
#include <vector>

#include "planner/schedule/plan_night.h"
#include "planner/sky/check.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QListWidget;
class QPushButton;
class QTreeWidget;

namespace korvo::core {
class Plan;
}
namespace korvo::profile {
struct ObservatorySettings;
}

namespace korvo::ui {

/// Everything the window works with; owned by the caller, outliving the window.
struct PlanNightContext {
  core::Plan& Plan;
  const profile::ObservatorySettings& Settings;
  /// The deep-sky catalog's positions; empty: no catalog (deep-sky entries keep their starts).
  sky::DeepSkyLookup DeepSky;
};

class frmPlanNight final : public QDialog {
 public:
  explicit frmPlanNight(PlanNightContext context, QWidget* parent = nullptr);
  ~frmPlanNight() override;

  /// Runs the night planner for the night and the choices shown and draws the proposal; the
  /// plan is not changed.
  void cmdPropose_Click();
  /// Sets the proposed start times through the plan and closes the window.
  void cmdApply_Click();

  /// The chart document shown (empty before a proposal).
  const std::string& Svg() const noexcept { return svg_; }
  const schedule::Proposal* LastProposal() const noexcept { return proposal_.get(); }

  QDateEdit* dtNight;
  QLabel* lblSite;
  QTreeWidget* lstEntries;  ///< Target, Start, Priority, Darkness, Proposed
  QComboBox* cboPriority;   ///< the selected rows' priority
  QComboBox* cboDarkness;   ///< the selected rows' darkness
  QCheckBox* chkKeep;       ///< the selected rows keep their starts
  QWidget* picChart;        ///< the proposal on the night chart, drawn to fit
  QListWidget* lstUnplaced;
  QLabel* lblSummary;
  QPushButton* cmdPropose;
  QPushButton* cmdApply;
  QPushButton* cmdCancel;

 private:
  void FillRows();
  void RowChosen();
  void ChoiceEdited();
  /// A choice or the night changed: the proposal shown no longer holds.
  void Forget();
  void DrawProposal();

  class ChartPicture;
  ChartPicture* chart_;
  PlanNightContext ctx_;
  std::vector<schedule::RowChoice> choices_;
  std::unique_ptr<schedule::Request> request_;
  std::unique_ptr<schedule::Proposal> proposal_;
  std::string svg_;
  bool filling_ = false;
};

}  // namespace korvo::ui
