#include "planner/profile/settings.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "planner/profile/config.h"
#include "planner/profile/field_checks.h"
#include "planner/profile/prefs_ranges.h"
#include "planner/time/prompter.h"
#include "platform/text/number.h"

namespace korvo::profile {

namespace {

constexpr const char* kNoObsName = "The observatory name is not set";
constexpr const char* kHalfASite =
    "Give both the latitude and the longitude of the observatory, or leave both empty.";

std::string CannotStore(std::string_view label) {
  return "The " + std::string(label) +
         " field holds characters the observatory profile cannot store.";
}

/// Reads the values of "Tessary"; anything missing or unreadable keeps the given default.
class SettingsReader {
 public:
  explicit SettingsReader(Config& config) : config_(config) {}

  std::string Text(const char* name, const std::string& def) {
    return config_.GetProfile(kSettingsKey, name, def);
  }

  float Single(const char* name, float def) {
    const std::optional<double> v = text::ParseDouble(Raw(name));
    if (!v) return def;
    const auto f = static_cast<float>(*v);
    return std::isfinite(f) ? f : def;  // beyond single precision's range
  }

  std::int16_t Int16(const char* name, std::int16_t def) {
    const std::optional<std::int64_t> v =
        text::ParseRoundedInteger(Raw(name), std::numeric_limits<std::int16_t>::min(),
                                  std::numeric_limits<std::int16_t>::max());
    return v ? static_cast<std::int16_t>(*v) : def;
  }

  bool Bool(const char* name, bool def) { return text::ParseBool(Raw(name)).value_or(def); }

  /// A number the preferences would accept; nullopt when missing, unreadable or out of range.
  std::optional<double> Ranged(const char* name, double minimum, double maximum) {
    const std::optional<double> v = text::ParseDouble(Raw(name));
    if (!v || *v < minimum || *v > maximum) return std::nullopt;
    return v;
  }

