#include "planner/sky/night_chart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>

#include "planner/core/observation.h"
#include "planner/core/plan.h"
#include "planner/sky/altitude_grid.h"
#include "planner/time/datetime.h"
#include "planner/time/win32time.h"
#include "platform/text/number.h"
#include "platform/text/text.h"

namespace korvo::sky {

namespace {

constexpr double kHourDays = 1.0 / 24;
constexpr const char* kDeg = "\xC2\xB0";  // the degree sign, UTF-8

/// Twelve colours that stay apart from each other and from the twilight bands.
constexpr const char* kPalette[] = {"#ff4d4d", "#ff9f1c", "#ffe14d", "#9be15d",
                                    "#2ecc71", "#40e0d0", "#5dade2", "#b39dff",
                                    "#e056fd", "#ff66b3", "#bcbd22", "#c8a165"};
constexpr int kPaletteSize = static_cast<int>(std::size(kPalette));

const char* BandFill(SkyBand band) {
  switch (band) {
    case SkyBand::kDay:
      return "#dce6f2";
    case SkyBand::kCivil:
      return "#a9bcd8";
    case SkyBand::kNautical:
      return "#6f87b0";
    case SkyBand::kAstronomical:
      return "#3d5282";
    case SkyBand::kNight:
      break;
  }
  return "#1f2b4d";
}

const char* BandClass(SkyBand band) {
  switch (band) {
    case SkyBand::kDay:
      return "day";
    case SkyBand::kCivil:
      return "civil";
    case SkyBand::kNautical:
      return "nautical";
    case SkyBand::kAstronomical:
      return "astronomical";
    case SkyBand::kNight:
      break;
  }
  return "night";
}

const char* BandTitle(SkyBand band) {
  switch (band) {
    case SkyBand::kDay:
      return "Day";
    case SkyBand::kCivil:
      return "Civil";
    case SkyBand::kNautical:
      return "Nautical";
    case SkyBand::kAstronomical:
      return "Astronomical";
    case SkyBand::kNight:
      break;
  }
  return "Night";
}

/// The band of a Sun altitude, against the altitudes that mark the twilight events.
SkyBand BandOfSun(double sunAltDeg) {
  if (sunAltDeg > SunEventAltitudeDeg(SunEvent::kSunset)) return SkyBand::kDay;
  if (sunAltDeg > SunEventAltitudeDeg(SunEvent::kCivilDusk)) return SkyBand::kCivil;
  if (sunAltDeg > SunEventAltitudeDeg(SunEvent::kNauticalDusk)) return SkyBand::kNautical;
  if (sunAltDeg > SunEventAltitudeDeg(SunEvent::kAstronomicalDusk)) return SkyBand::kAstronomical;
  return SkyBand::kNight;
}

std::string LocalDate(const core::Win32Time& time, double jd) {
  const core::DateParts p = core::SplitDate(time.JDToLocal(jd));
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", p.Year, p.Month, p.Day);
  return buf;
}

std::string Angle(double deg, const char* positive, const char* negative) {
  return text::FixedDecimals(std::fabs(deg), 2) + kDeg + " " + (deg < 0 ? negative : positive);
}

/// Appends a coordinate of the drawing to a tenth of a unit ("-0.0" written as "0.0"): the inner
/// loop of the writer, so digits are made here, not through a text conversion per number.
void AppendN(std::string& out, double v) {
  long long tenths = std::llround(v * 10);
  if (tenths < 0) {
    out += '-';
    tenths = -tenths;
  }
  char digits[24];
  int n = 0;
  long long whole = tenths / 10;
  do {
    digits[n++] = static_cast<char>('0' + whole % 10);
    whole /= 10;
  } while (whole > 0);
  while (n > 0) out += digits[--n];
  out += '.';
  out += static_cast<char>('0' + tenths % 10);
}

std::string N(double v) {
  std::string s;
  AppendN(s, v);
  return s;
}

/// Text for an XML attribute or element: UTF-8 (a name that is not is read as Windows-1252),
/// markup characters escaped, control characters as '?'.
std::string Xml(std::string_view raw) {
  const std::string utf8 = text::IsValidUtf8(raw) ? std::string(raw) : text::Cp1252ToUtf8(raw);
  std::string out;
  out.reserve(utf8.size());
  for (const char c : utf8) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += static_cast<unsigned char>(c) < 0x20 ? '?' : c;
    }
  }
  return out;
}

