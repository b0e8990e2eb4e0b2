// korvo-plan: writes an observing plan (and its auto-flat plan) from a JSON plan description,
// through the same admission checks and writers as the planner window.

#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "catalog/loader/loader.h"
#include "planner/app/startup.h"
#include "planner/core/plan.h"
#include "planner/files/cli/plan_description.h"
#include "planner/files/save_plan_as.h"
#include "planner/profile/config.h"
#include "planner/profile/settings.h"
#include "planner/time/console_prompter.h"
#include "planner/time/mod_main.h"
#include "planner/time/win32time.h"
#include "platform/os/os.h"
#include "platform/text/text.h"

namespace {

using namespace korvo;

constexpr int kExitOk = 0;
constexpr int kExitRefused = 1;  // the plan or its description was refused; nothing written
constexpr int kExitUsage = 2;

constexpr const char* kHelp = R"(Usage: korvo-plan [OPTIONS] INPUT.json
Writes a Korvo observing plan from a JSON plan description, and the auto-flat plan beside it
when the description asks for dusk or dawn flats and the profile enables flat plans.

Options:
  -o, --output PLAN.txt   the plan file to write (else "output" in the JSON); "-" writes the
                          plan to standard output
      --flats FLATS.txt   the flat plan (else "flatsOutput" in the JSON), used when the
                          profile asks for flat plan names ("Specify file name"; without it
                          the plans folder) or when the plan goes to standard output;
                          otherwise the flat plan is written beside the plan
      --profile FILE      the observatory profile (else "profile" in the JSON, else the
                          user's ActiveProfile.xml in ~/.config/Korvo Planner)
      --yes               answer Yes to the planner's questions (default: No)
  -h, --help              this text
INPUT.json may be "-" for standard input.

Every target goes through the planner's admission check and the checks of its dialogs; a
deep-sky name must be in the deep-sky catalog when that component is installed ("M 31", not
"M31"). A refused target, a bad value or malformed JSON is reported on standard error with the
planner's own text, nothing is written, and the exit status is 1 (2 for a bad command line).
Messages that only inform (for example "New target M 42 starts in 5 minutes. Hurry!"), warnings
(a character the plan file cannot hold, written as "?") and notes (a "start" that a profile
with timing disabled ignores) are printed too and do not stop the plan. Questions are printed
with the answer given: No unless --yes, so saving a plan with flats outside the Korvo plans
folder needs --yes. The files written are listed on standard output (on standard error with
-o -). Nothing is opened, uploaded or started, and the profile file is never changed.

Only a regular file is replaced, through a temporary file, and a link is followed to the file
it leads to. A folder, device, pipe, socket or read-only file is refused, and so are the
profile and the description themselves. The plan and its flat plan are replaced together or
not at all.

The JSON description (every field but "targets" optional):
  "profile", "output", "flatsOutput"   paths as the options above
  "now"          the present, for reproducible plans: "2026-12-06 18:00:00"
  "domeOpen"     time to open the dome: "2026-12-06 18:30:00"
  "chill"        {"time": "2026-12-06 18:15:00", "temperature": -20}
  "duskFlats", "dawnFlats", "shutdown"   true or false
  "location"     {"name": "...", "latitude": "40 26 46", "longitude": -79.98}
  "comments"     text for the top of the plan (lines separated by \n)
  "targets"      the entries in order, each an object with
     "kind"         coordinates, deep sky, minor planet, major planet, current position,
                    dark or bias
     "name"         the target name (dark and bias entries are named from their frames)
     "ra", "dec"    coordinates only: hours and degrees, decimal numbers or texts such as
                    "05:35:17.3" and "-05 23 28"
     "start"        "after previous" (default: about 10 s after the previous entry ends, or
                    10 minutes from now for the first), a time today "21:30" (tomorrow when
                    more than 12 hours gone), or "2026-12-06 21:30:00"
     "repeat"       how many times the whole group of image sets is taken (default 1)
     "imageSets"    [{"exposure": 60, "binning": 1, "count": 3}]; missing values take the
                    profile's defaults. With filters in the profile each set names one,
                    {"filter": "L", ...}, and a target may have several; without, one set
     "preset"       the display name of a stored preset, in place of "imageSets"
     "rotatorAngle" degrees, 0 up to 360 (with a rotator; default 0)
     "minAltitude"  degrees, 0 to 90 (RTML only)
     "imageFolder"  folder for this target's images
     "tracking"     orbital tracking (minor and major planets)
     "dithering"    automatic dithering (default from the profile)
     "exposure", "binning", "count"   dark and bias entries only
All times are the planner's local time: the observatory's when the profile says "Local time at
obs.", else this computer's.

Example, for any profile without filters (a new one has none):
  korvo-plan -o night.txt night.json
with night.json:
  {
    "now": "2026-12-06 18:00:00",
    "duskFlats": true,
    "shutdown": true,
    "comments": "Orion and a dark set",
    "targets": [
      {"kind": "coordinates", "name": "M 42", "ra": "05:35:17.3", "dec": "-05 23 28",
       "imageSets": [{"exposure": 60, "binning": 1, "count": 3}]},
      {"kind": "deep sky", "name": "NGC 2024", "imageSets": [{"exposure": 120, "count": 4}]},
      {"kind": "dark", "exposure": 60, "binning": 1, "count": 10}
    ]
  }
)";

/// The save dialogs answered from the command line: each dialog gives its file once; shown
/// again (after a No to a portability question) it is cancelled.
class CommandLineChooser final : public files::FileChooser {
 public:
  CommandLineChooser(std::string plan, std::optional<std::string> flats)
      : plan_(std::move(plan)), flats_(std::move(flats)) {}
  std::optional<std::string> ChooseSaveFile(const files::FileDialogRequest& r) override {
    const bool flatDialog = r.Title == "Save Korvo Auto-Flat Plan";
    int& shown = flatDialog ? flatShown_ : planShown_;
    if (shown++ > 0) return std::nullopt;
    if (!flatDialog) return plan_;
    if (flats_) return *flats_;
    return (std::filesystem::path(r.InitialFolder) / r.FileName).string();
  }

