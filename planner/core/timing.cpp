#include "planner/core/timing.h"

#include "planner/core/observation.h"
#include "planner/profile/settings.h"
#include "planner/time/mod_main.h"

namespace korvo::core {

namespace {

constexpr double kSecondsPerHour = 3600.0;
/// Slew assumed when the previous entry's position is not known to the planner.
constexpr double kUnknownSlewDeg = 90.0;

}  // namespace

double DownloadTimeSec(const profile::ObservatorySettings& settings, std::int16_t bin) {
  switch (bin) {
    case 1:
      return settings.Bin1Time;
    case 2:
      return settings.Bin2Time;
    case 3:
      return settings.Bin3Time;
    default:
      return settings.Bin4Time;
  }
}

bool NeedsGuider(const profile::ObservatorySettings& settings, double exposureSec) {
  return static_cast<float>(exposureSec) > settings.MaxUnguided;
}

double ImageSetSeconds(const Observation& obs) {
  const profile::ObservatorySettings& st = obs.Settings();
  const int sets = obs.FilterSetCount();

  double s = st.PointingUpdateTime;

  // An external guider starts once per pass when any set is long enough to need it, and then
  // settles before every image of every set, the short ones included.
  bool guided = false;
  if (!st.InternalGuider) {
    for (int i = 0; i < sets; ++i) {
      if (NeedsGuider(st, obs.ExposureAt(i))) guided = true;
    }
    if (guided) s += st.GuiderStartTime;
  }

  for (int i = 0; i < sets; ++i) {
    const double c = obs.CountAt(i);
    const double e = obs.ExposureAt(i);
    if (st.HasFilters) {
      s += st.FilterSwitchTime;
      if (st.AFBetweenFilters) s += st.AutoFocusTime;
    }
    if (st.InternalGuider) {
      // Guiding through the imager restarts for each long set, then settles between images.
      // This test compares the double exposure with MaxUnguided widened to double, unlike the
      // single-precision entry test above.
      if (e > static_cast<double>(st.MaxUnguided)) {
        s += st.GuiderStartTime + (c - 1) * st.GuiderSettleTime;
      }
    } else if (guided) {
      s += c * st.GuiderSettleTime;
    }
    s += c * e;
    s += c * DownloadTimeSec(st, obs.BinningAt(i));
  }
  return s;
}

double CalFramesSeconds(const profile::ObservatorySettings& settings, double expSec,
                        std::int16_t bin, std::int16_t count) {
  return count * expSec + count * DownloadTimeSec(settings, bin);
}

double EntrySpanHrs(const profile::ObservatorySettings& settings, const Observation& entry,
                    const Observation* previous) {
  double h = entry.IntSpanHrs();
  if (entry.IsCalType()) return h;

  // With autofocus between filters the runs are already inside the image-set time.
  const bool focusHere = previous == nullptr ? (settings.AFAtPlanStart || settings.AFBeforeTarget)
                                             : settings.AFBeforeTarget;
  if (focusHere && !settings.AFBetweenFilters) h += settings.AutoFocusTime / kSecondsPerHour;

  if (previous != nullptr) {
    // The entry's own kind is not tested: resolved kinds carry RA/Dec 0 and are used as they are.
    const double slewDeg = previous->ObsType == kObsCoordinates
                               ? AngularSeparation(entry.RA, entry.Dec, previous->RA, previous->Dec)
                               : kUnknownSlewDeg;
    h += slewDeg / (static_cast<double>(settings.SlewRate) * kSecondsPerHour);
  }
  return h;
}

}  // namespace korvo::core