/// The characters of a UTF-8 text (continuation bytes not counted), for label widths.
int Chars(std::string_view s) {
  int n = 0;
  for (const char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return n;
}

/// A curve's point on the drawing.
struct P {
  double x = 0, y = 0;
};

/// How far (drawing units) a thinned curve may stray from its samples: under the tenth of a
/// unit the coordinates are written to, after anti-aliasing, nothing a screen shows.
constexpr double kThinTolerance = 0.3;
/// A thinned curve keeps at least one sample in this many, so thinning stays linear.
constexpr std::size_t kThinLongestRun = 32;

/// The points of a polyline that keep it within kThinTolerance of every point dropped.
std::vector<P> Thin(const std::vector<P>& p) {
  if (p.size() <= 2) return p;
  std::vector<P> out{p.front()};
  std::size_t a = 0;
  for (std::size_t j = 2; j < p.size(); ++j) {
    const double dx = p[j].x - p[a].x, dy = p[j].y - p[a].y;
    const double len = std::hypot(dx, dy);
    bool fits = j - a <= kThinLongestRun;
    for (std::size_t m = a + 1; fits && m < j; ++m) {
      const double ex = p[m].x - p[a].x, ey = p[m].y - p[a].y;
      const double off = len > 0 ? std::fabs(ex * dy - ey * dx) / len : std::hypot(ex, ey);
      fits = off <= kThinTolerance;
    }
    if (!fits) {
      a = j - 1;
      out.push_back(p[a]);
    }
  }
  out.push_back(p.back());
  return out;
}

/// Appends one thinned run as "M x y L x y ...".
void AppendRun(std::string& d, const std::vector<P>& run) {
  bool first = true;
  for (const P& q : Thin(run)) {
    if (!d.empty()) d += ' ';
    d += first ? 'M' : 'L';
    AppendN(d, q.x);
    d += ' ';
    AppendN(d, q.y);
    first = false;
  }
}

/// The parts of a curve above the horizon as one path ("M .. L .. M .."), cut where it crosses.
std::string AboveHorizonPath(const NightChart& c, const std::vector<ChartPoint>& pts) {
  std::string d;
  std::vector<P> run;
  for (std::size_t k = 0; k < pts.size(); ++k) {
    const ChartPoint& p = pts[k];
    if (k > 0) {
      const ChartPoint& q = pts[k - 1];
      if ((q.altDeg < 0) != (p.altDeg < 0)) {
        const double f = q.altDeg / (q.altDeg - p.altDeg);
        run.push_back({c.X(q.jdUtc + (p.jdUtc - q.jdUtc) * f), c.Y(0)});
        if (p.altDeg < 0) {
          AppendRun(d, run);
          run.clear();
        }
      }
    }
    if (p.altDeg >= 0) run.push_back({c.X(p.jdUtc), c.Y(p.altDeg)});
  }
  if (!run.empty()) AppendRun(d, run);
  return d;
}

/// A slot's points on the drawing: where the target is below the horizon the slot runs along it.
std::vector<P> SlotPoints(const NightChart& c, const std::vector<ChartPoint>& pts) {
  std::vector<P> out;
  out.reserve(pts.size());
  for (const ChartPoint& p : pts) out.push_back({c.X(p.jdUtc), c.Y(std::max(p.altDeg, 0.0))});
  return out;
}

struct Box {
  double x0, y0, x1, y1;
};

/// What is already drawn where labels go: other labels, and the thick slots. A coarse grid of
/// cells, so that placing thousands of names stays linear.
class Occupancy {
 public:
  explicit Occupancy(const ChartFrame& f)
      : cols_(static_cast<int>(f.width / kCell) + 1),
        rows_(static_cast<int>(f.height / kCell) + 1),
        labels_(static_cast<std::size_t>(cols_ * rows_)),
        slots_(labels_.size()) {}

  void MarkLabel(const Box& b) { Mark(labels_, b); }
  /// A thick line from a to b, `half` units either side.
  void MarkSlot(P a, P b, double half) {
    const double len = std::hypot(b.x - a.x, b.y - a.y);
    const int n = std::max(1, static_cast<int>(std::ceil(len / (kCell / 2))));
    for (int k = 0; k <= n; ++k) {
      const double x = a.x + (b.x - a.x) * k / n, y = a.y + (b.y - a.y) * k / n;
      Mark(slots_, {x - half, y - half, x + half, y + half});
    }
  }
  bool FreeOfLabels(const Box& b) const { return Free(labels_, b); }
  bool FreeOfAll(const Box& b) const { return Free(labels_, b) && Free(slots_, b); }

 private:
  static constexpr double kCell = 4;
  template <class F>
  void Cells(const Box& b, F f) const {
    const int c0 = std::clamp(static_cast<int>(b.x0 / kCell), 0, cols_ - 1);
    const int c1 = std::clamp(static_cast<int>(b.x1 / kCell), 0, cols_ - 1);
    const int r0 = std::clamp(static_cast<int>(b.y0 / kCell), 0, rows_ - 1);
    const int r1 = std::clamp(static_cast<int>(b.y1 / kCell), 0, rows_ - 1);
    for (int r = r0; r <= r1; ++r) {
      for (int col = c0; col <= c1; ++col) {
        if (!f(static_cast<std::size_t>(r * cols_ + col))) return;
      }
    }
  }
  void Mark(std::vector<char>& grid, const Box& b) {
    Cells(b, [&](std::size_t i) {
      grid[i] = 1;
      return true;
    });
  }
  bool Free(const std::vector<char>& grid, const Box& b) const {
    bool free = true;
    Cells(b, [&](std::size_t i) { return free = grid[i] == 0; });
    return free;
  }
  int cols_, rows_;
  std::vector<char> labels_, slots_;
};

/// A "#rrggbb" colour at half its brightness: a target's colour as text on the light bands.
std::string Darker(const std::string& colour) {
  if (colour.size() != 7 || colour[0] != '#') return colour;
  std::string out = "#";
  for (int i = 0; i < 3; ++i) {
    const int v = std::stoi(colour.substr(1 + 2 * i, 2), nullptr, 16) / 2;
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", v);
    out += hex;
  }
  return out;
}

/// Text with an edge of the opposite brightness, readable on every band.
std::string Label(double x, double y, const std::string& text, const std::string& fill,
                  const char* anchor, int size, const char* cls, const char* edge = "#101522") {
  const std::string at = " x=\"" + N(x) + "\" y=\"" + N(y) + "\" text-anchor=\"" + anchor +
                         "\" font-size=\"" + std::to_string(size) + "\"";
  return std::string("<g class=\"") + cls + "\"><text" + at + " fill=\"none\" stroke=\"" + edge +
         "\" stroke-width=\"3.5\" stroke-linejoin=\"round\">" + text + "</text><text" + at +
         " fill=\"" + fill + "\">" + text + "</text></g>\n";
}

/// More targets than this make a crowded chart.
constexpr std::size_t kCrowdedTargets = 50;

/// Where a label of `width` goes near one of `anchors` (points of its own slot or curve): just
/// above or below one, centred on it or beside it, inside the plot, clear of every label placed
/// and, where it can be, of every slot. nullopt when no place near its own line is free: the
/// name is then left to the pointer (the window names the curve under it).
struct Placed {
  double x, y;  // the text's middle and baseline
  Box box;
};
std::optional<Placed> PlaceLabel(const ChartFrame& f, const Occupancy& taken,
                                 const std::vector<P>& anchors, double width, double height,
                                 bool mayCrossSlots = true) {
  constexpr double kDy[] = {-7, 7, -24, 24, -42};
  for (const bool avoidSlots : {true, false}) {
    if (!avoidSlots && !mayCrossSlots) break;
    for (const P& a : anchors) {
      for (const double dy : kDy) {
        for (const double dx : {0.0, width / 2 + 4, -width / 2 - 4}) {
          // Above the point the text's bottom is dy from it; below, its top.
          const double x = std::clamp(a.x + dx, f.left + width / 2 + 2, f.right - width / 2 - 2);
          const double bottom = dy < 0 ? a.y + dy : a.y + dy + height;
          if (bottom - height < f.top + 2 || bottom > f.bottom - 2) continue;
          const Box box{x - width / 2, bottom - height, x + width / 2, bottom};
          if (avoidSlots ? taken.FreeOfAll(box) : taken.FreeOfLabels(box)) {
            return Placed{x, bottom - height * 0.22, box};
          }
        }
      }
    }
  }
  return std::nullopt;
}

/// The band under an instant of the chart.
SkyBand BandAt(const NightChart& c, double jd) {
  for (const ChartBand& b : c.bands) {
    if (jd >= b.fromJd && jd <= b.toJd) return b.kind;
  }
  return SkyBand::kNight;
}

/// The instant at a horizontal place of the drawing.
double JdOfX(const NightChart& c, double x) {
  return c.fromJd + (x - c.frame.left) / (c.frame.right - c.frame.left) * (c.toJd - c.fromJd);
}

/// Light text on the dark bands, dark text on the light ones (day and civil twilight).
bool LightSky(SkyBand band) { return band == SkyBand::kDay || band == SkyBand::kCivil; }

/// Linear interpolation of a curve's altitude and azimuth at an instant inside it.
ChartPoint Interpolate(const std::vector<ChartPoint>& pts, double jd) {
  auto it = std::lower_bound(pts.begin(), pts.end(), jd,
                             [](const ChartPoint& p, double t) { return p.jdUtc < t; });
  if (it == pts.begin()) return {jd, pts.front().altDeg, pts.front().azDeg};
  if (it == pts.end()) return {jd, pts.back().altDeg, pts.back().azDeg};
  const ChartPoint& b = *it;
  const ChartPoint& a = *(it - 1);
  const double f = b.jdUtc == a.jdUtc ? 0 : (jd - a.jdUtc) / (b.jdUtc - a.jdUtc);
  double daz = b.azDeg - a.azDeg;
  if (daz > 180) daz -= 360;
  if (daz < -180) daz += 360;
  double az = a.azDeg + daz * f;
  if (az < 0) az += 360;
  if (az >= 360) az -= 360;
  return {jd, a.altDeg + (b.altDeg - a.altDeg) * f, az};
}

/// The observable stretches: one lane per target with any, stacked up from the foot of the plot
/// in plan order, each a light band in the target's colour.
std::string WindowsSvg(const NightChart& c) {
  if (c.windows.empty()) return {};
  std::vector<int> lanes;  // the rows with a lane, in order
  for (const ChartWindow& w : c.windows) {
    if (std::find(lanes.begin(), lanes.end(), w.row) == lanes.end()) lanes.push_back(w.row);
  }
  std::sort(lanes.begin(), lanes.end());
  const double laneH = std::min(10.0, 160.0 / static_cast<double>(lanes.size()));
  std::string s = "<g class=\"windows\">\n";
  for (const ChartWindow& w : c.windows) {
    const auto t = std::find_if(c.targets.begin(), c.targets.end(),
                                [&](const ChartTarget& x) { return x.row == w.row; });
    if (t == c.targets.end()) continue;
    const double from = std::max(w.fromJd, c.fromJd), to = std::min(w.toJd, c.toJd);
    if (to <= from) continue;
    const auto lane = std::find(lanes.begin(), lanes.end(), w.row) - lanes.begin();
    const double y = c.frame.bottom - (static_cast<double>(lane) + 1) * laneH;
    s += "<rect class=\"window\" data-row=\"" + std::to_string(w.row) + "\" x=\"" + N(c.X(from)) +
         "\" y=\"" + N(y + 1) + "\" width=\"" + N(c.X(to) - c.X(from)) + "\" height=\"" +
         N(laneH - 2) + "\" fill=\"" + t->colour + "\" fill-opacity=\"0.45\"/>\n";
  }
  const double top = c.frame.bottom - static_cast<double>(lanes.size()) * laneH;
  s += Label(c.frame.right - 6, top - 4, "Observable: above the limit, dark, clear of the Moon",
             "#ffffff", "end", 12, "windows-label");
  return s + "</g>\n";
}

/// Hours between labelled ticks: the fewest of 1, 2, 3, 4, 6, 12, 24 that keeps the labels
/// (about 40 units wide) apart.
int TickEveryHours(const ChartFrame& f, double spanHours) {
  const double unitsPerHour = (f.right - f.left) / spanHours;
  for (const int h : {1, 2, 3, 4, 6, 12}) {
    if (h * unitsPerHour >= 48) return h;
  }
  return 24;
}

}  // namespace

