#pragma once
// A plan at a fixed place and time: the observatory keeps UTC-7, "now" is 2026-12-06 00:00 UTC
// (05-Dec-2026 17:00 at the observatory), overheads are round numbers.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "planner/core/observation.h"
#include "planner/core/plan.h"
#include "planner/files/plan_writer.h"
#include "planner/profile/settings.h"
#include "planner/time/datetime.h"
#include "planner/time/testing/scripted_prompter.h"
#include "planner/time/win32time.h"
#include "platform/text/text.h"

namespace korvo::files::testing {

class FixedClock final : public core::Clock {
 public:
  double PcNow() const override { return now; }
  double now = core::MakeDate(2026, 12, 6, 0, 0, 0);  // the PC runs on UTC
};

class UtcZone final : public core::TimeZoneSource {
 public:
  os::TimeZoneSnapshot Read() override { return {0, 0}; }
};

struct ImageSet {
  std::string filter;
  double exposure;
  std::int16_t binning;
  std::int16_t count;
};

inline profile::ObservatorySettings TestSettings() {
  profile::ObservatorySettings s;
  s.UseObsLocalTime = true;
  s.ObsTimeFromUTC = -7;
  s.Bin1Time = 10;
  s.Bin2Time = s.Bin3Time = s.Bin4Time = 5;
  s.MaxUnguided = 600;  // nothing here is guided
  s.GuiderStartTime = s.GuiderSettleTime = 0;
  s.FilterSwitchTime = 10;
  s.PointingUpdateTime = 30;
  s.AutoFocusTime = 60;
  s.SlewRate = 1;  // a 90-degree slew takes 90 s
  s.DisableTiming = true;
  s.ReusablePlans = true;
  s.Filter = {"L", "R", "G", "B"};
  return s;
}

/// Settings, time and plan; change `settings` before adding entries.
class PlanFixture : public ::testing::Test {
 protected:
  PlanFixture() { time.RefreshTimeZone(); }

  /// Planner-local 05-Dec-2026 at hh:mm as a JD.
  double LocalJD(int hour, int minute = 0, int day = 5) const {
    return time.LocalToJD(core::MakeDate(2026, 12, day, hour, minute, 0));
  }

  core::Observation& Add(std::int32_t kind, const std::string& name, double startJD,
                         const std::vector<ImageSet>& sets, std::int16_t repeat = 1) {
    auto obs = std::make_unique<core::Observation>(settings);
    obs->ObsType = kind;
    obs->name = name;
    obs->StartJD = startJD;
    for (const ImageSet& set : sets)
      obs->AddFilterSet(set.filter, set.exposure, set.binning, set.count);
    obs->SetRepeatCount(repeat);
    core::Observation* raw = obs.get();
    EXPECT_TRUE(plan.AddObservation(std::move(obs), false)) << name;
    return *raw;
  }

  core::Observation& AddCal(double exposure, std::int16_t bin, std::int16_t count,
                            const std::string& name, double startJD) {
    auto obs = std::make_unique<core::Observation>(settings);
    obs->name = name;
    obs->StartJD = startJD;
    obs->SetCalFrames(exposure, bin, count);
    core::Observation* raw = obs.get();
    EXPECT_TRUE(plan.AddObservation(std::move(obs), false)) << name;
    return *raw;
  }

  profile::ObservatorySettings settings = TestSettings();
  FixedClock clock;
  UtcZone zone;
  core::Win32Time time{clock, zone, settings};
  core::testing::ScriptedPrompter prompter;
  core::Plan plan{settings, time, prompter, [] { return 0.0; }};
  WriterContext context{"observer", "1.0.0"};
};

/// The golden file's bytes.
inline std::string Golden(std::string_view name) {
  return text::ReadFileBytes(std::filesystem::path(TEST_DATA_DIR) / name);
}

/// Bytes with CR LF shown as a visible mark, so a failing comparison reads line by line.
inline std::string Visible(const std::string& bytes) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
      out += "<CRLF>\n";
      ++i;
    } else if (bytes[i] == '\n') {
      out += "<LF>\n";
    } else if (bytes[i] == '\t') {
      out += "<TAB>";
    } else {
      out += bytes[i];
    }
  }
  return out;
}

#define EXPECT_BYTES(expected, actual) EXPECT_EQ(Visible(expected), Visible(actual))

}  // namespace korvo::files::testing
