/*
 * Draws the plan's night chart from a sky check of the plan and shows it as an SVG scaled to fit
 * the window. The constructor builds two pages, the chart and a message with an Open Preferences
 * button, and calls Redraw, which picks the page. Redraw refills the shared chart_ and svg_. Hover
 * text, image saving and the Save Image button all work only while chart_ holds a chart. Mouse
 * moves flow from the view to ShowHover, which hit-tests in SVG coordinates. After the preferences
 * dialog closes, the chart is drawn again.
 */
#include "planner/ui/frm_night_chart.h"

#include <QBuffer>
#include <QDateTime>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStackedWidget>
#include <QSvgRenderer>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <exception>

#include "planner/core/plan.h"
#include "planner/files/save_services.h"
#include "planner/profile/settings.h"
#include "planner/sky/night_chart.h"
#include "planner/time/prompter.h"
#include "planner/time/win32time.h"
#include "platform/text/number.h"
#include "platform/text/text.h"

namespace korvo::ui {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Names the widget, adds its tip when one is given and hands it back, so a control is created,
// named and stored in one expression.
template <class T>
T* Named(T* widget, const char* name, const char* tip = nullptr) {
  widget->setObjectName(QString::fromUtf8(name));
  if (tip != nullptr) widget->setToolTip(QString::fromUtf8(tip));
  return widget;
}

constexpr const char* kImageFilter = "SVG image (*.svg)|*.svg|PNG image (*.png)|*.png";
constexpr const char* kNoSiteText =
    "The night chart needs the observatory's site: its latitude and longitude are set in the "
    "preferences (Site).";

// Compares the last four characters case-insensitively, so "Chart.PNG" counts. Paths shorter than
// four characters are false before substr runs. Every other name is saved as SVG.
bool EndsWithPng(const std::string& path) {
  return path.size() >= 4 && text::ToLowerAscii(path.substr(path.size() - 4)) == ".png";
}

}  // namespace

// JD 2440587.5 is 1970-01-01 00:00 UTC, so the day count times 86400 gives Unix seconds. Qt then
// reports the local zone's offset at that instant, in hours: a +05:30 zone gives 5.5. For example,
// jdUtc 2440588.0 is 43200 s, which is noon of that day.
double SystemZoneOffsetAt(double jdUtc) {
  constexpr double kJdOfUnixEpoch = 2440587.5;
  const auto secs = static_cast<qint64>(std::llround((jdUtc - kJdOfUnixEpoch) * 86400));
  return QDateTime::fromSecsSinceEpoch(secs).offsetFromUtc() / 3600.0;
}

/// The chart drawn to fit, keeping its shape; reports the mouse to the window.
class NightChartView final : public QWidget {
 public:
  explicit NightChartView(frmNightChart& window, QWidget* parent)
      : QWidget(parent), window_(window), renderer_(new QSvgRenderer(this)) {
    // Tracking delivers moves without a pressed button, so hovering alone updates the hover text.
    setMouseTracking(true);
    setMinimumSize(600, 350);
    setObjectName(QStringLiteral("picChart"));
  }

  // Empty data leaves the renderer invalid, so paintEvent then draws only the white background.
  void Load(const std::string& svg) {
    renderer_->load(QByteArray::fromStdString(svg));
    update();
  }
  QSvgRenderer& Renderer() { return *renderer_; }

  /// Where the drawing sits in the widget: as large as fits, centred.
  QRectF Target() const {
    // A 1 x 1 page stands in while no SVG is loaded. For example, a 1000 x 600 viewBox in an 800 x
    // 600 widget fits as 800 x 480 at (0, 60).
    const QSizeF page = renderer_->isValid() ? QSizeF(renderer_->viewBoxF().size()) : QSizeF(1, 1);
    QSizeF fit = page;
    fit.scale(size(), Qt::KeepAspectRatio);
    return {QPointF((width() - fit.width()) / 2, (height() - fit.height()) / 2), fit};
  }
  // This is the inverse of FromSvg. In the example above, widget point (400, 300) maps to SVG
  // point (500, 300).
  QPointF ToSvg(const QPointF& p) const {
    const QRectF t = Target();
    const QSizeF page = renderer_->viewBoxF().size();
    return {(p.x() - t.x()) * page.width() / t.width(),
            (p.y() - t.y()) * page.height() / t.height()};
  }
  QPointF FromSvg(const QPointF& p) const {
    const QRectF t = Target();
    const QSizeF page = renderer_->viewBoxF().size();
    return {t.x() + p.x() * t.width() / page.width(), t.y() + p.y() * t.height() / page.height()};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    if (renderer_->isValid()) renderer_->render(&painter, Target());
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    // The local position drives the hit test, and the global one places the tooltip.
    window_.ShowHover(event->position(), event->globalPosition().toPoint());
    QWidget::mouseMoveEvent(event);
  }