std::optional<NightChart> BuildNightChart(const core::Plan& plan, const SkyCheck& check,
                                          double nowJd, const NightChartOptions& options) {
  if (!check.site) return std::nullopt;
  NightChart c;
  c.site = *check.site;
  c.limits = check.limits;
  Sky sky(c.site);
  const Night night = check.night ? *check.night : NightOf(sky, nowJd, nowJd);
  c.fromJd = night.startJd - kHourDays;
  c.toJd = night.endJd + kHourDays;
  // Every slot is drawn: a plan that starts in the afternoon or runs into the morning (a white
  // night, flats, a plan of several nights) widens the chart to it.
  if (!check.timingDisabled) {
    constexpr double kSpareDays = 0.25 * kHourDays;
    for (const EntrySky& e : check.entries) {
      if (e.position.kind == EntryPosition::Kind::kNone) continue;
      c.fromJd = std::min(c.fromJd, e.startJd - kSpareDays);
      c.toJd = std::max(c.toJd, e.endJd + kSpareDays);
    }
  }
  const core::Win32Time& time = plan.Time();

  // The bands, between every passage of the Sun through a twilight altitude.
  std::vector<double> cuts{c.fromJd, c.toJd};
  for (const SunEvent e : {SunEvent::kSunset, SunEvent::kCivilDusk, SunEvent::kNauticalDusk,
                           SunEvent::kAstronomicalDusk}) {
    for (const bool rising : {false, true}) {
      for (const double jd : SunCrossings(sky, c.fromJd, c.toJd, SunEventAltitudeDeg(e), rising))
        cuts.push_back(jd);
    }
  }
  std::sort(cuts.begin(), cuts.end());
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
  for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
    if (cuts[k + 1] - cuts[k] < 1e-9) continue;
    const SkyBand kind = BandOfSun(sky.At((cuts[k] + cuts[k + 1]) / 2).SunAltitudeDeg());
    if (!c.bands.empty() && c.bands.back().kind == kind) {
      c.bands.back().toJd = cuts[k + 1];
    } else {
      c.bands.push_back({cuts[k], cuts[k + 1], kind});
    }
  }

  // Whole planner-local hours, as many as stay legible; on a chart of several days the
  // midnights carry the date.
  const double spanHours = (c.toJd - c.fromJd) * 24;
  const int every = TickEveryHours(c.frame, spanHours);
  const bool severalDays = spanHours > kOneNightHours;
  const double localFrom = time.JDToLocal(c.fromJd);
  for (double h = std::ceil(localFrom * 24 - 1e-9);; h += 1) {
    const double jd = time.LocalToJD(h / 24);
    if (jd > c.toJd) break;
    if (jd < c.fromJd) continue;
    const core::DateParts parts = core::SplitDate(h / 24);
    if (parts.Hour % every != 0) continue;
    if (severalDays && parts.Hour == 0) {
      char date[8];
      std::snprintf(date, sizeof date, "%02d-%02d", parts.Month, parts.Day);
      c.ticks.push_back({jd, date});
    } else {
      c.ticks.push_back({jd, LocalHm(time, jd)});
    }
  }

  // Sunset's local date names the night; a chart of several nights names the first and last.
  const double dusk = night.sunset.jdUtc ? *night.sunset.jdUtc : night.startJd;
  const std::string where = " at " + Angle(c.site.latitudeDeg, "N", "S") + ", " +
                            Angle(c.site.longitudeDeg, "E", "W") + " (planner-local time)";
  c.title = severalDays ? "Nights of " + LocalDate(time, dusk) + " to " +
                              LocalDate(time, c.toJd - kHourDays - 0.5) + where
                        : "Night of " + LocalDate(time, dusk) + where;

  // The entries with a position, in plan order.
  int drawn = 0;
  std::vector<const EntrySky*> sources;
  for (const EntrySky& e : check.entries) {
    if (e.position.kind == EntryPosition::Kind::kNone) continue;
    ChartTarget t;
    t.row = e.row;
    t.name = e.name;
    t.colour = kPalette[drawn % kPaletteSize];
    t.dashed = drawn >= kPaletteSize;
    t.altLimit = e.altLimit;
    t.ownLimit = e.row < plan.Count() && plan.At(e.row).MinAlt > 0;
    t.slotStartJd = e.startJd;
    t.slotEndJd = std::max(e.endJd, e.startJd);
    t.hasSlot = !check.timingDisabled;
    c.targets.push_back(std::move(t));
    sources.push_back(&e);
    ++drawn;
  }

  // One time grid for the whole chart; the Moon at every step of it, each target over its own
  // part of it.
  const int n =
      std::max(2, static_cast<int>(std::ceil((c.toJd - c.fromJd) * 1440 / kChartStepMinutes)));
  const double stepDays = (c.toJd - c.fromJd) / n;
  auto jdAt = [&](int k) { return k == n ? c.toJd : c.fromJd + stepDays * k; };
  std::vector<std::optional<SkyInstant>> instants(static_cast<std::size_t>(n) + 1);
  auto instantAt = [&](int k) -> const SkyInstant& {
    std::optional<SkyInstant>& at = instants[static_cast<std::size_t>(k)];
    if (!at) at.emplace(sky.At(jdAt(k)));
    return *at;
  };
  c.moon.reserve(static_cast<std::size_t>(n) + 1);
  for (int k = 0; k <= n; ++k) {
    const MoonView moon = instantAt(k).Moon();
    c.moon.push_back({jdAt(k), moon.place.altDeg, moon.place.azDeg});
  }
  c.moonLit = sky.At((night.startJd + night.endJd) / 2).Moon().illuminated;

  const AltitudeGrid grid(sky, c.fromJd, stepDays, n + 1);
  const bool oneNight = spanHours <= kOneNightHours;
  std::vector<float> alt, az;
  for (std::size_t i = 0; i < c.targets.size(); ++i) {
    ChartTarget& t = c.targets[i];
    const EntryPosition& position = sources[i]->position;
    int first = 0, last = n;
    if (!oneNight && t.hasSlot) {
      const double margin = kCurveMarginHours * kHourDays;
      first =
          std::max(0, static_cast<int>(std::floor((t.slotStartJd - margin - c.fromJd) / stepDays)));
      last = std::min(n, static_cast<int>(std::ceil((t.slotEndJd + margin - c.fromJd) / stepDays)));
    }
    t.curve.reserve(static_cast<std::size_t>(last - first + 1));
    if (position.kind == EntryPosition::Kind::kPlanet) {
      // Planets move: their place is found at every instant.
      for (int k = first; k <= last; ++k) {
        const SkyInstant& instant = instantAt(k);
        const Horizontal h = instant.Observe(PositionAt(position, instant));
        t.curve.push_back({jdAt(k), h.altDeg, h.azDeg});
      }
    } else {
      alt.resize(static_cast<std::size_t>(last - first + 1));
      az.resize(alt.size());
      grid.Sample(position.fixed, first, last, alt.data(), az.data());
      for (int k = first; k <= last; ++k) {
        const std::size_t j = static_cast<std::size_t>(k - first);
        t.curve.push_back({jdAt(k), alt[j], az[j]});
      }
    }
    // The slot: its ends on the curve, the curve's samples between them.
    if (!t.hasSlot) continue;
    t.slot.push_back(Interpolate(t.curve, t.slotStartJd));
    for (const ChartPoint& p : t.curve) {
      if (p.jdUtc > t.slotStartJd && p.jdUtc < t.slotEndJd) t.slot.push_back(p);
    }
    if (t.slotEndJd > t.slotStartJd) t.slot.push_back(Interpolate(t.curve, t.slotEndJd));
  }

  if (nowJd >= c.fromJd && nowJd <= c.toJd) c.nowJd = nowJd;
  c.zoneNote = ZoneChangeNote(time, c.fromJd, c.toJd, options.zoneOffsetAt);
  return c;
}

