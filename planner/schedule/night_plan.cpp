#include "planner/schedule/night_plan.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "planner/core/observation.h"
#include "planner/core/timing.h"
#include "planner/profile/settings.h"
#include "planner/sky/altitude_grid.h"
#include "planner/sky/twilight.h"
#include "planner/time/mod_main.h"
#include "platform/text/number.h"

namespace korvo::schedule {
namespace {

constexpr double kStepDays = 2.0 / 1440;  // the sky is sampled every two minutes
constexpr double kGapDays = 1.0 / 86400;  // one second between an end and the next start
constexpr double kAltMarginDeg = 0.05;    // the slot must hold between the samples too
constexpr double kSunMarginDeg = 0.05;
constexpr double kMoonMarginDeg = 0.1;
constexpr double kLongSlewDeg = 30;
constexpr double kWastedGapPenalty = 0.25;  // in airmass: a gap no other entry fits in
constexpr double kLongSlewPenalty = 0.02;
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr const char* kDeg = "\xC2\xB0";
constexpr double kPi = 3.14159265358979323846;

/// A unit vector of a J2000 position.
struct Unit {
  double x = 0, y = 0, z = 0;
};
Unit UnitOf(const sky::Equatorial& p) {
  const double ra = p.raHours * kPi / 12, dec = p.decDeg * kPi / 180;
  return {std::cos(dec) * std::cos(ra), std::cos(dec) * std::sin(ra), std::sin(dec)};
}
double Dot(const Unit& a, const Unit& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

/// "2 h 05 min", "35 min".
std::string Duration(double days) {
  const long minutes = std::lround(days * 1440);
  const std::string mm = (minutes % 60 < 10 ? "0" : "") + std::to_string(minutes % 60);
  return minutes >= 60 ? std::to_string(minutes / 60) + " h " + mm + " min"
                       : std::to_string(minutes) + " min";
}

/// One entry in the night's order.
struct Item {
  int c = 0;
  double start = 0;
  double dur = 0;  ///< days, with the slew from the item before it
  bool fixed = false;
};

class Planner {
 public:
  explicit Planner(const Request& r) : r_(r), n_(static_cast<int>(r.candidates.size())) {}

  Proposal Run();

 private:
  struct Track {
    bool light = false;  ///< has a position and is movable: the sky constrains it
    bool cal = false;    ///< a movable dark or bias entry
    double limitDeg = 0;
    double lo = 0, hi = 0;  ///< its slot lies within [lo, hi]
    std::vector<char> good;
    std::vector<int> badBefore;  ///< bad samples before sample k
    std::vector<int> lastBad;    ///< the last bad sample at or before k, -1 for none
    std::vector<double> airBefore, altBefore;
    int goodCount = 0;
    // Why it may not be observable at all, sample by sample: dark; dark and high; and clear of
    // the Moon as well.
    bool anyDark = false, anyDarkHigh = false, anyClear = false, anyInBounds = false;
    double longestRun = 0;  ///< days
    double minSpan = 0;     ///< days, the shortest it can take
    double bestAir = kInf;  ///< the lowest airmass it reaches in a good sample
  };

  const core::Observation& E(int c) const { return *r_.candidates[c].entry; }
  double T(int k) const { return t0_ + k * kStepDays; }
  double Span(int c, int prev) const {
    return core::EntrySpanHrs(*r_.settings, E(c), prev < 0 ? nullptr : &E(prev)) / 24;
  }
  double SlewDeg(int c, int prev) const;

  void BuildGrid();
  int FirstSample(double jd) const {
    return static_cast<int>(std::floor((jd - t0_) / kStepDays + 1e-6));
  }
  int LastSample(double jd) const {
    return static_cast<int>(std::ceil((jd - t0_) / kStepDays - 1e-6));
  }
  bool Good(int c, double s, double d) const;
  double Air(int c, double s, double d) const;
  double MeanAlt(int c, double s, double d) const;
  /// The earliest good start at or after `t` for a slot of `d` days; kInf when none.
  double EarliestGood(int c, double t, double d) const;

  double EndOf(const Item& it) const { return it.start + it.dur; }
  /// The earliest a movable entry may start after item i - 1.
  double LowAfter(const std::vector<Item>& s, std::size_t i) const {
    return i == 0 ? floor_ : EndOf(s[i - 1]) + kGapDays;
  }
  /// The best start of candidate `c` between items i - 1 and i of `seq`, as in the greedy
  /// placement; false when it fits nowhere there.
  bool BestInGap(const std::vector<Item>& seq, std::size_t i, int c, double& start, double& dur,
                 double& cost, double gapPenalty) const;
  /// Re-times seq[from..]: movable items start at their earliest good time after the item before
  /// (and, when `keepLater`, not before their own start: they are only pushed later). False when
  /// an item no longer fits or a kept entry would be run into.
  bool Retime(std::vector<Item>& seq, std::size_t from, bool keepLater) const;
  double TotalAir(const std::vector<Item>& seq) const;
  void Smooth(std::vector<Item>& seq) const;
  /// Moves item j, between its neighbours, to its lowest mean airmass.
  void MoveBest(std::vector<Item>& seq, std::size_t j) const;
  /// Swaps neighbouring entries where that lowers the airmass, and keeps each swap that does.
  void Reorder(std::vector<Item>& seq) const;
  /// Takes each entry out and puts it back in the best gap, where that lowers the airmass.
  void Relocate(std::vector<Item>& seq) const;
  struct Arrangement {
    std::vector<Item> seq;
    std::vector<int> unplaced;
    double weighted = 0, air = 0;  ///< the objective's first two figures
  };
  /// Greedy placement, repair and smoothing with `gapPenalty` for gaps too short to use.
  Arrangement Arrange(std::vector<Item> seq, double gapPenalty) const;
  void PlaceCalibration(std::vector<Item>& seq, int c) const;
  std::string Reason(int c, const std::vector<Item>& seq) const;

  const Request& r_;
  int n_;
  double t0_ = 0;
  int samples_ = 0;
  double floor_ = 0;  ///< nothing movable starts before it
  std::vector<Track> tracks_;
  double shortestLight_ = kInf;
};

double Planner::SlewDeg(int c, int prev) const {
  if (prev < 0) return 0;
  if (E(prev).ObsType != core::kObsCoordinates) return 90;
  return core::AngularSeparation(E(c).RA, E(c).Dec, E(prev).RA, E(prev).Dec);
}

bool Planner::Good(int c, double s, double d) const {
  const Track& t = tracks_[c];
  if (s < t.lo || s + d > t.hi) return false;
  const int a = FirstSample(s), b = LastSample(s + d);
  if (a < 0 || b >= samples_) return false;
  return t.badBefore[b + 1] - t.badBefore[a] == 0;
}

double Planner::Air(int c, double s, double d) const {
  const Track& t = tracks_[c];
  const int a = std::max(0, FirstSample(s)), b = std::min(samples_ - 1, LastSample(s + d));
  if (b < a) return 0;
  return (t.airBefore[b + 1] - t.airBefore[a]) / (b - a + 1);
}

double Planner::MeanAlt(int c, double s, double d) const {
  const Track& t = tracks_[c];
  const int a = std::max(0, FirstSample(s)), b = std::min(samples_ - 1, LastSample(s + d));
  if (b < a) return 0;
  return (t.altBefore[b + 1] - t.altBefore[a]) / (b - a + 1);
}

double Planner::EarliestGood(int c, double t, double d) const {
  const Track& tr = tracks_[c];
  double s = std::max(t, tr.lo);
  while (s + d <= tr.hi) {
    const int a = FirstSample(s), b = LastSample(s + d);
    if (a < 0) {
      s = t0_;
      continue;
    }
    if (b >= samples_) return kInf;
    const int bad = tr.lastBad[b];
    if (bad < a) return s;
    s = T(bad + 1);  // the first start whose samples all lie after the last bad one
  }
  return kInf;
}

void Planner::BuildGrid() {
  t0_ = r_.nightStartJd;
  samples_ = static_cast<int>(std::ceil((r_.nightEndJd - r_.nightStartJd) / kStepDays)) + 1;
  tracks_.assign(n_, Track{});

  // Nothing movable starts before the present, nor before a kept current-position entry ends
  // (the plan takes a "no slew" entry only as its first).
  floor_ = std::max(r_.earliestJd, t0_);
  for (int c = 0; c < n_; ++c) {
    const Candidate& k = r_.candidates[c];
    const bool keeps = k.pinned || k.position.kind == sky::EntryPosition::Kind::kNone;
    if (keeps && E(c).ObsType == core::kObsCurrentPosition) {
      floor_ = std::max(floor_, E(c).StartJD + Span(c, -1) + kGapDays);
    }
  }

  std::vector<sky::Equatorial> fixed;
  std::vector<int> fixedOf(n_, -1);
  for (int c = 0; c < n_; ++c) {
    const Candidate& k = r_.candidates[c];
    if (k.priority < kHighestPriority || k.priority > kLowestPriority) {
      throw std::invalid_argument("a priority must be from 1 to 5");
    }
    Track& t = tracks_[c];
    t.cal = !k.pinned && E(c).IsCalType();
    t.light = !k.pinned && !E(c).IsCalType() && k.position.kind != sky::EntryPosition::Kind::kNone;
    t.limitDeg = E(c).MinAlt > 0 ? E(c).MinAlt : r_.horizonAltDeg;
    t.lo = std::max(floor_, k.notBeforeJd.value_or(-kInf));
    t.hi = std::min(r_.nightEndJd, k.notAfterJd.value_or(kInf));
    if (t.light && k.position.kind == sky::EntryPosition::Kind::kFixed) {
      fixedOf[c] = static_cast<int>(fixed.size());
      fixed.push_back(k.position.fixed);
    }
  }

  sky::Sky sky(r_.site);
  const sky::AltitudeTable table =
      sky::AltitudesOverTime(sky, fixed, t0_, kStepDays, std::max(1, samples_));
  std::vector<double> sunAlt(samples_), moonAlt(samples_);
  std::vector<Unit> moonAt(samples_);
  std::vector<sky::SkyInstant> instants;
  bool planets = false;
  for (int c = 0; c < n_; ++c) {
    planets = planets || (tracks_[c].light &&
                          r_.candidates[c].position.kind == sky::EntryPosition::Kind::kPlanet);
  }
  for (int k = 0; k < samples_; ++k) {
    sky::SkyInstant instant = sky.At(T(k));
    sunAlt[k] = instant.SunAltitudeDeg();
    const sky::MoonView moon = instant.Moon();
    moonAlt[k] = moon.place.altDeg;
    moonAt[k] = UnitOf(moon.position);
    if (planets) instants.push_back(std::move(instant));
  }

  for (int c = 0; c < n_; ++c) {
    Track& t = tracks_[c];
    if (!t.light) continue;
    const Candidate& cand = r_.candidates[c];
    const double darkDeg = DarknessSunAltDeg(cand.darkness) - kSunMarginDeg;
    const double cosLimit = std::cos((r_.moonMinSepDeg + kMoonMarginDeg) * kPi / 180);
    t.good.assign(samples_, 0);
    t.badBefore.assign(samples_ + 1, 0);
    t.lastBad.assign(samples_, -1);
    t.airBefore.assign(samples_ + 1, 0);
    t.altBefore.assign(samples_ + 1, 0);
    const Unit fixedUnit = fixedOf[c] >= 0 ? UnitOf(cand.position.fixed) : Unit{};
    for (int k = 0; k < samples_; ++k) {
      double alt = 0;
      Unit where = fixedUnit;
      if (fixedOf[c] >= 0) {
        alt = table.At(static_cast<std::size_t>(fixedOf[c]), k);
      } else {
        const sky::Equatorial p = sky::PositionAt(cand.position, instants[k]);
        alt = instants[k].Observe(p).altDeg;
        where = UnitOf(p);
      }
      const bool dark = sunAlt[k] <= darkDeg;
      const bool high = alt >= t.limitDeg + kAltMarginDeg;
      const bool clear = moonAlt[k] <= 0 || Dot(where, moonAt[k]) <= cosLimit;
      const bool inBounds = T(k) >= t.lo - kStepDays && T(k) <= t.hi + kStepDays;
      const bool good = dark && high && clear;
      t.anyDark = t.anyDark || dark;
      t.anyDarkHigh = t.anyDarkHigh || (dark && high);
      t.anyClear = t.anyClear || good;
      t.anyInBounds = t.anyInBounds || (good && inBounds);
      t.good[k] = good ? 1 : 0;
      t.goodCount += good && inBounds ? 1 : 0;
      t.badBefore[k + 1] = t.badBefore[k] + (good ? 0 : 1);
      t.lastBad[k] = good ? (k > 0 ? t.lastBad[k - 1] : -1) : k;
      const double sinAlt = std::sin(std::max(alt, 1.0) * kPi / 180);
      t.airBefore[k + 1] = t.airBefore[k] + 1 / sinAlt;
      if (good) t.bestAir = std::min(t.bestAir, 1 / sinAlt);
      t.altBefore[k + 1] = t.altBefore[k] + alt;
    }
    // The longest stretch of good samples, cut to its bounds.
    for (int k = 0; k < samples_;) {
      if (!t.good[k]) {
        ++k;
        continue;
      }
      int e = k;
      while (e + 1 < samples_ && t.good[e + 1]) ++e;
      t.longestRun = std::max(t.longestRun, std::min(T(e), t.hi) - std::max(T(k), t.lo));
      k = e + 1;
    }
  }
  for (int c = 0; c < n_; ++c) {
    Track& t = tracks_[c];
    t.minSpan = std::min(Span(c, -1), Span(c, c));
    if (t.light) shortestLight_ = std::min(shortestLight_, t.minSpan);
  }
}

bool Planner::BestInGap(const std::vector<Item>& seq, std::size_t i, int c, double& start,
                        double& dur, double& cost, double gapPenalty) const {
  const int prev = i == 0 ? -1 : seq[i - 1].c;
  const Item* next = i < seq.size() ? &seq[i] : nullptr;
  const double d = Span(c, prev);
  const double lo = std::max(LowAfter(seq, i), tracks_[c].lo);
  const double roomEnd = next ? next->start - kGapDays : r_.nightEndJd;
  const double hiEnd = std::min(roomEnd, tracks_[c].hi);
  if (lo + d > hiEnd) return false;
  if (next) {
    // The entry after it now slews from it: its span changes and must still fit and hold.
    const double nd = Span(next->c, c);
    const double nextRoom = i + 1 < seq.size() ? seq[i + 1].start - kGapDays : kInf;
    if (next->start + nd > nextRoom) return false;
    if (!next->fixed && tracks_[next->c].light && !Good(next->c, next->start, nd)) return false;
  }
  const double gapFrom = i == 0 ? floor_ : EndOf(seq[i - 1]);
  const double waste = std::min(shortestLight_, 6.0 / 24);
  double slewCost = SlewDeg(c, prev) > kLongSlewDeg ? kLongSlewPenalty : 0;
  if (next && SlewDeg(next->c, c) > kLongSlewDeg) slewCost += kLongSlewPenalty;
  bool found = false;
  auto consider = [&](double s) {
    if (s < lo || s + d > hiEnd || !Good(c, s, d)) return;
    double x = Air(c, s, d) + slewCost;
    const double before = s - gapFrom, after = roomEnd - (s + d);
    if (before > kStepDays && before < waste) x += gapPenalty;
    if (after > kStepDays && after < waste) x += gapPenalty;
    if (!found || x < cost - 1e-12) {
      found = true;
      cost = x;
      start = s;
    }
  };
  consider(lo);
  for (int k = std::max(0, FirstSample(lo) + 1); k < samples_ && T(k) + d <= hiEnd; ++k) {
    consider(T(k));
  }
  consider(hiEnd - d);
  dur = d;
  return found;
}

bool Planner::Retime(std::vector<Item>& seq, std::size_t from, bool keepLater) const {
  for (std::size_t j = from; j < seq.size(); ++j) {
    Item& it = seq[j];
    const double d = Span(it.c, j == 0 ? -1 : seq[j - 1].c);
    const double low = LowAfter(seq, j);
    if (it.fixed) {
      if (it.start < low - 1e-9) return false;
      it.dur = d;
      continue;
    }
    if (keepLater && j > from + 1 && it.start >= low && std::fabs(d - it.dur) < 1e-12) {
      return true;  // neither its predecessor nor its place changed: the rest stands
    }
    const double want = keepLater && j != from ? std::max(low, it.start) : low;
    const double s = tracks_[it.c].light ? EarliestGood(it.c, want, d) : want;
    if (s == kInf) return false;
    it.start = s;
    it.dur = d;
  }
  return true;
}

double Planner::TotalAir(const std::vector<Item>& seq) const {
  double sum = 0;
  for (const Item& it : seq) {
    if (!it.fixed && tracks_[it.c].light) sum += Air(it.c, it.start, it.dur) * it.dur;
  }
  return sum;
}

void Planner::MoveBest(std::vector<Item>& seq, std::size_t j) const {
  Item& it = seq[j];
  if (it.fixed || !tracks_[it.c].light) return;
  const double lo = LowAfter(seq, j);
  const double hiEnd = j + 1 < seq.size() ? seq[j + 1].start - kGapDays : r_.nightEndJd;
  double best = Good(it.c, it.start, it.dur) ? Air(it.c, it.start, it.dur) : kInf;
  double bestStart = it.start;
  auto consider = [&](double s) {
    if (s < lo || s + it.dur > hiEnd || !Good(it.c, s, it.dur)) return;
    const double x = Air(it.c, s, it.dur);
    if (x < best - 1e-9) {
      best = x;
      bestStart = s;
    }
  };
  consider(lo);
  for (int k = std::max(0, FirstSample(lo) + 1); k < samples_ && T(k) + it.dur <= hiEnd; ++k) {
    consider(T(k));
  }
  consider(hiEnd - it.dur);
  it.start = bestStart;
}

void Planner::Smooth(std::vector<Item>& seq) const {
  for (int round = 0; round < 2; ++round) {
    for (std::size_t j = 0; j < seq.size(); ++j) MoveBest(seq, j);
    for (std::size_t j = seq.size(); j-- > 0;) MoveBest(seq, j);
  }
}

void Planner::Relocate(std::vector<Item>& seq) const {
  for (int pass = 0; pass < 3; ++pass) {
    bool changed = false;
    for (std::size_t j = 0; j < seq.size(); ++j) {
      if (seq[j].fixed || !tracks_[seq[j].c].light) continue;
      std::vector<Item> trial = seq;
      const int c = trial[j].c;
      trial.erase(trial.begin() + static_cast<std::ptrdiff_t>(j));
      if (j < trial.size()) {
        // The entry after it now slews from the one before.
        Item& next = trial[j];
        const double nd = Span(next.c, j == 0 ? -1 : trial[j - 1].c);
        const double room = j + 1 < trial.size() ? trial[j + 1].start - kGapDays : kInf;
        if (next.start + nd > room) continue;
        if (!next.fixed && tracks_[next.c].light && !Good(next.c, next.start, nd)) continue;
        next.dur = nd;
      }
      bool found = false;
      double bestCost = 0, bestStart = 0, bestDur = 0;
      std::size_t bestAt = 0;
      for (std::size_t i = 0; i <= trial.size(); ++i) {
        double st = 0, d = 0, cost = 0;
        if (!BestInGap(trial, i, c, st, d, cost, 0)) continue;
        if (!found || cost < bestCost - 1e-12) {
          found = true;
          bestCost = cost;
          bestStart = st;
          bestDur = d;
          bestAt = i;
        }
      }
      if (!found) continue;
      trial.insert(trial.begin() + static_cast<std::ptrdiff_t>(bestAt),
                   Item{c, bestStart, bestDur, false});
      if (bestAt + 1 < trial.size()) trial[bestAt + 1].dur = Span(trial[bestAt + 1].c, c);
      if (TotalAir(trial) < TotalAir(seq) - 1e-9) {
        seq = std::move(trial);
        changed = true;
      }
    }
    if (!changed) break;
  }
}

void Planner::Reorder(std::vector<Item>& seq) const {
  auto movable = [&](const Item& it) { return !it.fixed && tracks_[it.c].light; };
  auto airOf = [&](const std::vector<Item>& s, std::size_t from, std::size_t to) {
    double sum = 0;
    for (std::size_t k = from; k < to && k < s.size(); ++k) {
      if (movable(s[k])) sum += Air(s[k].c, s[k].start, s[k].dur) * s[k].dur;
    }
    return sum;
  };
  for (int pass = 0; pass < 4; ++pass) {
    bool changed = false;
    for (std::size_t j = 0; j + 1 < seq.size(); ++j) {
      if (!movable(seq[j]) || !movable(seq[j + 1])) continue;
      std::vector<Item> t(seq.begin() + static_cast<std::ptrdiff_t>(j == 0 ? 0 : j - 1),
                          seq.begin() + static_cast<std::ptrdiff_t>(std::min(seq.size(), j + 4)));
      // Work on a window: the item before the pair (fixed in place), the pair, and the two after.
      const std::size_t a = j == 0 ? 0 : 1;
      std::swap(t[a], t[a + 1]);
      bool ok = true;
      for (std::size_t k = a; k <= a + 1 && ok; ++k) {
        // k is 0 only for the night's first pair.
        const double d = Span(t[k].c, k == 0 ? -1 : t[k - 1].c);
        const double low = k == 0 ? floor_ : EndOf(t[k - 1]) + kGapDays;
        const double st = EarliestGood(t[k].c, low, d);
        ok = st != kInf;
        t[k].start = st;
        t[k].dur = d;
      }
      if (!ok) continue;
      if (a + 2 < t.size()) {
        Item& next = t[a + 2];
        const double nd = Span(next.c, t[a + 1].c);
        const double room = a + 3 < t.size()     ? t[a + 3].start - kGapDays
                            : j + 4 < seq.size() ? seq[j + 4].start - kGapDays
                                                 : kInf;
        if (EndOf(t[a + 1]) + kGapDays > next.start || next.start + nd > room) continue;
        if (movable(next) && !Good(next.c, next.start, nd)) continue;
        next.dur = nd;
      } else if (EndOf(t[a + 1]) > r_.nightEndJd) {
        continue;
      }
      // The window's ends stand for the rest of the night while the pair settles.
      for (int round = 0; round < 2; ++round) {
        MoveBest(t, a + 1);
        MoveBest(t, a);
      }
      const double before = airOf(seq, j, j + 2);
      const double after = airOf(t, a, a + 2);
      if (after < before - 1e-9) {
        std::copy(t.begin(), t.end(),
                  seq.begin() + static_cast<std::ptrdiff_t>(j == 0 ? 0 : j - 1));
        changed = true;
      }
    }
    if (!changed) break;
  }
}

void Planner::PlaceCalibration(std::vector<Item>& seq, int c) const {
  // After the last light entry (or the last dark or bias already placed after it).
  std::size_t i = 0;
  for (std::size_t j = 0; j < seq.size(); ++j) {
    if (!seq[j].fixed && (tracks_[seq[j].c].light || tracks_[seq[j].c].cal)) i = j + 1;
  }
  for (;; ++i) {
    const int prev = i == 0 ? -1 : seq[i - 1].c;
    const double d = Span(c, prev);
    const double s = std::max(LowAfter(seq, i), tracks_[c].lo);
    if (i < seq.size()) {
      const double nd = Span(seq[i].c, c);
      const double nextRoom = i + 1 < seq.size() ? seq[i + 1].start - kGapDays : kInf;
      if (s + d > seq[i].start - kGapDays || seq[i].start + nd > nextRoom) continue;
      seq.insert(seq.begin() + static_cast<std::ptrdiff_t>(i), Item{c, s, d, false});
      seq[i + 1].dur = nd;
      return;
    }
    seq.push_back(Item{c, s, d, false});
    return;
  }
}

std::string Planner::Reason(int c, const std::vector<Item>& seq) const {
  const Track& t = tracks_[c];
  const Candidate& k = r_.candidates[c];
  const std::string dark = DarknessName(k.darkness);
  const std::string above = "above " + sky::LimitText(t.limitDeg) + kDeg;
  if (!t.anyDark) {
    return "no " + dark + " darkness this night (the Sun stays above " +
           sky::LimitText(DarknessSunAltDeg(k.darkness)) + kDeg + ")";
  }
  if (!t.anyDarkHigh) return "never " + above + " in " + dark + " darkness";
  if (!t.anyClear) return "too close to the Moon all night";
  if (!t.anyInBounds) {
    return k.notBeforeJd || k.notAfterJd
               ? "not observable between its not-before and not-after times"
               : "its good hours this night are already past";
  }
  if (t.longestRun < t.minSpan) {
    return above + " in " + dark + " darkness and clear of the Moon for at most " +
           Duration(t.longestRun) + "; it needs " + Duration(t.minSpan);
  }
  bool higher = false;
  for (const Item& it : seq) {
    higher =
        higher || (!it.fixed && tracks_[it.c].light && r_.candidates[it.c].priority < k.priority);
  }
  return higher ? "no room left after higher-priority targets"
                : "no room left after targets of the same priority";
}

Planner::Arrangement Planner::Arrange(std::vector<Item> seq, double gapPenalty) const {
  // Greedy, in priority order; within a priority the entry that stands highest first (it
  // takes the best of the night where it is best), then the most constrained.
  std::vector<int> order;
  for (int c = 0; c < n_; ++c) {
    if (tracks_[c].light) order.push_back(c);
  }
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    const int pa = r_.candidates[a].priority, pb = r_.candidates[b].priority;
    if (pa != pb) return pa < pb;
    if (tracks_[a].bestAir != tracks_[b].bestAir) return tracks_[a].bestAir < tracks_[b].bestAir;
    return tracks_[a].goodCount < tracks_[b].goodCount;
  });
  std::vector<int> left;
  for (const int c : order) {
    bool found = false;
    double bestCost = 0, bestStart = 0, bestDur = 0;
    std::size_t bestAt = 0;
    for (std::size_t i = 0; i <= seq.size(); ++i) {
      double s = 0, d = 0, cost = 0;
      if (!BestInGap(seq, i, c, s, d, cost, gapPenalty)) continue;
      if (!found || cost < bestCost - 1e-12) {
        found = true;
        bestCost = cost;
        bestStart = s;
        bestDur = d;
        bestAt = i;
      }
    }
    if (!found) {
      left.push_back(c);
      continue;
    }
    seq.insert(seq.begin() + static_cast<std::ptrdiff_t>(bestAt),
               Item{c, bestStart, bestDur, false});
    if (bestAt + 1 < seq.size()) seq[bestAt + 1].dur = Span(seq[bestAt + 1].c, c);
  }

