#include "planner/profile/cli/profile_command.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "planner/profile/config.h"
#include "planner/profile/settings.h"
#include "planner/time/console_prompter.h"
#include "platform/os/os.h"
#include "platform/text/number.h"

namespace korvo::profile::cli {

namespace {

namespace fs = std::filesystem;

constexpr const char* kHelp = R"(Usage: korvo-profile [--profile FILE] COMMAND
Shows and changes the observatory profile: the values of the planner's Preferences window,
without a window.

Commands:
  show                    every preference with its value
  get NAME                one preference's value
  set NAME VALUE [NAME VALUE]...
                          changes preferences; check boxes take True or False
  filters [NAME]...       the filter names in dusk order, up to ten (the other boxes are
                          emptied); "Multiple filters" (HasFilters) is turned on when a name
                          is given and off when none is

Options:
      --profile FILE      the profile to use (else ActiveProfile.xml in the planner's folder
                          $XDG_CONFIG_HOME/Korvo Planner, normally ~/.config/Korvo Planner)
  -h, --help              this text
      --version           the version

NAME is a value name of the profile, in any case: Bin1Time, SlewRate, EnableFlatPlans, ObsName,
... ("korvo-profile show" lists them all). Changes are saved as the Preferences window saves
them: every field is checked first, and a value the window would refuse is reported with the
window's message and changes nothing. The profile is then written whole, readable by its owner
only, through a temporary file, so an interrupted write leaves the old profile as it was. A
missing profile is first created as the planner creates it at its first start. Filter names
cannot be changed while presets depend on them.

"show" does not print the remote-observatory password; "set ObsPassword -" reads it from the
first line of standard input, so that it stays out of the command line and the shell history.

Exit status: 0 done; 1 a value refused or the profile unusable (nothing changed); 2 a bad
command line.
)";

constexpr const char* kFiltersLocked =
    "Filters cannot be changed because there are presets that depend on them.";
constexpr const char* kPasswordName = "ObsPassword";
constexpr const char* kFilterSwitchName = "HasFilters";

/// The preferences the window saves, in its order of saving; each one is a text box or a check
/// box of the window's form. (The filter names come first, as "Filter0".."Filter9".)
struct Preference {
  const char* name;
  std::string PrefsForm::*text = nullptr;
  bool PrefsForm::*flag = nullptr;
};

constexpr Preference kPreferences[] = {
    {"Bin1Time", &PrefsForm::txtBin1Time},
    {"Bin2Time", &PrefsForm::txtBin2Time},
    {"Bin3Time", &PrefsForm::txtBin3Time},
    {"Bin4Time", &PrefsForm::txtBin4Time},
    {"MaxUnguided", &PrefsForm::txtMaxUnguided},
    {"GuiderStartTime", &PrefsForm::txtGuiderStartTime},
    {"GuiderSettleTime", &PrefsForm::txtGuiderSettleTime},
    {"FilterSwitchTime", &PrefsForm::txtFilterSwitchTime},
    {"PointingUpdateTime", &PrefsForm::txtPointingUpdateTime},
    {"AutoFocusTime", &PrefsForm::txtAutoFocusTime},
    {"SlewRate", &PrefsForm::txtSlewRate},
    {kFilterSwitchName, nullptr, &PrefsForm::chkHasFilters},
    {"InternalGuider", nullptr, &PrefsForm::chkInternalGuider},
    {"HasRotator", nullptr, &PrefsForm::chkHasRotator},
    {"AFAtPlanStart", nullptr, &PrefsForm::chkAFAtPlanStart},
    {"AFBetweenFilters", nullptr, &PrefsForm::chkAFBetweenFilters},
    {"AFBeforeTarget", nullptr, &PrefsForm::chkAFBeforeTarget},
    {"AFPeriodic", nullptr, &PrefsForm::chkAFPeriodic},
    {"AFInterval", &PrefsForm::txtAFInterval},
    {"EnableFlatPlans", nullptr, &PrefsForm::chkEnableFlatPlans},
    {"SpecifyFlatPlans", nullptr, &PrefsForm::chkSpecifyFlatPlans},
    {"DefFlatCount", &PrefsForm::txtFlatCount},
    {"DefImageCount", &PrefsForm::txtDefCount},
    {"DefImageInterval", &PrefsForm::txtDefInterval},
    {"DefImageBinning", &PrefsForm::txtDefBinning},
    {"DefImageDither", nullptr, &PrefsForm::chkDefDither},
    {"DisableBalloons", nullptr, &PrefsForm::chkDisableBalloons},
    {"ReusablePlans", nullptr, &PrefsForm::chkReusablePlans},
    {"DisableTiming", nullptr, &PrefsForm::chkDisableTiming},
    {"UseObsLocalTime", nullptr, &PrefsForm::chkObsLocTime},
    {"ObsTimeFromUTC", &PrefsForm::txtUTCOffset},
    {"ObsName", &PrefsForm::txtObsName},
    {"ObsDomain", &PrefsForm::txtObsDomain},
    {"ObsUsername", &PrefsForm::txtObsUsername},
    {kPasswordName, &PrefsForm::txtObsPassword},
    {"ObsLatitude", &PrefsForm::txtObsLatitude},
    {"ObsLongitude", &PrefsForm::txtObsLongitude},
    {"ObsElevation", &PrefsForm::txtObsElevation},
    {"HorizonAlt", &PrefsForm::txtHorizonAlt},
    {"DarkSunAlt", &PrefsForm::txtDarkSunAlt},
    {"MoonMinSep", &PrefsForm::txtMoonMinSep},
    {"WarnSkyOnSave", nullptr, &PrefsForm::chkWarnSkyOnSave},
};

/// One field of a form, by its profile value name.
struct Field {
  std::string name;
  std::string* text = nullptr;
  bool* flag = nullptr;

