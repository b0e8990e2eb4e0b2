// korvo-plan: writes an observing plan (and its auto-flat plan) from a JSON plan description,
// through the same admission checks and writers as the planner window.

#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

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
  -o, --output PLAN.txt   the plan file to write (else "output" in the JSON)
      --flats FLATS.txt   the flat plan, when the profile asks for flat plan names
                          ("Specify file name"; else "flatsOutput", else the plans folder)
      --profile FILE      the observatory profile (else "profile" in the JSON, else the
                          user's ActiveProfile.xml in ~/.config/Korvo Planner)
      --yes               answer Yes to the planner's questions (default: No)
  -h, --help              this text
INPUT.json may be "-" for standard input.

Every target goes through the planner's admission check. A refused target, a bad value or
malformed JSON is reported on standard error with the planner's own text, nothing is written,
and the exit status is 1 (2 for a bad command line). Messages that only inform (for example
"New target M 42 starts in 5 minutes. Hurry!") are printed too. Questions are printed with the
answer given: No unless --yes, so saving a plan with flats outside the Korvo plans folder
needs --yes. The files written are listed on standard output. Nothing is opened, uploaded or
started, and the profile file is never changed.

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
     "imageSets"    [{"filter": "L", "exposure": 60, "binning": 1, "count": 3}, ...];
                    missing values take the profile's defaults; "filter" only with filters
     "preset"       the display name of a stored preset, in place of "imageSets"
     "rotatorAngle" degrees, 0 up to 360 (with a rotator; default 0)
     "minAltitude"  degrees, 0 to 90 (RTML only)
     "imageFolder"  folder for this target's images
     "tracking"     orbital tracking (minor and major planets)
     "dithering"    automatic dithering (default from the profile)
     "exposure", "binning", "count"   dark and bias entries only
All times are the planner's local time: the observatory's when the profile says "Local time at
obs.", else this computer's.

Example:
  {
    "now": "2026-12-06 18:00:00",
    "duskFlats": true,
    "shutdown": true,
    "comments": "Orion and a dark set",
    "targets": [
      {"kind": "coordinates", "name": "M 42", "ra": "05:35:17.3", "dec": "-05 23 28",
       "start": "2026-12-06 20:00:00",
       "imageSets": [{"filter": "L", "exposure": 60, "binning": 1, "count": 3},
                     {"filter": "R", "exposure": 120, "binning": 2, "count": 2}]},
      {"kind": "deep sky", "name": "NGC 2024", "preset": "LRGB"},
      {"kind": "dark", "exposure": 60, "binning": 1, "count": 10}
    ]
  }
)";

/// "Now" pinned by the description: the PC-clock time that gives its planner-local time.
class FixedClock final : public core::Clock {
 public:
  double PcNow() const override { return pcNow; }
  double pcNow = 0;
};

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

/// Nothing is opened: the written file is listed on standard output instead.
class ListWrittenFiles final : public files::DocumentOpener {
 public:
  void OpenDocument(const std::string& path, bool, bool) override { std::cout << path << '\n'; }
};

class NoHandOver final : public files::PostSaveHandOver {
 public:
  void UploadPlan(const std::string&) override {}
  void RunNow(const std::string& planPath) override { std::cout << planPath << '\n'; }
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
  FixedClock fixedClock;
  core::SystemClock systemClock;
  core::SystemTimeZone zone;
  core::Win32Time time(d.Now ? static_cast<const core::Clock&>(fixedClock) : systemClock, zone,
                       settings);
  time.RefreshTimeZone();
  if (d.Now) fixedClock.pcNow = time.LocalToUtc(*d.Now) - time.PcUtcOffsetHours() / 24.0;

  core::Plan plan(settings, time, prompter, [] { return 0.0; });
  if (!files::cli::BuildPlan(d, plan, config)) return kExitRefused;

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

  CommandLineChooser chooser(Absolute(*output), flats);
  FixedComments comments(d.Comments);
  ListWrittenFiles opener;
  NoHandOver handOver;
  NoRtml rtml;
  const files::SaveServices services{chooser, comments, opener, handOver, rtml};
  files::PlanSaver saver(plan, config, startup, prompter, services, files::DefaultWriterContext(),
                         {.RememberFolder = false});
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
