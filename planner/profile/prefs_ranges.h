#pragma once
// The ranges the preferences dialog accepts in its numeric boxes, for values that reach the
// settings some other way (the automation object) and must be held to the same limits.

#include <optional>
#include <string_view>
#include <utility>

namespace korvo::profile {

/// The range the dialog's save accepts in the numeric box `control` (a PrefsForm member name such
/// as "txtUTCOffset" or "txtObsLatitude"), limits included; nothing for any other name.
std::optional<std::pair<double, double>> PrefsFieldRange(std::string_view control);

}  // namespace korvo::profile
