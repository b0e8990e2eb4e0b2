#pragma once
// Checks of numeric text fields with their fixed user messages. Text in, verdict out: the window
// shows the message (exclamation icon) and keeps the user's input; nothing here shows anything.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvo::profile {

/// A field's verdict: the converted value, or the message to show.
template <class T>
struct FieldVerdict {
  std::optional<T> value;  ///< set exactly when the field passed
  std::string message;     ///< the user message when it did not

  explicit operator bool() const noexcept { return value.has_value(); }
};

/// "The <label> field is empty." for the empty text; blanks count as text.
std::optional<std::string> CheckEmptyField(std::string_view text, std::string_view label);

/// A decimal number in [minimum, maximum] (limits legal), invariant syntax.
FieldVerdict<double> CheckDecimalField(std::string_view text, double minimum, double maximum,
                                       std::string_view label);

/// A decimal number that may be left out: a text that is empty or blanks only passes with no
/// value ("not set"); any other text is checked as CheckDecimalField checks it.
FieldVerdict<std::optional<double>> CheckOptionalDecimalField(std::string_view text, double minimum,
                                                              double maximum,
                                                              std::string_view label);

/// A 16-bit integer in [minimum, maximum]: a fractional text goes to the nearest integer (halves
/// to even); a value outside -32768..32767 counts as non-numeric.
FieldVerdict<std::int16_t> CheckIntegerField(std::string_view text, std::int16_t minimum,
                                             std::int16_t maximum, std::string_view label);

}  // namespace korvo::profile
