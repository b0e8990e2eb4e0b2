#include "platform/automation/automation_error.h"

#include <utility>

namespace korvo {

AutomationError::AutomationError(std::int32_t code, std::string source, std::string description)
    : std::runtime_error(description.empty() ? source : description),
      code_(code),
      source_(std::move(source)),
      description_(std::move(description)) {}

}  // namespace korvo
