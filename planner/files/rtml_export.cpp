#include "planner/files/rtml_export.h"

#include <memory>
#include <utility>

#include "planner/core/observation.h"
#include "planner/core/plan.h"
#include "planner/profile/settings.h"
#include "planner/time/prompter.h"
#include "platform/automation/automation_error.h"
#include "platform/text/number.h"
#include "platform/text/text.h"
#include "rtml/rtml.h"

namespace korvo::files {
namespace {

using core::MsgIcon;
using core::Observation;

constexpr float kMoonDistanceDeg = 15;  // a typical Lorentzian: distance and width in degrees
constexpr float kMoonWidthDeg = 6;
constexpr float kDitherAuto = 999;  // the scheduler's "dither automatically"

std::string NotSupported(std::string_view what, const std::string& name) {
  return std::string(what) + " targets not supported in Scheduler. Remove target " + name +
         " and try again.";
}

/// The refusal for a kind the scheduler cannot take, or nothing.
std::optional<std::string> Refusal(const Observation& obs) {
  switch (obs.ObsType) {
    case core::kObsDeepSky:
      return "Deep sky lookup targets not supported in Scheduler. Change target " + obs.name +
             " to coordinates type.";
    case core::kObsCurrentPosition:
      return NotSupported("\"Current Position\"", obs.name);
    case core::kObsDomeControl:
      return NotSupported("Dome control", obs.name);
    case core::kObsChill:
      return NotSupported("Imager temperature control", obs.name);
    case core::kObsDark:
    case core::kObsBias:
      return NotSupported("Calibration frame", obs.name);
    default:
      return std::nullopt;
  }
}

/// One request with the dialog's project, observer and constraints.
std::shared_ptr<rtml::Request> BuildRequest(const std::string& id, double horizonDeg,
                                            const RtmlExportChoices& choices,
                                            const WriterContext& context) {
  auto request = std::make_shared<rtml::Request>();
  request->Project.Set(choices.Project);
  request->UserName.Set(choices.Observer);
  request->ID.Set(id);
  request->Description.Set("Created by Korvo Planner V" + context.Version);
  auto schedule = std::make_shared<rtml::Schedule>();
  request->Schedule.Set(schedule);
  if (horizonDeg > 0) schedule->Horizon.Set(static_cast<float>(horizonDeg));
  if (choices.MoonAvoidance) {
    auto moon = std::make_shared<rtml::Moon>();
    schedule->Moon.Set(moon);
    moon->Distance.Set(kMoonDistanceDeg);
    moon->Width.Set(kMoonWidthDeg);
  }
  schedule->SkyCondition.Set(static_cast<rtml::SkyConditionValue>(choices.SkyCondition));
  return request;
}

std::shared_ptr<rtml::Target> BuildTarget(const Observation& obs, bool hasRotator) {
  auto target = std::make_shared<rtml::Target>();
  switch (obs.ObsType) {
    case core::kObsCoordinates: {
      auto coordinates = std::make_shared<rtml::Coordinates>();
      target->Coordinates.Set(coordinates);
      coordinates->RightAscension.Set(obs.RA * 15);  // hours to degrees
      coordinates->Declination.Set(obs.Dec);
      break;
    }
    case core::kObsMinorPlanet:
    case core::kObsMajorPlanet:
      target->Planet.Set(obs.name);
      break;
    default:
      break;  // no position: the schema check says what is missing
  }
  if (hasRotator) {
    float pa = static_cast<float>(obs.PA);
    if (pa >= 360) pa -= 360;
    target->PositionAngle.Set(pa);
  }
  target->Name.Set(obs.name);
  target->count.Set(obs.RepeatCount());
  target->interval.Set(0);
  target->tolerance.Set(0);
  for (int j = 0; j < obs.FilterSetCount(); ++j) {
    auto picture = std::make_shared<rtml::Picture>();
    target->Pictures.Add(picture);
    const std::string& filter = obs.FilterAt(j);
    picture->Name.Set(filter + " filter");
    picture->Filter.Set(filter);
    picture->count.Set(obs.CountAt(j));
    picture->Binning.Set(obs.BinningAt(j));
    picture->ExposureTime.Set(static_cast<float>(obs.ExposureAt(j)));
    if (obs.Dithering) picture->Dither.Set(kDitherAuto);
  }
  return target;
}

}  // namespace

bool RtmlOkEnabled(std::string_view observer, std::string_view project, bool singlePlan,
                   std::string_view planName) {
  return !text::TrimBlanks(observer).empty() && !text::TrimBlanks(project).empty() &&
         (!singlePlan || !text::TrimBlanks(planName).empty());
}

RtmlMinAltCheck CheckRtmlMinAlt(std::string_view text) {
  const std::optional<double> degrees = text::ParseDouble(text);
  if (!degrees) return {std::nullopt, kMinAltNotANumber};
  return CheckRtmlMinAlt(*degrees);
}

RtmlMinAltCheck CheckRtmlMinAlt(double degrees) {
  if (!(degrees >= 0 && degrees <= 90)) return {std::nullopt, kMinAltOutOfRange};
  return {degrees, {}};
}

std::string RenderRtml(const core::Plan& plan, const RtmlExportChoices& choices,
                       const WriterContext& context) {
  rtml::RTML document;
  document.SetVersion("2.3");  // first: the 2.2 and 2.3 items below check it
  auto contact = std::make_shared<rtml::Contact>();
  document.Contact.Set(contact);
  contact->User.Set(context.LoginName);
  contact->Email.Set(std::string(kRtmlContactEmail));

  std::shared_ptr<rtml::Request> request;
  if (choices.SinglePlan) {
    request = BuildRequest(choices.SinglePlanName, choices.MinAlt, choices, context);
    document.Requests.Add(request);
  }
  const bool hasRotator = plan.Settings().HasRotator;
  for (int i = 0; i < plan.Count(); ++i) {
    const Observation& obs = plan.At(i);
    // A refused row drops everything built so far; nothing has been written yet.
    if (std::optional<std::string> refusal = Refusal(obs)) throw RtmlRefusal(*refusal);
    if (!choices.SinglePlan) {
      request = BuildRequest(obs.name, obs.MinAlt, choices, context);
      document.Requests.Add(request);
    }
    request->Targets.Add(BuildTarget(obs, hasRotator));
  }
  return document.XML("", true);
}

RtmlExport::RtmlExport(core::Plan& plan, core::Prompter& prompter, RtmlExportDialog& dialog,
                       DocumentOpener& opener, WriterContext context, std::filesystem::path profile,
                       std::vector<ProtectedFile> protectedFiles)
    : plan_(plan),
      prompter_(prompter),
      dialog_(dialog),
      opener_(opener),
      context_(std::move(context)),
      profile_(std::move(profile)),
      protected_(std::move(protectedFiles)) {}

bool RtmlExport::ExportRtml(const std::string& path) {
  auto clash = [&](const std::string& what) {
    prompter_.Message(
        "The RTML document cannot take the file name of " + what + ". Choose another name.",
        MsgIcon::Exclamation);
    return false;
  };
  if (text::SameFile(path, profile_)) {
    return clash("the observatory profile (\"" + profile_.string() + "\")");
  }
  for (const ProtectedFile& p : protected_) {
    if (text::SameFile(path, p.Path)) return clash(p.What);
  }

  const RtmlExportChoices choices = dialog_.Show();
  if (choices.Answer != 1) return false;

  const core::Plan& rows = plan_;  // read only: the plan's remembered row ends stay valid
  std::string bytes;
  try {
    bytes = RenderRtml(rows, choices, context_);
  } catch (const RtmlRefusal& e) {
    prompter_.Message(e.what(), MsgIcon::Exclamation);
    return false;
  } catch (const AutomationError& e) {
    prompter_.Message(e.Description(), MsgIcon::Exclamation);
    return false;
  }
  try {
    text::AtomicWriteFile(path, bytes);
  } catch (const std::exception& e) {
    prompter_.Message(std::string("The RTML document was not saved.\r\n") + e.what(),
                      MsgIcon::Exclamation);
    return false;
  }
  opener_.OpenDocument(path, false, false);
  plan_.PendingEdits = false;
  plan_.PlanChanged = false;
  return true;
}

}  // namespace korvo::files
