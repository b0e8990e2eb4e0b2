// korvo-plan: writes an observing plan (and its auto-flat plan), or the plan as an RTML
// document, from a JSON plan description, through the same admission checks, writers and
// export as the planner window.

#include "planner/files/cli/korvo_plan_run.h"

#include <cmath>
#include <ctime>
#include <exception>
#include <filesystem>
#include <istream>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "catalog/loader/loader.h"
#include "planner/app/startup.h"
#include "planner/core/plan.h"
#include "planner/files/cli/korvo_plan_import.h"
#include "planner/files/cli/plan_description.h"
#include "planner/files/cli/schedule_description.h"
#include "planner/files/rtml_export.h"
#include "planner/files/run_now.h"
#include "planner/files/save_plan_as.h"
#include "planner/files/upload.h"
#include "planner/profile/config.h"
#include "planner/profile/settings.h"
#include "planner/sky/check.h"
#include "planner/sky/gallet_lookup.h"
#include "planner/sky/night_chart.h"
#include "planner/sky/report.h"
#include "planner/sky/zone_note.h"
#include "planner/time/console_prompter.h"
#include "planner/time/mod_main.h"
#include "planner/time/win32time.h"
#include "platform/os/os.h"
#include "platform/text/text.h"

namespace korvo::files::cli {
namespace {

constexpr int kExitOk = 0;
constexpr int kExitRefused = 1;  // the plan or its description was refused; nothing written
constexpr int kExitUsage = 2;
constexpr int kExitSkyWarnings = 3;  ///< --strict: the plan was written, the sky check warned
                                     ///< or a scheduled target found no place

constexpr const char* kHelp = R"(Usage: korvo-plan [OPTIONS] INPUT.json
Writes a Korvo observing plan from a JSON plan description, and the auto-flat plan beside it
when the description asks for dusk or dawn flats and the profile enables flat plans; or writes
the plan as an RTML document for a queue scheduler.

Options:
  -o, --output PLAN.txt   the plan file to write (else "output" in the JSON); "-" writes the
                          plan to standard output; a name containing ".rtml" anywhere writes
                          an RTML document, as --rtml does
      --rtml OUT.rtml     write the plan as an RTML document (the name must contain ".rtml")
      --flats FLATS.txt   the flat plan (else "flatsOutput" in the JSON), used when the
                          profile asks for flat plan names ("Specify file name"; without it
                          the plans folder) or when the plan goes to standard output;
                          otherwise the flat plan is written beside the plan
      --profile FILE      the observatory profile (else "profile" in the JSON, else the
                          user's ActiveProfile.xml in ~/.config/Korvo Planner)
      --yes               answer Yes to the planner's questions (default: No)
      --upload            after the save, offer the plan and its flat plan to the remote
                          observatory of the profile (ObsDomain, ObsUsername, ObsPassword)
                          as the planner does; --yes answers its question. The exit status
                          is 1 unless the server answered every upload with status 200
      --test-login        no INPUT.json: test the profile's remote login and print the
                          server's answer; the exit status is 1 unless it was status 200
      --check             after the save, check every target against the sky at its planned
                          time (altitude, twilight, the Moon) and print the warnings
      --strict            as --check, and the exit status is 3 when there is a warning
                          or a scheduled target found no place
      --sky-report FILE.csv   after the save, write one CSV row per entry with its sky
                          figures (altitudes, Sun, Moon, warnings). The target's
                          altitudes (the columns marked "refracted") are observed, with
                          refraction; the Sun's ("SunHighest", marked "unrefracted") is
                          its centre without refraction, as twilight is reckoned. With
                          timing disabled the slot figures are left empty
      --chart FILE.svg    after the save, write the night chart: every target's altitude
                          over the night with its planned slot, twilight and the Moon (needs
                          the observatory's site; the planner's Night Chart window shows the
                          same picture)
      --import PLAN.txt   read a Korvo plan back through the planner's import (the report
                          goes to standard error) and write it with -o PLAN.txt (as a
                          description is saved), --json OUT.json (a description that
                          korvo-plan reads back to the same plan), or both; no INPUT.json.
                          With --profile, --yes and --now "2026-12-06 18:00:00" (the
                          present, planner-local: past wait times move to the next day
                          from it). A plan that does not compile, holds what the planner
                          cannot represent (#sets, #chain, #chainscript, #minsettime,
#pointing, #trackon, #autoguide, an unknown filter), or has an
                          entry the planner refuses: exit status 1, nothing written
  -h, --help              this text
      --version           the version
RTML options, each in place of the same value of the description's "rtml" object:
      --project NAME      the scheduler's project, created there when new (required)
      --observer NAME     the scheduler's observer (default: your login name)
      --sky CONDITION     the minimum sky condition: Excellent, Good (default), Fair, Poor
      --no-moon           no Moon avoidance (default: distance 15 and width 6 degrees)
      --single-plan NAME  one request named NAME holding every target, scheduled as a unit
                          (use with caution); default: one request per target
      --min-alt DEG       the single plan's minimum altitude, 0 to 90 (default 0: none)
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
-o -). Nothing is opened or started, nothing is uploaded without --upload, and the profile
file is never changed.

Only a regular file is replaced, through a temporary file, and a link is followed to the file
it leads to. A folder, device, pipe, socket or read-only file is refused, and so are the
profile and the description themselves. The plan and its flat plan are replaced together or
not at all.

The JSON description (every field but "targets" optional):
  "profile", "output", "flatsOutput"   paths as the options above
  "now"          the present, for reproducible plans: "2026-12-06 18:00:00"
  "domeOpen"     time to open the dome: "2026-12-06 18:30:00"
  "chill"        {
  "time" : "2026-12-06 18:15:00", "temperature" : -20}
  "duskFlats", "dawnFlats", "shutdown"   true or false
  "location"     {
  "name" : "...", "latitude" : "40 26 46", "longitude" : -79.98}
  "comments"     text for the top of the plan (lines separated by \n)
  "targets"      the entries in order, each an object with
     "kind"         coordinates, deep sky, minor planet, major planet, current position,
                    dark or bias
     "name"         the target name (dark and bias entries are named from their frames)
     "ra", "dec"    coordinates only: hours and degrees, decimal numbers or texts such as
                    "05:35:17.3" and "-05 23 28"
     "fromImage"    coordinates only, in place of "ra" and "dec": a plate-solved FITS image;
                    the target takes its position, its name (unless "name" is given) and,
                    with a rotator, its angle (unless "rotatorAngle" is given)
     "start"        "after previous" (default: about 10 s after the previous entry ends, or
                    10 minutes from now for the first), a time today "21:30" (tomorrow when
                    more than 12 hours gone), or "2026-12-06 21:30:00"
     "repeat"       how many times the whole group of image sets is taken (default 1)
     "imageSets"    [{"exposure": 60, "binning": 1, "count": 3}]; missing values take the
                    profile's defaults. With filters in the profile each set names one,
                    {"filter": "L", ...}, and a target may have several; without, one set
     "preset"       the display name of a stored preset, in place of "imageSets"
     "rotatorAngle" degrees, 0 up to 360 (with a rotator; default 0)
     "minAltitude"  degrees, 0 to 90: the target's own lowest altitude. --check and the
                    chart hold the target to it in place of HorizonAlt; an RTML document
                    gives it as the horizon of the target's own request
     "imageFolder"  folder for this target's images
     "tracking"     orbital tracking (minor and major planets)
     "dithering"    automatic dithering (default from the profile)
     "exposure", "binning", "count"   dark and bias entries only
     An entry may instead stand for the objects of a file in a clipboard format, added as
     the window's import adds them (each about 10 s after the one before it ends):
     {"import": "mosaic" | "skytools" | "thesky data", "file": "list.txt", ...} with
     "start" (default: 1 s after the earliest start the import dialog allows: 1 minute
     from now, or about 10 s after the plan's last row), "minAltitude" (default 45 for a
     mosaic, else 0), "dithering"; a mosaic takes "rotatorAngle" and, with filters, the
     "preset" of its frames (default: the first stored preset); the lists need
     "imageSets" or "preset". A file its format does not read gets the format's message.
  "site"         {"latitude": 52.1, "longitude": "-4 30", "elevation": 120}: the
                 observatory for --check and --sky-report in place of the profile's
                 ObsLatitude, ObsLongitude and ObsElevation (north and east positive)
  "schedule"     {"night": "2026-12-18", "darkness": "astronomical"}: the planner places
                 every target without a "start" in the night that begins on the evening of
                 that date (needs the site): the most priority-weighted time first, then
                 each target near its highest, then short slews. A placed target stays above
                 its "minAltitude" (else HorizonAlt), in its darkness ("astronomical", the
                 Sun below -18 degrees, or "nautical", below -12) and at least MoonMinSep
                 from the Moon for its whole slot; targets with a "start" keep it; darks and
                 biases without one follow the last target. Each target may give
                 "priority" (1 highest to 5, default 3) and "darkness". Targets that find no
                 place are left out and listed on standard error with the reason
  "rtml"         the RTML export's values, as the options above: "project" (required for an
                 RTML document), "observer", "skyCondition" ("Excellent", "Good", "Fair",
                 "Poor"), "moonAvoidance" (true or false), "singlePlan" (the plan's name;
                 absent: one request per target), "minAltitude" (single plan only; a number
                 or a text, 0 to 90)
All times are the planner's local time: the observatory's when the profile says "Local time at
obs.", else this computer's.

The sky checks need the observatory's site (the profile's ObsLatitude and ObsLongitude, or
"site"); without one they say so once and check nothing. They never refuse or change a target:
the plan is written first, then the warnings follow on standard error in plan order ("M 42
sinks below 10 deg at 02:14, 36 min before its slot ends"). A target's limit is its
"minAltitude", else the profile's HorizonAlt (10); twilight is the Sun above DarkSunAlt (-12);
the Moon is too close within MoonMinSep (30). Minor planets, the current position and
calibration frames have no position here and are not checked. The sky is known from 1960 on:
a plan that starts earlier is refused before anything is written when a sky check is asked
for. All times keep one offset from UTC all night: this computer's as the program starts, or
the observatory's. On a night when the clocks change a note says so ("Times are UTC-6 all
night; clocks change at 02:00"), here and on the chart.

An RTML document holds coordinates, minor-planet and major-planet targets: a deep-sky,
current-position, dark or bias entry is refused with the planner's text and nothing is
written. Start-up steps, flats, shutdown, location, comments, image folders and tracking have
no place in it (a note says so); the scheduler chooses the times.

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

RTML example, for the same profile:
  korvo-plan --rtml orion.rtml --sky Fair orion.json
with orion.json:
  {
    "now": "2026-12-06 18:00:00",
    "rtml": {"project": "Winter nebulae", "observer": "Observer"},
    "targets": [
      {"kind": "coordinates", "name": "M 42", "ra": "05:35:17.3", "dec": "-05 23 28",
       "minAltitude": 30, "imageSets": [{"exposure": 60, "binning": 1, "count": 3}]},
      {"kind": "major planet", "name": "Jupiter",
       "imageSets": [{"exposure": 0.5, "count": 20}]}
    ]
  }
)";

