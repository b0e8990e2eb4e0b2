#pragma once
// Angles and hours as text: decimal or sexagesimal input, sexagesimal output.

#include <string>
#include <string_view>

namespace korvo::text {

/// "12 30 36", "12:30:36", "12h30m36s", "12.51", "-05 30", "+5". Numbers are the runs of digits
/// and '.'; anything else separates. Fails with AutomationError kObjectError (no text) when there
/// is no number, and with std::invalid_argument when a run is not a number ("1.2.3").
double ParseSexagesimal(std::string_view text);

/// Units, minutes and seconds with the given separators and seconds decimals, carrying 60 upward
/// and never wrapping (23.9999999 -> "24:00:00.00"); the sign goes in front.
std::string FormatSexagesimal(double value, std::string_view sep1, std::string_view sep2,
                              std::string_view sep3, int decimals);

/// The capture tools' display form: `degrees` (or hours) with the three delimiters after the
/// units, minutes and seconds, and `secDecimalDigits` decimals; "-" in front when negative.
/// 5.5, "h ", "m ", "s", 1 gives "05h 30m 00.0s".
std::string DoubleToSexa(double degrees, std::string_view degDelim, std::string_view minDelim,
                         std::string_view secDelim, short secDecimalDigits);

}  // namespace korvo::text