std::string NightChartSvg(const NightChart& c) {
  const ChartFrame& f = c.frame;
  const double plotW = f.right - f.left;
  std::string s;
  s.reserve(4096 + c.targets.size() * 1024);
  s += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  s += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" + N(f.width) +
       "\" height=\"" + N(f.height) + "\" viewBox=\"0 0 " + N(f.width) + " " + N(f.height) +
       "\" font-family=\"DejaVu Sans, Verdana, sans-serif\">\n";
  s += "<title>" + Xml(c.title) + "</title>\n";
  s += "<rect class=\"background\" x=\"0\" y=\"0\" width=\"" + N(f.width) + "\" height=\"" +
       N(f.height) + "\" fill=\"#ffffff\"/>\n";
  s += "<text class=\"title\" x=\"" + N(f.left) + "\" y=\"24\" font-size=\"18\" fill=\"#1a1a1a\">" +
       Xml(c.title) + "</text>\n";

  // The legend of the bands, top right.
  {
    double x = f.right;
    std::string legend;
    for (int b = static_cast<int>(SkyBand::kNight); b >= 0; --b) {
      const auto band = static_cast<SkyBand>(b);
      const std::string name = BandTitle(band);
      const double w = 8.0 * Chars(name);
      x -= w;
      legend +=
          "<text x=\"" + N(x) + "\" y=\"48\" font-size=\"13\" fill=\"#1a1a1a\">" + name + "</text>";
      x -= 18;
      legend += "<rect x=\"" + N(x) + "\" y=\"37\" width=\"14\" height=\"14\" fill=\"" +
                BandFill(band) + "\" stroke=\"#606060\" stroke-width=\"0.5\"/>";
      x -= 14;
    }
    s += "<g class=\"legend\">" + legend + "</g>\n";
  }

  s += "<g class=\"bands\">\n";
  for (const ChartBand& b : c.bands) {
    const double x0 = c.X(b.fromJd), x1 = c.X(b.toJd);
    s += std::string("<rect class=\"band ") + BandClass(b.kind) + "\" x=\"" + N(x0) + "\" y=\"" +
         N(f.top) + "\" width=\"" + N(x1 - x0) + "\" height=\"" + N(f.bottom - f.top) +
         "\" fill=\"" + BandFill(b.kind) + "\"/>\n";
  }
  s += "</g>\n";

  // The grid: altitude every 10 degrees, the hour ticks.
  s += "<g class=\"grid\" stroke=\"#ffffff\" stroke-opacity=\"0.18\" stroke-width=\"1\">\n";
  for (int alt = 10; alt < 90; alt += 10) {
    s += "<line x1=\"" + N(f.left) + "\" y1=\"" + N(c.Y(alt)) + "\" x2=\"" + N(f.right) +
         "\" y2=\"" + N(c.Y(alt)) + "\"/>\n";
  }
  for (const ChartTick& t : c.ticks) {
    s += "<line x1=\"" + N(c.X(t.jdUtc)) + "\" y1=\"" + N(f.top) + "\" x2=\"" + N(c.X(t.jdUtc)) +
         "\" y2=\"" + N(f.bottom) + "\"/>\n";
  }
  s += "</g>\n";
  s += "<g class=\"axes\" fill=\"#1a1a1a\" font-size=\"14\">\n";
  for (int alt = 0; alt <= 90; alt += 10) {
    s += "<text x=\"" + N(f.left - 8) + "\" y=\"" + N(c.Y(alt) + 5) + "\" text-anchor=\"end\">" +
         std::to_string(alt) + kDeg + "</text>\n";
  }
  for (const ChartTick& t : c.ticks) {
    const double x = c.X(t.jdUtc);
    s += "<line x1=\"" + N(x) + "\" y1=\"" + N(f.bottom) + "\" x2=\"" + N(x) + "\" y2=\"" +
         N(f.bottom + 6) + "\" stroke=\"#1a1a1a\"/>";
    s += "<text x=\"" + N(x) + "\" y=\"" + N(f.bottom + 22) + "\" text-anchor=\"middle\">" +
         t.label + "</text>\n";
  }
  s += "<text x=\"" + N(f.left + plotW / 2) + "\" y=\"" + N(f.height - 12) +
       "\" text-anchor=\"middle\">Local time</text>\n";
  if (c.zoneNote) {
    s += "<text class=\"zone-note\" x=\"" + N(f.right) + "\" y=\"" + N(f.height - 12) +
         "\" text-anchor=\"end\" font-size=\"13\" fill=\"#a01010\">" + Xml(*c.zoneNote) +
         "</text>\n";
  }
  s += "<text x=\"18\" y=\"" + N((f.top + f.bottom) / 2) +
       "\" text-anchor=\"middle\" transform=\"rotate(-90 18 " + N((f.top + f.bottom) / 2) +
       ")\">Altitude</text>\n";
  s += "<rect x=\"" + N(f.left) + "\" y=\"" + N(f.top) + "\" width=\"" + N(plotW) + "\" height=\"" +
       N(f.bottom - f.top) + "\" fill=\"none\" stroke=\"#1a1a1a\"/>\n";
  s += "</g>\n";

  // The limits: HorizonAlt across the night, an entry's own MinAlt over its slot.
  s += "<g class=\"limits\">\n";
  const double horizonY = c.Y(c.limits.horizonAltDeg);
  s += "<line class=\"limit horizon\" x1=\"" + N(f.left) + "\" y1=\"" + N(horizonY) + "\" x2=\"" +
       N(f.right) + "\" y2=\"" + N(horizonY) +
       "\" stroke=\"#ffffff\" stroke-opacity=\"0.8\" stroke-width=\"1.5\" "
       "stroke-dasharray=\"6 4\"/>\n";
  for (const ChartTarget& t : c.targets) {
    if (!t.ownLimit) continue;
    const double y = c.Y(t.altLimit);
    const double x0 = t.hasSlot ? c.X(t.slotStartJd) : f.left;
    const double x1 = t.hasSlot ? c.X(t.slotEndJd) : f.right;
    s += "<line class=\"limit entry\" x1=\"" + N(std::max(f.left, x0 - 20)) + "\" y1=\"" + N(y) +
         "\" x2=\"" + N(std::min(f.right, x1 + 20)) + "\" y2=\"" + N(y) + "\" stroke=\"" +
         t.colour + "\" stroke-width=\"1.5\" stroke-dasharray=\"6 4\"/>\n";
  }
  s += "</g>\n";

  s += WindowsSvg(c);

  // The Moon: light grey on a dark edge, readable on the day band as on the night.
  const std::string moonPath = AboveHorizonPath(c, c.moon);
  s += "<g class=\"moon\">\n";
  if (!moonPath.empty()) {
    s += "<path class=\"moon-edge\" d=\"" + moonPath +
         "\" fill=\"none\" stroke=\"#2a2f3a\" stroke-width=\"4\" stroke-dasharray=\"9 6\"/>\n";
    s += "<path class=\"moon-curve\" d=\"" + moonPath +
         "\" fill=\"none\" stroke=\"#e4e4e4\" stroke-width=\"2\" stroke-dasharray=\"9 6\"/>\n";
  }
  s += "</g>\n";

  // The targets: the shown curve thin (on a dark edge), the slot thick on it. The slots are
  // noted so that no label is put over one.
  Occupancy taken(f);
  std::vector<std::vector<P>> slotPoints(c.targets.size());
  for (std::size_t i = 0; i < c.targets.size(); ++i) {
    const ChartTarget& t = c.targets[i];
    s += "<g class=\"target\" data-row=\"" + std::to_string(t.row) + "\">\n";
    const std::string curve = AboveHorizonPath(c, t.curve);
    if (!curve.empty()) {
      s += "<path class=\"curve-edge\" d=\"" + curve +
           "\" fill=\"none\" stroke=\"#101522\" stroke-opacity=\"0.6\" stroke-width=\"3\"/>\n";
      s += "<path class=\"curve\" d=\"" + curve + "\" fill=\"none\" stroke=\"" + t.colour +
           "\" stroke-width=\"1.5\"" + (t.dashed ? " stroke-dasharray=\"12 3 2 3\"" : "") + "/>\n";
    }
    if (t.hasSlot && !t.slot.empty()) {
      std::vector<P> pts = SlotPoints(c, t.slot);
      if (pts.size() == 1) pts.push_back(pts.front());
      std::string slot;
      AppendRun(slot, pts);
      s += "<path class=\"slot-edge\" d=\"" + slot +
           "\" fill=\"none\" stroke=\"#101522\" stroke-width=\"8\" stroke-linecap=\"butt\"/>\n";
      s += "<path class=\"slot\" d=\"" + slot + "\" fill=\"none\" stroke=\"" + t.colour +
           "\" stroke-width=\"5\" stroke-linecap=\"butt\"/>\n";
      for (std::size_t k = 0; k + 1 < pts.size(); ++k) taken.MarkSlot(pts[k], pts[k + 1], 4);
      slotPoints[i] = std::move(pts);
    }
    s += "</g>\n";
  }

  // Every label last, so that no curve or slot runs over one, and each clear of the others:
  // HorizonAlt first, then the Moon, then the names in plan order.
  std::string labels;
  {
    const std::string text = "HorizonAlt " + text::ShortestDecimal(c.limits.horizonAltDeg) + kDeg;
    const double w = 7.6 * Chars(text) + 6;
    // On its line where the sky is dark enough for white text, else at the left.
    std::vector<P> anchors;
    for (const ChartBand& b : c.bands) {
      if (b.kind == SkyBand::kAstronomical || b.kind == SkyBand::kNight) {
        anchors.push_back({c.X(b.fromJd) + w / 2 + 6, horizonY});
        break;
      }
    }
    anchors.push_back({f.left + w / 2 + 6, horizonY});
    anchors.push_back({f.right - w / 2 - 6, horizonY});
    if (const std::optional<Placed> at = PlaceLabel(f, taken, anchors, w, 17)) {
      taken.MarkLabel(at->box);
      const bool light = LightSky(BandAt(c, JdOfX(c, at->x)));
      labels += Label(at->x, at->y, text, light ? "#1a1a1a" : "#ffffff", "middle", 13,
                      "limit-label", light ? "#ffffff" : "#101522");
    }
  }
  {
    const std::string lit = std::to_string(std::lround(c.moonLit * 100)) + "% lit";
    if (!moonPath.empty()) {
      const std::string text = "Moon " + lit;
      const double w = 8.2 * Chars(text) + 6;
      // At its highest, else further along its curve.
      std::vector<P> anchors;
      const auto top = std::max_element(
          c.moon.begin(), c.moon.end(),
          [](const ChartPoint& a, const ChartPoint& b) { return a.altDeg < b.altDeg; });
      anchors.push_back({c.X(top->jdUtc), c.Y(top->altDeg)});
      for (int q = 1; q < 8; ++q) {
        const ChartPoint& p = c.moon[c.moon.size() * static_cast<std::size_t>(q) / 8];
        if (p.altDeg > 2) anchors.push_back({c.X(p.jdUtc), c.Y(p.altDeg)});
      }
      if (const std::optional<Placed> at = PlaceLabel(f, taken, anchors, w, 18)) {
        taken.MarkLabel(at->box);
        const bool light = LightSky(BandAt(c, JdOfX(c, at->x)));
        labels += Label(at->x, at->y, text, light ? "#1a1a1a" : "#e8e8e8", "middle", 14,
                        "moon-label", light ? "#ffffff" : "#101522");
      }
    } else {
      const std::string text = "Moon down all night (" + lit + ")";
      const double w = 8.2 * Chars(text) + 6;
      const P corner{f.right - w / 2 - 8, f.top + 4};
      if (const std::optional<Placed> at = PlaceLabel(f, taken, {corner}, w, 18)) {
        taken.MarkLabel(at->box);
        labels += Label(at->x, at->y, text, "#e8e8e8", "middle", 14, "moon-label");
      }
    }
  }
  // On a crowded chart a name goes only where it is clear of every slot too.
  const bool crowded = c.targets.size() > kCrowdedTargets;
  for (std::size_t i = 0; i < c.targets.size(); ++i) {
    const ChartTarget& t = c.targets[i];
    // Beside its own slot (its highest point first, then along it), else beside its curve's
    // highest point above the horizon; a target with neither shown gets no name.
    std::vector<P> anchors;
    if (!slotPoints[i].empty()) {
      const std::vector<P>& pts = slotPoints[i];
      anchors.push_back(*std::min_element(pts.begin(), pts.end(),
                                          [](const P& a, const P& b) { return a.y < b.y; }));
      for (const std::size_t k : {pts.size() / 2, std::size_t{0}, pts.size() - 1}) {
        anchors.push_back(pts[k]);
      }
    } else if (!t.curve.empty()) {
      const auto top = std::max_element(
          t.curve.begin(), t.curve.end(),
          [](const ChartPoint& a, const ChartPoint& b) { return a.altDeg < b.altDeg; });
      if (top->altDeg >= 0) anchors.push_back({c.X(top->jdUtc), c.Y(top->altDeg)});
    }
    if (anchors.empty()) continue;
    const double w = 8.6 * Chars(t.name) + 6;
    if (const std::optional<Placed> at = PlaceLabel(f, taken, anchors, w, 19, !crowded)) {
      taken.MarkLabel(at->box);
      // On the light bands the name is its colour darkened, on a white edge.
      const bool light = LightSky(BandAt(c, JdOfX(c, at->x)));
      labels += Label(at->x, at->y, Xml(t.name), light ? Darker(t.colour) : t.colour, "middle", 15,
                      "name", light ? "#ffffff" : "#101522");
    }
  }
  s += "<g class=\"labels\">\n" + labels + "</g>\n";

  if (c.nowJd) {
    const double x = c.X(*c.nowJd);
    s += "<g class=\"now\"><line x1=\"" + N(x) + "\" y1=\"" + N(f.top) + "\" x2=\"" + N(x) +
         "\" y2=\"" + N(f.bottom) + "\" stroke=\"#ff3030\" stroke-width=\"2\"/>";
    s += "<text x=\"" + N(x) + "\" y=\"" + N(f.top - 4) +
         "\" text-anchor=\"middle\" font-size=\"13\" fill=\"#d01010\">now</text></g>\n";
  }
  s += "</svg>\n";
  return s;
}

