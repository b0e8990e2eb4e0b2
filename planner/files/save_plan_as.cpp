/*
 * Saves the observing plan, and the auto-flat plan tied to it, through a single PlanSaver bound to
 * the caller's plan, profile, start-up state, prompter and services. SavePlanAs first refuses
 * plans that are empty, start too early, or hold targets without image sets. It then picks the
 * plan file, or a stream, and the flat file, warns about text the 8-bit file cannot hold, and
 * renders both texts. Both files go into one atomic set, so they land together or not at all. Last
 * comes the hand-over to upload, run-now or an opened document; WritePlan and WriteFlatPlan write
 * single files without any hand-over.
 */
#include "planner/files/save_plan_as.h"

#include <exception>
#include <filesystem>
#include <ostream>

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

// Each message below is shown with an exclamation icon and ends the step that raised it, except
// kUnwritableCharacters, which only warns.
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
// Julian dates count days, so 30 minutes is 30/1440 ≈ 0.0208333 of a day.
constexpr double kThirtyMinutesDays = 30.0 / 1440.0;
constexpr std::string_view kUnwritableCharacters =
    "The plan file is 8-bit text: these characters are written as \"?\", and Korvo may not find "
    "what they name. Change them and save again if that matters.";

// The name is that of the selected row, or empty when no valid row is selected.
std::string PendingEditsQuestion(const std::string& name) {
  return "Unsaved image set changes to " + name + " will be lost. " +
         "Are you sure you want to create your plan now?\r\nAnswer No and click Update to save "
         "changes.";
}

std::string NoImagesWarning(const std::string& name) {
  return "You haven't specified any images to be taken for " + name +
         ".\r\nAdd images or delete it.";
}

/// The characters of the texts the plan file carries that Windows-1252 cannot hold, one line
/// each: where, the character and its code point; empty when there are none.
std::string UnwritableCharacters(const core::Plan& plan, const std::string& comments) {
  std::string lines;
  // Appends one line per character for which text::CharsOutsideCp1252 reports a problem, each line
  // led by CR LF so the list can follow the warning text. For a target named "M−42", the minus
  // sign gives a line starting "\r\nTarget M−42: \"−\" (".
  auto look = [&lines](const std::string& where, const std::string& value) {
    for (const std::string& c : text::CharsOutsideCp1252(value)) {
      lines += "\r\n" + where + ": \"" + c + "\" (" + text::CodePointName(c) + ")";
    }
  };
  look("Location", plan.LocationName);
  look("Comments", comments);
  // A target's name is checked twice: once as the target and once inside the label of its images
  // folder.
  for (int i = 0; i < plan.Count(); ++i) {
    const core::Observation& e = plan.At(i);
    look("Target " + e.name, e.name);
    look("Images folder of " + e.name, e.ImageDir);
  }
  return lines;
}

