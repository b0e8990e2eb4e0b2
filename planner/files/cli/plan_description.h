#pragma once
// The JSON plan description that korvo-plan reads: plan-level values and the targets in order.
// Parsing checks the shape and the texts; building runs every target through AddObservation,
// the same admission the planner window uses.

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "planner/files/clipboard_import.h"
#include "planner/files/rtml_export.h"
#include "planner/time/win32time.h"

namespace korvo::core {
class Observation;
class Plan;
}  // namespace korvo::core
namespace korvo::profile {
class Config;
struct ObservatorySettings;
}  // namespace korvo::profile
namespace korvo::gallet {
class Catalog;
}

namespace korvo::files::cli {

/// A description that cannot be used; the message says where and why. Nothing is written then.
class DescriptionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ImageSetDescription {
  std::string Filter;
  std::optional<double> Exposure;  ///< seconds; default DefImageInterval
  std::optional<std::int64_t> Binning, Count;
};

struct StartDescription {
  enum Kind { AfterPrevious, DateTime, TimeOfDay } How = AfterPrevious;
  double Local = 0;  ///< planner-local day-count date-time (DateTime) or fraction of a day
};

struct TargetDescription {
  std::string Where;  ///< "target 2" for messages
  std::int32_t ObsType = 0;
  std::string Name;
  std::optional<double> RA, Dec;  ///< hours, degrees
  /// A plate-solved FITS image whose name, RA, Dec and rotator angle the target takes (as the
  /// Add Target dialog's "From Image" button fills them); coordinates targets only.
  std::optional<std::string> FromImage;
  StartDescription Start;
  std::int64_t Repeat = 1;
  std::vector<ImageSetDescription> ImageSets;
  std::string Preset;
  std::optional<double> RotatorAngle;
  double MinAlt = 0;
  std::string ImageFolder;
  bool Tracking = false;
  std::optional<bool> Dithering;
  // Dark and bias frames.
  std::optional<double> CalExposure;
  std::optional<std::int64_t> CalBinning, CalCount;
  /// An entry that stands for the objects of a file in a clipboard format ("import"): each
  /// becomes a coordinates target, as the window's import of the same text makes them.
  std::optional<files::ClipboardFormat> Import;
  std::string ImportFile;
  /// A scheduled night's values: 1 (highest) to 5, and "astronomical" or "nautical".
  std::optional<std::int64_t> Priority;
  std::optional<std::string> Darkness;
};

/// "schedule": the night whose targets without a "start" are placed by the planner.
struct ScheduleDescription {
  double Night = 0;  ///< planner-local day-count date of the night's evening
  std::string Darkness = "astronomical";
};

/// The "rtml" object: the values the RTML export's dialog would be given.
struct RtmlDescription {
  std::optional<std::string> Project, Observer;
  std::optional<RtmlSky> SkyCondition;
  std::optional<bool> MoonAvoidance;
  std::optional<std::string> SinglePlan;  ///< the plan name; absent: one request per target
  std::optional<double> MinAltitude;      ///< degrees, checked as the dialog's OK checks it
};

/// The observatory's site for the sky checks, in place of the profile's.
struct SiteDescription {
  double Latitude = 0;   ///< degrees, north positive
  double Longitude = 0;  ///< degrees, east positive
  double Elevation = 0;  ///< metres
};

struct PlanDescription {
  std::optional<std::string> Profile, Output, FlatsOutput;
  std::optional<double> Now;  ///< planner-local day-count date-time
  std::optional<double> DomeOpen, ChillTime;
  std::int16_t ChillTemp = -20;
  bool DuskFlats = false, DawnFlats = false, Shutdown = false;
  std::string LocationName;
  double Latitude = 0, Longitude = 0;
  std::string Comments;
  std::vector<TargetDescription> Targets;
  std::optional<RtmlDescription> Rtml;
  std::optional<SiteDescription> Site;
  std::optional<ScheduleDescription> Schedule;
};

/// Parses and checks the JSON text. Throws DescriptionError (malformed JSON with the parser's
/// position, unknown fields or kinds, missing values, RA/Dec or times that do not read).
PlanDescription ParsePlanDescription(std::string_view json);

/// The command line's RTML options; each one given overrides the description's value.
struct RtmlOptions {
  std::optional<std::string> Project, Observer, Sky, SinglePlan, MinAlt;
  bool NoMoon = false;
};

/// The export dialog's values, as OK would hand them back (Answer 1): the description's "rtml"
/// object with the options over it; the observer defaults to `loginName`, the sky to "Good",
/// moon avoidance to on, the mode to separate plans and a single plan's minimum altitude to 0.
/// Throws DescriptionError where OK would stay disabled (no project, a blank observer or plan
/// name) or where it refuses the minimum altitude (with the dialog's texts).
RtmlExportChoices ResolveRtmlChoices(const std::optional<RtmlDescription>& description,
                                     const RtmlOptions& options, const std::string& loginName);

/// The RTML sky condition named by `text` ("Excellent", "Good", "Fair", "Poor"; any case).
std::optional<RtmlSky> ParseRtmlSky(std::string_view text);

/// What BuildPlan checks names against and where it reports what does not stop the plan.
struct BuildServices {
  /// The deep-sky catalog when its component is installed: a deep-sky name must be in it, as
  /// the Add Target dialog requires. Null: any name passes.
  gallet::Catalog* Catalog = nullptr;
  /// Receives warnings ("warning: ...") and notes ("note: ...") in order; null drops them.
  std::vector<std::string>* Notes = nullptr;
  /// The plan goes to an RTML document: notes say which values it has no place for, and no
  /// character needs a warning (the document keeps every one).
  bool ForRtml = false;
  /// A scheduled night: targets without a "start" (imports aside) are built and checked but not
  /// added; they are handed here, in order, for the night's planning.
  std::vector<std::pair<const TargetDescription*, std::unique_ptr<core::Observation>>>* Deferred =
      nullptr;
};

/// Sets the plan-level values and adds the targets in order. Returns false when the planner
/// refused a target (its message went to the plan's prompter); throws DescriptionError for a
/// value the planner's dialogs would not accept (with their texts where they have one).
bool BuildPlan(const PlanDescription& description, core::Plan& plan, profile::Config& config,
               const BuildServices& services = {});

/// The planner's time for a description. With "now" pinned the PC clock stands at that moment
/// and the time zone is read for that moment as well, so one description gives the same plan on
/// any date; without it, the machine's clock and time zone. The zone is read on construction.
class DescriptionTime {
 public:
  DescriptionTime(std::optional<double> now, const profile::ObservatorySettings& settings,
                  const core::Clock& machineClock, core::TimeZoneSource& machineZone);
  ~DescriptionTime();
  DescriptionTime(const DescriptionTime&) = delete;
  DescriptionTime& operator=(const DescriptionTime&) = delete;
  core::Win32Time& Time() noexcept { return *time_; }

 private:
  class PinnedClock;
  class ZoneAt;
  std::unique_ptr<PinnedClock> pinnedClock_;
  std::unique_ptr<ZoneAt> pinnedZone_;
  std::unique_ptr<core::Win32Time> time_;
};

/// Day-count date-time from "YYYY-MM-DD HH:MM[:SS]" (or with "T"); nullopt when it does not read.
std::optional<double> ParseDateTime(std::string_view text);
/// Fraction of a day from "HH:MM[:SS]"; nullopt when it does not read.
std::optional<double> ParseTimeOfDay(std::string_view text);

}  // namespace korvo::files::cli