 private:
  std::string plan_;
  std::optional<std::string> flats_;
  int planShown_ = 0, flatShown_ = 0;
};

class FixedComments final : public files::CommentSource {
 public:
  explicit FixedComments(std::string text) : text_(std::move(text)) {}
  std::string Comments() override { return text_; }

 private:
  std::string text_;
};

/// Nothing is opened: the written file is listed instead (on standard output, or on standard
/// error when the plan itself goes to standard output).
class ListWrittenFiles final : public files::DocumentOpener {
 public:
  explicit ListWrittenFiles(std::ostream& out) : out_(out) {}
  void OpenDocument(const std::string& path, bool, bool) override { out_ << path << '\n'; }

 private:
  std::ostream& out_;
};

class NoHandOver final : public files::PostSaveHandOver {
 public:
  explicit NoHandOver(std::ostream& out) : out_(out) {}
  void UploadPlan(const std::string&) override {}
  void RunNow(const std::string& planPath) override { out_ << planPath << '\n'; }

 private:
  std::ostream& out_;
};

class NoRtml final : public files::RtmlExporter {
 public:
  bool ExportRtml(const std::string& path) override {
    std::cerr << "korvo-plan: " << path
              << ": RTML export is not available here; choose a plan file name without "
                 "\".rtml\"\n";
    return false;
  }
};

struct Options {
  std::optional<std::string> output, flats, profile;
  std::string input;
  bool yes = false;
};

int Usage(const std::string& problem) {
  std::cerr << "korvo-plan: " << problem << "\nTry 'korvo-plan --help'.\n";
  return kExitUsage;
}

std::string Absolute(const std::string& path) {
  return std::filesystem::absolute(path).lexically_normal().string();
}

int Run(const Options& opt) {
  core::ConsolePrompter prompter(std::cerr, opt.yes);
  files::cli::PlanDescription d;
  try {
    const std::string json = opt.input == "-"
                                 ? std::string(std::istreambuf_iterator<char>(std::cin), {})
                                 : text::ReadFileBytes(opt.input);
    d = files::cli::ParsePlanDescription(json);
  } catch (const std::exception& e) {
    std::cerr << "korvo-plan: " << opt.input << ": " << e.what() << '\n';
    return kExitRefused;
  }
  const std::optional<std::string> output = opt.output ? opt.output : d.Output;
  if (!output) return Usage("no plan file: give -o PLAN.txt or \"output\" in the description");
  const bool toStdout = *output == "-";
  std::optional<std::string> flats = opt.flats ? opt.flats : d.FlatsOutput;
  if (flats) flats = Absolute(*flats);

  std::filesystem::path profilePath;
  if (opt.profile || d.Profile) {
    profilePath = opt.profile ? *opt.profile : *d.Profile;
  } else {
    profilePath = os::ConfigFolder() / profile::kProfileFileName;
  }
  if (!std::filesystem::is_regular_file(profilePath)) {
    std::cerr << "korvo-plan: no observatory profile at " << profilePath.string()
              << " (start the planner once, or give --profile)\n";
    return kExitRefused;
  }

  profile::Config config(profilePath, prompter);
  const profile::ObservatorySettings settings = profile::LoadSettings(config);
  if (toStdout && (d.DuskFlats || d.DawnFlats) && settings.EnableFlatPlans && !flats) {
    return Usage(
        "-o - writes the plan to standard output; give --flats FLATS.txt for its auto-flat "
        "plan");
  }
  core::SystemClock systemClock;
  core::SystemTimeZone systemZone;
  files::cli::DescriptionTime planTime(d.Now, settings, systemClock, systemZone);
  core::Win32Time& time = planTime.Time();

  // The deep-sky catalog checks names as the Add Target dialog does; without the component any
  // name passes, as there.
  const gallet::CreateResult catalog = gallet::CreateObject(gallet::kProgId);
  std::vector<std::string> notes;
  core::Plan plan(settings, time, prompter, [] { return 0.0; });
  bool built = false;
  try {
    built = files::cli::BuildPlan(d, plan, config, {catalog.object.get(), &notes});
  } catch (...) {
    for (const std::string& note : notes) std::cerr << "korvo-plan: " << note << '\n';
    throw;
  }
  for (const std::string& note : notes) std::cerr << "korvo-plan: " << note << '\n';
  if (!built) return kExitRefused;

  core::StartupState startup;
  // The plans folder exactly as the planner's start-up names it (documents folder "/" included),
  // or plans saved there would not count as lying under it.
  std::string documents = core::GetMyDocumentsPath();
  while (documents.size() > 1 && documents.back() == '/') documents.pop_back();
  startup.DefaultPlansFolder = documents.empty()
                                   ? "Korvo Astronomy/Plans"
                                   : (documents == "/" ? "" : documents) + "/Korvo Astronomy/Plans";
  startup.LastPlansFolder =
      config.GetProfile("Tessary", "LastPlansFolder", startup.DefaultPlansFolder);

  files::SaveOptions options;
  options.RememberFolder = false;
  // The description is never written over, whether named or read from standard input.
  options.Protected.push_back(
      opt.input == "-"
          ? files::ProtectedFile{"/proc/self/fd/0", "the plan description (standard input)"}
          : files::ProtectedFile{Absolute(opt.input),
                                 "the plan description (\"" + opt.input + "\")"});
  if (toStdout) options.PlanStream = &std::cout;

  CommandLineChooser chooser(toStdout ? std::string() : Absolute(*output), flats);
  FixedComments comments(d.Comments);
  std::ostream& listing = toStdout ? std::cerr : std::cout;
  ListWrittenFiles opener(listing);
  NoHandOver handOver(listing);
  NoRtml rtml;
  const files::SaveServices services{chooser, comments, opener, handOver, rtml};
  files::PlanSaver saver(plan, config, startup, prompter, services, files::DefaultWriterContext(),
                         std::move(options));
  if (saver.SavePlanAs()) return kExitOk;
  std::cerr << "korvo-plan: no plan written\n";
  return kExitRefused;
}

}  // namespace

