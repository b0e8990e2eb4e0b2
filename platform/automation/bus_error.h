#pragma once
// AutomationError across the session bus: a D-Bus error whose name carries the code and whose
// message carries the source and the description, decoded back into the same error by clients
// (QtDBus or sd-bus alike).

#include <optional>
#include <string>
#include <string_view>

#include "platform/automation/automation_error.h"

namespace korvo {

/// Error names are this prefix followed by the code as eight upper-case hex digits, for example
/// "Korvo.AutomationError.E800A8B10".
inline constexpr std::string_view kBusErrorPrefix = "Korvo.AutomationError.E";

/// A D-Bus error: its name and its message.
struct BusError {
  std::string Name;
  std::string Message;
};

/// The message is "<source>: <description>", readable as it stands in busctl and gdbus output.
/// In the source a backslash and a colon are escaped with a backslash, so any source and
/// description come back exactly.
BusError ToBusError(const AutomationError& error);

/// The AutomationError an error of ToBusError's form stands for; nullopt for any other error
/// name (a bus failure, a standard D-Bus error). A message without the separator is all
/// description.
std::optional<AutomationError> FromBusError(std::string_view name, std::string_view message);

/// "source: description" as clients show an automation error to a person; any other bus error
/// shows as "<error name>: <message>".
std::string DescribeBusError(std::string_view name, std::string_view message);

}  // namespace korvo
