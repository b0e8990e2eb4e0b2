#pragma once
// The plug-in loaded afresh into the test host for each test, with a pinned tick and clock, and
// DBUS_SESSION_BUS_ADDRESS pointed where the test says (nowhere by default, so a test that
// forgets a bus cannot reach the user's).

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "snplugin/host/test_host.h"
#include "snplugin/sn_host.h"

namespace korvo::lumisk::testing {

/// 2026-01-01 00:00 UTC.
inline constexpr double kNewYearJd = 2461041.5;
inline constexpr double kMinuteDays = 1.0 / 1440;

class PluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (old != nullptr) oldBus_ = old;
    hadBus_ = old != nullptr;
    UseBus("unix:path=/nonexistent/lumisk-test-bus");
    host_.ClearRecords();
    host_.Tick = 100000;
    host_.NowJd = kNewYearJd;
    host_.Indicators.clear();
    host_.IndicatorsFail = false;
    host_.ObjectToEquatorialRad = 0;
    host_.LocationName = "Mesa Ridge";
  }
  void TearDown() override {
    host_.Unload();
    if (hadBus_) {
      ::setenv("DBUS_SESSION_BUS_ADDRESS", oldBus_.c_str(), 1);
    } else {
      ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
  }
  static void UseBus(const std::string& address) {
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
  }
  std::vector<std::uint8_t> Load(bool fov = true) {
    return host_.Load(KORVO_LUMISK, KORVO_LUMISK_FOV, fov);
  }
  /// The message box texts so far.
  std::vector<std::string> Texts() const {
    std::vector<std::string> out;
    for (const auto& m : host_.Messages) out.push_back(m.Text);
    return out;
  }

  host::Host& host_ = host::Host::Get();

 private:
  std::string oldBus_;
  bool hadBus_ = false;
};

}  // namespace korvo::lumisk::testing
