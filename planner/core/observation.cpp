/*
 * Keeps one plan entry's image sets in four parallel arrays of twenty slots, with lastSetIndex_
 * marking the last slot in use, and hands them out as text or raw values behind one shared bounds
 * check. AddFilterSet fills the next free slot and recomputes the hour span. SetCalFrames writes
 * slot 0 without moving the index, and takes its span from the settings held by pointer. Clear
 * resets only the index, span and repeat count.
 */
#include "planner/core/observation.h"

#include <stdexcept>
#include <string>

#include "planner/core/timing.h"
#include "platform/automation/automation_error.h"
#include "platform/text/number.h"

namespace korvo::core {

namespace {

constexpr double kSecondsPerHour = 3600.0;

/// An image-set index must name one of the 20 slots.
int Slot(int index) {
  // Each accessor passes through here, so -1, 20 or 32767 throw std::out_of_range before any array
  // is touched.
  if (index < 0 || index >= kMaxFilterSets) {
    throw std::out_of_range("Subscript out of range: image set " + std::to_string(index) +
                            " (valid 0 to " + std::to_string(kMaxFilterSets - 1) + ")");
  }
  return index;
}

}  // namespace

Observation::Observation(const profile::ObservatorySettings& settings) : settings_(&settings) {}

std::string Observation::Filter(int Index) const { return filters_[Slot(Index)]; }

std::string Observation::Exposure(int Index) const {
  // Prints the double in its shortest form, so 120.0 reads "120" and 0.5 reads "0.5".
  return text::ShortestDecimal(exposures_[Slot(Index)]);
}

std::string Observation::Binning(int Index) const { return std::to_string(binnings_[Slot(Index)]); }

std::string Observation::Count(int Index) const { return std::to_string(counts_[Slot(Index)]); }

const std::string& Observation::FilterAt(int Index) const { return filters_[Slot(Index)]; }
double Observation::ExposureAt(int Index) const { return exposures_[Slot(Index)]; }
std::int16_t Observation::BinningAt(int Index) const { return binnings_[Slot(Index)]; }
std::int16_t Observation::CountAt(int Index) const { return counts_[Slot(Index)]; }

void Observation::Clear() {
  // The slots keep their old contents; FilterSetCount makes them unreachable.
  lastSetIndex_ = -1;
  timeSpanHrs_ = 0;
  repeat_ = 1;
}

void Observation::AddFilterSet(std::string_view Filter, double ExpInt, std::int16_t Bin,
                               std::int16_t Count) {
  const int slot = lastSetIndex_ + 1;
  // The check runs before any write, so a full entry keeps its twenty sets and its span unchanged.
  if (slot >= kMaxFilterSets) {
    throw AutomationError(kObjectError, kAppTitle, "Exceeded FilterSet capacity");
  }
  filters_[slot] = std::string(Filter);
  exposures_[slot] = ExpInt;
  binnings_[slot] = Bin;
  counts_[slot] = Count;
  lastSetIndex_ = static_cast<std::int16_t>(slot);
  // lastSetIndex_ is updated first, so ImageSetSeconds sees the new set; the seconds are divided
  // by 3600 to give hours.
  timeSpanHrs_ = ImageSetSeconds(*this) / kSecondsPerHour;
}

void Observation::SetCalFrames(double ExpInt, std::int16_t Bin, std::int16_t Count) {
  // Image set 0 holds the frames; LastSetIndex stays as it was, so readers take slot 0 directly.
  ObsType = ExpInt == 0 ? kObsBias : kObsDark;
  exposures_[0] = ExpInt;
  binnings_[0] = Bin;
  counts_[0] = Count;
  // The span is computed from the settings and the three values rather than from the sets, since
  // FilterSetCount stays as it was.
  timeSpanHrs_ = CalFramesSeconds(*settings_, ExpInt, Bin, Count) / kSecondsPerHour;
}

}  // namespace korvo::core
