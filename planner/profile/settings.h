#pragma once
// The observatory settings record: every value of the profile key "Tessary" except
// "LastPlansFolder", with its default. Loaded by LoadSettings; code receives a reference.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "planner/time/win32time.h"

namespace korvo::core {
class Prompter;
}

namespace korvo::profile {

class Config;

/// The profile key that holds every preference.
inline constexpr const char* kSettingsKey = "Tessary";

/// UseObsLocalTime and ObsTimeFromUTC come from the base, so the time service can hold a
/// reference to the same record.
struct ObservatorySettings : core::LocalTimeSettings {
  std::array<std::string, 10> Filter{};                              ///< "Filter0".."Filter9"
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
  // The observatory site and the sky limits. Without both latitude and longitude there is no
  // site, and every sky feature is off.
  std::optional<double> ObsLatitude;   ///< degrees, north positive, -90..90
  std::optional<double> ObsLongitude;  ///< degrees, east positive, -180..180
  double ObsElevation = 0;             ///< metres above sea level, -500..9000
  double HorizonAlt = 10;     ///< degrees; the altitude limit of an entry whose MinAlt is 0
  double DarkSunAlt = -12;    ///< degrees; the Sun above it counts as twilight
  double MoonMinSep = 30;     ///< degrees; the closest a target may be to the Moon while it is up
  bool WarnSkyOnSave = true;  ///< saving a plan lists its observability warnings
};

/// Reads every value from the profile key "Tessary"; a missing value, or one that does not
/// convert, takes its default. Numbers use the invariant syntax; booleans are "True"/"False" in
/// any case. A SlewRate that is not above 0 (it divides) also takes its default, and so does a
/// site or sky value outside the range the preferences accept (latitude and longitude are then
/// not set).
ObservatorySettings LoadSettings(Config& config);

/// The preferences dialog's fields as the user left them: texts exactly as typed, check boxes.
struct PrefsForm {
  std::array<std::string, 10> txtFilterName{};
  std::string txtBin1Time, txtBin2Time, txtBin3Time, txtBin4Time;
  std::string txtMaxUnguided, txtGuiderStartTime, txtGuiderSettleTime, txtFilterSwitchTime;
  std::string txtPointingUpdateTime, txtAutoFocusTime, txtSlewRate;
  bool chkHasFilters = false;
  bool chkInternalGuider = false;
  bool chkHasRotator = false;
  bool chkAFAtPlanStart = false;
  bool chkAFBetweenFilters = false;
  bool chkAFBeforeTarget = false;
  bool chkAFPeriodic = false;
  std::string txtAFInterval;
  bool chkEnableFlatPlans = false;
  bool chkSpecifyFlatPlans = false;
  std::string txtFlatCount, txtDefCount, txtDefInterval, txtDefBinning;
  bool chkDefDither = false;
  bool chkDisableBalloons = false;
  bool chkReusablePlans = false;
  bool chkDisableTiming = false;
  bool chkObsLocTime = false;
  std::string txtUTCOffset;
  std::string txtObsName, txtObsDomain, txtObsUsername, txtObsPassword;
  std::string txtObsLatitude, txtObsLongitude;  ///< both empty: no site
  std::string txtObsElevation, txtHorizonAlt, txtDarkSunAlt, txtMoonMinSep;
  bool chkWarnSkyOnSave = true;

  bool operator==(const PrefsForm&) const = default;
};

/// The dialog filled from the record: numbers in their shortest text (an unset latitude or
/// longitude as an empty box), check boxes as stored,
/// except that "Multiple filters" is checked only when HasFilters is set and at least one filter
/// name is not empty.
PrefsForm FormFromSettings(const ObservatorySettings& settings);

/// The dialog's save: checks the numeric fields in order, then the site and sky fields, then the
/// observatory name; the first failure is shown (exclamation icon) and the save stops, returning
/// false with nothing written. Otherwise writes every value under "Tessary" in the fixed order
/// (the site and sky values after "ObsPassword") and flushes the profile.
/// Errors of writing the file are not caught here; they reach the caller.
/// On a refusal `failedField`, when given, names the dialog's box at fault (the PrefsForm member
/// name, "txtFilterName3" for a filter box); it is emptied otherwise.
bool SaveSettings(const PrefsForm& form, Config& config, core::Prompter& prompter,
                  std::string* failedField = nullptr);

/// The preferences that re-time a plan or change its filter list: filter names, the multiple
/// filters and internal guider switches, download times and overheads, slew rate, the autofocus
/// policy and timing on/off. While a plan has targets the dialog shows them disabled.
/// Their dialog control names (PrefsForm member names, "txtFilterName0".."txtFilterName9").
const std::vector<std::string>& PlanTimingControls();

/// `form` with every plan-timing field taken from `stored`: what a save may write while a plan
/// has targets, so that nothing in the plan changes.
PrefsForm KeepPlanTiming(PrefsForm form, const PrefsForm& stored);

}  // namespace korvo::profile
