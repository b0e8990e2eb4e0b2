#pragma once
// The planner's automation object as the plan-capture tool uses it. Qt-free; the program binds
// it to the Orrelin.Planner bus proxy, tests to a fake.

#include <stdexcept>
#include <string>

namespace korvo::skycapture {

/// A failed planner call; the text is what the user may be shown.
class PlannerError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class PlannerLink {
 public:
  virtual ~PlannerLink() = default;
  /// True while the object is there. Never starts the planner; a planner that went away is
  /// marked missing here.
  virtual bool Present() = 0;
  /// Creates the object, starting the planner when it is not running. False when it cannot.
  virtual bool Create() = 0;

  // Every call below throws PlannerError on failure and marks the object missing.
  virtual void SetLocation(double latitudeDeg, double longitudeDeg, const std::string& name) = 0;
  virtual bool StrictTime() = 0;
  virtual int TargetCount() = 0;
  virtual int LastChangedTarget() = 0;
  virtual std::string Name(int index) = 0;
  virtual double StartJD(int index) = 0;
  virtual double ImagingTimeHrs(int index) = 0;
  virtual void AddObject(const std::string& name, double raHours, double decDeg, double startJd,
                         double pa, double sixth) = 0;
};

}  // namespace korvo::skycapture
