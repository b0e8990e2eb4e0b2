#pragma once
// What the plan-capture tool does between the chart and the planner, without its window: the
// chart clock's set-up and restore, the timing feedback of each timer tick, the capture of a
// clicked object and the FOVI and telescope actions. Qt-free; the window wires controls to it.

#include <optional>
#include <string>
#include <vector>

#include "planner/time/prompter.h"
#include "planner/time/win32time.h"
#include "skycapture/common/capture_rules.h"
#include "skycapture/common/planner_link.h"
#include "skycapture/common/sky_chart.h"

namespace korvo::skycapture {

inline constexpr const char* kTimingDisabled =
    "Timing visualization disabled. Mouse wheel time control is still active.";
inline constexpr const char* kTimeInPast = "Observatory time is in the past.";
inline constexpr const char* kNightFree = "Remainder of night is free";
inline constexpr const char* kClickLost = "Click was lost.";
/// Five seconds as a day fraction: the chart goes this far past the end of the target added
/// last.
inline constexpr double kJumpPastEndDays = 0.00005787037037;

/// Passes the chart's latitude, longitude and location name to the planner.
void PassLocation(SkyChart& chart, PlannerLink& planner);

/// Creates the planner when it is missing and passes the location. False when it cannot be had.
bool EnsurePlanner(SkyChart& chart, PlannerLink& planner);

/// Start-up with a planner: location, StrictTime; with timing on the chart clock stops and goes
/// to now + 30 minutes. Returns the clock-flag value to restore at the end (nullopt: nothing).
struct ClockSetUp {
  bool StrictTime = false;
  bool SavedClockFlag = false;
};
ClockSetUp SetUpChartClock(SkyChart& chart, PlannerLink& planner, const core::Win32Time& time);
/// The end: the chart clock follows the computer clock again when it did so at the start and
/// timing is still on (`strictTime` as last read).
void RestoreChartClock(SkyChart& chart, bool savedClockFlag, bool strictTime);

/// One timer tick's display: the feedback line and which capture buttons are enabled. nullopt:
/// leave the display as it is. A chart program that does not answer is told on the line, with
/// the capture buttons off until it answers again.
struct FeedbackView {
  std::string Text;
  bool CaptureEnabled = true;      ///< cmdCapture and cmdCenterSky
  bool ScopeEnabled = false;       ///< cmdScopeCoords
  std::optional<bool> StrictTime;  ///< as read in this tick
};
std::optional<FeedbackView> FeedbackTick(SkyChart& chart, PlannerLink& planner,
                                         const core::Win32Time& time);

/// Shows the pick list and answers the chosen entry's position, nullopt when cancelled.
class ObjectChooser {
 public:
  virtual ~ObjectChooser() = default;
  virtual std::optional<int> Choose(const std::vector<std::string>& entries) = 0;
};

/// A click's objects (already found by the chart, `objectCount` of them) to a plan target: pick
/// list, selection in the chart, the prefix question, AddObject. Errors while selecting or adding
/// are reported as "Click was lost."; nothing else is said.
void AddClickedObject(SkyChart& chart, PlannerLink& planner, int objectCount,
                      ObjectChooser& chooser, core::Prompter& prompter);

/// "Add Target from FOVI": the chart centre with the FOVI's angle. False when the FOVI check
/// stopped it (its message was shown).
bool AddFoviTarget(SkyChart& chart, PlannerLink& planner, core::Prompter& prompter);
/// "Add target at current telescope coordinates".
bool AddScopeTarget(SkyChart& chart, PlannerLink& planner, core::Prompter& prompter);

/// The quick FOVI display's three texts; nullopt when the FOVI check stopped it.
struct FoviDisplay {
  std::string Ra, Dec, Pa;
};
std::optional<FoviDisplay> FoviDisplayTexts(SkyChart& chart, core::Prompter& prompter);

/// The wheel: moves the chart clock by the buttons' minutes per notch and redraws.
void MouseWheelRolled(SkyChart& chart, short buttons, short delta);

}  // namespace korvo::skycapture