// A bare file name has no parent, so this returns "" and callers treat the name as relative.
std::string ParentFolder(const std::string& path) {
  return std::filesystem::path(path).parent_path().string();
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

// The order matters. Cheap refusals come first, then dialogs, then rendering, and nothing reaches
// the disk until every question is answered; a false return at any point leaves written_ empty.
bool PlanSaver::SavePlanAs() {
  written_.clear();
  const profile::ObservatorySettings& s = plan_.Settings();
  if (plan_.Empty()) {
    prompter_.Message(kNoTargets, MsgIcon::Exclamation);
    return false;
  }
  // Only the first row is compared. With NowJD = 2461380.5 the limit is 2461380.4791667, so a
  // first start of 2461380.47 is refused. DisableTiming skips the check entirely.
  if (!s.DisableTiming && plan_.At(0).StartJD < plan_.Time().NowJD() - kThirtyMinutesDays) {
    prompter_.Message(kStartsInPast, MsgIcon::Exclamation);
    return false;
  }
  if (plan_.PendingEdits) {
    const int row = plan_.SelectedRow();
    const std::string name = row >= 0 && row < plan_.Count() ? plan_.At(row).name : "";
    if (!prompter_.AskYesNo(PendingEditsQuestion(name))) return false;
  }
  // Calibration-type rows may have no image sets. For any other row, the first offender is
  // selected so the user lands on it when the message closes.
  for (int i = 0; i < plan_.Count(); ++i) {
    const core::Observation& e = plan_.At(i);
    if (e.FilterSetCount() == 0 && !e.IsCalType()) {
      plan_.Select(i);
      prompter_.Message(NoImagesWarning(e.name), MsgIcon::Exclamation);
      return false;
    }
  }

  // flatsWanted needs both a dusk or dawn flat choice on the plan and flat plans enabled in the
  // observatory settings.
  const bool flatsWanted = (plan_.DuskFlats || plan_.DawnFlats) && s.EnableFlatPlans;
  std::ostream* const stream = options_.PlanStream;
  std::string planFile = options_.PlanStreamName;
  bool rtml = false;
  if (stream == nullptr) {
    // flatsBeside is true when the flat plan will be named automatically next to the plan, so the
    // plan dialog must also check that neighbouring name and ask about portability.
    const std::optional<std::string> chosen = ChoosePlanFile(flatsWanted && !s.SpecifyFlatPlans);
    if (!chosen) return false;
    planFile = *chosen;
    // The RTML decision depends only on the chosen name. A streamed plan is never RTML and never
    // stores its folder.
    rtml = IsRtmlName(planFile);
    RememberFolder(planFile);
  }

  FlatChoice flats;
  // A default FlatChoice has an empty File, which every later step reads as "no flat plan". The
  // flat dialog can also return one when it is cancelled.
  if (flatsWanted && !rtml) flats = ChooseFlatFile(planFile);
  if (rtml) {
    // RTML output goes straight to the exporter. There is no flat plan, no comments dialog and no
    // hand-over, and the exporter's own result decides success.
    if (!services_.Rtml.ExportRtml(planFile)) return false;
    written_.push_back(planFile);
    return true;
  }

  // A plan must never name a flat plan that was not written: check the combinations before
  // anything reaches the disk.
  if (!flats.File.empty() && RenderFlatPlan(plan_, planFile, context_).TooMany) {
    prompter_.Message(kTooManyCombinations, MsgIcon::Exclamation);
    return false;
  }
  const std::string comments = services_.Comments.Comments();
  if (options_.WarnUnwritable) {
    const std::string unwritable = UnwritableCharacters(plan_, comments);
    if (!unwritable.empty()) {
      prompter_.Message(std::string(kUnwritableCharacters) + unwritable, MsgIcon::Exclamation);
    }
  }
  // The flat reference is embedded in the plan text, so the flat file and its portable path must
  // be settled before this call.
  const RenderedPlan text = RenderPlan(plan_, comments, flats.Reference, context_);
  // Kept for HandOverPlan, which avoids run-now when a target starts far ahead.
  farFuture_ = text.FarFuture;

  // Both files go to temporary files first and are then put in place together: on any failure
  // the folder keeps both old files, so a plan never meets a flat plan of another save. The flat
  // plan is put in place first, so that a plan on disk always finds the flat plan it names.
  text::AtomicFileSet files;
  // Labels are pushed in the same order as the files are added. A failing Add is therefore always
  // what.back(), and a commit error's FileIndex picks its own label.
  std::vector<std::string_view> what;
  try {
    if (!flats.File.empty()) {
      what.push_back("flat plan");
      // The flat plan is rendered again here, from the same plan and plan file as the combination
      // check above.
      files.Add(flats.File, RenderFlatPlan(plan_, planFile, context_).Bytes);
    }
    if (stream == nullptr) {
      what.push_back("plan");
      files.Add(planFile, text.Bytes);
    }
  } catch (const text::FileError& e) {
    ReportNotSaved(what.back(), e.what());
    return false;
  }
  if (stream != nullptr) {
    // The flat plan is ready beside its target; the streamed plan cannot be taken back, so it
    // goes out before the flat plan is put in place.
    stream->write(text.Bytes.data(), static_cast<std::streamsize>(text.Bytes.size()));
    stream->flush();
    // The stream state is checked after the flush. Returning here skips Commit, so the flat plan
    // is not put in place beside a plan that failed to go out.
    if (!*stream) {
      ReportNotSaved("plan", "Cannot write " + planFile);
      return false;
    }
  }
  try {
    files.Commit();
  } catch (const text::FileError& e) {
    ReportNotSaved(what[e.FileIndex()], e.what());
    return false;
  }
  // written_ keeps the order promised by Written(): the plan file first, then the flat plan. A
  // streamed plan is not listed.
  if (stream == nullptr) written_.push_back(planFile);
  if (!flats.File.empty()) written_.push_back(flats.File);
  if (stream == nullptr) {
    HandOverPlan(planFile);
  } else {
    // A streamed plan gets no hand-over, but it still counts as saved.
    plan_.PendingEdits = false;
    plan_.PlanChanged = false;
  }
  if (!flats.File.empty()) HandOverFlatPlan(flats.File);
  return true;
}

std::optional<std::string> PlanSaver::ChoosePlanFile(bool flatsBeside) {
  const FileDialogRequest request{
      "Save Korvo Observing Plan", ".txt", "",
      "Korvo Plans (*.txt)|*.txt|RTML Files (*.rtml)|*.rtml|All Files (*.*)|*.*",
      startup_.LastPlansFolder};
  // The dialog is shown again after each refused name, until the user accepts a name or cancels.
  for (;;) {
    std::optional<std::string> chosen = services_.Chooser.ChooseSaveFile(request);
    if (!chosen) return std::nullopt;
    const bool rtml = IsRtmlName(*chosen);
    // Our own inputs are never written over: checked before anything is written.
    std::optional<std::string> clash;
    // RTML names skip the clash and portability checks, because the exporter writes them and no
    // flat plan goes beside them.
    if (!rtml) clash = InputClash(*chosen, "The observing plan");
    if (!clash && !rtml && flatsBeside) clash = InputClash(FlatBeside(*chosen), "The flat plan");
    if (clash) {
      prompter_.Message(*clash, MsgIcon::Exclamation);
      continue;
    }
    // The flat plan will sit beside the plan, and Korvo finds it by its place in the plans folder.
    if (flatsBeside && !rtml && PortableForm(*chosen) == *chosen &&
        !prompter_.AskYesNo(kPlanNotPortable)) {
      continue;
    }
    return chosen;
  }
}

PlanSaver::FlatChoice PlanSaver::ChooseFlatFile(const std::string& planFile) {
  // For "C:/Plans/night.txt" the suggested name is "night-flats.txt", matching what FlatBeside
  // builds.
  const std::string suggested = std::filesystem::path(planFile).stem().string() + "-flats.txt";
  const bool stream = options_.PlanStream != nullptr;
  FlatChoice choice;
  // A streamed plan has no folder for its flat plan to sit in: the flat dialog names it.
  if (plan_.Settings().SpecifyFlatPlans || stream) {
    const FileDialogRequest request{"Save Korvo Auto-Flat Plan", ".txt", suggested,
                                    "Korvo Flat Plans (*.txt)|*.txt|All Files (*.*)|*.*",
                                    startup_.DefaultPlansFolder};
    for (;;) {
      std::optional<std::string> flat = services_.Chooser.ChooseSaveFile(request);
      if (!flat) return choice;  // no flat plan; the observing plan is still written
      // The plan would overwrite its own flat plan and then name itself on "#duskflats".
      if (!stream && text::SameFile(*flat, planFile)) {
        prompter_.Message(kFlatOverPlan, MsgIcon::Exclamation);
        continue;
      }
      if (const std::optional<std::string> clash = InputClash(*flat, "The flat plan")) {
        prompter_.Message(*clash, MsgIcon::Exclamation);
        continue;
      }
      // A flat plan outside the default plans folder is still accepted once confirmed. NotPortable
      // records this in the reference written into the plan.
      const bool notPortable = PortableForm(*flat) == *flat;
      if (notPortable && !prompter_.AskYesNo(kFlatNotPortable)) continue;
      choice.File = *flat;
      choice.Reference.NotPortable = notPortable;
      break;
    }
  } else {
    // No portability question here: the flat plan shares the plan's folder, and ChoosePlanFile
    // already asked about that folder.
    choice.File = FlatBeside(planFile);
    choice.Reference.NotPortable = PortableForm(choice.File) == choice.File;
  }
  // The plan names its flat plan by this form, which is relative when the file lies under the
  // default plans folder and the full path otherwise.
  choice.Reference.Path = PortableForm(choice.File);
  return choice;
}

// "C:/Plans/night.txt" becomes "C:/Plans/night-flats.txt", and a bare "night.txt" becomes
// "night-flats.txt".
std::string PlanSaver::FlatBeside(const std::string& planFile) const {
  const std::string folder = ParentFolder(planFile);
  const std::string name = std::filesystem::path(planFile).stem().string() + "-flats.txt";
  return folder.empty() ? name : folder + "/" + name;
}

// The profile is always checked, and then each protected file in order; the first match produces
// the message.
std::optional<std::string> PlanSaver::InputClash(const std::string& file,
                                                 std::string_view which) const {
  auto clash = [&](const std::string& what) {
    return std::string(which) + " cannot take the file name of " + what + ". Choose another name.";
  };
  // Comparison goes through text::SameFile rather than comparing strings.
  const std::filesystem::path& profile = config_.ProfilePath();
  if (text::SameFile(file, profile)) {
    return clash("the observatory profile (\"" + profile.string() + "\")");
  }
  for (const ProtectedFile& p : options_.Protected) {
    if (text::SameFile(file, p.Path)) return clash(p.What);
  }
  return std::nullopt;
}

void PlanSaver::RememberFolder(const std::string& planFile) {
  // The in-memory folder is always updated, so the next dialog in this run opens there even when
  // nothing is persisted.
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

// This is the single-file counterpart of SavePlanAs' plan step. It shows the comments dialog, sets
// farFuture_, and protects inputs through WriteBytes.
bool PlanSaver::WritePlan(const std::string& fileName, const FlatReference& flats) {
  if (IsRtmlName(fileName)) return services_.Rtml.ExportRtml(fileName);
  const std::string comments = services_.Comments.Comments();
  const RenderedPlan text = RenderPlan(plan_, comments, flats, context_);
  farFuture_ = text.FarFuture;
  return WriteBytes(fileName, text.Bytes, "plan");
}

bool PlanSaver::WriteFlatPlan(const std::string& flatFile, const std::string& planFile) {
  // The combination check comes before WriteBytes, so an oversized flat plan never touches the
  // disk.
  const RenderedFlatPlan flat = RenderFlatPlan(plan_, planFile, context_);
  if (flat.TooMany) {
    prompter_.Message(kTooManyCombinations, MsgIcon::Exclamation);
    return false;
  }
  return WriteBytes(flatFile, flat.Bytes, "flat plan");
}

bool PlanSaver::WriteBytes(const std::string& path, const std::string& bytes,
                           std::string_view what) {
  // This yields "The observing plan" or "The flat plan", the same wording ChoosePlanFile and
  // ChooseFlatFile use in clash messages.
  const std::string which = what == "plan" ? "The observing plan" : "The " + std::string(what);
  if (const std::optional<std::string> clash = InputClash(path, which)) {
    prompter_.Message(*clash, MsgIcon::Exclamation);
    return false;
  }
  try {
    // Any std::exception from the write is reported and turned into false, so callers only ever
    // see the boolean.
    text::AtomicWriteFile(path, bytes);
    return true;
  } catch (const std::exception& e) {
    ReportNotSaved(what, e.what());
    return false;
  }
}

void PlanSaver::ReportNotSaved(std::string_view what, const std::string& reason) {
  prompter_.Message("The " + std::string(what) + " was not saved.\r\n" + reason,
                    MsgIcon::Exclamation);
}

void PlanSaver::HandOverPlan(const std::string& planFile) {
  // Korvo's presence is asked again only when its answer could lead to run-now, meaning a local
  // plan with no far-future target. The answer is stored in startup_.
  if (!plan_.RemoteObs() && !farFuture_) {
    startup_.KorvoPresent = services_.HandOver.KorvoInstalled(startup_.KorvoPresent);
  }
  // Remote plans, plans on a machine without Korvo, and plans with a target far ahead are opened
  // and offered for upload. Only the remaining case goes to run-now, which opens the plan itself
  // when it is not run.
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
  // The offset moves the flat plan's window away from the plan's, and wait blocks until it closes
  // before the upload offer.
  services_.Opener.OpenDocument(flatFile, true, true);
  services_.HandOver.UploadPlan(flatFile);
}

}  // namespace korvo::files