/// The PC zone's offset from UTC (hours east) at an instant, from the C library's zone rules (TZ
/// or the system's zone): for the note on a night across a clock change.
double SystemZoneOffsetAt(double jdUtc) {
  constexpr double kJdOfUnixEpoch = 2440587.5;
  const auto secs = static_cast<std::time_t>(std::llround((jdUtc - kJdOfUnixEpoch) * 86400));
  std::tm parts{};
  if (localtime_r(&secs, &parts) == nullptr) return 0;
  return static_cast<double>(parts.tm_gmtoff) / 3600.0;
}

/// The save dialogs answered from the command line: each dialog gives its file once; shown
/// again (after a No to a portability question) it is cancelled.
class CommandLineChooser final : public FileChooser {
 public:
  CommandLineChooser(std::string plan, std::optional<std::string> flats)
      : plan_(std::move(plan)), flats_(std::move(flats)) {}
  std::optional<std::string> ChooseSaveFile(const FileDialogRequest& r) override {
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

class FixedComments final : public CommentSource {
 public:
  explicit FixedComments(std::string text) : text_(std::move(text)) {}
  std::string Comments() override { return text_; }

 private:
  std::string text_;
};

/// Nothing is opened: the written file is listed instead (on standard output, or on standard
/// error when the plan itself goes to standard output).
class ListWrittenFiles final : public DocumentOpener {
 public:
  explicit ListWrittenFiles(std::ostream& out) : out_(out) {}
  void OpenDocument(const std::string& path, bool, bool) override { out_ << path << '\n'; }

 private:
  std::ostream& out_;
};

/// Nothing is started here; with --upload the files written go to the remote observatory.
class CommandLineHandOver final : public PostSaveHandOver {
 public:
  CommandLineHandOver(std::ostream& out, RemoteObservatory* remote,
                      const profile::ObservatorySettings& settings)
      : out_(out), remote_(remote), settings_(settings) {}
  void UploadPlan(const std::string& path) override {
    if (remote_ == nullptr) return;
    const RemoteOutcome outcome = remote_->UploadPlan(
        path, settings_.ObsName,
        RemoteLogin{settings_.ObsDomain, settings_.ObsUsername, settings_.ObsPassword});
    ++uploads_;
    if (outcome != RemoteOutcome::Accepted) allAccepted_ = false;
  }
  void RunNow(const std::string& planPath) override { out_ << planPath << '\n'; }
  /// Every file written was uploaded and the server answered each with status 200.
  bool AllAccepted() const noexcept { return uploads_ > 0 && allAccepted_; }

 private:
  std::ostream& out_;
  RemoteObservatory* remote_;
  const profile::ObservatorySettings& settings_;
  int uploads_ = 0;
  bool allAccepted_ = true;
};

/// The export dialog answered from the description and the command line: OK with their values.
class FixedRtmlDialog final : public RtmlExportDialog {
 public:
  explicit FixedRtmlDialog(RtmlExportChoices choices) : choices_(std::move(choices)) {}
  RtmlExportChoices Show() override { return choices_; }

 private:
  RtmlExportChoices choices_;
};

struct Options {
  std::optional<std::string> output, rtml, flats, profile;
  std::optional<std::string> importPlan, json, now;  ///< --import, --json, --now
  std::string input;
  bool yes = false;
  bool upload = false, testLogin = false;
  bool check = false, strict = false;
  std::optional<std::string> skyReport;
  std::optional<std::string> chart;
  RtmlOptions rtmlValues;
  std::string rtmlOptionGiven;  ///< the first RTML option on the command line, for messages
};

/// The description's "site", standing in for the profile's.
std::optional<sky::Site> SiteOf(const PlanDescription& d) {
  if (!d.Site) return std::nullopt;
  return sky::Site{d.Site->Latitude, d.Site->Longitude, d.Site->Elevation};
}

std::string Absolute(const std::string& path) {
  return std::filesystem::absolute(path).lexically_normal().string();
}

class Program {
 public:
  Program(const ProgramStreams& io, const WriterContext& context) : io_(io), context_(context) {}

  int Main(const std::vector<std::string>& args);

 private:
  int Usage(const std::string& problem) {
    io_.Err << "korvo-plan: " << problem << "\nTry 'korvo-plan --help'.\n";
    return kExitUsage;
  }
  int Run(const Options& opt);
  /// Runs `body`; a program end or any failure becomes the refusal exit code.
  template <typename Body>
  int Guarded(Body body) {
    try {
      return body();
    } catch (const profile::ProgramEnd& e) {
      return e.ExitCode == 0 ? kExitRefused : e.ExitCode;
    } catch (const std::exception& e) {
      io_.Err << "korvo-plan: " << e.what() << '\n';
      return kExitRefused;
    }
  }
  /// --test-login: the profile's remote login against its server.
  int TestLogin(const Options& opt);
  /// The profile file: --profile, else the description's, else the user's.
  static std::filesystem::path ProfilePath(const Options& opt,
                                           const std::optional<std::string>& described);
  /// --check, --strict, --sky-report and --chart on the saved plan.
  int CheckSky(const Options& opt, const PlanDescription& d, const core::Plan& plan,
               const profile::ObservatorySettings& settings, const core::Win32Time& time,
               gallet::Catalog* catalog);

  const ProgramStreams& io_;
  const WriterContext& context_;
};

int Program::Main(const std::vector<std::string>& args) {
  Options opt;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::optional<std::string>& into) {
      if (i + 1 >= args.size()) return false;
      into = args[++i];
      return true;
    };
    auto rtmlValue = [&](std::optional<std::string>& into) {
      if (opt.rtmlOptionGiven.empty()) opt.rtmlOptionGiven = a;
      return value(into);
    };
    RtmlOptions& r = opt.rtmlValues;
    if (a == "-h" || a == "--help") {
      io_.Out << kHelp;
      return kExitOk;
    } else if (a == "--check") {
      opt.check = true;
    } else if (a == "--strict") {
      opt.check = opt.strict = true;
    } else if (a == "--sky-report") {
      if (!value(opt.skyReport)) return Usage(a + " needs a file name");
    } else if (a == "--chart") {
      if (!value(opt.chart)) return Usage(a + " needs a file name");
    } else if (a == "--yes") {
      opt.yes = true;
    } else if (a == "--upload") {
      opt.upload = true;
    } else if (a == "--test-login") {
      opt.testLogin = true;
    } else if (a == "-o" || a == "--output") {
      if (!value(opt.output)) return Usage(a + " needs a file name");
    } else if (a == "--rtml") {
      if (!value(opt.rtml)) return Usage(a + " needs a file name");
    } else if (a == "--flats") {
      if (!value(opt.flats)) return Usage(a + " needs a file name");
    } else if (a == "--import") {
      if (!value(opt.importPlan)) return Usage(a + " needs a plan file");
    } else if (a == "--json") {
      if (!value(opt.json)) return Usage(a + " needs a file name");
    } else if (a == "--now") {
      if (!value(opt.now)) return Usage(a + " needs a date and time");
    } else if (a == "--profile") {
      if (!value(opt.profile)) return Usage(a + " needs a file name");
    } else if (a == "--project") {
      if (!rtmlValue(r.Project)) return Usage(a + " needs a name");
    } else if (a == "--observer") {
      if (!rtmlValue(r.Observer)) return Usage(a + " needs a name");
    } else if (a == "--sky") {
      if (!rtmlValue(r.Sky)) return Usage(a + " needs Excellent, Good, Fair or Poor");
    } else if (a == "--single-plan") {
      if (!rtmlValue(r.SinglePlan)) return Usage(a + " needs the plan's name");
    } else if (a == "--min-alt") {
      if (!rtmlValue(r.MinAlt)) return Usage(a + " needs degrees");
    } else if (a == "--no-moon") {
      if (opt.rtmlOptionGiven.empty()) opt.rtmlOptionGiven = a;
      r.NoMoon = true;
    } else if (a.size() > 1 && a[0] == '-') {
      return Usage("unknown option " + a);
    } else if (!opt.input.empty()) {
      return Usage("one plan description at a time");
    } else {
      opt.input = a;
    }
  }
  if (opt.importPlan) {
    if (!opt.input.empty()) return Usage("--import takes no plan description");
    if (opt.rtml || opt.flats || opt.check || opt.skyReport || opt.chart || opt.upload ||
        opt.testLogin || !opt.rtmlOptionGiven.empty()) {
      return Usage("--import takes -o, --json, --profile, --now and --yes only");
    }
    return RunImport({*opt.importPlan, opt.output, opt.json, opt.profile, opt.now, opt.yes}, io_,
                     context_);
  }
  if (opt.json || opt.now) return Usage("--json and --now go with --import PLAN.txt");
  if (opt.testLogin) {
    if (!opt.input.empty()) return Usage("--test-login takes no plan description");
    return Guarded([&] { return TestLogin(opt); });
  }
  if (opt.input.empty()) return Usage("no plan description given");
  if (opt.upload && opt.rtml) return Usage("--upload is for plan files, not RTML documents");
  if (opt.rtml && opt.output) return Usage("give either -o or --rtml, not both");
  if (opt.rtml && !IsRtmlName(*opt.rtml)) {
    return Usage("--rtml needs a file name containing \".rtml\"");
  }
  return Guarded([&] { return Run(opt); });
}

