#pragma once
// The plan: entries in start order plus the plan-level values. The main window's lstTargets is
// a view of this object; nothing else keeps a copy of the rows.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "planner/core/observation.h"
#include "planner/core/prompter.h"

namespace korvo::profile {
struct ObservatorySettings;
}

namespace korvo::core {

class Win32Time;

/// Asks for the rotator angle (the frmPA dialog); returns degrees in [0, 360).
using RotatorAngleQuestion = std::function<double()>;

/// Observes the plan (the view layer refreshes from it).
class PlanListener {
 public:
  virtual ~PlanListener() = default;
  /// Rows were added, removed, reordered or their texts changed.
  virtual void RowsChanged() = 0;
  /// The selected row changed (ViaAutomation adds select and show the new entry).
  virtual void SelectionChanged(int /*row*/) {}
  /// Raise the main window (BringWindowToFront) around an add.
  virtual void BringToFront() {}
};

class Plan {
 public:
  Plan(const profile::ObservatorySettings& settings, const Win32Time& time, Prompter& prompter,
       RotatorAngleQuestion askRotatorAngle);
  ~Plan();
  Plan(const Plan&) = delete;
  Plan& operator=(const Plan&) = delete;

  void SetListener(PlanListener* listener) noexcept { listener_ = listener; }

  // --- rows (0-based positions, always in ascending start order) ---
  int Count() const noexcept { return static_cast<int>(rows_.size()); }
  bool Empty() const noexcept { return rows_.empty(); }
  Observation& At(int index);
  const Observation& At(int index) const;
  /// Hidden sort column: StartJD x 10^11 as a whole number ("#" format).
  std::string SortKey(int index) const;
  /// Start and finish columns: planner-local "Hh:Nn:Ss".
  std::string StartText(int index) const;
  std::string FinishText(int index) const;

  /// Admits a new entry (CheckObsTimes), asks for a rotator angle when needed, trims the name,
  /// inserts it in start order, selects it. False (and nothing added) when refused.
  bool AddObservation(std::unique_ptr<Observation> obs, bool ViaAutomation);
  /// Hours of the entry at `Index` including repeats, autofocus and slew.
  double TotalTimeSpan(int Index) const;
  /// The admission check for a new or edited entry.
  bool CheckObsTimes(const Observation& CurObs);
  /// Shifts every row after `k` out by the overlap of row k's end with row k+1's start.
  void PushOutFollowing(int k);
  /// After an in-place edit of row `index`: re-sorts and refreshes texts; returns its new row.
  int RefreshRow(int index);
  void Remove(int index);
  void Rename(int index, const std::string& newName);
  /// A new plan: empties the list and resets the plan-level values.
  void Clear();

  int SelectedRow() const noexcept { return selected_; }
  void Select(int row);

  /// Reads the position of the last added or updated row and resets it to -1.
  int LastUpdateTarget();
  /// True when the remote domain, user name and password are all set.
  bool RemoteObs() const;

  // --- plan-level values ---
  double Latitude = 0;   ///< degrees
  double Longitude = 0;  ///< degrees
  std::string LocationName;
  double m_dtDomeOpenTime = 0;  ///< planner-local date-time of the dome-open step; 0 = none
  double m_dtChillTime = 0;     ///< planner-local date-time of the chill step; 0 = none
  std::int16_t m_iChillTemp = -20;
  bool DuskFlats = false;  ///< chkDuskFlats
  bool DawnFlats = false;  ///< chkDawnFlats
  bool Shutdown = false;   ///< chkShutdown
  bool PlanChanged = false;
  bool PendingEdits = false;

  const profile::ObservatorySettings& Settings() const noexcept { return settings_; }
  const Win32Time& Time() const noexcept { return time_; }

 private:
  const profile::ObservatorySettings& settings_;
  const Win32Time& time_;
  Prompter& prompter_;
  RotatorAngleQuestion askRotatorAngle_;
  PlanListener* listener_ = nullptr;
  std::vector<std::unique_ptr<Observation>> rows_;
  int selected_ = -1;
  int lastUpdateTarget_ = -1;
};

}  // namespace korvo::core
