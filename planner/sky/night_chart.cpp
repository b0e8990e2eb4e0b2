#include "planner/sky/night_chart.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "planner/core/observation.h"
#include "planner/core/plan.h"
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

/// A coordinate of the drawing, to a tenth of a unit ("-0.0" written as "0.0").
std::string N(double v) {
  std::string s = text::FixedDecimals(v, 1);
  if (s == "-0.0") s = "0.0";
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

/// The parts of a curve above the horizon as one path ("M .. L .. M .."), cut where it crosses.
std::string AboveHorizonPath(const NightChart& c, const std::vector<ChartPoint>& pts) {
  std::string d;
  bool open = false;
  auto add = [&](double jd, double alt) {
    d += (open ? " L" : (d.empty() ? "M" : " M")) + N(c.X(jd)) + " " + N(c.Y(alt));
    open = true;
  };
  for (std::size_t k = 0; k < pts.size(); ++k) {
    const ChartPoint& p = pts[k];
    if (k > 0) {
      const ChartPoint& q = pts[k - 1];
      if ((q.altDeg < 0) != (p.altDeg < 0)) {
        const double f = q.altDeg / (q.altDeg - p.altDeg);
        const double jd = q.jdUtc + (p.jdUtc - q.jdUtc) * f;
        add(jd, 0);
        if (p.altDeg < 0) open = false;
      }
    }
    if (p.altDeg >= 0) add(p.jdUtc, p.altDeg);
  }
  return d;
}

/// A slot as one unbroken path: where the target is below the horizon the slot runs along it.
std::string SlotPath(const NightChart& c, const std::vector<ChartPoint>& pts) {
  std::string d;
  for (const ChartPoint& p : pts) {
    d += (d.empty() ? "M" : " L") + N(c.X(p.jdUtc)) + " " + N(c.Y(std::max(p.altDeg, 0.0)));
  }
  return d;
}

struct Box {
  double x0, y0, x1, y1;
  bool Overlaps(const Box& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
};

/// Text with a dark edge, readable on every band.
std::string Label(double x, double y, const std::string& text, const std::string& fill,
                  const char* anchor, int size, const char* cls, const char* edge = "#101522") {
  const std::string at = " x=\"" + N(x) + "\" y=\"" + N(y) + "\" text-anchor=\"" + anchor +
                         "\" font-size=\"" + std::to_string(size) + "\"";
  return std::string("<g class=\"") + cls + "\"><text" + at + " fill=\"none\" stroke=\"" + edge +
         "\" stroke-width=\"3.5\" stroke-linejoin=\"round\">" + text + "</text><text" + at +
         " fill=\"" + fill + "\">" + text + "</text></g>\n";
}

/// The band under an instant of the chart.
SkyBand BandAt(const NightChart& c, double jd) {
  for (const ChartBand& b : c.bands) {
    if (jd >= b.fromJd && jd <= b.toJd) return b.kind;
  }
  return SkyBand::kNight;
}

/// Light text on the dark bands, dark text on the light ones (day and civil twilight).
bool LightSky(SkyBand band) { return band == SkyBand::kDay || band == SkyBand::kCivil; }

/// Linear interpolation of a curve's altitude and azimuth at an instant inside it.
ChartPoint Interpolate(const std::vector<ChartPoint>& pts, double jd) {
  auto it = std::lower_bound(pts.begin(), pts.end(), jd,
                             [](const ChartPoint& p, double t) { return p.jdUtc < t; });
  if (it == pts.begin()) return pts.front();
  if (it == pts.end()) return pts.back();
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

}  // namespace

std::optional<NightChart> BuildNightChart(const core::Plan& plan, const SkyCheck& check,
                                          double nowJd) {
  if (!check.site) return std::nullopt;
  NightChart c;
  c.site = *check.site;
  c.limits = check.limits;
  Sky sky(c.site);
  const Night night = check.night ? *check.night : NightOf(sky, nowJd, nowJd);
  c.fromJd = night.startJd - kHourDays;
  c.toJd = night.endJd + kHourDays;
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

  // Whole planner-local hours; every second or third one on a chart longer than a day.
  const double spanHours = (c.toJd - c.fromJd) * 24;
  const int every = spanHours <= 26 ? 1 : spanHours <= 40 ? 2 : 3;
  const double localFrom = time.JDToLocal(c.fromJd);
  for (double h = std::ceil(localFrom * 24 - 1e-9);; h += 1) {
    const double jd = time.LocalToJD(h / 24);
    if (jd > c.toJd) break;
    if (jd < c.fromJd) continue;
    const core::DateParts parts = core::SplitDate(h / 24);
    if (parts.Hour % every != 0) continue;
    c.ticks.push_back({jd, LocalHm(time, jd)});
  }

  // Sunset's local date names the night.
  const double dusk = night.sunset.jdUtc ? *night.sunset.jdUtc : night.startJd;
  c.title = "Night of " + LocalDate(time, dusk) + " at " + Angle(c.site.latitudeDeg, "N", "S") +
            ", " + Angle(c.site.longitudeDeg, "E", "W") + " (planner-local time)";

  // The entries with a position, in plan order.
  int drawn = 0;
  for (const EntrySky& e : check.entries) {
    if (e.position.kind == EntryPosition::Kind::kNone) continue;
    ChartTarget t;
    t.row = e.row;
    t.name = e.name;
    t.colour = kPalette[drawn % kPaletteSize];
    t.dashed = drawn >= kPaletteSize;
    t.altLimit = e.altLimit;
    t.ownLimit = e.row < plan.Count() && plan.At(e.row).MinAlt > 0;
    // A slot is drawn where the chart reaches (a daylight target may lie before or after it).
    t.slotStartJd = std::max(e.startJd, c.fromJd);
    t.slotEndJd = std::min(e.endJd, c.toJd);
    t.hasSlot = !check.timingDisabled && t.slotStartJd <= t.slotEndJd;
    c.targets.push_back(std::move(t));
    ++drawn;
  }
  std::vector<EntryPosition> where;
  for (const EntrySky& e : check.entries) {
    if (e.position.kind != EntryPosition::Kind::kNone) where.push_back(e.position);
  }

  // Every curve at the same instants, each instant set up once.
  const int steps =
      std::max(2, static_cast<int>(std::ceil((c.toJd - c.fromJd) * 1440 / kChartStepMinutes)));
  for (int k = 0; k <= steps; ++k) {
    const double jd = k == steps ? c.toJd : c.fromJd + (c.toJd - c.fromJd) * k / steps;
    const SkyInstant instant = sky.At(jd);
    const MoonView moon = instant.Moon();
    c.moon.push_back({jd, moon.place.altDeg, moon.place.azDeg});
    for (std::size_t i = 0; i < c.targets.size(); ++i) {
      const Horizontal h = instant.Observe(PositionAt(where[i], instant));
      c.targets[i].night.push_back({jd, h.altDeg, h.azDeg});
    }
  }
  c.moonLit = sky.At((night.startJd + night.endJd) / 2).Moon().illuminated;

  // The slots: their ends exactly, the chart's samples between them.
  for (std::size_t i = 0; i < c.targets.size(); ++i) {
    ChartTarget& t = c.targets[i];
    if (!t.hasSlot) continue;
    auto at = [&](double jd) {
      const SkyInstant instant = sky.At(jd);
      const Horizontal h = instant.Observe(PositionAt(where[i], instant));
      return ChartPoint{jd, h.altDeg, h.azDeg};
    };
    t.slot.push_back(at(t.slotStartJd));
    for (const ChartPoint& p : t.night) {
      if (p.jdUtc > t.slotStartJd && p.jdUtc < t.slotEndJd) t.slot.push_back(p);
    }
    if (t.slotEndJd > t.slotStartJd) t.slot.push_back(at(t.slotEndJd));
  }

  if (nowJd >= c.fromJd && nowJd <= c.toJd) c.nowJd = nowJd;
  return c;
}

std::string NightChartSvg(const NightChart& c) {
  const ChartFrame& f = c.frame;
  const double plotW = f.right - f.left;
  std::string s;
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
  s += "<text x=\"18\" y=\"" + N((f.top + f.bottom) / 2) +
       "\" text-anchor=\"middle\" transform=\"rotate(-90 18 " + N((f.top + f.bottom) / 2) +
       ")\">Altitude</text>\n";
  s += "<rect x=\"" + N(f.left) + "\" y=\"" + N(f.top) + "\" width=\"" + N(plotW) + "\" height=\"" +
       N(f.bottom - f.top) + "\" fill=\"none\" stroke=\"#1a1a1a\"/>\n";
  s += "</g>\n";

  // The limits: HorizonAlt across the night, an entry's own MinAlt over its slot.
  s += "<g class=\"limits\">\n";
  {
    const double y = c.Y(c.limits.horizonAltDeg);
    s += "<line class=\"limit horizon\" x1=\"" + N(f.left) + "\" y1=\"" + N(y) + "\" x2=\"" +
         N(f.right) + "\" y2=\"" + N(y) +
         "\" stroke=\"#ffffff\" stroke-opacity=\"0.8\" stroke-width=\"1.5\" "
         "stroke-dasharray=\"6 4\"/>\n";
    // Named where the sky is dark enough for white text.
    double x = f.left;
    for (const ChartBand& b : c.bands) {
      if (b.kind == SkyBand::kAstronomical || b.kind == SkyBand::kNight) {
        x = c.X(b.fromJd);
        break;
      }
    }
    s += Label(x + 6, y - 8, "HorizonAlt " + text::ShortestDecimal(c.limits.horizonAltDeg) + kDeg,
               "#ffffff", "start", 13, "limit-label");
  }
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

  // The Moon.
  {
    const std::string d = AboveHorizonPath(c, c.moon);
    s += "<g class=\"moon\">\n";
    if (!d.empty()) {
      s += "<path class=\"moon-curve\" d=\"" + d +
           "\" fill=\"none\" stroke=\"#d8d8d8\" stroke-width=\"2\" stroke-dasharray=\"9 6\"/>\n";
      const auto top = std::max_element(
          c.moon.begin(), c.moon.end(),
          [](const ChartPoint& a, const ChartPoint& b) { return a.altDeg < b.altDeg; });
      const double x = std::clamp(c.X(top->jdUtc), f.left + 60, f.right - 60);
      const double y = std::max(c.Y(top->altDeg) - 8, f.top + 16);
      const bool light = LightSky(BandAt(c, top->jdUtc));
      s += Label(x, y, "Moon " + std::to_string(std::lround(c.moonLit * 100)) + "% lit",
                 light ? "#1a1a1a" : "#e8e8e8", "middle", 14, "moon-label",
                 light ? "#ffffff" : "#101522");
    } else {
      s += Label(f.right - 8, f.top + 20,
                 "Moon down all night (" + std::to_string(std::lround(c.moonLit * 100)) + "% lit)",
                 "#e8e8e8", "end", 14, "moon-label");
    }
    s += "</g>\n";
  }

  // The targets: the whole night thin, the slot thick on it, the name at the slot.
  std::vector<Box> placed;
  std::string names;  // drawn after every curve, so no curve runs over a name
  for (const ChartTarget& t : c.targets) {
    s += "<g class=\"target\" data-row=\"" + std::to_string(t.row) + "\">\n";
    const std::string curve = AboveHorizonPath(c, t.night);
    if (!curve.empty()) {
      s += "<path class=\"curve\" d=\"" + curve + "\" fill=\"none\" stroke=\"" + t.colour +
           "\" stroke-width=\"1.5\"" + (t.dashed ? " stroke-dasharray=\"12 3 2 3\"" : "") + "/>\n";
    }
    double labelJd = 0, labelAlt = 0;
    if (t.hasSlot && !t.slot.empty()) {
      const std::string slot = SlotPath(c, t.slot);
      s += "<path class=\"slot-edge\" d=\"" + slot +
           "\" fill=\"none\" stroke=\"#101522\" stroke-width=\"8\" stroke-linecap=\"butt\"/>\n";
      s += "<path class=\"slot\" d=\"" + slot + "\" fill=\"none\" stroke=\"" + t.colour +
           "\" stroke-width=\"5\" stroke-linecap=\"butt\"/>\n";
      labelJd = (t.slotStartJd + t.slotEndJd) / 2;
      labelAlt = std::max_element(
                     t.slot.begin(), t.slot.end(),
                     [](const ChartPoint& a, const ChartPoint& b) { return a.altDeg < b.altDeg; })
                     ->altDeg;
    } else {
      const auto top = std::max_element(
          t.night.begin(), t.night.end(),
          [](const ChartPoint& a, const ChartPoint& b) { return a.altDeg < b.altDeg; });
      labelJd = top->jdUtc;
      labelAlt = top->altDeg;
    }
    // The name just above its slot's highest point, moved up or down past names already
    // placed.
    const double w = 8.6 * Chars(t.name) + 6;
    const double x = std::clamp(c.X(labelJd), f.left + w / 2 + 2, f.right - w / 2 - 2);
    const double base = c.Y(std::max(labelAlt, 0.0));
    double y = base - 12;
    for (const double dy : {-12.0, -30.0, 26.0, -48.0, 44.0, -66.0, 62.0, -84.0, 80.0}) {
      const double cand = std::clamp(base + dy, f.top + 18, f.bottom - 6);
      const Box box{x - w / 2, cand - 15, x + w / 2, cand + 4};
      if (std::none_of(placed.begin(), placed.end(),
                       [&](const Box& o) { return o.Overlaps(box); })) {
        y = cand;
        break;
      }
    }
    y = std::clamp(y, f.top + 18, f.bottom - 6);
    placed.push_back({x - w / 2, y - 15, x + w / 2, y + 4});
    names += Label(x, y, Xml(t.name), t.colour, "middle", 15, "name");
    s += "</g>\n";
  }
  s += "<g class=\"names\">\n" + names + "</g>\n";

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
    for (std::size_t k = 1; k < t.night.size(); ++k) {
      const ChartPoint& a = t.night[k - 1];
      const ChartPoint& b = t.night[k];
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
      const ChartPoint at = Interpolate(t.night, jd);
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