int Program::Run(const Options& opt) {
  core::ConsolePrompter prompter(io_.Err, opt.yes);
  PlanDescription d;
  try {
    const std::string json = opt.input == "-"
                                 ? std::string(std::istreambuf_iterator<char>(io_.In), {})
                                 : text::ReadFileBytes(opt.input);
    d = ParsePlanDescription(json);
  } catch (const std::exception& e) {
    io_.Err << "korvo-plan: " << opt.input << ": " << e.what() << '\n';
    return kExitRefused;
  }
  const std::optional<std::string> output = opt.rtml     ? opt.rtml
                                            : opt.output ? opt.output
                                                         : d.Output;
  if (!output) return Usage("no plan file: give -o PLAN.txt or \"output\" in the description");
  const bool toStdout = *output == "-";
  const bool rtml = IsRtmlName(*output);
  if (!rtml && !opt.rtmlOptionGiven.empty()) {
    return Usage(opt.rtmlOptionGiven + " is for an RTML document: give --rtml OUT.rtml");
  }
  if (rtml && opt.flats) return Usage("--flats is for a plan file; an RTML document has no flats");
  std::optional<std::string> flats = opt.flats ? opt.flats : d.FlatsOutput;
  if (flats) flats = Absolute(*flats);

  // The export dialog's values are settled before anything else, as OK settles them.
  RtmlExportChoices choices;
  if (rtml) {
    if (!opt.rtmlValues.Project && !(d.Rtml && d.Rtml->Project)) {
      return Usage(
          "the RTML export needs a project: give --project NAME or \"project\" in "
          "\"rtml\"");
    }
    try {
      choices = ResolveRtmlChoices(d.Rtml, opt.rtmlValues, context_.LoginName);
    } catch (const DescriptionError& e) {
      io_.Err << "korvo-plan: " << e.what() << '\n';
      return kExitRefused;
    }
  }

  if (opt.upload && (rtml || toStdout)) {
    return Usage("--upload sends plan files: give -o PLAN.txt, not " +
                 std::string(toStdout ? "-o -" : "an RTML document"));
  }

  const std::filesystem::path profilePath = ProfilePath(opt, d.Profile);
  if (!std::filesystem::is_regular_file(profilePath)) {
    io_.Err << "korvo-plan: no observatory profile at " << profilePath.string()
            << " (start the planner once, or give --profile)\n";
    return kExitRefused;
  }

  profile::Config config(profilePath, prompter);
  const profile::ObservatorySettings settings = profile::LoadSettings(config);
  if (opt.upload &&
      !RemoteLogin{settings.ObsDomain, settings.ObsUsername, settings.ObsPassword}.Complete()) {
    io_.Err << "korvo-plan: --upload needs the remote observatory's domain, user name and "
               "password in the profile (ObsDomain, ObsUsername, ObsPassword); nothing written\n";
    return kExitRefused;
  }
  if (toStdout && (d.DuskFlats || d.DawnFlats) && settings.EnableFlatPlans && !flats) {
    return Usage(
        "-o - writes the plan to standard output; give --flats FLATS.txt for its auto-flat "
        "plan");
  }
  if (opt.chart && !sky::SiteFrom(settings, SiteOf(d))) {
    // Checked before anything is written: the plan without its chart would be half the job.
    io_.Err << "korvo-plan: --chart needs the observatory's site: ObsLatitude and ObsLongitude "
               "in the profile, or \"site\" in the description; nothing written\n";
    return kExitRefused;
  }
  if (d.Schedule && !sky::SiteFrom(settings, SiteOf(d))) {
    io_.Err << "korvo-plan: \"schedule\" needs the observatory's site: ObsLatitude and "
               "ObsLongitude in the profile, or \"site\" in the description; nothing written\n";
    return kExitRefused;
  }
  if (d.Schedule && settings.DisableTiming) {
    io_.Err << "korvo-plan: \"schedule\" places targets in time, and the profile disables timing "
               "(DisableTiming); nothing written\n";
    return kExitRefused;
  }
  core::SystemClock systemClock;
  core::SystemTimeZone systemZone;
  DescriptionTime planTime(d.Now, settings, systemClock, systemZone);
  core::Win32Time& time = planTime.Time();

  // The deep-sky catalog checks names as the Add Target dialog does; without the component any
  // name passes, as there.
  const gallet::CreateResult catalog = gallet::CreateObject(gallet::kProgId);
  std::vector<std::string> notes;
  core::Plan plan(settings, time, prompter, [] { return 0.0; });
  bool built = false;
  // A scheduled night's targets without a start wait for the night's planning.
  std::vector<std::pair<const TargetDescription*, std::unique_ptr<core::Observation>>> deferred;
  BuildServices build{catalog.object.get(), &notes, rtml};
  if (d.Schedule) build.Deferred = &deferred;
  try {
    built = BuildPlan(d, plan, config, build);
  } catch (...) {
    for (const std::string& note : notes) io_.Err << "korvo-plan: " << note << '\n';
    throw;
  }
  for (const std::string& note : notes) io_.Err << "korvo-plan: " << note << '\n';
  if (!built) return kExitRefused;
  bool unplaced = false;
  if (d.Schedule) {
    const ScheduledNight night = PlaceScheduledTargets(
        d, deferred, plan, *sky::SiteFrom(settings, SiteOf(d)),
        catalog.object ? sky::CatalogLookup(*catalog.object) : sky::DeepSkyLookup{});
    if (night.Refused) return kExitRefused;
    for (const UnplacedTarget& u : night.Unplaced) {
      io_.Err << "korvo-plan: not placed: " << u.Name << ": " << u.Reason << '\n';
    }
    unplaced = !night.Unplaced.empty();
  }

  // The sky checks come after the save: one that cannot be made is told before anything is
  // written, not after the plan.
  if ((opt.check || opt.skyReport || opt.chart) && sky::SiteFrom(settings, SiteOf(d))) {
    if (const std::optional<std::string> problem = sky::SkyTimeProblem(plan)) {
      io_.Err << "korvo-plan: " << *problem << "; nothing written\n";
      return kExitRefused;
    }
  }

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

  SaveOptions options;
  options.WarnUnwritable = false;  // the notes above named them per field
  options.RememberFolder = false;
  // The description is never written over, whether named or read from standard input.
  options.Protected.push_back(
      opt.input == "-"
          ? ProtectedFile{"/proc/self/fd/0", "the plan description (standard input)"}
          : ProtectedFile{Absolute(opt.input), "the plan description (\"" + opt.input + "\")"});
  if (toStdout) options.PlanStream = &io_.Out;

  CommandLineChooser chooser(toStdout ? std::string() : Absolute(*output), flats);
  FixedComments comments(d.Comments);
  std::ostream& listing = toStdout ? io_.Err : io_.Out;
  ListWrittenFiles opener(listing);
  InPlaceTransfer inPlace;
  RemoteObservatory remote(prompter, inPlace);
  CommandLineHandOver handOver(listing, opt.upload ? &remote : nullptr, settings);
  FixedRtmlDialog dialog(choices);
  RtmlExport exporter(plan, prompter, dialog, opener, context_, config.ProfilePath(),
                      options.Protected);
  const SaveServices services{chooser, comments, opener, handOver, exporter};
  PlanSaver saver(plan, config, startup, prompter, services, context_, std::move(options));
  if (!saver.SavePlanAs()) {
    io_.Err << (rtml ? "korvo-plan: no RTML document written\n" : "korvo-plan: no plan written\n");
    return kExitRefused;
  }
  // An upload that was declined, refused or not answered with 200 fails the run, whatever the
  // sky checks say: the plan did not reach the observatory.
  const bool uploaded = !opt.upload || handOver.AllAccepted();
  if (!opt.check && !opt.skyReport && !opt.chart) return uploaded ? kExitOk : kExitRefused;
  const int checked = CheckSky(opt, d, plan, settings, time, catalog.object.get());
  if (!uploaded) return kExitRefused;
  return opt.strict && unplaced ? kExitSkyWarnings : checked;
}

