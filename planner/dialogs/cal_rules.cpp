#include "planner/dialogs/cal_rules.h"

#include <cmath>
#include <memory>

#include "planner/core/observation.h"
#include "planner/core/plan.h"
#include "planner/dialogs/folders.h"
#include "planner/time/win32time.h"
#include "platform/text/number.h"

namespace korvo::dialogs {

std::string CalName(bool bias, const std::string& exposure, const std::string& binning,
                    const std::string& count) {
  if (bias) return "Bias (" + count + "@bin" + binning + ")";
  return "Dark (" + count + "x" + exposure + "sec@bin" + binning + ")";
}

CalBuild BuildCal(const CalForm& form, const core::Win32Time& time) {
  CalValues v;
  v.StartJD = time.LocalToJD(form.Start);
  v.ImageDir = StoredFolder(form.FolderText, form.ChosenFolder);
  v.name = CalName(form.Bias, form.Exposure, form.Binning, form.Count);
  const std::optional<double> exposure = text::ParseDouble(form.Exposure);
  const auto binning = text::ParseRoundedInteger(form.Binning, INT16_MIN, INT16_MAX);
  const auto count = text::ParseRoundedInteger(form.Count, INT16_MIN, INT16_MAX);
  if (!exposure || !std::isfinite(*exposure) || !binning || !count) {
    return {std::nullopt, kNotANumber};
  }
  v.Exposure = *exposure;
  v.Binning = static_cast<std::int16_t>(*binning);
  v.Count = static_cast<std::int16_t>(*count);
  return {v, {}};
}

bool ApplyCalEdit(core::Plan& plan, core::Observation& entry, const CalValues& values) {
  const core::Observation before = entry;
  entry.name = values.name;
  entry.StartJD = values.StartJD;
  entry.ImageDir = values.ImageDir;
  entry.SetCalFrames(values.Exposure, values.Binning, values.Count);
  if (plan.CheckObsTimes(entry)) return true;
  // A refused edit leaves nothing behind: Cancel then leaves the plan as it was.
  entry = before;
  const int row = plan.RowOf(entry);
  if (row >= 0) plan.RefreshRow(row);
  return false;
}

bool AddCal(core::Plan& plan, const profile::ObservatorySettings& settings,
            const CalValues& values) {
  auto entry = std::make_unique<core::Observation>(settings);
  entry->name = values.name;
  entry->StartJD = values.StartJD;
  entry->ImageDir = values.ImageDir;
  entry->SetCalFrames(values.Exposure, values.Binning, values.Count);
  return plan.AddObservation(std::move(entry), false);
}

}  // namespace korvo::dialogs
