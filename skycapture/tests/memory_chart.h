/*
 * An in-memory SkyChart and an in-memory PlannerLink for the capture tools' tests and the
 * screenshot program. Public fields set what each one reports: program name, capture kind,
 * numbered properties, centre, objects under positions or in the selection, FOVIs, telescope,
 * planner targets and whether the planner runs. Other public fields record what the tools did to
 * them: property writes, redraws, the position asked about, selection clears, planner creations,
 * added objects and the planner location. A test sets the fields, builds a window over them,
 * drives it, and then compares the recording fields with what it expects. The Fail, FailSelect and
 * FailAdd flags turn calls into failures.
 */
#pragma once
// A sky chart in memory for tests and screenshots: properties, objects under positions, FOVIs and
// a telescope, with every write and redraw recorded. Also a planner in memory.

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "skycapture/common/planner_link.h"
#include "skycapture/common/sky_chart.h"

namespace korvo::skycapture::testing {

struct MemoryObject {
  std::vector<std::string> Names;  ///< properties 0.. in order
  std::map<int, double> Numbers;   ///< 56, 57, 59
  bool FailSelect = false;         ///< SelectObject throws
};

class MemoryChart : public SkyChart {
 public:
  std::string Program = "TheSky";
  ClickCapture Kind = ClickCapture::Pointer;
  // The map starts with a latitude, a longitude, the clock flag and a chart Julian date. The wheel
  // and window tests read chart moves back from the kPropChartJd entry, so a test that needs
  // another chart time edits this map directly.
  std::map<int, double> Numbers{{kPropLatitude, 40.5},
                                {kPropLongitude, -105.25},
                                {kPropClockFlag, 1},
                                {kPropChartJd, 2461400.5}};
  std::string Location = "Home";
  SkyPosition CentrePos{5.5, -0.5};
  double CentreSecond = 42.0;
  /// Objects found at a position; any other position finds none.
  std::map<std::pair<int, int>, std::vector<MemoryObject>> At;
  std::vector<MemoryObject> Selection;  ///< selection capture: what is selected
  std::vector<Fovi> FoviList;
  bool Telescope_ = true;
  int ScopeState = 1;
  TelescopeReading Scope{{10.25, 20.5}, 33.0};
  bool Fail = false;  ///< every call throws

  // What happened.
  std::vector<std::pair<int, double>> Writes;
  // Counts redraws. The wheel test expects exactly one redraw for a move that changes the time and
  // none for a roll that moves nothing.
  int Redraws = 0;
  // Set to the point handed to ObjectsAt. The pointer-capture test expects the window-relative
  // point here: the click's screen point minus the probe's window corner.
  std::optional<std::pair<int, int>> AskedAt;
  int Selected = -1;
  // The selection-capture test expects 1 here right after the capture button is clicked.
  int Clears = 0;

  std::string ProgramName() const override { return Program; }
  ClickCapture CaptureKind() const override { return Kind; }
  double Number(int index) override;
  std::string Text(int index) override;
  void SetNumber(int index, double value) override;
  void Redraw() override;
  SkyPosition Centre() override;
  double CentreSecondValue(const SkyPosition&) override;
  int ObjectsAt(int x, int y) override;
  void ClearSelection() override;
  int SelectedObjects() override;
  std::vector<std::string> ObjectNames(int object) override;
  double ObjectNumber(int object, int index) override;
  void SelectObject(int object) override;
  std::vector<Fovi> Fovis() override;
  bool HasTelescope() const override { return Telescope_; }
  int TelescopeState() override;
  TelescopeReading Telescope() override;

 private:
  void Check() const;
  const MemoryObject& Obj(int object) const;
  std::vector<MemoryObject> current_;
};

// A planner target as the tests build it: a name, the Julian date its imaging starts, and its
// length in hours. The window test puts the chart time inside this span or past it.
struct PlanTarget {
  std::string Name;
  double StartJD = 0;
  double ImagingHrs = 0;
};

struct AddedObject {
  std::string Name;
  double Ra, Dec, StartJD, Pa, Sixth;
  // The defaulted equality compares every field, so a test can compare whole recorded additions in
  // one check.
  bool operator==(const AddedObject&) const = default;
};

class MemoryPlanner : public PlannerLink {
 public:
  // When false, the planner reports itself absent. The pointer-capture test sets it false and
  // expects a capture to call Create once.
  bool Running = true;
  bool CanStart = true;
  bool Strict = true;
  int Last = -1;
  std::vector<PlanTarget> Targets;
  bool FailAdd = false;

  std::vector<AddedObject> Added;
  int Creates = 0;
  std::optional<std::pair<double, double>> LatLon;
  std::string LocationName;

  bool Present() override { return Running; }
  bool Create() override;
  void SetLocation(double lat, double lon, const std::string& name) override;
  bool StrictTime() override;
  int TargetCount() override;
  int LastChangedTarget() override;
  std::string Name(int index) override;
  double StartJD(int index) override;
  double ImagingTimeHrs(int index) override;
  void AddObject(const std::string& name, double ra, double dec, double jd, double pa,
                 double sixth) override;

 private:
  void Check() const;
};

}  // namespace korvo::skycapture::testing
