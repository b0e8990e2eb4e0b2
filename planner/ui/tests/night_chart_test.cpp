// The Night Chart window: opened from the Tools menu, redrawn as the plan changes, the target
// under the mouse, Save Image as PNG and SVG (the very bytes korvo-plan --chart writes), and the
// way to the preferences without a site.

#include "planner/ui/frm_night_chart.h"

#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <fstream>
#include <sstream>

#include "planner/files/cli/korvo_plan_run.h"
#include "planner/files/cli/plan_description.h"
#include "planner/files/plan_writer.h"
#include "planner/sky/night_chart.h"
#include "platform/text/text.h"
#include "sky_window_fixture.h"

namespace korvo::ui {
namespace {

namespace fs = std::filesystem;
using testing::FixedChooser;
using testing::Jd;

class NightChartWindowTest : public testing::SkyWindowTest {
 protected:
  /// The chart window opened the way the user opens it.
  frmNightChart& OpenChart(frmMain& w) {
    w.mnuNightChart->trigger();
    EXPECT_NE(w.NightChart(), nullptr);
    return *w.NightChart();
  }
  static std::vector<std::string> Names(const frmNightChart& chart) {
    std::vector<std::string> names;
    if (chart.Chart() == nullptr) return names;
    for (const sky::ChartTarget& t : chart.Chart()->targets) names.push_back(t.name);
    return names;
  }
};

TEST_F(NightChartWindowTest, OpensFromTheToolsMenuAndShowsTheChart) {
  frmMain& w = Open();
  Add("M 42", Jd(2026, 1, 1, 20), 90, 5.5881, -5.3911);
  auto* tools = w.menuBar()->findChild<QMenu*>("mnuTools");
  ASSERT_NE(tools, nullptr);
  EXPECT_TRUE(tools->actions().contains(w.mnuNightChart));
  EXPECT_EQ(w.mnuNightChart->text().remove(QChar('&')), "Night Chart...");
  frmNightChart& chart = OpenChart(w);
  EXPECT_TRUE(chart.isVisible());
  EXPECT_EQ(Names(chart), std::vector<std::string>{"M 42"});
  EXPECT_TRUE(chart.picChart->isVisible());
  EXPECT_TRUE(chart.cmdSaveImage->isEnabled());
  // The window shows the document the renderer makes for the plan.
  const sky::SkyCheck check = sky::CheckPlan(*plan_, settings_, std::nullopt, {});
  EXPECT_EQ(chart.Svg(), sky::NightChartSvg(*sky::BuildNightChart(*plan_, check, time_.NowJD(),
                                                                  {SystemZoneOffsetAt})));
  // The whole window inside the screen's available area (the offscreen screen, 800 x 600, is
  // smaller than the 1024 x 700 the windows are made for).
  const QRect avail = chart.screen()->availableGeometry();
  EXPECT_TRUE(avail.contains(chart.frameGeometry()))
      << chart.frameGeometry().x() << "," << chart.frameGeometry().y() << " "
      << chart.frameGeometry().width() << "x" << chart.frameGeometry().height() << " in "
      << avail.width() << "x" << avail.height();
  EXPECT_GE(chart.picChart->width(), 600);
  // A second use of the menu brings the same window back.
  w.mnuNightChart->trigger();
  EXPECT_EQ(w.NightChart(), &chart);
  // Esc closes it, as Close does.
  chart.activateWindow();
  QTest::keyClick(&chart, Qt::Key_Escape);
  EXPECT_FALSE(chart.isVisible());
}

TEST_F(NightChartWindowTest, RedrawsOnAddAndDelete) {
  frmMain& w = Open();
  Add("M 42", Jd(2026, 1, 1, 20), 90, 5.5881, -5.3911);
  frmNightChart& chart = OpenChart(w);
  const std::string before = chart.Svg();
  Add("M 44", Jd(2026, 1, 1, 23), 60, 8.67, 19.67);
  EXPECT_EQ(Names(chart), (std::vector<std::string>{"M 42", "M 44"}));
  EXPECT_NE(chart.Svg().find("M 44"), std::string::npos);
  plan_->Select(0);
  w.lstTargets_Click();
  prompter_.Answer(true);  // "Are you sure...?"
  w.mnuDeleteTarget_Click();
  EXPECT_EQ(Names(chart), std::vector<std::string>{"M 44"});
  EXPECT_EQ(chart.Svg().find("M 42"), std::string::npos);
  EXPECT_NE(chart.Svg(), before);
}

TEST_F(NightChartWindowTest, HoverNamesTheTargetTimeAltitudeAndAzimuth) {
  frmMain& w = Open();
  Add("M 42", Jd(2026, 1, 1, 20), 90, 5.5881, -5.3911);
  frmNightChart& chart = OpenChart(w);
  chart.resize(1200, 760);
  QApplication::processEvents();
  const sky::NightChart& c = *chart.Chart();
  // M 42 at 23:00, near its highest.
  const sky::ChartPoint* at = nullptr;
  for (const sky::ChartPoint& p : c.targets[0].curve) {
    if (p.jdUtc >= Jd(2026, 1, 1, 23)) {
      at = &p;
      break;
    }
  }
  ASSERT_NE(at, nullptr);
  const QPointF pos = chart.ViewPosOf(c.X(at->jdUtc), c.Y(at->altDeg));
  const QString expected =
      QString::fromStdString("M 42 at " + sky::LocalHm(time_, at->jdUtc) + ": altitude " +
                             std::to_string(std::lround(at->altDeg)) + "\xC2\xB0, azimuth " +
                             std::to_string(std::lround(at->azDeg)) + "\xC2\xB0");
  EXPECT_EQ(chart.HoverTextAt(pos), expected);
  // The mouse itself: the line under the chart follows it.
  QMouseEvent move(QEvent::MouseMove, pos, chart.picChart->mapToGlobal(pos), Qt::NoButton,
                   Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(chart.picChart, &move);
  EXPECT_EQ(chart.lblHover->text(), expected);
  // Off every curve: nothing named.
  const QPointF empty = chart.ViewPosOf(c.frame.left + 3, c.frame.top + 3);
  QMouseEvent away(QEvent::MouseMove, empty, chart.picChart->mapToGlobal(empty), Qt::NoButton,
                   Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(chart.picChart, &away);
  EXPECT_EQ(chart.lblHover->text(), "");
}

class SaveImageTest : public NightChartWindowTest {
 protected:
  frmNightChart& Chart() {
    Open();
    Add("M 42", Jd(2026, 1, 1, 20), 90, 5.5881, -5.3911);
    window_chart_ = std::make_unique<frmNightChart>(
        NightChartContext{*plan_, settings_, chooser_, prompter_, {}, {}});
    return *window_chart_;
  }
  void TearDown() override {
    window_chart_.reset();
    SkyWindowTest::TearDown();
  }
  FixedChooser chooser_;
  std::unique_ptr<frmNightChart> window_chart_;
};

TEST_F(SaveImageTest, WritesAValidPng) {
  frmNightChart& chart = Chart();
  chooser_.answer = (dir_ / "night.PNG").string();
  chart.cmdSaveImage->click();
  ASSERT_TRUE(chooser_.asked);
  EXPECT_EQ(chooser_.asked->Filter, "SVG image (*.svg)|*.svg|PNG image (*.png)|*.png");
  QImage image;
  ASSERT_TRUE(image.load(QString::fromStdString(*chooser_.answer), "PNG"));
  EXPECT_EQ(image.size(), QSize(1200, 700));
  // Drawn, not blank: the middle of the night is the night's colour.
  const sky::NightChart& c = *chart.Chart();
  const sky::ChartBand* night = nullptr;
  for (const sky::ChartBand& b : c.bands) {
    if (b.kind == sky::SkyBand::kNight) night = &b;
  }
  ASSERT_NE(night, nullptr);
  const QColor pixel = image.pixelColor(static_cast<int>(c.X((night->fromJd + night->toJd) / 2)),
                                        static_cast<int>(c.frame.top + 3));
  EXPECT_EQ(pixel.name(), "#1f2b4d");
}

TEST_F(SaveImageTest, WritesTheSvgDocumentAndTellsWhenItCannot) {
  frmNightChart& chart = Chart();
  chooser_.answer = (dir_ / "night.svg").string();
  chart.cmdSaveImage->click();
  EXPECT_EQ(text::ReadFileBytes(*chooser_.answer), chart.Svg());
  // Cancelled: nothing written, nothing said.
  chooser_.answer.reset();
  chart.cmdSaveImage->click();
  EXPECT_TRUE(prompter_.said.empty());
  // A folder in the way: said, and nothing else touched.
  fs::create_directories(dir_ / "taken.svg");
  EXPECT_FALSE(chart.SaveImage((dir_ / "taken.svg").string()));
  ASSERT_EQ(prompter_.said.size(), 1u);
  EXPECT_EQ(prompter_.said[0].text.rfind("The night chart was not saved.\r\n", 0), 0u);
  EXPECT_TRUE(fs::is_directory(dir_ / "taken.svg"));
}

TEST_F(NightChartWindowTest, WithoutASiteOffersThePreferences) {
  SetSite(false);
  WindowSeams seams;
  int opened = 0;
  seams.Preferences = [&](QWidget*) {
    // The user sets the site and presses OK: the profile now holds it.
    ++opened;
    profile::ObservatorySettings withSite = settings_;
    withSite.ObsLatitude = 40;
    withSite.ObsLongitude = 0;
    ASSERT_TRUE(profile::SaveSettings(profile::FormFromSettings(withSite), *config_, prompter_));
  };
  // The preferences open only while the plan is empty.
  frmMain& w = Open(std::move(seams));
  frmNightChart& chart = OpenChart(w);
  EXPECT_TRUE(chart.Svg().empty());
  EXPECT_FALSE(chart.picChart->isVisible());
  EXPECT_TRUE(chart.lblNoChart->isVisible());
  EXPECT_NE(chart.lblNoChart->text().indexOf("latitude and longitude"), -1);
  EXPECT_TRUE(chart.cmdPrefs->isVisible());
  EXPECT_FALSE(chart.cmdSaveImage->isEnabled());
  chart.cmdPrefs->click();
  EXPECT_EQ(opened, 1);
  ASSERT_NE(chart.Chart(), nullptr);
  EXPECT_TRUE(chart.picChart->isVisible());
  EXPECT_TRUE(chart.cmdSaveImage->isEnabled());
  // Tonight's chart, and the first target drawn on it as it is added.
  EXPECT_LT(chart.Chart()->fromJd, Jd(2026, 1, 1, 17));
  Add("M 42", Jd(2026, 1, 1, 20), 90, 5.5881, -5.3911);
  EXPECT_EQ(Names(chart), std::vector<std::string>{"M 42"});
}

TEST_F(NightChartWindowTest, SaveImageGivesTheBytesKorvoPlanWrites) {
  // The same description through korvo-plan --chart and into the window's plan.
  settings_.DisableTiming = false;
  ASSERT_TRUE(profile::SaveSettings(profile::FormFromSettings(settings_), *config_, prompter_));
  const std::string json = R"({
    "now": "2026-01-01 17:00:00",
    "targets": [
      {"kind": "coordinates", "name": "M 42", "ra": "05:35:17.3", "dec": "-05 23 28",
       "start": "2026-01-01 20:00:00", "imageSets": [{"exposure": 600, "count": 6}]},
      {"kind": "major planet", "name": "Jupiter", "start": "2026-01-01 23:30:00",
       "imageSets": [{"exposure": 1, "count": 20}]},
      {"kind": "coordinates", "name": "M 13", "ra": 16.6948, "dec": 36.4613, "minAltitude": 30,
       "start": "2026-01-02 05:00:00", "imageSets": [{"exposure": 300, "count": 6}]}
    ]
  })";
  text::AtomicWriteFile((dir_ / "night.json").string(), json);
  std::istringstream in;
  std::ostringstream out, err;
  const files::WriterContext context{"tester", "1.0.0"};
  const int status = files::cli::RunKorvoPlan(
      {"--profile", (dir_ / "ActiveProfile.xml").string(), "-o", (dir_ / "night.txt").string(),
       "--chart", (dir_ / "cli.svg").string(), (dir_ / "night.json").string()},
      {in, out, err}, context);
  ASSERT_EQ(status, 0) << err.str();

  const files::cli::PlanDescription d = files::cli::ParsePlanDescription(json);
  const profile::ObservatorySettings settings = profile::LoadSettings(*config_);
  core::SystemClock machineClock;
  core::SystemTimeZone machineZone;
  files::cli::DescriptionTime time(d.Now, settings, machineClock, machineZone);
  core::Plan plan(settings, time.Time(), prompter_, [] { return 0.0; });
  ASSERT_TRUE(files::cli::BuildPlan(d, plan, *config_));
  FixedChooser chooser;
  chooser.answer = (dir_ / "window.svg").string();
  frmNightChart chart(NightChartContext{plan, settings, chooser, prompter_, {}, {}});
  chart.cmdSaveImage->click();
  const std::string cli = text::ReadFileBytes((dir_ / "cli.svg").string());
  EXPECT_EQ(text::ReadFileBytes(*chooser.answer), cli);
  EXPECT_NE(cli.find("Jupiter"), std::string::npos);
}

TEST_F(NightChartWindowTest, KorvoPlanChartNeedsASiteAndWritesNothingWithout) {
  SetSite(false);
  ASSERT_TRUE(profile::SaveSettings(profile::FormFromSettings(settings_), *config_, prompter_));
  text::AtomicWriteFile((dir_ / "night.json").string(),
                        R"({"targets": [{"kind": "coordinates", "name": "M 42", "ra": 5.59,
                            "dec": -5.39, "imageSets": [{"exposure": 60, "count": 1}]}]})");
  std::istringstream in;
  std::ostringstream out, err;
  const int status = files::cli::RunKorvoPlan(
      {"--profile", (dir_ / "ActiveProfile.xml").string(), "-o", (dir_ / "night.txt").string(),
       "--chart", (dir_ / "cli.svg").string(), (dir_ / "night.json").string()},
      {in, out, err}, files::WriterContext{"tester", "1.0.0"});
  EXPECT_EQ(status, 1);
  EXPECT_NE(err.str().find("--chart needs the observatory's site"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir_ / "night.txt"));
  EXPECT_FALSE(fs::exists(dir_ / "cli.svg"));
}

}  // namespace
}  // namespace korvo::ui
