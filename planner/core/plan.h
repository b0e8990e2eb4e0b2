#pragma once
// The plan: entries in start order plus the plan-level values. The main window's lstTargets is
// a view of this object; nothing else keeps a copy of the rows.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "planner/core/observation.h"
#include "planner/time/prompter.h"

namespace korvo::profile {
struct ObservatorySettings;
}

namespace korvo::core {

class Win32Time;

/// Asks for the rotator angle (the frmPA dialog); returns degrees in [0, 360).
using RotatorAngleQuestion = std::function<double()>;

/// The hidden sort column's text: startJd x 10^11 rounded to a whole number, digits only.
std::string PlanSortKey(double startJd);

/// Every row's entry and end (StartJD + TotalTimeSpan/24, a Julian date), in row order. Taken
/// before a change, it tells Plan::CheckRetimed which entries the change re-timed.
struct PlanEnds {
  std::vector<std::pair<const Observation*, double>> Rows;
};

/// A row that runs past the start of the row after it.
struct Overrun {
  std::string Next;  ///< the next row's name
  double Days = 0;   ///< by how much
};

/// Observes the plan (the view layer refreshes from it).
class PlanListener {
 public:
  virtual ~PlanListener() = default;
  /// Rows were added, removed, reordered or their texts changed.
  virtual void RowsChanged() = 0;
  /// The selected row changed (every add selects the new row; -1 = none).
  virtual void SelectionChanged(int /*row*/) {}
  /// An entry added through automation: run lstTargets_Click so the editor shows it. Runs while
  /// PendingEdits still holds the editor's state; the add clears it afterwards.
  virtual void ShowInEditor(int /*row*/) {}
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
  /// std::out_of_range ("Index out of bounds") outside 0..Count()-1. An entry changed through
  /// this reference, or through a pointer kept from before, is followed by RefreshRow.
  Observation& At(int index);
  const Observation& At(int index) const;
  /// Position of `obs` in the list, or -1 when the list does not own it.
  int RowOf(const Observation& obs) const noexcept;
  /// Hidden sort column: StartJD x 10^11 as a whole number ("#" format).
  std::string SortKey(int index) const;
  /// Start and finish columns: planner-local "Hh:Nn:Ss".
  std::string StartText(int index) const;
  std::string FinishText(int index) const;

  /// Admits a new entry (CheckObsTimes), asks for a rotator angle when needed, trims the name,
  /// inserts it in start order, selects it. False (and nothing added) when refused;
  /// std::invalid_argument for a start, RA or Dec that is not a finite number.
  bool AddObservation(std::unique_ptr<Observation> obs, bool ViaAutomation);
  /// The message of the last refusal by AddObservation or CheckObsTimes (the text the user was
  /// shown, or the overlap question answered No), for callers that list refused entries.
  const std::string& LastRefusal() const noexcept { return lastRefusal_; }
  /// Hours of the entry at `Index` including repeats, autofocus and slew.
  double TotalTimeSpan(int Index) const;
  /// The admission check for an edited entry (a row with CurObs's name and start is CurObs
  /// itself). AddObservation runs the same check for new entries.
  bool CheckObsTimes(const Observation& CurObs);
  /// Shifts every row after `k` out by the overlap of row k's end with row k+1's start (never
  /// earlier); then LastUpdateTarget = k.
  void PushOutFollowing(int k);
  /// The rows' ends now, to compare after a change.
  PlanEnds Ends() const;
  /// Whether the row runs into the next one (never with timing off).
  std::optional<Overrun> OverrunOf(int row) const;
  /// After a change that may re-time entries without moving their starts (a delete moves the
  /// plan-start autofocus to the next entry; an edit changes its neighbours' slews): every
  /// entry whose end moved since `before` and that now runs into the next row asks the overlap
  /// question of CheckObsTimes. Yes pushes the following rows out; No leaves the overlap,
  /// which OverrunOf then reports for the list to mark. The LastUpdateTarget mark is kept.
  void CheckRetimed(const PlanEnds& before);
  /// After an in-place edit of row `index`: re-sorts and refreshes texts; returns its new row.
  int RefreshRow(int index);
  /// Deletes the row (later entries keep their times); marks the plan changed.
  void Remove(int index);
  /// Renames the row's entry (blanks trimmed); marks the plan changed.
  void Rename(int index, const std::string& newName);
  /// A new plan: empties the list, clears both flags and the LastUpdateTarget mark. The start-up
  /// steps, flat and shutdown switches and the location stay as they are.
  void Clear();

  int SelectedRow() const noexcept { return selected_; }
  void Select(int row);

  /// Reads the position of the last added or updated row and resets it to -1.
  int LastUpdateTarget();
  /// Records an edit or update of `row` for the next LastUpdateTarget read.
  void SetLastUpdateTarget(int row) noexcept { lastUpdateTarget_ = row; }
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
  /// The admission walk over the rows, for an edited entry (which may meet its own row).
  bool CheckTimes(const Observation& CurObs);
  /// The same rules for a new entry, which never meets its own row: the rows starting no later
  /// than it are found by search, and the first of them still running at its start by the
  /// running maximum of the row ends.
  bool CheckNewEntry(const Observation& CurObs);
  /// The no-slew refusal, and the past/"Hurry!" notes: the rule's parts on either side of the
  /// walk.
  void RefuseNoSlew();
  void NoteHowSoon(const Observation& CurObs);
  /// The number of rows that start no later than `startJd` (where a new entry goes).
  int RowsStartingBy(double startJd) const;
  /// Brings the remembered ends up to date for rows 0..count-1.
  void UpdateEnds(int count) const;
  /// Rows from `row` on have a new predecessor, entry or settings: their ends are recomputed.
  void ForgetEnds(int row) const noexcept;

  const profile::ObservatorySettings& settings_;
  const Win32Time& time_;
  Prompter& prompter_;
  RotatorAngleQuestion askRotatorAngle_;
  PlanListener* listener_ = nullptr;
  std::vector<std::unique_ptr<Observation>> rows_;
  // The latest end (StartJD + TotalTimeSpan/24) of rows 0..i, remembered for rows
  // 0..endsValid_-1: an add looks only at the rows it must, and an append computes one more.
  // Anything that can change a row's span or its predecessor forgets them from that row on:
  // inserts, removals, re-sorting, push-out, the non-const At, and the timing settings.
  /// The settings a row's span reads beyond the entry itself.
  struct SpanSettings {
    bool AFAtPlanStart = false, AFBeforeTarget = false, AFBetweenFilters = false;
    float AutoFocusTime = 0, SlewRate = 0;
    bool operator==(const SpanSettings&) const = default;
  };
  mutable std::vector<double> latestEnd_;
  mutable int endsValid_ = 0;
  mutable SpanSettings endsSettings_;
  int selected_ = -1;
  int lastUpdateTarget_ = -1;
  std::string lastRefusal_;
};

}  // namespace korvo::core