int main(int argc, char** argv) {
  Options opt;
  std::vector<std::string> args(argv + 1, argv + argc);
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::optional<std::string>& into) {
      if (i + 1 >= args.size()) return false;
      into = args[++i];
      return true;
    };
    if (a == "-h" || a == "--help") {
      std::cout << kHelp;
      return kExitOk;
    } else if (a == "--yes") {
      opt.yes = true;
    } else if (a == "-o" || a == "--output") {
      if (!value(opt.output)) return Usage(a + " needs a file name");
    } else if (a == "--flats") {
      if (!value(opt.flats)) return Usage(a + " needs a file name");
    } else if (a == "--profile") {
      if (!value(opt.profile)) return Usage(a + " needs a file name");
    } else if (a.size() > 1 && a[0] == '-') {
      return Usage("unknown option " + a);
    } else if (!opt.input.empty()) {
      return Usage("one plan description at a time");
    } else {
      opt.input = a;
    }
  }
  if (opt.input.empty()) return Usage("no plan description given");
  try {
    return Run(opt);
  } catch (const korvo::profile::ProgramEnd& e) {
    return e.ExitCode == 0 ? kExitRefused : e.ExitCode;
  } catch (const std::exception& e) {
    std::cerr << "korvo-plan: " << e.what() << '\n';
    return kExitRefused;
  }
}
