#include "planner/automation/planner.h"

#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>

#include "planner/core/observation.h"
#include "planner/core/plan.h"
#include "planner/profile/settings.h"
#include "planner/time/datetime.h"
#include "platform/automation/automation_error.h"

namespace korvo::automation {

namespace {

// The plan core throws std::invalid_argument on a start or position that is not finite; outside
// numbers are refused here first, with an automation error naming the argument.
void RequireFinite(const char* what, double value) {
  if (!std::isfinite(value)) {
    throw AutomationError(kObjectError, kAppTitle, std::string(what) + " is not a finite number");
  }
}

std::int16_t To16(int value) {
  if (value < std::numeric_limits<std::int16_t>::min() ||
      value > std::numeric_limits<std::int16_t>::max()) {
    throw AutomationError(kOverflow, kAppTitle, "Overflow");
  }
  return static_cast<std::int16_t>(value);
}

}  // namespace

Planner::Planner(core::Plan& plan, profile::ObservatorySettings& settings, profile::Config& config,
                 WindowHost& window, StartMode mode)
    : plan_(plan), settings_(settings), config_(config), window_(window), mode_(mode) {}

void Planner::CallFrom(const std::string& client) {
  clients_.insert(client);
  const bool first = !hadCall_;
  hadCall_ = true;
  if (mode_ == StartMode::Automation && first) {
    settings_ = profile::LoadSettings(config_);
    window_.Show();
    shown_ = true;
  }
}

Lifetime Planner::ClientLeft(const std::string& client) {
  if (clients_.erase(client) == 0) return Lifetime::Serving;
  return RetryUnload();
}

Lifetime Planner::RetryUnload() {
  if (mode_ != StartMode::Automation || !shown_ || handedToUser_ || !clients_.empty()) {
    return Lifetime::Serving;
  }
  if (window_.ModalDialogOpen()) return Lifetime::WaitingForDialog;
  if (window_.Unload()) return Lifetime::Ended;
  handedToUser_ = true;
  return Lifetime::Serving;
}

bool Planner::EndsWhenIdle() const noexcept { return mode_ == StartMode::Automation && !hadCall_; }

bool Planner::StrictTime() const { return !settings_.DisableTiming; }

void Planner::SetLongitude(double degrees) {
  RequireFinite("Longitude", degrees);
  plan_.Longitude = degrees;
}

void Planner::SetLatitude(double degrees) {
  RequireFinite("Latitude", degrees);
  plan_.Latitude = degrees;
}

void Planner::SetLocationName(const std::string& name) { plan_.LocationName = name; }

void Planner::SetObsTimeFromUTC(double hours) {
  RequireFinite("ObsTimeFromUTC", hours);
  const auto single = static_cast<float>(hours);
  if (!std::isfinite(single)) {
    throw AutomationError(kObjectError, kAppTitle,
                          "ObsTimeFromUTC is too large for a single-precision number");
  }
  settings_.ObsTimeFromUTC = single;
}

void Planner::AddObject(const std::string& name, double RA, double Dec, double StartJD, double PA,
                        double MinAlt) {
  RequireFinite("RA", RA);
  RequireFinite("Dec", Dec);
  RequireFinite("StartJD", StartJD);
  RequireFinite("PA", PA);
  RequireFinite("MinAlt", MinAlt);
  // The list shows every start as a time of day: a start outside the calendar's years (a
  // modified Julian date, 0) could never be shown.
  try {
    core::SplitDate(plan_.Time().JDToLocal(StartJD));
  } catch (const std::out_of_range&) {
    throw AutomationError(kObjectError, kAppTitle,
                          "StartJD is not a Julian date of the years 100 to 9999");
  }
  auto obs = std::make_unique<core::Observation>(settings_);
  obs->ObsType = core::kObsCoordinates;
  obs->RA = RA;
  obs->Dec = Dec;
  obs->name = name;
  obs->StartJD = StartJD;
  obs->PA = PA;
  obs->MinAlt = settings_.DisableTiming ? 0 : MinAlt;
  if (settings_.DefImageDither) obs->Dithering = true;
  // The client is not told whether the target was accepted.
  plan_.AddObservation(std::move(obs), true);
}

const core::Plan& Planner::Rows() const { return plan_; }

void Planner::CheckIndex(std::int16_t Index) const {
  if (Index < 0 || Index >= Rows().Count()) {
    throw AutomationError(kIndexOutOfBounds, kAppTitle, kIndexOutOfBoundsText);
  }
}

std::string Planner::name(std::int16_t Index) const {
  CheckIndex(Index);
  return Rows().At(Index).name;
}

double Planner::StartJD(std::int16_t Index) const {
  CheckIndex(Index);
  return Rows().At(Index).StartJD;
}

double Planner::ImagingTime(std::int16_t Index) const {
  CheckIndex(Index);
  return Rows().TotalTimeSpan(Index);
}

std::int16_t Planner::TargetCount() const { return To16(Rows().Count()); }

std::int16_t Planner::LastChangedTarget() { return To16(plan_.LastUpdateTarget()); }

std::int16_t Planner::PeekLastChangedTarget() {
  const int row = plan_.LastUpdateTarget();
  plan_.SetLastUpdateTarget(row);
  return To16(row);
}

}  // namespace korvo::automation
