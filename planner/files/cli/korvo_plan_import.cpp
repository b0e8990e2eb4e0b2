#include "planner/files/cli/korvo_plan_import.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <ostream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "planner/app/startup.h"
#include "planner/core/observation.h"
#include "planner/core/plan.h"
#include "planner/files/cli/plan_description.h"
#include "planner/files/plan_import.h"
#include "planner/files/save_plan_as.h"
#include "planner/profile/config.h"
#include "planner/profile/settings.h"
#include "planner/time/console_prompter.h"
#include "planner/time/datetime.h"
#include "planner/time/mod_main.h"
#include "planner/time/win32time.h"
#include "platform/os/os.h"
#include "platform/text/text.h"

namespace korvo::files::cli {
namespace {

constexpr int kExitOk = 0;
constexpr int kExitRefused = 1;
constexpr int kExitUsage = 2;

std::string Absolute(const std::string& path) {
  return std::filesystem::absolute(path).lexically_normal().string();
}

/// "2026-12-06 21:30:00": the description's date-time form.
std::string DateTimeText(double d) {
  const core::DateParts p = core::SplitDate(d);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", p.Year, p.Month, p.Day, p.Hour,
                p.Minute, p.Second);
  return buf;
}

/// The save dialogs answered once each: the plan file, and the flat plan where its dialog
/// proposes it.
class OnceChooser final : public FileChooser {
 public:
  explicit OnceChooser(std::string plan) : plan_(std::move(plan)) {}
  std::optional<std::string> ChooseSaveFile(const FileDialogRequest& r) override {
    const bool flat = r.Title == "Save Korvo Auto-Flat Plan";
    if ((flat ? flatShown_ : planShown_)++ > 0) return std::nullopt;
    if (!flat) return plan_;
    return (std::filesystem::path(r.InitialFolder) / r.FileName).string();
  }

 private:
  std::string plan_;
  int planShown_ = 0, flatShown_ = 0;
};

class NoComments final : public CommentSource {
 public:
  std::string Comments() override { return ""; }
};

/// Nothing is opened, uploaded or run: the files written are listed.
class ListFiles final : public DocumentOpener, public PostSaveHandOver, public RtmlExporter {
 public:
  explicit ListFiles(std::ostream& out) : out_(out) {}
  void OpenDocument(const std::string& path, bool, bool) override { out_ << path << '\n'; }
  void UploadPlan(const std::string&) override {}
  void RunNow(const std::string& path) override { out_ << path << '\n'; }
  bool ExportRtml(const std::string&) override { return false; }  // refused before the save

 private:
  std::ostream& out_;
};

const char* KindName(std::int32_t kind) {
  switch (kind) {
    case core::kObsCoordinates:
      return "coordinates";
    case core::kObsMinorPlanet:
      return "minor planet";
    case core::kObsDeepSky:
      return "deep sky";
    case core::kObsCurrentPosition:
      return "current position";
    case core::kObsMajorPlanet:
      return "major planet";
    case core::kObsDark:
      return "dark";
    case core::kObsBias:
      return "bias";
    default:
      return nullptr;
  }
}

}  // namespace

std::string DescribePlan(const core::Plan& plan, double nowLocal) {
  using json = nlohmann::ordered_json;
  const profile::ObservatorySettings& s = plan.Settings();
  const core::Win32Time& time = plan.Time();
  json d;
  d["now"] = DateTimeText(nowLocal);
  if (plan.m_dtDomeOpenTime != 0) d["domeOpen"] = DateTimeText(plan.m_dtDomeOpenTime);
  if (plan.m_dtChillTime != 0) {
    d["chill"] = {{"time", DateTimeText(plan.m_dtChillTime)}, {"temperature", plan.m_iChillTemp}};
  }
  d["duskFlats"] = plan.DuskFlats;
  d["dawnFlats"] = plan.DawnFlats;
  d["shutdown"] = plan.Shutdown;
  json targets = json::array();
  for (int i = 0; i < plan.Count(); ++i) {
    const core::Observation& e = plan.At(i);
    const char* kind = KindName(e.ObsType);
    if (kind == nullptr) {
      throw std::invalid_argument("entry " + std::to_string(i + 1) + " (" + e.name +
                                  ") is a start-up step without a time; a description holds "
                                  "start-up steps only as \"domeOpen\" and \"chill\" times");
    }
    json t;
    t["kind"] = kind;
    if (!s.DisableTiming) t["start"] = DateTimeText(time.JDToLocal(e.StartJD));
    if (e.IsCalType()) {
      t["exposure"] = e.ExposureAt(0);
      t["binning"] = e.BinningAt(0);
      t["count"] = e.CountAt(0);
      targets.push_back(std::move(t));
      continue;
    }
    t["name"] = e.name;
    if (e.ObsType == core::kObsCoordinates) {
      t["ra"] = e.RA;
      t["dec"] = e.Dec;
    }
    if (e.RepeatCount() != 1) t["repeat"] = e.RepeatCount();
    if (!s.HasFilters && e.FilterSetCount() > 1) {
      throw std::invalid_argument(
          "entry " + std::to_string(i + 1) + " (" + e.name + ") has " +
          std::to_string(e.FilterSetCount()) +
          " image sets, and without filters in the profile a description holds one");
    }
    json sets = json::array();
    for (int k = 0; k < e.FilterSetCount(); ++k) {
      json set;
      if (s.HasFilters) set["filter"] = e.FilterAt(k);
      set["exposure"] = e.ExposureAt(k);
      set["binning"] = e.BinningAt(k);
      set["count"] = e.CountAt(k);
      sets.push_back(std::move(set));
    }
    t["imageSets"] = std::move(sets);
    if (s.HasRotator) t["rotatorAngle"] = e.PA;
    if (!e.ImageDir.empty()) t["imageFolder"] = e.ImageDir;
    if (e.OrbitalTracking) t["tracking"] = true;
    t["dithering"] = e.Dithering;
    targets.push_back(std::move(t));
  }
  d["targets"] = std::move(targets);
  return d.dump(2) + "\n";
}