 private:
  frmNightChart& window_;
  QSvgRenderer* renderer_;
};

frmNightChart::frmNightChart(NightChartContext context, QWidget* parent)
    : QWidget(parent, Qt::Window), ctx_(std::move(context)) {
  setObjectName(QStringLiteral("frmNightChart"));
  setWindowTitle(QStringLiteral("Night Chart"));

  pages_ = new QStackedWidget(this);
  view_ = new NightChartView(*this, pages_);
  picChart = view_;
  auto* noChart = new QWidget(pages_);
  lblNoChart = Named(new QLabel(noChart), "lblNoChart");
  lblNoChart->setWordWrap(true);
  lblNoChart->setAlignment(Qt::AlignCenter);
  cmdPrefs = Named(new QPushButton(QStringLiteral("Open Preferences..."), noChart), "cmdPrefs",
                   "Set the observatory's latitude and longitude");
  auto* noChartLayout = new QVBoxLayout(noChart);
  noChartLayout->addStretch(1);
  noChartLayout->addWidget(lblNoChart);
  auto* prefsRow = new QHBoxLayout;
  prefsRow->addStretch(1);
  prefsRow->addWidget(cmdPrefs);
  prefsRow->addStretch(1);
  noChartLayout->addLayout(prefsRow);
  noChartLayout->addStretch(1);
  // Page 0 must be the chart and page 1 the message, because Redraw switches by these indices.
  pages_->addWidget(picChart);
  pages_->addWidget(noChart);

  lblHover = Named(new QLabel(this), "lblHover");
  lblHover->setText(QStringLiteral("Point at a curve for its time, altitude and azimuth."));
  cmdSaveImage = Named(new QPushButton(QStringLiteral("Save Image..."), this), "cmdSaveImage",
                       "Save the chart as an SVG or PNG image");
  cmdClose = Named(new QPushButton(QStringLiteral("Close"), this), "cmdClose");
  connect(cmdSaveImage, &QPushButton::clicked, this, [this] { cmdSaveImage_Click(); });
  connect(cmdClose, &QPushButton::clicked, this, [this] { close(); });
  // From the keyboard: Tab reaches the buttons, Esc closes the window as Close does.
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(escape, &QShortcut::activated, this, [this] { close(); });
  connect(cmdPrefs, &QPushButton::clicked, this, [this] { cmdPrefs_Click(); });

  auto* bottom = new QHBoxLayout;
  bottom->addWidget(lblHover, 1);
  bottom->addWidget(cmdSaveImage);
  bottom->addWidget(cmdClose);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(pages_, 1);
  layout->addLayout(bottom);
  // The size is set before Redraw, so the first drawing already has the window's size.
  FitToScreen();
  Redraw();
}

void frmNightChart::FitToScreen() {
  const QScreen* screen =
      this->screen() != nullptr ? this->screen() : QGuiApplication::primaryScreen();
  const QSize preferred(1000, 640);
  if (screen == nullptr) {
    resize(preferred);
    return;
  }
  // The window manager's frame (title bar, borders) is not known before the window is shown:
  // room for a usual one is kept, so the whole window lies inside the screen's available area
  // (a 1024 x 700 screen with a panel included).
  const QMargins frame(8, 32, 8, 8);
  const QRect avail = screen->availableGeometry().marginsRemoved(frame);
  // The preferred size shrinks to the area left after the assumed frame and never falls below the
  // layout's minimum. On a 1024 x 700 area that area is 1008 x 660, so the window is 1000 x 640,
  // centred 4 and 10 pixels in. The max(0, …) keeps an oversized window at the area's top-left
  // corner.
  const QSize size = preferred.boundedTo(avail.size()).expandedTo(minimumSizeHint());
  resize(size);
  move(avail.left() + std::max(0, (avail.width() - size.width()) / 2),
       avail.top() + std::max(0, (avail.height() - size.height()) / 2));
}

frmNightChart::~frmNightChart() = default;

