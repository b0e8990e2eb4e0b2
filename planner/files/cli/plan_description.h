#pragma once
// The JSON plan description that korvo-plan reads: plan-level values and the targets in order.
// Parsing checks the shape and the texts; building runs every target through AddObservation,
// the same admission the planner window uses.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace korvo::core {
class Plan;
}
namespace korvo::profile {
class Config;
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
};

/// Parses and checks the JSON text. Throws DescriptionError (malformed JSON with the parser's
/// position, unknown fields or kinds, missing values, RA/Dec or times that do not read).
PlanDescription ParsePlanDescription(std::string_view json);

/// Sets the plan-level values and adds the targets in order. Returns false when the planner
/// refused a target (its message went to the plan's prompter); throws DescriptionError for a
/// value the planner's dialogs would not accept (with their texts where they have one).
bool BuildPlan(const PlanDescription& description, core::Plan& plan, profile::Config& config);

/// Day-count date-time from "YYYY-MM-DD HH:MM[:SS]" (or with "T"); nullopt when it does not read.
std::optional<double> ParseDateTime(std::string_view text);
/// Fraction of a day from "HH:MM[:SS]"; nullopt when it does not read.
std::optional<double> ParseTimeOfDay(std::string_view text);

}  // namespace korvo::files::cli