std::filesystem::path Program::ProfilePath(const Options& opt,
                                           const std::optional<std::string>& described) {
  if (opt.profile) return *opt.profile;
  if (described) return *described;
  return os::ConfigFolder() / profile::kProfileFileName;
}

int Program::TestLogin(const Options& opt) {
  core::ConsolePrompter prompter(io_.Err, opt.yes);
  const std::filesystem::path profilePath = ProfilePath(opt, std::nullopt);
  if (!std::filesystem::is_regular_file(profilePath)) {
    io_.Err << "korvo-plan: no observatory profile at " << profilePath.string()
            << " (start the planner once, or give --profile)\n";
    return kExitRefused;
  }
  profile::Config config(profilePath, prompter);
  const profile::ObservatorySettings settings = profile::LoadSettings(config);
  InPlaceTransfer inPlace;
  RemoteObservatory remote(prompter, inPlace);
  const RemoteOutcome outcome =
      remote.TestLogin({settings.ObsDomain, settings.ObsUsername, settings.ObsPassword});
  return outcome == RemoteOutcome::Accepted ? kExitOk : kExitRefused;
}

int Program::CheckSky(const Options& opt, const PlanDescription& d, const core::Plan& plan,
                      const profile::ObservatorySettings& settings, const core::Win32Time& time,
                      gallet::Catalog* catalog) {
  const sky::SkyCheck check =
      sky::CheckPlan(plan, settings, SiteOf(d),
                     catalog != nullptr ? sky::CatalogLookup(*catalog) : sky::DeepSkyLookup{});
  if (check.note) io_.Err << "korvo-plan: " << *check.note << '\n';
  if (check.night) {
    // A night across a clock change: the times above keep the evening's offset.
    const std::optional<std::string> zone = sky::ZoneChangeNote(
        time, check.night->startJd - 1.0 / 24, check.night->endJd + 1.0 / 24, SystemZoneOffsetAt);
    if (zone) io_.Err << "korvo-plan: sky: " << *zone << '\n';
  }
  if (opt.check) {
    for (const sky::SkyWarning& w : check.warnings)
      io_.Err << "korvo-plan: sky: " << w.text << '\n';
  }
  if (opt.skyReport) {
    // The report is written like every other file: atomically, never over a non-regular file.
    text::AtomicWriteFile(Absolute(*opt.skyReport), sky::SkyReportCsv(check, time));
    (opt.output && *opt.output == "-" ? io_.Err : io_.Out) << Absolute(*opt.skyReport) << '\n';
  }
  if (opt.chart) {
    // The same document as the window's Save Image, "now" from the description's clock.
    const std::optional<sky::NightChart> chart =
        sky::BuildNightChart(plan, check, time.NowJD(), {SystemZoneOffsetAt});
    text::AtomicWriteFile(Absolute(*opt.chart), sky::NightChartSvg(*chart));
    (opt.output && *opt.output == "-" ? io_.Err : io_.Out) << Absolute(*opt.chart) << '\n';
  }
  return opt.strict && !check.warnings.empty() ? kExitSkyWarnings : kExitOk;
}

}  // namespace

int RunKorvoPlan(const std::vector<std::string>& args, const ProgramStreams& io,
                 const WriterContext& context) {
  return Program(io, context).Main(args);
}

}  // namespace korvo::files::cli
