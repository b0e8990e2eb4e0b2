#include "platform/text/sexagesimal.h"

#include <cmath>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/automation/automation_error.h"
#include "platform/regex/regex.h"
#include "platform/text/number.h"

namespace korvo::text {

namespace {

// Whole units as "00": at least two digits.
std::string TwoDigits(double whole) {
  char buf[400];  // a double's integer part has at most 309 digits
  std::snprintf(buf, sizeof buf, "%02.0f", whole);
  return buf;
}

// Seconds as "00" or "00.000...": at least two integer digits, `decimals` decimals.
std::string SecondsText(double seconds, int decimals) {
  std::string s = text::FixedDecimals(seconds, decimals);
  const std::size_t point = s.find('.');
  const std::size_t intDigits = point == std::string::npos ? s.size() : point;
  if (intDigits < 2) s.insert(0, 2 - intDigits, '0');
  return s;
}

}  // namespace

double ParseSexagesimal(std::string_view text) {
  std::string_view rest = text::TrimBlanks(text);
  double sign = 1.0;
  if (!rest.empty() && rest.front() == '-') {
    sign = -1.0;
    rest.remove_prefix(1);
  }

  // Numbers are the runs of digits and points; colons, blanks, h/m/s/d and quote marks between
  // them only separate. The object is per thread because it compiles lazily.
  thread_local const regex::RegExp kNumberRuns("[0-9\\.]+", /*global=*/true, /*ignoreCase=*/true);
  const std::vector<regex::Match> runs = kNumberRuns.Execute(rest);
  if (runs.empty()) throw AutomationError(kObjectError, kAppTitle, "");

  static constexpr double kScale[] = {1.0, 60.0, 3600.0};
  double value = 0.0;
  for (std::size_t i = 0; i < runs.size() && i < 3; ++i) {
    const std::optional<double> number = text::ParseDouble(runs[i].Value);
    if (!number) throw std::invalid_argument("\"" + runs[i].Value + "\" is not a number");
    value += *number / kScale[i];
  }
  if (!std::isfinite(value)) throw std::invalid_argument("the number is too large");
  return sign * value;
}

std::string FormatSexagesimal(double value, std::string_view sep1, std::string_view sep2,
                              std::string_view sep3, int decimals) {
  if (!std::isfinite(value))
    throw std::invalid_argument("cannot format a value that is not finite");
  if (decimals < 0) throw std::invalid_argument("negative number of decimals");

  const bool negative = value < 0;
  const double magnitude = std::fabs(value);
  double units = std::floor(magnitude);
  const double minutes = (magnitude - units) * 60.0;
  double wholeMinutes = std::floor(minutes);
  std::string seconds = SecondsText((minutes - wholeMinutes) * 60.0, decimals);

  // Seconds that round up to 60 carry into the minutes, and 60 minutes into the units. The
  // product above can itself reach 60.0 by rounding, so minutes are checked either way.
  if (seconds.starts_with("60")) {
    seconds = SecondsText(0.0, decimals);
    wholeMinutes += 1;
  }
  if (wholeMinutes >= 60) {
    wholeMinutes = 0;
    units += 1;
  }

  std::string out;
  if (negative) out += '-';
  out += TwoDigits(units);
  out += sep1;
  out += TwoDigits(wholeMinutes);
  out += sep2;
  out += seconds;
  out += sep3;
  return out;
}

std::string DoubleToSexa(double degrees, std::string_view degDelim, std::string_view minDelim,
                         std::string_view secDelim, short secDecimalDigits) {
  return FormatSexagesimal(degrees, degDelim, minDelim, secDelim, secDecimalDigits);
}

}  // namespace korvo::text