void frmNightChart::Redraw() {
  // Both are cleared first, so a failed or empty rebuild never leaves the previous chart behind
  // for hover or saving.
  chart_.reset();
  svg_.clear();
  std::string problem;
  try {
    const sky::SkyCheck check =
        sky::CheckPlan(ctx_.Plan, ctx_.Settings, std::nullopt, ctx_.DeepSky);
    // An empty result without an exception means no chart could be built, and the site message is
    // shown.
    if (std::optional<sky::NightChart> chart =
            sky::BuildNightChart(ctx_.Plan, check, ctx_.Plan.Time().NowJD(),
                                 sky::NightChartOptions{SystemZoneOffsetAt})) {
      chart_ = std::make_unique<sky::NightChart>(std::move(*chart));
      svg_ = sky::NightChartSvg(*chart_);
    }
  } catch (const std::exception& e) {
    // With an error text set, the message page shows it instead of the site text, and the
    // Preferences button stays hidden.
    problem = std::string("The night chart cannot be drawn: ") + e.what();
  }
  if (chart_) {
    view_->Load(svg_);
    pages_->setCurrentIndex(0);
  } else {
    view_->Load({});
    lblNoChart->setText(Q(problem.empty() ? kNoSiteText : problem));
    // The button appears only for the site message and only when a preferences callback was
    // supplied.
    cmdPrefs->setVisible(problem.empty() && static_cast<bool>(ctx_.OpenPreferences));
    pages_->setCurrentIndex(1);
  }
  cmdSaveImage->setEnabled(chart_ != nullptr);
}

QString frmNightChart::HoverTextAt(const QPointF& viewPos) const {
  if (!chart_) return {};
  const QPointF at = view_->ToSvg(viewPos);
  // A few pixels of the window, whatever the scale.
  const double scale = view_->Target().width() / chart_->frame.width;
  const std::optional<sky::ChartHit> hit =
      sky::HitTest(*chart_, at.x(), at.y(), 6 / std::max(scale, 0.1));
  return hit ? Q(sky::HitText(*hit, ctx_.Plan.Time())) : QString();
}

QPointF frmNightChart::ViewPosOf(double svgX, double svgY) const {
  return view_->FromSvg({svgX, svgY});
}

void frmNightChart::ShowHover(const QPointF& viewPos, const QPoint& globalPos) {
  const QString text = HoverTextAt(viewPos);
  lblHover->setText(text);
  // Off every curve the label clears and the tooltip goes away.
  if (text.isEmpty()) {
    QToolTip::hideText();
  } else {
    QToolTip::showText(globalPos, text, picChart);
  }
}

void frmNightChart::cmdSaveImage_Click() {
  if (!chart_) return;
  // The chooser proposes NightChart.svg and no folder, so it is left to choose where to start.
  const files::FileDialogRequest request{"Save Night Chart", ".svg", "NightChart.svg", kImageFilter,
                                         ""};
  const std::optional<std::string> chosen = ctx_.Chooser.ChooseSaveFile(request);
  if (chosen) SaveImage(*chosen);
}

// Returns false when there is no chart or the write failed; after a failed write the user has been
// told.
bool frmNightChart::SaveImage(const std::string& path) {
  if (!chart_) return false;
  try {
    if (EndsWithPng(path)) {
      // The PNG takes the chart frame's size, truncated to whole pixels. The white fill matches
      // the on-screen background, because the chart is painted over it.
      QImage image(static_cast<int>(chart_->frame.width), static_cast<int>(chart_->frame.height),
                   QImage::Format_ARGB32);
      image.fill(Qt::white);
      {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // The painter's scope ends here, so painting is finished before the image is encoded.
        view_->Renderer().render(&painter);
      }
      QByteArray bytes;
      QBuffer buffer(&bytes);
      buffer.open(QIODevice::WriteOnly);
      if (!image.save(&buffer, "PNG")) throw std::runtime_error("the PNG could not be made");
      text::AtomicWriteFile(path, bytes.toStdString());
    } else {
      text::AtomicWriteFile(path, svg_);
    }
  } catch (const std::exception& e) {
    // Both the PNG encoding error and any write error arrive here with their text.
    ctx_.Prompter.Message("The night chart was not saved.\r\n" + std::string(e.what()),
                          core::MsgIcon::Exclamation);
    return false;
  }
  return true;
}

void frmNightChart::cmdPrefs_Click() {
  if (!ctx_.OpenPreferences) return;
  ctx_.OpenPreferences();
  // The site may have just been set, so the chart is rebuilt and the page chosen again.
  Redraw();
}

}  // namespace korvo::ui