  std::string Value() const { return text ? *text : (*flag ? "True" : "False"); }
};

std::vector<Field> Fields(PrefsForm& form) {
  std::vector<Field> fields;
  for (std::size_t i = 0; i < form.txtFilterName.size(); ++i) {
    fields.push_back({"Filter" + std::to_string(i), &form.txtFilterName[i], nullptr});
  }
  for (const Preference& p : kPreferences) {
    fields.push_back(
        {p.name, p.text ? &(form.*p.text) : nullptr, p.flag ? &(form.*p.flag) : nullptr});
  }
  return fields;
}

/// Value names are case-insensitive, as in the profile itself.
std::optional<Field> FindField(PrefsForm& form, std::string_view name) {
  const std::string wanted = text::ToLowerAscii(name);
  for (Field& f : Fields(form)) {
    if (text::ToLowerAscii(f.name) == wanted) return f;
  }
  return std::nullopt;
}

struct Usage {
  std::string problem;
};

/// A value the window could not hold (a check box given something other than True or False).
struct Refused {
  std::string problem;
};

class ProfileCommand {
 public:
  ProfileCommand(std::ostream& out, std::ostream& err, std::istream& in)
      : out_(out), err_(err), in_(in), prompter_(err, false) {}

  int Run(const std::vector<std::string>& args) {
    std::size_t i = 0;
    std::optional<fs::path> profileFile;
    for (; i < args.size() && args[i].size() > 1 && args[i][0] == '-'; ++i) {
      if (args[i] == "-h" || args[i] == "--help") {
        out_ << kHelp;
        return kExitOk;
      }
      if (args[i] != "--profile") throw Usage{"unknown option " + args[i]};
      if (++i == args.size()) throw Usage{"--profile needs a file name"};
      profileFile = args[i];
    }
    if (i == args.size()) throw Usage{"no command given"};
    const std::string command = args[i++];
    const std::vector<std::string> rest(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
    // The command line is checked whole before the profile is touched.
    if (command == "show") {
      if (!rest.empty()) throw Usage{"show takes nothing more"};
    } else if (command == "get") {
      if (rest.size() != 1) throw Usage{"get takes one name"};
      PrefsForm names;
      Find(names, rest[0]);
    } else if (command == "set") {
      if (rest.empty() || rest.size() % 2 != 0) throw Usage{"set takes pairs of NAME VALUE"};
      PrefsForm names;
      for (std::size_t k = 0; k < rest.size(); k += 2) Find(names, rest[k]);
    } else if (command == "filters") {
      if (rest.size() > PrefsForm{}.txtFilterName.size())
        throw Usage{"there are ten filter boxes; " + std::to_string(rest.size()) + " names given"};
    } else {
      throw Usage{"unknown command " + command};
    }

    const fs::path file = profileFile ? *profileFile : os::ConfigFolder() / kProfileFileName;
    std::error_code ec;
    const bool existed = fs::exists(file, ec) || ec;
    Config config(file, prompter_);
    // The keys the planner prepares at every start; a missing file is created from the template
    // here. They reach the file with the next save, as the planner's do.
    config.CreateProfileKey(kSettingsKey);
    config.CreateProfileKey(std::string(kSettingsKey) + "\\Presets");
    if (!existed)
      err_ << "korvo-profile: created the observatory profile " << file.string() << '\n';

    const ObservatorySettings settings = LoadSettings(config);
    PrefsForm form = FormFromSettings(settings);
    // The window shows "Multiple filters" unchecked while no filter has a name; here an
    // unrelated change must not turn it off, so the stored value stays.
    form.chkHasFilters = settings.HasFilters;

    if (command == "show") return Show(form);
    if (command == "get") return Get(form, rest[0]);
    if (command == "set") {
      for (std::size_t k = 0; k < rest.size(); k += 2) Set(form, rest[k], rest[k + 1]);
    } else {
      for (std::size_t k = 0; k < form.txtFilterName.size(); ++k) {
        form.txtFilterName[k] = k < rest.size() ? rest[k] : "";
      }
      form.chkHasFilters = std::any_of(rest.begin(), rest.end(),
                                       [](const std::string& name) { return !name.empty(); });
    }
    return Save(form, settings, config);
  }

 private:
  int Show(PrefsForm& form) {
    for (const Field& f : Fields(form)) {
      std::string value = f.Value();
      if (f.name == kPasswordName && !value.empty()) value = "(set, not shown)";
      out_ << f.name;
      if (!value.empty()) out_ << std::string(20 - f.name.size(), ' ') << value;
      out_ << '\n';
    }
    return kExitOk;
  }

  int Get(PrefsForm& form, const std::string& name) {
    out_ << Find(form, name).Value() << '\n';
    return kExitOk;
  }

  Field Find(PrefsForm& form, const std::string& name) {
    std::optional<Field> field = FindField(form, name);
    if (!field) throw Usage{"no preference is named \"" + name + "\" (see korvo-profile show)"};
    return *field;
  }

  void Set(PrefsForm& form, const std::string& name, const std::string& value) {
    const Field field = Find(form, name);
    if (field.flag) {
      const std::optional<bool> on = text::ParseBool(value);
      if (!on) throw Refused{field.name + " takes True or False, not \"" + value + "\""};
      *field.flag = *on;
    } else if (field.name == kPasswordName && value == "-") {
      std::string line;
      if (!std::getline(in_, line)) throw Usage{"no password on standard input"};
      if (!line.empty() && line.back() == '\r') line.pop_back();
      *field.text = line;
    } else {
      *field.text = value;
    }
  }

  int Save(const PrefsForm& form, const ObservatorySettings& settings, Config& config) {
    // The window makes the filter boxes read-only while presets use the names.
    if (form.txtFilterName != settings.Filter &&
        config.EnumProfile(std::string(kSettingsKey) + "\\Presets").Count() != 0) {
      prompter_.Message(kFiltersLocked, core::MsgIcon::Exclamation);
      return kExitRefused;
    }
    return SaveSettings(form, config, prompter_) ? kExitOk : kExitRefused;
  }

  std::ostream& out_;
  std::ostream& err_;
  std::istream& in_;
  core::ConsolePrompter prompter_;
};

}  // namespace

int RunProfileCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                      std::istream& in) {
  try {
    return ProfileCommand(out, err, in).Run(args);
  } catch (const Usage& u) {
    err << "korvo-profile: " << u.problem << "\nTry 'korvo-profile --help'.\n";
    return kExitUsage;
  } catch (const Refused& r) {
    err << "korvo-profile: " << r.problem << '\n';
    return kExitRefused;
  } catch (const ProgramEnd&) {
    return kExitRefused;  // the profile's own message was shown
  } catch (const std::exception& e) {
    // The file could not be written (the old one is whole) or a value cannot be stored.
    err << "korvo-profile: " << e.what() << '\n';
    return kExitRefused;
  }
}

}  // namespace korvo::profile::cli
