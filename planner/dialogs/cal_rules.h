#pragma once
// The calibration dialog's rules without the window: names, number checks, add and edit.

#include <cstdint>
#include <optional>
#include <string>

namespace korvo::core {
class Observation;
class Plan;
class Win32Time;
}  // namespace korvo::core
namespace korvo::profile {
struct ObservatorySettings;
}

namespace korvo::dialogs {

inline constexpr const char* kNotANumber = "One or more of the values is not a number.";
inline constexpr const char* kNotCalFrame = "Oops! Editing non-cal frame.";

/// "Dark (10x60sec@bin1)" or "Bias (10@bin2)", from the box texts as typed.
std::string CalName(bool bias, const std::string& exposure, const std::string& binning,
                    const std::string& count);

struct CalForm {
  bool Bias = false;
  std::string Exposure, Binning, Count;
  std::string FolderText;    ///< txtImageDir
  std::string ChosenFolder;  ///< the folder as stored
  double Start = 0;          ///< planner-local day-count
};

struct CalValues {
  std::string name;
  double StartJD = 0;
  std::string ImageDir;
  double Exposure = 0;
  std::int16_t Binning = 0, Count = 0;
};

struct CalBuild {
  std::optional<CalValues> Values;
  std::string Error;
};

/// OK's values; kNotANumber when a box does not read as a number (binning and count must take
/// a 16-bit integer to the nearest). No range checks.
CalBuild BuildCal(const CalForm& form, const core::Win32Time& time);

/// Edit mode: the entry takes name, start, folder and frames, then the plan re-checks its
/// times; a refusal gives the entry back exactly as it was.
bool ApplyCalEdit(core::Plan& plan, core::Observation& entry, const CalValues& values);

/// Add mode: a new calibration entry through AddObservation.
bool AddCal(core::Plan& plan, const profile::ObservatorySettings& settings,
            const CalValues& values);

}  // namespace korvo::dialogs
