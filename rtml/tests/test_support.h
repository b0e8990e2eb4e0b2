#pragma once
// Shared by the RTML tests: a fresh thread for the per-thread version, and error capture.

#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "rtml/rtml.h"

namespace korvo::rtml::testing {

// The version is per thread and starts at 0; every case that needs a known version runs on a
// thread of its own.
inline void OnFreshThread(const std::function<void()>& body) {
  std::thread worker([&] { body(); });
  worker.join();
}

struct Failure {
  std::int32_t code = 0;
  std::string description;
};

/// Runs `action`; the automation error it raises (code 0 when none). Every error names Tabbrin.
inline Failure Catch(const std::function<void()>& action) {
  try {
    action();
  } catch (const AutomationError& e) {
    EXPECT_EQ(e.Source(), kErrorSource);
    return {e.Code(), e.Description()};
  }
  return {};
}

}  // namespace korvo::rtml::testing
