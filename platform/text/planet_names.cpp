#include "platform/text/planet_names.h"

#include <array>

#include "platform/text/number.h"

namespace korvo::text {

std::optional<std::string> CanonicalMajorPlanet(std::string_view name) {
  static constexpr std::array<std::string_view, 8> kPlanets = {
      "Mercury", "Venus", "Mars", "Jupiter", "Saturn", "Uranus", "Neptune", "Pluto"};
  while (!name.empty() && (name.front() == ' ' || name.front() == '\t')) name.remove_prefix(1);
  while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
  const std::string lower = ToLowerAscii(name);
  for (std::string_view planet : kPlanets) {
    if (lower == ToLowerAscii(planet)) return std::string(planet);
  }
  return std::nullopt;
}

}  // namespace korvo::text
