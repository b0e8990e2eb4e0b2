#pragma once
// The observatory settings record: every value of the profile key "Tessary" except
// "LastPlansFolder", with its default. Loaded by LoadSettings; code receives a reference.

#include <array>
#include <cstdint>
#include <string>

#include "planner/core/win32time.h"

namespace korvo::profile {

class Config;

/// UseObsLocalTime and ObsTimeFromUTC come from the base, so the time service can hold a
/// reference to the same record.
struct ObservatorySettings : core::LocalTimeSettings {
  std::array<std::string, 10> Filter{};  ///< "Filter0".."Filter9"
  float Bin1Time = 45, Bin2Time = 25, Bin3Time = 15, Bin4Time = 10;  ///< download s per image
  float MaxUnguided = 30;
  float GuiderStartTime = 30;
  float GuiderSettleTime = 15;
  float FilterSwitchTime = 10;
  float PointingUpdateTime = 60;
  float AutoFocusTime = 120;
  float SlewRate = 3;  ///< degrees per second
  bool HasFilters = false;
  bool InternalGuider = false;
  bool HasRotator = false;
  bool AFAtPlanStart = false;
  bool AFBetweenFilters = false;
  bool AFBeforeTarget = false;
  bool AFPeriodic = false;
  float AFInterval = 30;  ///< minutes
  bool EnableFlatPlans = false;
  bool SpecifyFlatPlans = false;
  std::int16_t DefFlatCount = 4;
  std::int16_t DefImageCount = 1;
  float DefImageInterval = 120;
  std::int16_t DefImageBinning = 1;
  bool DefImageDither = false;
  bool DisableBalloons = false;
  bool ReusablePlans = true;
  bool DisableTiming = true;
  // UseObsLocalTime (false) and ObsTimeFromUTC (0) are inherited.
  std::string ObsName = "My Observatory";
  std::string ObsDomain;
  std::string ObsUsername;
  std::string ObsPassword;  ///< never logged or shown
};

/// Reads every value from the profile key "Tessary"; a missing value, or one that does not
/// convert, takes its default.
ObservatorySettings LoadSettings(Config& config);

}  // namespace korvo::profile
