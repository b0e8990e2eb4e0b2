#include "platform/automation/bus_error.h"

#include <cstdint>
#include <cstdio>

namespace korvo {

BusError ToBusError(const AutomationError& error) {
  char code[9];
  std::snprintf(code, sizeof code, "%08X", static_cast<std::uint32_t>(error.Code()));
  BusError out{std::string(kBusErrorPrefix) + code, {}};
  for (const char c : error.Source()) {
    if (c == '\\' || c == ':') out.Message += '\\';
    out.Message += c;
  }
  out.Message += ": ";
  out.Message += error.Description();
  return out;
}

std::optional<AutomationError> FromBusError(std::string_view name, std::string_view message) {
  if (name.size() != kBusErrorPrefix.size() + 8 ||
      name.substr(0, kBusErrorPrefix.size()) != kBusErrorPrefix) {
    return std::nullopt;
  }
  std::uint32_t code = 0;
  for (const char c : name.substr(kBusErrorPrefix.size())) {
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return std::nullopt;
    }
    code = code * 16 + static_cast<std::uint32_t>(digit);
  }
  std::string source;
  for (std::size_t i = 0; i < message.size(); ++i) {
    const char c = message[i];
    if (c == '\\' && i + 1 < message.size()) {
      source += message[++i];
    } else if (c == ':' && i + 1 < message.size() && message[i + 1] == ' ') {
      return AutomationError(static_cast<std::int32_t>(code), std::move(source),
                             std::string(message.substr(i + 2)));
    } else {
      source += c;
    }
  }
  // Not of our form: the whole message describes the error.
  return AutomationError(static_cast<std::int32_t>(code), std::string(), std::string(message));
}

std::string DescribeBusError(std::string_view name, std::string_view message) {
  if (const auto error = FromBusError(name, message)) {
    if (error->Source().empty()) return error->Description();
    return error->Source() + ": " + error->Description();
  }
  return std::string(name) + ": " + std::string(message);
}

}  // namespace korvo
