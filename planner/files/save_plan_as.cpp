#include "planner/files/save_plan_as.h"

#include <exception>
#include <filesystem>
#include <system_error>

#include "planner/app/startup.h"
#include "planner/core/observation.h"
#include "planner/core/plan.h"
#include "planner/files/text_pieces.h"
#include "planner/profile/config.h"
#include "planner/profile/settings.h"
#include "planner/time/prompter.h"
#include "planner/time/win32time.h"
#include "platform/text/text.h"

namespace korvo::files {
namespace {

using core::MsgIcon;

constexpr std::string_view kNoTargets = "No targets in plan.";
constexpr std::string_view kStartsInPast = "Plan starts more than 30 min. in the past.";
constexpr std::string_view kPlanNotPortable =
    "Saving this observing plan plan outside your Korvo Plans folder will make it non-portable. "
    "Are you sure you want to do this?";
constexpr std::string_view kFlatNotPortable =
    "Saving the flat plan outside your Korvo Plans folder will make your observing plan "
    "non-portable. Are you sure you want to do this?";
constexpr std::string_view kFlatOverPlan =
    "The flat plan cannot take the observing plan's file name. Choose another name.";
constexpr double kThirtyMinutesDays = 30.0 / 1440.0;

std::string PendingEditsQuestion(const std::string& name) {
  return "Unsaved image set changes to " + name + " will be lost. " +
         "Are you sure you want to create your plan now?\r\nAnswer No and click Update to save "
         "changes.";
}

std::string NoImagesWarning(const std::string& name) {
  return "You haven't specified any images to be taken for " + name +
         ".\r\nAdd images or delete it.";
}

std::string ParentFolder(const std::string& path) {
  return std::filesystem::path(path).parent_path().string();
}

/// True when both names lead to the same file, whether or not it exists yet.
bool SameFile(const std::string& a, const std::string& b) {
  std::error_code ecA, ecB;
  const std::filesystem::path pa = std::filesystem::weakly_canonical(a, ecA);
  const std::filesystem::path pb = std::filesystem::weakly_canonical(b, ecB);
  if (ecA || ecB) return a == b;
  return pa == pb;
}

}  // namespace

PlanSaver::PlanSaver(core::Plan& plan, profile::Config& config, core::StartupState& startup,
                     core::Prompter& prompter, const SaveServices& services, WriterContext context,
                     SaveOptions options)
    : plan_(plan),
      config_(config),
      startup_(startup),
      prompter_(prompter),
      services_(services),
      context_(std::move(context)),
      options_(options) {}

std::string PlanSaver::PortableForm(const std::string& path) const {
  return files::PortableForm(path, startup_.DefaultPlansFolder);
}

bool PlanSaver::SavePlanAs() {
  const profile::ObservatorySettings& s = plan_.Settings();
  if (plan_.Empty()) {
    prompter_.Message(kNoTargets, MsgIcon::Exclamation);
    return false;
  }
  if (!s.DisableTiming && plan_.At(0).StartJD < plan_.Time().NowJD() - kThirtyMinutesDays) {
    prompter_.Message(kStartsInPast, MsgIcon::Exclamation);
    return false;
  }
  if (plan_.PendingEdits) {
    const int row = plan_.SelectedRow();
    const std::string name = row >= 0 && row < plan_.Count() ? plan_.At(row).name : "";
    if (!prompter_.AskYesNo(PendingEditsQuestion(name))) return false;
  }
  for (int i = 0; i < plan_.Count(); ++i) {
    const core::Observation& e = plan_.At(i);
    if (e.FilterSetCount() == 0 && !e.IsCalType()) {
      plan_.Select(i);
      prompter_.Message(NoImagesWarning(e.name), MsgIcon::Exclamation);
      return false;
    }
  }

  const bool flatsWanted = (plan_.DuskFlats || plan_.DawnFlats) && s.EnableFlatPlans;
  const std::optional<std::string> chosen = ChoosePlanFile(flatsWanted && !s.SpecifyFlatPlans);
  if (!chosen) return false;
  const std::string planFile = *chosen;
  const bool rtml = IsRtmlName(planFile);
  RememberFolder(planFile);

  FlatChoice flats;
  if (flatsWanted && !rtml) flats = ChooseFlatFile(planFile);
  if (rtml) return services_.Rtml.ExportRtml(planFile);

  // A plan must never name a flat plan that was not written: check the combinations before
  // anything reaches the disk.
  if (!flats.File.empty() && RenderFlatPlan(plan_, planFile, context_).TooMany) {
    prompter_.Message(kTooManyCombinations, MsgIcon::Exclamation);
    return false;
  }
  const std::string comments = services_.Comments.Comments();
  const RenderedPlan text = RenderPlan(plan_, comments, flats.Reference, context_);
  farFuture_ = text.FarFuture;
  // The flat plan goes first, so that a plan on disk always finds the flat plan it names.
  if (!flats.File.empty()) {
    const RenderedFlatPlan flat = RenderFlatPlan(plan_, planFile, context_);
    if (!WriteBytes(flats.File, flat.Bytes, "flat plan")) return false;
  }
  if (!WriteBytes(planFile, text.Bytes, "plan")) return false;
  HandOverPlan(planFile);
  if (!flats.File.empty()) HandOverFlatPlan(flats.File);
  return true;
}

std::optional<std::string> PlanSaver::ChoosePlanFile(bool flatsBeside) {
  const FileDialogRequest request{
      "Save Korvo Observing Plan", ".txt", "",
      "Korvo Plans (*.txt)|*.txt|RTML Files (*.rtml)|*.rtml|All Files (*.*)|*.*",
      startup_.LastPlansFolder};
  for (;;) {
    std::optional<std::string> chosen = services_.Chooser.ChooseSaveFile(request);
    if (!chosen) return std::nullopt;
    // The flat plan will sit beside the plan, and Korvo finds it by its place in the plans folder.
    if (flatsBeside && !IsRtmlName(*chosen) && PortableForm(*chosen) == *chosen &&
        !prompter_.AskYesNo(kPlanNotPortable)) {
      continue;
    }
    return chosen;
  }
}

PlanSaver::FlatChoice PlanSaver::ChooseFlatFile(const std::string& planFile) {
  const std::string suggested = std::filesystem::path(planFile).stem().string() + "-flats.txt";
  FlatChoice choice;
  if (plan_.Settings().SpecifyFlatPlans) {
    const FileDialogRequest request{"Save Korvo Auto-Flat Plan", ".txt", suggested,
                                    "Korvo Flat Plans (*.txt)|*.txt|All Files (*.*)|*.*",
                                    startup_.DefaultPlansFolder};
    for (;;) {
      std::optional<std::string> flat = services_.Chooser.ChooseSaveFile(request);
      if (!flat) return choice;  // no flat plan; the observing plan is still written
      // The plan would overwrite its own flat plan and then name itself on "#duskflats".
      if (SameFile(*flat, planFile)) {
        prompter_.Message(kFlatOverPlan, MsgIcon::Exclamation);
        continue;
      }
      const bool notPortable = PortableForm(*flat) == *flat;
      if (notPortable && !prompter_.AskYesNo(kFlatNotPortable)) continue;
      choice.File = *flat;
      choice.Reference.NotPortable = notPortable;
      break;
    }
  } else {
    const std::string& folder = startup_.LastPlansFolder;
    choice.File = folder.empty() ? suggested : folder + "/" + suggested;
    choice.Reference.NotPortable = PortableForm(choice.File) == choice.File;
  }
  choice.Reference.Path = PortableForm(choice.File);
  return choice;
}

void PlanSaver::RememberFolder(const std::string& planFile) {
  startup_.LastPlansFolder = ParentFolder(planFile);
  if (!options_.RememberFolder) return;
  try {
    config_.WriteProfile("Tessary", "LastPlansFolder", startup_.LastPlansFolder);
    config_.FlushProfile();
  } catch (const std::exception& e) {
    // The plan can still be saved; only the folder of the next save dialog is lost.
    prompter_.Message(
        std::string("The plans folder could not be stored in the profile.\r\n") + e.what(),
        MsgIcon::Exclamation);
  }
}

bool PlanSaver::WritePlan(const std::string& fileName, const FlatReference& flats) {
  if (IsRtmlName(fileName)) return services_.Rtml.ExportRtml(fileName);
  const std::string comments = services_.Comments.Comments();
  const RenderedPlan text = RenderPlan(plan_, comments, flats, context_);
  farFuture_ = text.FarFuture;
  return WriteBytes(fileName, text.Bytes, "plan");
}

bool PlanSaver::WriteFlatPlan(const std::string& flatFile, const std::string& planFile) {
  const RenderedFlatPlan flat = RenderFlatPlan(plan_, planFile, context_);
  if (flat.TooMany) {
    prompter_.Message(kTooManyCombinations, MsgIcon::Exclamation);
    return false;
  }
  return WriteBytes(flatFile, flat.Bytes, "flat plan");
}

bool PlanSaver::WriteBytes(const std::string& path, const std::string& bytes,
                           std::string_view what) {
  try {
    text::AtomicWriteFile(path, bytes);
    return true;
  } catch (const std::exception& e) {
    prompter_.Message("The " + std::string(what) + " was not saved.\r\n" + e.what(),
                      MsgIcon::Exclamation);
    return false;
  }
}

void PlanSaver::HandOverPlan(const std::string& planFile) {
  if (plan_.RemoteObs() || !startup_.KorvoPresent || farFuture_) {
    services_.Opener.OpenDocument(planFile, false, true);
    services_.HandOver.UploadPlan(planFile);
  } else {
    services_.HandOver.RunNow(planFile);
  }
  // Run or not, the plan counts as saved.
  plan_.PendingEdits = false;
  plan_.PlanChanged = false;
}

void PlanSaver::HandOverFlatPlan(const std::string& flatFile) {
  services_.Opener.OpenDocument(flatFile, true, true);
  services_.HandOver.UploadPlan(flatFile);
}

}  // namespace korvo::files