 private:
  std::string Raw(const char* name) { return config_.GetProfile(kSettingsKey, name, ""); }
  Config& config_;
};

/// A checked numeric field of the dialog, in the order the save checks them.
struct CheckedField {
  std::string PrefsForm::*text;
  const char* control;  ///< the dialog's box
  const char* label;
  double minimum;
  double maximum;
  bool integer;
};

constexpr CheckedField kCheckedFields[] = {
    {&PrefsForm::txtBin1Time, "txtBin1Time", "Bin 1 download time", 1, 180, false},
    {&PrefsForm::txtBin2Time, "txtBin2Time", "Bin 2 download time", 1, 180, false},
    {&PrefsForm::txtBin3Time, "txtBin3Time", "Bin 3 download time", 1, 180, false},
    {&PrefsForm::txtBin4Time, "txtBin4Time", "Bin 4 download time", 1, 180, false},
    {&PrefsForm::txtMaxUnguided, "txtMaxUnguided", "Max unguided exposure interval", 0, 7200,
     false},
    {&PrefsForm::txtGuiderStartTime, "txtGuiderStartTime", "Guider start time", 0, 180, false},
    {&PrefsForm::txtGuiderSettleTime, "txtGuiderSettleTime", "Guider settle time", 0, 180, false},
    {&PrefsForm::txtFilterSwitchTime, "txtFilterSwitchTime", "Filter switch time", 0, 60, false},
    {&PrefsForm::txtPointingUpdateTime, "txtPointingUpdateTime", "Pointing Update time", 0, 180,
     false},
    {&PrefsForm::txtAutoFocusTime, "txtAutoFocusTime", "Auto focus time", 1, 300, false},
    {&PrefsForm::txtSlewRate, "txtSlewRate", "Slew rate", 0.1, 120, false},
    {&PrefsForm::txtAFInterval, "txtAFInterval", "Autofocus interval", 10, 360, false},
    {&PrefsForm::txtFlatCount, "txtFlatCount", "Default flat count", 1, 50, true},
    {&PrefsForm::txtDefCount, "txtDefCount", "Default image count", 0, 1000, true},
    {&PrefsForm::txtDefInterval, "txtDefInterval", "Default Exposure Interval", 0.001, 36000,
     false},
    // The editor takes binnings 1 to 8: a default it would refuse helps nobody.
    {&PrefsForm::txtDefBinning, "txtDefBinning", "Default Binning", 1, 8, true},
    {&PrefsForm::txtUTCOffset, "txtUTCOffset", "Observatory time from UTC", -12, 14, false},
};

/// The site and sky fields with their profile names and ranges, checked after kCheckedFields.
/// Latitude and longitude may be left empty (not set); the others hold a number.
struct SkyField {
  std::string PrefsForm::*text;
  const char* control;  ///< the dialog's box
  const char* name;
  const char* label;
  double minimum;
  double maximum;
  std::optional<double> ObservatorySettings::*site;  ///< a value that may be not set, or
  double ObservatorySettings::*value;                ///< one that always holds a number
};

constexpr SkyField kSkyFields[] = {
    {&PrefsForm::txtObsLatitude, "txtObsLatitude", "ObsLatitude", "Latitude", -90, 90,
     &ObservatorySettings::ObsLatitude, nullptr},
    {&PrefsForm::txtObsLongitude, "txtObsLongitude", "ObsLongitude", "Longitude", -180, 180,
     &ObservatorySettings::ObsLongitude, nullptr},
    {&PrefsForm::txtObsElevation, "txtObsElevation", "ObsElevation", "Elevation", -500, 9000,
     nullptr, &ObservatorySettings::ObsElevation},
    {&PrefsForm::txtHorizonAlt, "txtHorizonAlt", "HorizonAlt", "Horizon altitude", 0, 90, nullptr,
     &ObservatorySettings::HorizonAlt},
    {&PrefsForm::txtDarkSunAlt, "txtDarkSunAlt", "DarkSunAlt", "Dark Sun altitude", -30, 0, nullptr,
     &ObservatorySettings::DarkSunAlt},
    {&PrefsForm::txtMoonMinSep, "txtMoonMinSep", "MoonMinSep", "Moon separation", 0, 180, nullptr,
     &ObservatorySettings::MoonMinSep},
};

struct Failure {
  std::string message;
  const char* control;
};

/// The message and box of the first field that fails, if any.
std::optional<Failure> FirstFailure(const PrefsForm& form) {
  for (const CheckedField& f : kCheckedFields) {
    const std::string& text = form.*(f.text);
    std::string message = f.integer
                              ? CheckIntegerField(text, static_cast<std::int16_t>(f.minimum),
                                                  static_cast<std::int16_t>(f.maximum), f.label)
                                    .message
                              : CheckDecimalField(text, f.minimum, f.maximum, f.label).message;
    if (!message.empty()) return Failure{std::move(message), f.control};
  }
  for (const SkyField& f : kSkyFields) {
    const std::string& text = form.*(f.text);
    std::string message =
        f.site ? CheckOptionalDecimalField(text, f.minimum, f.maximum, f.label).message
               : CheckDecimalField(text, f.minimum, f.maximum, f.label).message;
    if (!message.empty()) return Failure{std::move(message), f.control};
  }
  // A site is a latitude and a longitude together.
  if (text::TrimBlanks(form.txtObsLatitude).empty() !=
      text::TrimBlanks(form.txtObsLongitude).empty()) {
    return Failure{kHalfASite, text::TrimBlanks(form.txtObsLatitude).empty() ? "txtObsLatitude"
                                                                             : "txtObsLongitude"};
  }
  return std::nullopt;
}

const char* BoolText(bool value) { return value ? "True" : "False"; }

/// A field's text for a stored number; a negative zero shows as "0".
std::string Number(float value) { return text::ShortestDecimal(value == 0 ? 0.0f : value); }
std::string Number(double value) { return text::ShortestDecimal(value == 0 ? 0.0 : value); }
std::string Number(const std::optional<double>& value) { return value ? Number(*value) : ""; }

}  // namespace

ObservatorySettings LoadSettings(Config& config) {
  SettingsReader r(config);
  ObservatorySettings s;  // every field starts at its default
  for (std::size_t i = 0; i < s.Filter.size(); ++i) {
    s.Filter[i] = r.Text(("Filter" + std::to_string(i)).c_str(), s.Filter[i]);
  }
  s.Bin1Time = r.Single("Bin1Time", s.Bin1Time);
  s.Bin2Time = r.Single("Bin2Time", s.Bin2Time);
  s.Bin3Time = r.Single("Bin3Time", s.Bin3Time);
  s.Bin4Time = r.Single("Bin4Time", s.Bin4Time);
  s.MaxUnguided = r.Single("MaxUnguided", s.MaxUnguided);
  s.GuiderStartTime = r.Single("GuiderStartTime", s.GuiderStartTime);
  s.GuiderSettleTime = r.Single("GuiderSettleTime", s.GuiderSettleTime);
  s.FilterSwitchTime = r.Single("FilterSwitchTime", s.FilterSwitchTime);
  s.PointingUpdateTime = r.Single("PointingUpdateTime", s.PointingUpdateTime);
  s.AutoFocusTime = r.Single("AutoFocusTime", s.AutoFocusTime);
  // The slew rate divides every slew allowance: a stored 0 or less would give endless slews.
  if (const float rate = r.Single("SlewRate", s.SlewRate); rate > 0) s.SlewRate = rate;
  s.HasFilters = r.Bool("HasFilters", s.HasFilters);
  s.InternalGuider = r.Bool("InternalGuider", s.InternalGuider);
  s.HasRotator = r.Bool("HasRotator", s.HasRotator);
  s.AFAtPlanStart = r.Bool("AFAtPlanStart", s.AFAtPlanStart);
  s.AFBetweenFilters = r.Bool("AFBetweenFilters", s.AFBetweenFilters);
  s.AFBeforeTarget = r.Bool("AFBeforeTarget", s.AFBeforeTarget);
  s.AFPeriodic = r.Bool("AFPeriodic", s.AFPeriodic);
  s.AFInterval = r.Single("AFInterval", s.AFInterval);
  s.EnableFlatPlans = r.Bool("EnableFlatPlans", s.EnableFlatPlans);
  s.SpecifyFlatPlans = r.Bool("SpecifyFlatPlans", s.SpecifyFlatPlans);
  s.DefFlatCount = r.Int16("DefFlatCount", s.DefFlatCount);
  s.DefImageCount = r.Int16("DefImageCount", s.DefImageCount);
  s.DefImageInterval = r.Single("DefImageInterval", s.DefImageInterval);
  s.DefImageBinning = r.Int16("DefImageBinning", s.DefImageBinning);
  s.DefImageDither = r.Bool("DefImageDither", s.DefImageDither);
  s.DisableBalloons = r.Bool("DisableBalloons", s.DisableBalloons);
  s.ReusablePlans = r.Bool("ReusablePlans", s.ReusablePlans);
  s.DisableTiming = r.Bool("DisableTiming", s.DisableTiming);
  s.UseObsLocalTime = r.Bool("UseObsLocalTime", s.UseObsLocalTime);
  s.ObsTimeFromUTC = r.Single("ObsTimeFromUTC", s.ObsTimeFromUTC);
  s.ObsName = r.Text("ObsName", s.ObsName);
  s.ObsDomain = r.Text("ObsDomain", s.ObsDomain);
  s.ObsUsername = r.Text("ObsUsername", s.ObsUsername);
  s.ObsPassword = r.Text("ObsPassword", s.ObsPassword);
  // Profiles written before the site existed have none of these: they read as the defaults.
  for (const SkyField& f : kSkyFields) {
    const std::optional<double> v = r.Ranged(f.name, f.minimum, f.maximum);
    if (f.site) {
      s.*(f.site) = v;
    } else if (v) {
      s.*(f.value) = *v;
    }
  }
  s.WarnSkyOnSave = r.Bool("WarnSkyOnSave", s.WarnSkyOnSave);
  return s;
}

PrefsForm FormFromSettings(const ObservatorySettings& s) {
  PrefsForm f;
  f.txtFilterName = s.Filter;
  f.txtBin1Time = Number(s.Bin1Time);
  f.txtBin2Time = Number(s.Bin2Time);
  f.txtBin3Time = Number(s.Bin3Time);
  f.txtBin4Time = Number(s.Bin4Time);
  f.txtMaxUnguided = Number(s.MaxUnguided);
  f.txtGuiderStartTime = Number(s.GuiderStartTime);
  f.txtGuiderSettleTime = Number(s.GuiderSettleTime);
  f.txtFilterSwitchTime = Number(s.FilterSwitchTime);
  f.txtPointingUpdateTime = Number(s.PointingUpdateTime);
  f.txtAutoFocusTime = Number(s.AutoFocusTime);
  f.txtSlewRate = Number(s.SlewRate);
  // A filter wheel without a single named filter is shown as no wheel.
  const bool anyFilter = std::any_of(s.Filter.begin(), s.Filter.end(),
                                     [](const std::string& name) { return !name.empty(); });
  f.chkHasFilters = s.HasFilters && anyFilter;
  f.chkInternalGuider = s.InternalGuider;
  f.chkHasRotator = s.HasRotator;
  f.chkAFAtPlanStart = s.AFAtPlanStart;
  f.chkAFBetweenFilters = s.AFBetweenFilters;
  f.chkAFBeforeTarget = s.AFBeforeTarget;
  f.chkAFPeriodic = s.AFPeriodic;
  f.txtAFInterval = Number(s.AFInterval);
  f.chkEnableFlatPlans = s.EnableFlatPlans;
  f.chkSpecifyFlatPlans = s.SpecifyFlatPlans;
  f.txtFlatCount = std::to_string(s.DefFlatCount);
  f.txtDefCount = std::to_string(s.DefImageCount);
  f.txtDefInterval = Number(s.DefImageInterval);
  f.txtDefBinning = std::to_string(s.DefImageBinning);
  f.chkDefDither = s.DefImageDither;
  f.chkDisableBalloons = s.DisableBalloons;
  f.chkReusablePlans = s.ReusablePlans;
  f.chkDisableTiming = s.DisableTiming;
  f.chkObsLocTime = s.UseObsLocalTime;
  f.txtUTCOffset = Number(s.ObsTimeFromUTC);
  f.txtObsName = s.ObsName;
  f.txtObsDomain = s.ObsDomain;
  f.txtObsUsername = s.ObsUsername;
  f.txtObsPassword = s.ObsPassword;
  for (const SkyField& sky : kSkyFields) {
    f.*(sky.text) = sky.site ? Number(s.*(sky.site)) : Number(s.*(sky.value));
  }
  f.chkWarnSkyOnSave = s.WarnSkyOnSave;
  return f;
}

bool SaveSettings(const PrefsForm& form, Config& config, core::Prompter& prompter,
                  std::string* failedField) {
  auto failed = [failedField](const char* control) {
    if (failedField != nullptr) *failedField = control;
    return false;
  };
  if (failedField != nullptr) failedField->clear();
  if (std::optional<Failure> failure = FirstFailure(form)) {
    prompter.Message(failure->message, core::MsgIcon::Exclamation);
    return failed(failure->control);
  }
  if (CheckEmptyField(form.txtObsName, "Obs Name")) {
    prompter.Message(kNoObsName, core::MsgIcon::Exclamation);
    return failed("txtObsName");
  }

  // Texts are written as typed (the store trims blanks), check boxes as "True"/"False".
  // Every value is collected and checked before the first write: a value the profile cannot hold
  // must not leave the earlier ones changed in memory for the next flush to store.
  struct Entry {
    std::string name;
    std::string value;
    const char* label;  ///< the dialog's caption for a text the user typed; nullptr otherwise
    std::string control;
  };
  std::vector<Entry> entries;
  auto text = [&entries](std::string name, std::string_view value, const char* label = nullptr,
                         std::string control = {}) {
    entries.push_back({std::move(name), std::string(value), label, std::move(control)});
  };
  auto flag = [&text](const char* name, bool value) { text(name, BoolText(value)); };

  for (std::size_t i = 0; i < form.txtFilterName.size(); ++i) {
    text("Filter" + std::to_string(i), form.txtFilterName[i], "Filter name",
         "txtFilterName" + std::to_string(i));
  }
  text("Bin1Time", form.txtBin1Time);
  text("Bin2Time", form.txtBin2Time);
  text("Bin3Time", form.txtBin3Time);
  text("Bin4Time", form.txtBin4Time);
  text("MaxUnguided", form.txtMaxUnguided);
  text("GuiderStartTime", form.txtGuiderStartTime);
  text("GuiderSettleTime", form.txtGuiderSettleTime);
  text("FilterSwitchTime", form.txtFilterSwitchTime);
  text("PointingUpdateTime", form.txtPointingUpdateTime);
  text("AutoFocusTime", form.txtAutoFocusTime);
  text("SlewRate", form.txtSlewRate);
  flag("HasFilters", form.chkHasFilters);
  flag("InternalGuider", form.chkInternalGuider);
  flag("HasRotator", form.chkHasRotator);
  flag("AFAtPlanStart", form.chkAFAtPlanStart);
  flag("AFBetweenFilters", form.chkAFBetweenFilters);
  flag("AFBeforeTarget", form.chkAFBeforeTarget);
  flag("AFPeriodic", form.chkAFPeriodic);
  text("AFInterval", form.txtAFInterval);
  flag("EnableFlatPlans", form.chkEnableFlatPlans);
  flag("SpecifyFlatPlans", form.chkSpecifyFlatPlans);
  text("DefFlatCount", form.txtFlatCount);
  text("DefImageCount", form.txtDefCount);
  text("DefImageInterval", form.txtDefInterval);
  text("DefImageBinning", form.txtDefBinning);
  flag("DefImageDither", form.chkDefDither);
  flag("DisableBalloons", form.chkDisableBalloons);
  flag("ReusablePlans", form.chkReusablePlans);
  flag("DisableTiming", form.chkDisableTiming);
  flag("UseObsLocalTime", form.chkObsLocTime);
  text("ObsTimeFromUTC", form.txtUTCOffset);
  text("ObsName", form.txtObsName, "Obs Name", "txtObsName");
  text("ObsDomain", form.txtObsDomain, "Domain or IP", "txtObsDomain");
  text("ObsUsername", form.txtObsUsername, "User Name", "txtObsUsername");
  text("ObsPassword", form.txtObsPassword, "Password", "txtObsPassword");
  for (const SkyField& f : kSkyFields) text(f.name, form.*(f.text));
  flag("WarnSkyOnSave", form.chkWarnSkyOnSave);

  for (const Entry& e : entries) {
    if (!Config::CanStore(e.value)) {
      // The value itself is not repeated: it may be the password.
      prompter.Message(CannotStore(e.label != nullptr ? e.label : e.name.c_str()),
                       core::MsgIcon::Exclamation);
      if (failedField != nullptr) *failedField = e.control;
      return false;
    }
  }
  for (const Entry& e : entries) config.WriteProfile(kSettingsKey, e.name, e.value);
  config.FlushProfile();
  return true;
}

std::optional<std::pair<double, double>> PrefsFieldRange(std::string_view control) {
  for (const CheckedField& f : kCheckedFields) {
    if (control == f.control) return std::pair{f.minimum, f.maximum};
  }
  for (const SkyField& f : kSkyFields) {
    if (control == f.control) return std::pair{f.minimum, f.maximum};
  }
  return std::nullopt;
}

namespace {

struct TimingText {
  const char* control;
  std::string PrefsForm::*field;
};
struct TimingSwitch {
  const char* control;
  bool PrefsForm::*field;
};

constexpr TimingText kTimingTexts[] = {
    {"txtBin1Time", &PrefsForm::txtBin1Time},
    {"txtBin2Time", &PrefsForm::txtBin2Time},
    {"txtBin3Time", &PrefsForm::txtBin3Time},
    {"txtBin4Time", &PrefsForm::txtBin4Time},
    {"txtMaxUnguided", &PrefsForm::txtMaxUnguided},
    {"txtGuiderStartTime", &PrefsForm::txtGuiderStartTime},
    {"txtGuiderSettleTime", &PrefsForm::txtGuiderSettleTime},
    {"txtFilterSwitchTime", &PrefsForm::txtFilterSwitchTime},
    {"txtPointingUpdateTime", &PrefsForm::txtPointingUpdateTime},
    {"txtAutoFocusTime", &PrefsForm::txtAutoFocusTime},
    {"txtSlewRate", &PrefsForm::txtSlewRate},
    {"txtAFInterval", &PrefsForm::txtAFInterval},
};
constexpr TimingSwitch kTimingSwitches[] = {
    {"chkHasFilters", &PrefsForm::chkHasFilters},
    {"chkInternalGuider", &PrefsForm::chkInternalGuider},
    {"chkAFAtPlanStart", &PrefsForm::chkAFAtPlanStart},
    {"chkAFBetweenFilters", &PrefsForm::chkAFBetweenFilters},
    {"chkAFBeforeTarget", &PrefsForm::chkAFBeforeTarget},
    {"chkAFPeriodic", &PrefsForm::chkAFPeriodic},
    {"chkDisableTiming", &PrefsForm::chkDisableTiming},
};

}  // namespace

const std::vector<std::string>& PlanTimingControls() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> all;
    for (std::size_t i = 0; i < PrefsForm{}.txtFilterName.size(); ++i) {
      all.push_back("txtFilterName" + std::to_string(i));
    }
    for (const TimingText& t : kTimingTexts) all.emplace_back(t.control);
    for (const TimingSwitch& s : kTimingSwitches) all.emplace_back(s.control);
    return all;
  }();
  return names;
}

PrefsForm KeepPlanTiming(PrefsForm form, const PrefsForm& stored) {
  form.txtFilterName = stored.txtFilterName;
  for (const TimingText& t : kTimingTexts) form.*(t.field) = stored.*(t.field);
  for (const TimingSwitch& s : kTimingSwitches) form.*(s.field) = stored.*(s.field);
  return form;
}

}  // namespace korvo::profile
