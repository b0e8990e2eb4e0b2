#include "planner/automation/planner.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>

#include "planner/core/observation.h"
#include "planner/core/plan.h"
#include "planner/profile/prefs_ranges.h"
#include "planner/profile/settings.h"
#include "planner/time/datetime.h"
#include "platform/automation/automation_error.h"
#include "platform/text/number.h"

namespace korvo::automation {

namespace {

// The plan core throws std::invalid_argument on a start or position that is not finite; outside
// numbers are refused here first, with an automation error naming the argument.
void RequireFinite(const char* what, double value) {
  if (!std::isfinite(value)) {
    throw AutomationError(kObjectError, kAppTitle, std::string(what) + " is not a finite number");
  }
}

/// Characters of UTF-8 text (bytes that do not continue a character).
std::size_t CharacterCount(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

/// A number as a message shows it.
std::string Text(double value) { return text::ShortestDecimal(value); }

/// A value the dialogs would refuse is refused here too, naming the argument or property.
void RequireWithin(const char* what, double value, double minimum, double maximum,
                   const char* unit) {
  RequireFinite(what, value);
  if (value < minimum || value > maximum) {
    throw AutomationError(kObjectError, kAppTitle,
                          std::string(what) + " (" + Text(value) + ") is outside " + Text(minimum) +
                              " to " + Text(maximum) + unit);
  }
}

/// The same, with the range of the preferences' box `control`.
void RequireAsPrefs(const char* what, double value, const char* control, const char* unit) {
  const auto range = profile::PrefsFieldRange(control);
  if (!range) throw std::logic_error(std::string("no range for ") + control);
  RequireWithin(what, value, range->first, range->second, unit);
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
  if (departed_.count(client) == 0) clients_.insert(client);
  const bool first = !hadCall_;
  hadCall_ = true;
  if (mode_ == StartMode::Automation && first) {
    settings_ = profile::LoadSettings(config_);
    window_.Show();
    shown_ = true;
  }
}

Lifetime Planner::CallDone(const std::string& client) {
  return departed_.count(client) != 0 ? RetryUnload() : Lifetime::Serving;
}

Lifetime Planner::ClientLeft(const std::string& client) {
  departed_.insert(client);
  clients_.erase(client);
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
  RequireAsPrefs("Longitude", degrees, "txtObsLongitude", " degrees");
  plan_.Longitude = degrees;
}

void Planner::SetLatitude(double degrees) {
  RequireAsPrefs("Latitude", degrees, "txtObsLatitude", " degrees");
  plan_.Latitude = degrees;
}

void Planner::SetLocationName(const std::string& name) { plan_.LocationName = name; }

void Planner::SetObsTimeFromUTC(double hours) {
  RequireAsPrefs("ObsTimeFromUTC", hours, "txtUTCOffset", " hours");
  settings_.ObsTimeFromUTC = static_cast<float>(hours);
}

void Planner::AddObject(const std::string& name, double RA, double Dec, double StartJD, double PA,
                        double MinAlt) {
  // What the target dialog would refuse. A name is one line of the list: a very long one would
  // slow every later add for every client.
  if (text::TrimBlanks(name).empty()) {
    throw AutomationError(kObjectError, kAppTitle, "name is empty");
  }
  if (CharacterCount(name) > kMaxNameLength) {
    throw AutomationError(kObjectError, kAppTitle,
                          "name is longer than " + std::to_string(kMaxNameLength) + " characters");
  }
  RequireWithin("RA", RA, 0, 24, " hours");
  RequireWithin("Dec", Dec, -90, 90, " degrees");
  RequireFinite("StartJD", StartJD);
  RequireFinite("PA", PA);
  RequireWithin("MinAlt", MinAlt, 0, 90, " degrees");
  // TargetCount and the row positions are 16-bit for every client.
  if (plan_.Count() >= std::numeric_limits<std::int16_t>::max()) {
    throw AutomationError(kObjectError, kAppTitle,
                          "the plan is full: TargetCount cannot pass " +
                              std::to_string(std::numeric_limits<std::int16_t>::max()));
  }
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
  window_.DrawChangesLater();
  // The client is not told whether the target was accepted; a refused one leaves no mark.
  if (!plan_.AddObservation(std::move(obs), true)) plan_.SetLastUpdateTarget(-1);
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
