#pragma once
// Shared inside Tabbrin only: raising its errors and the thread's document version.

#include <cstdint>
#include <string>
#include <string_view>

namespace korvo::rtml::detail {

/// Throws AutomationError(code, "Tabbrin", description).
[[noreturn]] void Raise(std::int32_t code, std::string description);

/// "RTML data error: <name> <what>" with the range-error number.
[[noreturn]] void RaiseDataError(std::string_view name, std::string_view what);

/// The thread's document version, as single.
float& ThreadVersion() noexcept;

/// "Version is out of range." with the range-error number.
[[noreturn]] void RaiseVersionOutOfRange();

/// True when converting `value` to single is defined: infinities, NaN and finite values no larger
/// in magnitude than the largest single.
bool FitsSingle(double value) noexcept;

/// Shortest-looking plain decimal text with at most `digits` significant digits, "." decimal
/// point, no exponent; "INF", "-INF", "NaN" for the non-finite values.
std::string FormatSignificant(double value, int digits);

}  // namespace korvo::rtml::detail
