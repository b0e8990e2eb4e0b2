#pragma once
// The major planets a plan may name: Korvo resolves these names itself, so nothing else may stand
// where a major planet is asked for.

#include <optional>
#include <string>
#include <string_view>

namespace korvo::text {

/// The planet's usual capitalisation ("Jupiter") for a major-planet name typed in any case
/// ("jupiter", " JUPITER "); nothing for any other text ("Moon", "Jupitor", "Earth").
std::optional<std::string> CanonicalMajorPlanet(std::string_view name);

/// True when CanonicalMajorPlanet finds a planet.
inline bool IsMajorPlanetName(std::string_view name) {
  return CanonicalMajorPlanet(name).has_value();
}

}  // namespace korvo::text
