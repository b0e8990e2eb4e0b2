#include "platform/text/sexagesimal.h"

#include <cmath>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/automation/automation_error.h"
#include "platform/text/number.h"

namespace korvo::text {

namespace {

constexpr std::string_view kMinusSign = "\xE2\x88\x92";  // U+2212

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

void SkipBlanks(std::string_view& s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
}

bool Take(std::string_view& s, std::string_view prefix) {
  if (!s.starts_with(prefix)) return false;
  s.remove_prefix(prefix.size());
  return true;
}

/// The marks that may follow the units, the minutes and the seconds: the letters of "12h30m36s"
/// and "12d30m36s", and the degree, minute and second signs the planetarium programs write
/// (typewriter quotes, primes and curly quotes alike). Longer marks come first.
bool TakeMark(std::string_view& s, int piece) {
  static constexpr std::string_view kUnits[] = {"\xC2\xB0", "\xC2\xBA", "h", "H", "d", "D"};
  static constexpr std::string_view kMinutes[] = {"\xE2\x80\xB2", "\xE2\x80\x99", "'", "m", "M"};
  static constexpr std::string_view kSeconds[] = {
      "\xE2\x80\xB3", "\xE2\x80\x9D", "''", "\"", "s", "S"};
  const auto take = [&](const auto& marks) {
    for (std::string_view mark : marks) {
      if (Take(s, mark)) return true;
    }
    return false;
  };
  if (piece == 0) return take(kUnits);
  if (piece == 1) return take(kMinutes);
  return take(kSeconds);
}

/// The character at the front of `s` (a whole UTF-8 sequence), for messages.
std::string_view FirstChar(std::string_view s) {
  std::size_t n = 1;
  while (n < s.size() && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) ++n;
  return s.substr(0, n);
}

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
  if (rest.find_first_of("0123456789.") == std::string_view::npos) {
    throw AutomationError(kObjectError, kAppTitle, "");
  }
  const std::string quoted = "\"" + std::string(rest) + "\"";
  auto refuse = [&](const std::string& why) -> double {
    throw std::invalid_argument(quoted + " " + why);
  };

  double sign = 1.0;
  if (Take(rest, "-") || Take(rest, kMinusSign)) {
    sign = -1.0;
  } else {
    Take(rest, "+");
  }
  SkipBlanks(rest);

  static constexpr double kScale[] = {1.0, 60.0, 3600.0};
  double value = 0.0;
  for (int piece = 0; piece < 3; ++piece) {
    // One number: digits with at most one point.
    std::size_t n = 0;
    while (n < rest.size() && (IsDigit(rest[n]) || rest[n] == '.')) ++n;
    const std::string_view digits = rest.substr(0, n);
    const std::optional<double> number =
        digits.find_first_of("0123456789") == std::string_view::npos ? std::nullopt
                                                                     : text::ParseDouble(digits);
    if (!number) {
      return refuse(n == 0 && !rest.empty()
                        ? "has \"" + std::string(FirstChar(rest)) + "\" where a number belongs"
                        : "has \"" + std::string(digits) + "\", which is not a number");
    }
    if (!std::isfinite(*number)) return refuse("is too large");
    if (piece > 0 && *number >= 60) {
      return refuse(piece == 1 ? "has minutes of 60 or more" : "has seconds of 60 or more");
    }
    rest.remove_prefix(n);

    // What follows the number: the end, the piece's own mark, a colon or blanks before the next.
    SkipBlanks(rest);
    const bool marked = TakeMark(rest, piece);
    SkipBlanks(rest);
    const bool colon = !marked && piece < 2 && Take(rest, ":");
    if (colon) SkipBlanks(rest);
    const bool last = rest.empty();
    if (!last && *number != std::floor(*number)) {
      return refuse("has a fraction before its last number");
    }
    value += *number / kScale[piece];
    if (last) {
      if (colon) return refuse("ends in a colon");
      return sign * value;
    }
    if (piece == 2 || !(colon || marked || IsDigit(rest.front()) || rest.front() == '.')) {
      return refuse("has \"" + std::string(FirstChar(rest)) + "\" after its numbers");
    }
  }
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