namespace {

int Run(const ImportCommand& c, const ProgramStreams& io, const WriterContext& context) {
  auto usage = [&io](const std::string& problem) {
    io.Err << "korvo-plan: " << problem << "\nTry 'korvo-plan --help'.\n";
    return kExitUsage;
  };
  if (!c.Output && !c.Json) return usage("--import needs -o PLAN.txt or --json OUT.json");
  if (c.Output && (*c.Output == "-" || IsRtmlName(*c.Output))) {
    return usage("--import writes a plan file: give -o PLAN.txt");
  }
  std::optional<double> now;
  if (c.Now) {
    now = ParseDateTime(*c.Now);
    if (!now) return usage("--now needs a date and time like \"2026-12-06 18:00:00\"");
  }
  // A plan is a file: a device could be read forever and a named pipe would wait for a writer.
  std::error_code ec;
  if (std::filesystem::exists(c.Plan, ec) && !std::filesystem::is_regular_file(c.Plan, ec)) {
    io.Err << "korvo-plan: \"" << c.Plan << "\" is not a readable file\n";
    return kExitRefused;
  }
  core::ConsolePrompter prompter(io.Err, c.Yes);
  const std::filesystem::path profilePath = c.Profile
                                                ? std::filesystem::path(*c.Profile)
                                                : os::ConfigFolder() / profile::kProfileFileName;
  if (!std::filesystem::is_regular_file(profilePath)) {
    io.Err << "korvo-plan: no observatory profile at " << profilePath.string()
           << " (start the planner once, or give --profile)\n";
    return kExitRefused;
  }
  profile::Config config(profilePath, prompter);
  const profile::ObservatorySettings settings = profile::LoadSettings(config);
  core::SystemClock systemClock;
  core::SystemTimeZone systemZone;
  DescriptionTime planTime(now, settings, systemClock, systemZone);
  core::Win32Time& time = planTime.Time();
  core::Plan plan(settings, time, prompter, [] { return 0.0; });
  const double nowLocal = time.NowObsLocal();

  // The same import as the window's, without its dialogs: the report goes to standard error
  // and the profile's plans folder is left as it is.
  core::StartupState startup;
  ImportServices services;
  services.RememberFolder = false;
  const ImportResult result = PlanImporter(plan, config, startup, prompter, std::move(services))
                                  .ImportFile(Absolute(c.Plan));
  io.Err << text::Cp1252ToUtf8(result.Report);
  if (!result.Clean()) {
    io.Err << "korvo-plan: " << c.Plan << " was not imported whole; nothing written\n";
    return kExitRefused;
  }

  std::string description;
  if (c.Json) {
    try {
      description = DescribePlan(plan, nowLocal);
    } catch (const std::invalid_argument& e) {
      io.Err << "korvo-plan: " << e.what() << "; nothing written\n";
      return kExitRefused;
    }
  }
  if (c.Json) {
    const std::string json = Absolute(*c.Json);
    if (text::SameFile(json, Absolute(c.Plan)) || text::SameFile(json, profilePath) ||
        (c.Output && text::SameFile(json, Absolute(*c.Output)))) {
      io.Err << "korvo-plan: --json would write over the plan or the profile; nothing written\n";
      return kExitRefused;
    }
  }
  const std::vector<ProtectedFile> protectedFiles = {
      {Absolute(c.Plan), "the imported plan (\"" + c.Plan + "\")"}};
  if (c.Output) {
    std::string documents = core::GetMyDocumentsPath();
    while (documents.size() > 1 && documents.back() == '/') documents.pop_back();
    startup.DefaultPlansFolder =
        documents.empty() ? "Korvo Astronomy/Plans"
                          : (documents == "/" ? "" : documents) + "/Korvo Astronomy/Plans";
    startup.LastPlansFolder =
        config.GetProfile("Tessary", "LastPlansFolder", startup.DefaultPlansFolder);
    SaveOptions options;
    options.RememberFolder = false;
    options.Protected = protectedFiles;
    if (c.Json) options.Protected.push_back({Absolute(*c.Json), "the description to write"});
    OnceChooser chooser(Absolute(*c.Output));
    NoComments comments;
    ListFiles listing(io.Out);
    const SaveServices saveServices{chooser, comments, listing, listing, listing};
    PlanSaver saver(plan, config, startup, prompter, saveServices, context, std::move(options));
    if (!saver.SavePlanAs()) {
      io.Err << "korvo-plan: no plan written\n";
      return kExitRefused;
    }
  }
  if (c.Json) {
    const std::string json = Absolute(*c.Json);
    text::AtomicWriteFile(json, description);
    io.Out << json << '\n';
  }
  return kExitOk;
}

}  // namespace

int RunImport(const ImportCommand& command, const ProgramStreams& io,
              const WriterContext& context) {
  try {
    return Run(command, io, context);
  } catch (const profile::ProgramEnd& e) {
    return e.ExitCode == 0 ? kExitRefused : e.ExitCode;
  } catch (const std::exception& e) {
    io.Err << "korvo-plan: " << e.what() << '\n';
    return kExitRefused;
  }
}

}  // namespace korvo::files::cli
