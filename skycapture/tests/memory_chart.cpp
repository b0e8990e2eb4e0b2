/*
 * Implements the in-memory chart and planner that the capture logic is tested against. Each chart
 * call except Obj first runs Check, which throws SkyChartError while Fail is set, and each planner
 * call except Create runs Check, which throws PlannerError while Running is false. ObjectsAt and
 * SelectedObjects load current_, and the object queries index into that list, so one of them must
 * come first. Writes, redraws, clears, selections and added objects are recorded in public fields
 * for tests to assert on.
 */
#include "skycapture/tests/memory_chart.h"

namespace korvo::skycapture::testing {

void MemoryChart::Check() const {
  if (Fail) throw SkyChartError("The chart went away.");
}

double MemoryChart::Number(int index) {
  Check();
  const auto it = Numbers.find(index);
  if (it == Numbers.end()) throw SkyChartError("no property " + std::to_string(index));
  return it->second;
}

std::string MemoryChart::Text(int index) {
  Check();
  if (index != kPropLocation) throw SkyChartError("no text property " + std::to_string(index));
  return Location;
}

void MemoryChart::SetNumber(int index, double value) {
  Check();
  Numbers[index] = value;
  Writes.emplace_back(index, value);
}

void MemoryChart::Redraw() {
  Check();
  ++Redraws;
}

SkyPosition MemoryChart::Centre() {
  Check();
  return CentrePos;
}

// The position is ignored; CentreSecond is returned for any input.
double MemoryChart::CentreSecondValue(const SkyPosition&) {
  Check();
  return CentreSecond;
}

int MemoryChart::ObjectsAt(int x, int y) {
  Check();
  AskedAt = std::make_pair(x, y);
  const auto it = At.find({x, y});
  // current_ is replaced even for an empty point, so objects from an earlier click cannot be
  // selected.
  current_ = it == At.end() ? std::vector<MemoryObject>{} : it->second;
  return static_cast<int>(current_.size());
}

void MemoryChart::ClearSelection() {
  Check();
  ++Clears;
}

int MemoryChart::SelectedObjects() {
  Check();
  current_ = Selection;
  return static_cast<int>(current_.size());
}

const MemoryObject& MemoryChart::Obj(int object) const {
  // No Check here, since the callers have already run it.
  if (object < 0 || object >= static_cast<int>(current_.size()))
    throw SkyChartError("no object " + std::to_string(object));
  return current_[object];
}

std::vector<std::string> MemoryChart::ObjectNames(int object) {
  Check();
  return Obj(object).Names;
}

double MemoryChart::ObjectNumber(int object, int index) {
  Check();
  const MemoryObject& o = Obj(object);
  const auto it = o.Numbers.find(index);
  if (it == o.Numbers.end()) throw SkyChartError("no object property " + std::to_string(index));
  return it->second;
}

void MemoryChart::SelectObject(int object) {
  Check();
  // A failing object leaves Selected unchanged.
  if (Obj(object).FailSelect) throw SkyChartError("cannot select");
  Selected = object;
}

std::vector<Fovi> MemoryChart::Fovis() {
  Check();
  return FoviList;
}

int MemoryChart::TelescopeState() {
  Check();
  return ScopeState;
}

TelescopeReading MemoryChart::Telescope() {
  Check();
  return Scope;
}

void MemoryPlanner::Check() const {
  if (!Running) throw PlannerError("The planner is not running.");
}

bool MemoryPlanner::Create() {
  ++Creates;
  // Creates counts every call, even when the planner is already running; a stopped planner starts
  // only if CanStart is set.
  if (!Running && CanStart) Running = true;
  return Running;
}

void MemoryPlanner::SetLocation(double lat, double lon, const std::string& name) {
  Check();
  LatLon = std::make_pair(lat, lon);
  LocationName = name;
}

bool MemoryPlanner::StrictTime() {
  Check();
  return Strict;
}

int MemoryPlanner::TargetCount() {
  Check();
  return static_cast<int>(Targets.size());
}

int MemoryPlanner::LastChangedTarget() {
  Check();
  const int last = Last;
  // One-shot: the value is cleared on each read, so later calls return -1 until a test sets Last
  // again.
  Last = -1;
  return last;
}

std::string MemoryPlanner::Name(int index) {
  Check();
  // Targets.at throws std::out_of_range, not PlannerError, for a bad index.
  return Targets.at(index).Name;
}

double MemoryPlanner::StartJD(int index) {
  Check();
  return Targets.at(index).StartJD;
}

double MemoryPlanner::ImagingTimeHrs(int index) {
  Check();
  return Targets.at(index).ImagingHrs;
}

void MemoryPlanner::AddObject(const std::string& name, double ra, double dec, double jd, double pa,
                              double sixth) {
  Check();
  // This check comes after Check, so a stopped planner reports that it is not running before any
  // refusal.
  if (FailAdd) throw PlannerError("Korvo Planner: refused");
  Added.push_back({name, ra, dec, jd, pa, sixth});
}

}  // namespace korvo::skycapture::testing
