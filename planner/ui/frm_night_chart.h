#pragma once
// frmNightChart: the night chart of the plan, the very SVG document korvo-plan --chart writes,
// drawn by Qt's SVG renderer. It redraws when the plan changes, names the target under the
// mouse, and saves the picture as SVG or PNG. Without a site it offers the preferences.

#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "planner/sky/check.h"

class QLabel;
class QPushButton;
class QStackedWidget;

namespace korvo::core {
class Plan;
class Prompter;
}  // namespace korvo::core
namespace korvo::profile {
struct ObservatorySettings;
}
namespace korvo::files {
class FileChooser;
}
namespace korvo::sky {
struct NightChart;
}

namespace korvo::ui {

class NightChartView;

/// The PC zone's offset from UTC (hours east) at an instant, from the operating system's rules:
/// what the chart's note on a night across a clock change is made from.
double SystemZoneOffsetAt(double jdUtc);

/// Everything the window works with; owned by the caller, outliving the window.
struct NightChartContext {
  const core::Plan& Plan;
  const profile::ObservatorySettings& Settings;
  files::FileChooser& Chooser;
  core::Prompter& Prompter;
  /// The deep-sky catalog's positions; empty: no catalog (deep-sky entries are left off).
  sky::DeepSkyLookup DeepSky;
  /// Opens the preferences (the site lives there); empty: not offered.
  std::function<void()> OpenPreferences;
};

class frmNightChart final : public QWidget {
 public:
  explicit frmNightChart(NightChartContext context, QWidget* parent = nullptr);
  ~frmNightChart() override;

  /// Computes the chart afresh from the plan and the settings and shows it.
  void Redraw();
  /// The document shown; empty when there is no chart (no site, or a night the sky cannot be
  /// computed for).
  const std::string& Svg() const noexcept { return svg_; }
  /// What lies under a point of the picture (widget coordinates of picChart): "M 42 at 23:14:
  /// altitude 45°, azimuth 170°", or empty.
  QString HoverTextAt(const QPointF& viewPos) const;
  /// The picture's point (widget coordinates of picChart) for a point of the drawing.
  QPointF ViewPosOf(double svgX, double svgY) const;
  const sky::NightChart* Chart() const noexcept { return chart_.get(); }

  void cmdSaveImage_Click();
  /// Writes the picture: PNG when the name ends in ".png" (any case), else the SVG document.
  /// A failure is told through the prompter; returns whether the file was written.
  bool SaveImage(const std::string& path);
  void cmdPrefs_Click();

  QWidget* picChart;  ///< the chart drawn to fit
  QLabel* lblHover;
  QLabel* lblNoChart;
  QPushButton* cmdPrefs;
  QPushButton* cmdSaveImage;
  QPushButton* cmdClose;

 private:
  /// Opens at 1000 x 640, or smaller where the screen's available area is smaller, inside it.
  void FitToScreen();
  void ShowHover(const QPointF& viewPos, const QPoint& globalPos);

  NightChartContext ctx_;
  QStackedWidget* pages_;
  NightChartView* view_;
  std::unique_ptr<sky::NightChart> chart_;
  std::string svg_;
  friend class NightChartView;
};

}  // namespace korvo::ui