std::optional<ChartHit> HitTest(const NightChart& chart, double x, double y, double tolerance) {
  std::optional<ChartHit> best;
  double bestDist = tolerance;
  for (const ChartTarget& t : chart.targets) {
    for (std::size_t k = 1; k < t.curve.size(); ++k) {
      const ChartPoint& a = t.curve[k - 1];
      const ChartPoint& b = t.curve[k];
      if (a.altDeg < 0 && b.altDeg < 0) continue;
      const double ax = chart.X(a.jdUtc), ay = chart.Y(a.altDeg);
      const double bx = chart.X(b.jdUtc), by = chart.Y(b.altDeg);
      const double dx = bx - ax, dy = by - ay;
      const double len2 = dx * dx + dy * dy;
      double u = len2 > 0 ? ((x - ax) * dx + (y - ay) * dy) / len2 : 0;
      u = std::clamp(u, 0.0, 1.0);
      const double px = ax + u * dx, py = ay + u * dy;
      const double dist = std::hypot(x - px, y - py);
      if (dist > bestDist) continue;
      const double jd = a.jdUtc + u * (b.jdUtc - a.jdUtc);
      const ChartPoint at = Interpolate(t.curve, jd);
      if (at.altDeg < 0) continue;
      bestDist = dist;
      best = ChartHit{t.row, t.name, at};
    }
  }
  return best;
}

std::string HitText(const ChartHit& hit, const core::Win32Time& time) {
  return hit.name + " at " + LocalHm(time, hit.at.jdUtc) + ": altitude " +
         std::to_string(std::lround(hit.at.altDeg)) + kDeg + ", azimuth " +
         std::to_string(std::lround(hit.at.azDeg) % 360) + kDeg;
}

}  // namespace korvo::sky
