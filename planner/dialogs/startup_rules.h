#pragma once
// The start-up options' change rule and the cooler set point, without the window. Times are
// planner-local day-count date-times; 0 means the step is off.

#include <cstdint>
#include <string>

namespace korvo::dialogs {

inline constexpr const char* kOpenInPast = "The open time cannot be more than 30 min. in the past";
inline constexpr const char* kChillInPast =
    "The chill time cannot be more than 30 min. in the past";

struct StartupChange {
  double Value;
  std::string Warning;  ///< empty, or the message to show (the value stays)
};

/// A changed open (`open` true) or chill time: a day added when it lies more than 12 hours
/// before now; the warning when it then lies more than 30 minutes before now; days taken off
/// while it lies more than one day after now.
StartupChange StartupChangeRule(double value, double now, bool open);

/// The cooler box read as a 16-bit integer (nearest, halves to even); `previous` when it is not
/// a number or outside 16 bits.
std::int16_t ReadChillTemp(const std::string& text, std::int16_t previous);

}  // namespace korvo::dialogs
