#pragma once
// Test fake for "is it installed?": answers from a fixed set of names and records every question.

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/os.h"

namespace korvo::core::testing {

class FakeComponentProbe final : public os::ComponentProbe {
 public:
  FakeComponentProbe(std::set<std::string, std::less<>> installed = {})
      : installed_(std::move(installed)) {}
  bool IsInstalled(std::string_view progId) override {
    asked.emplace_back(progId);
    return installed_.contains(progId);
  }
  std::vector<std::string> asked;

 private:
  std::set<std::string, std::less<>> installed_;
};

}  // namespace korvo::core::testing
