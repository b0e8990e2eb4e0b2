#pragma once
// The night chart: every located entry's altitude over the night of the plan, its planned slot
// drawn thick on that curve, the twilight bands and the Moon, as one SVG document. The chart is
// computed once (NightChart) and then drawn (NightChartSvg); the window shows the same text
// and asks the same data what lies under the mouse. No Qt.
//
// Cost: each target is sampled over its own part of the chart only (the whole chart when it
// shows one night, else its slot and a few hours either side), through the altitude grid; the
// curves are thinned to what the drawing's pixels can show. A chart of 2,000 targets over a week
// stays in the tens of milliseconds and a few megabytes.

#include <optional>
#include <string>
#include <vector>

#include "planner/sky/check.h"
#include "planner/sky/zone_note.h"

namespace korvo::core {
class Plan;
class Win32Time;
}  // namespace korvo::core

namespace korvo::sky {

/// One sample of a curve.
struct ChartPoint {
  double jdUtc = 0;
  double altDeg = 0;  ///< observed (with refraction)
  double azDeg = 0;   ///< north 0, east 90
};

/// The sky's brightness between two Sun altitudes.
enum class SkyBand { kDay, kCivil, kNautical, kAstronomical, kNight };

struct ChartBand {
  double fromJd = 0, toJd = 0;
  SkyBand kind = SkyBand::kNight;
};

struct ChartTick {
  double jdUtc = 0;
  std::string label;  ///< planner-local "21:00"
};

/// One plan entry with a position.
struct ChartTarget {
  int row = 0;
  std::string name;
  std::string colour;     ///< "#rrggbb"
  bool dashed = false;    ///< the thirteenth target on: the colours come round again, dashed
  double altLimit = 0;    ///< its MinAlt, else HorizonAlt
  bool ownLimit = false;  ///< the limit is the entry's MinAlt
  double slotStartJd = 0, slotEndJd = 0;  ///< its slot (the chart always reaches it)
  bool hasSlot = true;                    ///< false with timing disabled
  /// The shown part of its altitude curve, at the chart's steps: the whole chart when the chart
  /// shows one night (kOneNightHours or less), else its slot and kCurveMarginHours either side.
  std::vector<ChartPoint> curve;
  std::vector<ChartPoint> slot;  ///< its slot, both ends included
};

/// A stretch in which a target could be observed (a proposed night's), drawn as a light band in
/// the target's colour along the foot of the chart.
struct ChartWindow {
  int row = 0;  ///< the target's plan row
  double fromJd = 0, toJd = 0;
};

/// Where things go on the drawing, in SVG user units (pixels at 1:1).
struct ChartFrame {
  double width = 1200, height = 700;
  double left = 64, top = 58, right = 1176, bottom = 636;  ///< the plot area

  double X(double jd, double fromJd, double toJd) const {
    return left + (right - left) * (jd - fromJd) / (toJd - fromJd);
  }
  double Y(double altDeg) const { return bottom - (bottom - top) * altDeg / 90.0; }
};

struct NightChart {
  Site site;
  SkyLimits limits;
  /// An hour before sunset to an hour after sunrise, widened to every slot (with a quarter of an
  /// hour to spare) where the plan starts before or ends after that.
  double fromJd = 0, toJd = 0;
  std::string title;
  std::vector<ChartBand> bands;  ///< in time order, covering [fromJd, toJd]
  std::vector<ChartTick> ticks;  ///< whole planner-local hours, spaced to stay legible
  std::vector<ChartPoint> moon;  ///< at the same steps as the targets
  double moonLit = 0;            ///< 0..1, at the middle of the night
  std::vector<ChartTarget> targets;
  std::optional<double> nowJd;       ///< set when the present falls inside the chart
  std::vector<ChartWindow> windows;  ///< empty unless a caller adds them (Plan the Night)
  /// "Times are UTC−6 all night; clocks change at 02:00" (see ZoneChangeNote).
  std::optional<std::string> zoneNote;
  ChartFrame frame;

  double X(double jd) const { return frame.X(jd, fromJd, toJd); }
  double Y(double altDeg) const { return frame.Y(altDeg); }
};

/// The minutes between the samples of the curves.
inline constexpr double kChartStepMinutes = 5;
/// A chart up to this long shows one night: every curve runs across all of it.
inline constexpr double kOneNightHours = 30;
/// On a longer chart a target's curve is shown this far either side of its slot.
inline constexpr double kCurveMarginHours = 6;

/// What the chart may show beyond the plan and its sky check. Every field is optional: an empty
/// one leaves its part out.
struct NightChartOptions {
  /// The PC zone's offset at an instant, for the note on a night across a clock change.
  ZoneOffsetAt zoneOffsetAt;
};

/// The chart of the plan's night from its sky check (which holds the site, the limits, the night
/// and each entry's position). An empty plan gets the night of `nowJd` (the coming one in
/// daylight). nullopt when the check has no site. `nowJd` also places the "now" marker when it
/// falls inside the chart. std::domain_error when the sky cannot be computed for the night.
std::optional<NightChart> BuildNightChart(const core::Plan& plan, const SkyCheck& check,
                                          double nowJd, const NightChartOptions& options = {});

/// The chart as an SVG 1.1 document (UTF-8, LF line ends), drawable by an SVG Tiny renderer:
/// no clip paths, no CSS. The same chart gives the same bytes.
std::string NightChartSvg(const NightChart& chart);

/// What lies under a point of the drawing.
struct ChartHit {
  int row = 0;
  std::string name;
  ChartPoint at;
};

/// The target whose shown curve passes within `tolerance` units of (x, y), the nearest if
/// several, with its time, altitude and azimuth there; only the part of a curve above the horizon
/// counts.
std::optional<ChartHit> HitTest(const NightChart& chart, double x, double y, double tolerance = 6);

/// "M 42 at 23:14: altitude 45°, azimuth 170°" (planner-local time).
std::string HitText(const ChartHit& hit, const core::Win32Time& time);

}  // namespace korvo::sky
