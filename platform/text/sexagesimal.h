#pragma once
// Angles and hours as text: decimal or sexagesimal input, sexagesimal output.

#include <string>
#include <string_view>

namespace korvo::text {

/// Reads an angle or an hour count written as real input writes it: "12.51", "12 30 36",
/// "12:30:36", "12:30", "12h 30m 36s", "+34° 24' 56\"", with an optional leading "+", "-"
/// or U+2212 (the minus sign). Minutes and seconds are below 60; only the last number may have
/// a fraction; nothing but blanks may follow the numbers and their marks. Fails with
/// AutomationError kObjectError (no text) when there is no number at all, and with
/// std::invalid_argument, whose text quotes the input and says what is wrong, for anything
/// else it does not take ("20:61:24", "3l 43 00", "12 30 36 north", "1.2.3").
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
