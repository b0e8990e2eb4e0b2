// libFuzzer target: any text through ParseSexagesimal, and what it accepts back through
// FormatSexagesimal, which must parse again to the same value.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/automation/automation_error.h"
#include "platform/text/sexagesimal.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  double value = 0;
  try {
    value = korvo::text::ParseSexagesimal(text);
  } catch (const korvo::AutomationError&) {
    return 0;
  } catch (const std::invalid_argument&) {
    return 0;
  }
  if (!std::isfinite(value)) std::abort();
  if (std::fabs(value) > 1e12) return 0;  // beyond that the seconds carry no digits
  const std::string shown = korvo::text::FormatSexagesimal(value, ":", ":", "", 2);
  const double back = korvo::text::ParseSexagesimal(shown);
  if (std::fabs(back - value) > 0.0051 / 3600 * (1 + std::fabs(value) * 1e-9)) std::abort();
  return 0;
}
