#pragma once
// The auto-flat plan: one line per distinct filter/binning/rotator-angle combination of the
// plan's image sets, in the order Korvo should take the flats (binning 1..8, then the profile's
// filter order, which users keep in dusk order).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "planner/files/plan_writer.h"

namespace korvo::profile {
struct ObservatorySettings;
}

namespace korvo::files {

/// The warning shown when the plan uses more combinations than a flat plan holds.
inline constexpr std::string_view kTooManyCombinations =
    "Too many combinations of filter/binning/PA";

/// One filter/binning/position-angle combination.
class FBP {
 public:
  std::string Filter;  ///< empty when the profile has no filters
  std::int16_t Binning = 0;
  float PositionAngle = 0;  ///< degrees, single precision as the entry's PA is compared

  /// Same combination? With filters the names are compared without regard to case; without
  /// filters the name plays no part.
  bool IsEqual(std::string_view f, std::int16_t b, float p, bool hasFilters) const;
};

struct RenderedFlatPlan {
  bool TooMany = false;           ///< more combinations than a flat plan holds; no Bytes
  std::vector<FBP> Combinations;  ///< in the order written
  std::string Bytes;              ///< Windows-1252, CR LF
};

/// Collects, sorts and renders the flat plan of `plan`. `planFileName` is the observing plan's
/// file name (the folder is dropped for the "; From:" line).
RenderedFlatPlan RenderFlatPlan(const core::Plan& plan, std::string_view planFileName,
                                const WriterContext& context);

}  // namespace korvo::files