  // Repair: room made by pushing later entries on, then by packing every entry early.
  Arrangement out;
  std::vector<int>& unplaced = out.unplaced;
  for (const int c : left) {
    const Track& t = tracks_[c];
    if (t.goodCount == 0 || t.longestRun < t.minSpan) {
      unplaced.push_back(c);
      continue;
    }
    bool done = false;
    for (const bool keepLater : {true, false}) {
      std::vector<Item> best;
      double bestAir = kInf;
      for (std::size_t i = 0; i <= seq.size(); ++i) {
        // Only where it could be observed: after an entry that starts before its last good
        // moment and before one that ends after its first.
        if (i > 0 && seq[i - 1].start > t.hi) break;
        std::vector<Item> trial = seq;
        trial.insert(trial.begin() + static_cast<std::ptrdiff_t>(i), Item{c, 0, 0, false});
        if (!keepLater) {
          for (Item& it : trial) {
            if (!it.fixed) it.start = -kInf;
          }
        }
        if (!Retime(trial, keepLater ? i : 0, keepLater)) continue;
        const double air = TotalAir(trial);
        if (air < bestAir) {
          bestAir = air;
          best = std::move(trial);
        }
      }
      if (!best.empty()) {
        seq = std::move(best);
        done = true;
        break;
      }
    }
    if (!done) unplaced.push_back(c);
  }
  Smooth(seq);
  Reorder(seq);
  Relocate(seq);
  Smooth(seq);
  for (const Item& it : seq) {
    if (it.fixed || !tracks_[it.c].light) continue;
    out.weighted += PriorityWeight(r_.candidates[it.c].priority) * it.dur;
    out.air += Air(it.c, it.start, it.dur) * it.dur;
  }
  out.seq = std::move(seq);
  return out;
}

Proposal Planner::Run() {
  BuildGrid();
  std::vector<Item> seq;
  for (int c = 0; c < n_; ++c) {
    if (!tracks_[c].light && !tracks_[c].cal) seq.push_back({c, E(c).StartJD, 0, true});
  }
  std::stable_sort(seq.begin(), seq.end(),
                   [](const Item& a, const Item& b) { return a.start < b.start; });
  for (std::size_t j = 0; j < seq.size(); ++j) {
    seq[j].dur = Span(seq[j].c, j == 0 ? -1 : seq[j - 1].c);
  }

  // Gaps too short for any entry cost nothing, or a quarter of an airmass: the better of the
  // two arrangements by the objective wins.
  Arrangement best = Arrange(seq, 0);
  if (!best.unplaced.empty()) {
    Arrangement packed = Arrange(seq, kWastedGapPenalty);
    if (packed.weighted > best.weighted + 1e-9 ||
        (packed.weighted > best.weighted - 1e-9 && packed.air < best.air - 1e-9)) {
      best = std::move(packed);
    }
  }
  seq = std::move(best.seq);
  std::vector<int> unplaced = std::move(best.unplaced);

  for (int c = 0; c < n_; ++c) {
    if (tracks_[c].cal) PlaceCalibration(seq, c);
  }

  Proposal p;
  double hours = 0, altHours = 0;
  for (const Item& it : seq) {
    Placement pl;
    pl.candidate = it.c;
    pl.startJd = it.start;
    pl.endJd = it.start + it.dur;
    pl.moved = !it.fixed;
    if (!it.fixed && tracks_[it.c].light) {
      pl.meanAltDeg = MeanAlt(it.c, it.start, it.dur);
      p.weightedHours += PriorityWeight(r_.candidates[it.c].priority) * it.dur * 24;
      hours += it.dur * 24;
      altHours += pl.meanAltDeg * it.dur * 24;
    }
    p.placed.push_back(pl);
  }
  p.meanAltDeg = hours > 0 ? altHours / hours : 0;
  std::sort(unplaced.begin(), unplaced.end());
  for (const int c : unplaced) p.unplaced.push_back({c, Reason(c, seq)});
  for (int c = 0; c < n_; ++c) {
    const Track& t = tracks_[c];
    if (!t.light) continue;
    for (int k = 0; k < samples_;) {
      if (!t.good[k]) {
        ++k;
        continue;
      }
      int e = k;
      while (e + 1 < samples_ && t.good[e + 1]) ++e;
      const double from = std::max(T(k), t0_), to = std::min(T(e), r_.nightEndJd);
      if (to > from) p.windows.push_back({c, from, to});
      k = e + 1;
    }
  }
  return p;
}

}  // namespace

double DarknessSunAltDeg(Darkness darkness) { return darkness == Darkness::kNautical ? -12 : -18; }

const char* DarknessName(Darkness darkness) {
  return darkness == Darkness::kNautical ? "nautical" : "astronomical";
}

std::optional<Darkness> DarknessByName(std::string_view name) {
  const std::string key = text::ToLowerAscii(text::TrimBlanks(name));
  if (key == "astronomical") return Darkness::kAstronomical;
  if (key == "nautical") return Darkness::kNautical;
  return std::nullopt;
}

double PriorityWeight(int priority) { return std::ldexp(1.0, kLowestPriority - priority); }

Proposal ProposeNight(const Request& request) {
  if (request.settings == nullptr) throw std::invalid_argument("no observatory settings");
  if (!(request.nightEndJd > request.nightStartJd)) throw std::invalid_argument("an empty night");
  return Planner(request).Run();
}

sky::Night NightFrom(const sky::Site& site, double localNoonJd) {
  sky::Sky sky(site);
  return sky::NightOf(sky, localNoonJd, localNoonJd);
}

}  // namespace korvo::schedule
