#include "planner/profile/field_checks.h"

#include <limits>

#include "platform/text/number.h"

namespace korvo::profile {

namespace {

std::string ValueOf(std::string_view label, std::string_view text) {
  return "The value of the " + std::string(label) + " field (" + std::string(text) + ")";
}

std::string NonNumeric(std::string_view label, std::string_view text, std::string_view kind) {
  std::string message = ValueOf(label, text) +
                        " contains non-numeric characters. It must contain " + std::string(kind) +
                        ".";
  // "2,5" typed with a decimal comma: numbers here always take a point.
  if (text.find(',') != std::string_view::npos) {
    message += " Use a point as the decimal mark (2.5, not 2,5).";
  }
  return message;
}

std::string BelowMinimum(std::string_view label, std::string_view text,
                         const std::string& minimum) {
  return ValueOf(label, text) + " is less than its legal minimum value of " + minimum + ".";
}

std::string AboveMaximum(std::string_view label, std::string_view text,
                         const std::string& maximum) {
  return ValueOf(label, text) + " is greater than its legal maximum value of " + maximum + ".";
}

template <class T>
FieldVerdict<T> Refused(std::string message) {
  return {std::nullopt, std::move(message)};
}

}  // namespace

std::optional<std::string> CheckEmptyField(std::string_view text, std::string_view label) {
  if (!text.empty()) return std::nullopt;
  return "The " + std::string(label) + " field is empty.";
}

FieldVerdict<double> CheckDecimalField(std::string_view text, double minimum, double maximum,
                                       std::string_view label) {
  if (auto empty = CheckEmptyField(text, label)) return Refused<double>(std::move(*empty));
  const std::optional<double> value = text::ParseDouble(text);
  if (!value) return Refused<double>(NonNumeric(label, text, "a decimal number"));
  if (*value < minimum) {
    return Refused<double>(BelowMinimum(label, text, text::ShortestDecimal(minimum)));
  }
  if (*value > maximum) {
    return Refused<double>(AboveMaximum(label, text, text::ShortestDecimal(maximum)));
  }
  return {value, {}};
}

FieldVerdict<std::optional<double>> CheckOptionalDecimalField(std::string_view text, double minimum,
                                                              double maximum,
                                                              std::string_view label) {
  FieldVerdict<std::optional<double>> verdict;
  if (text::TrimBlanks(text).empty()) {
    verdict.value.emplace();  // passed, not set
    return verdict;
  }
  FieldVerdict<double> checked = CheckDecimalField(text, minimum, maximum, label);
  if (!checked) return Refused<std::optional<double>>(std::move(checked.message));
  verdict.value.emplace(*checked.value);
  return verdict;
}

FieldVerdict<std::int16_t> CheckIntegerField(std::string_view text, std::int16_t minimum,
                                             std::int16_t maximum, std::string_view label) {
  if (auto empty = CheckEmptyField(text, label)) return Refused<std::int16_t>(std::move(*empty));
  const std::optional<std::int64_t> value = text::ParseRoundedInteger(
      text, std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max());
  if (!value) return Refused<std::int16_t>(NonNumeric(label, text, "an integer"));
  if (*value < minimum) {
    return Refused<std::int16_t>(BelowMinimum(label, text, std::to_string(minimum)));
  }
  if (*value > maximum) {
    return Refused<std::int16_t>(AboveMaximum(label, text, std::to_string(maximum)));
  }
  return {static_cast<std::int16_t>(*value), {}};
}

}  // namespace korvo::profile
