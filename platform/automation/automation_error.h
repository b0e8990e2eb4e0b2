#pragma once
// The one error type that callers of components and of the automation interface see.
// Codes are the COM-style application error numbers: kObjectError (0x80040000) plus n.

#include <cstdint>
#include <stdexcept>
#include <string>

namespace korvo {

/// The base of application-defined automation errors, as a signed 32-bit number (-2147221504).
inline constexpr std::int32_t kObjectError = static_cast<std::int32_t>(0x80040000u);

/// The application title: message box captions and the source of the planner's own errors.
inline constexpr const char* kAppTitle = "Korvo Planner";

class AutomationError : public std::runtime_error {
 public:
  AutomationError(std::int32_t code, std::string source, std::string description);

  std::int32_t Code() const noexcept { return code_; }
  const std::string& Source() const noexcept { return source_; }
  const std::string& Description() const noexcept { return description_; }

 private:
  std::int32_t code_;
  std::string source_;
  std::string description_;
};

}  // namespace korvo
