#pragma once
// The timing model: how long an entry takes at the telescope, built only from the profile's
// overheads. Nothing is measured; any effect not listed here (periodic autofocus, for one) is
// not part of the estimate.

#include <cstdint>

namespace korvo::profile {
struct ObservatorySettings;
}

namespace korvo::core {

class Observation;

/// Download time in seconds of one image at binning `bin`; any binning other than 1..4 uses
/// Bin4Time.
double DownloadTimeSec(const profile::ObservatorySettings& settings, std::int16_t bin);

/// True when an exposure makes an entry guided (external guider): longer than MaxUnguided,
/// compared at single precision.
bool NeedsGuider(const profile::ObservatorySettings& settings, double exposureSec);

/// Seconds one pass through the entry's image sets 0..FilterSetCount-1 takes: pointing update,
/// guider start and settling, filter switches (and autofocus between filters), exposures and
/// downloads.
double ImageSetSeconds(const Observation& obs);

/// Seconds of a calibration entry: Count exposures and Count downloads, no other overhead.
double CalFramesSeconds(const profile::ObservatorySettings& settings, double expSec,
                        std::int16_t bin, std::int16_t count);

/// Hours of `entry` in the plan, including repeats, the autofocus run before it and the slew to
/// it from `previous` (nullptr for the first row). A calibration entry is its IntSpanHrs.
double EntrySpanHrs(const profile::ObservatorySettings& settings, const Observation& entry,
                    const Observation* previous);

}  // namespace korvo::core
