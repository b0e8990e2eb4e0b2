#pragma once
// One invariant number syntax for files and fields alike: '.' decimal point, no grouping.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvo::text {

/// Shortest round-trip decimal text of the value's own type ("120", "0.5", "-12"), no exponent
/// for ordinary magnitudes (exponent form only where fixed notation would be longer than 17
/// digits).
std::string ShortestDecimal(double value);
std::string ShortestDecimal(float value);

/// Fixed number of decimals, rounded half away from zero like a "0.00" format ("90.00", "-0.5" ->
/// "-0.50").
std::string FixedDecimals(double value, int decimals);

/// Parses a decimal number: optional blanks around, optional sign, digits with at most one '.',
/// optional exponent. Anything else (letters, a second '.', an empty text) gives nullopt.
std::optional<double> ParseDouble(std::string_view text);

/// Parses a decimal number and takes it to the nearest integer, halves to even; nullopt when it
/// is not a number or lies outside [lo, hi].
std::optional<std::int64_t> ParseRoundedInteger(std::string_view text, std::int64_t lo,
                                                std::int64_t hi);

/// "True"/"False" (any case) to bool; nullopt otherwise.
std::optional<bool> ParseBool(std::string_view text);

/// Trims blanks (space and tab) at both ends.
std::string_view TrimBlanks(std::string_view text);

/// ASCII lower case.
std::string ToLowerAscii(std::string_view text);

/// Lower case of every letter Windows-1252 holds (ASCII, Latin-1 "À".."Þ" but "×", and "Š",
/// "Œ", "Ž", "Ÿ"), for names compared ignoring case. UTF-8 in and out; the byte length is kept,
/// and other characters and bytes that are not UTF-8 stay as they are.
std::string ToLower1252(std::string_view text);

}  // namespace korvo::text
