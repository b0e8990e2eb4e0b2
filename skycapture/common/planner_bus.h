#pragma once
// The planner's automation object through the Orrelin.Planner proxy generated from the contract.

#include <QDBusConnection>
#include <QString>
#include <memory>

#include "skycapture/common/planner_link.h"

class PlannerProxy;

namespace korvo::skycapture {

class PlannerBus final : public PlannerLink {
 public:
  explicit PlannerBus(const QDBusConnection& bus, const QString& service = "Orrelin.Planner");
  ~PlannerBus() override;

  bool Present() override;
  bool Create() override;
  void SetLocation(double latitudeDeg, double longitudeDeg, const std::string& name) override;
  bool StrictTime() override;
  int TargetCount() override;
  int LastChangedTarget() override;
  std::string Name(int index) override;
  double StartJD(int index) override;
  double ImagingTimeHrs(int index) override;
  void AddObject(const std::string& name, double raHours, double decDeg, double startJd, double pa,
                 double sixth) override;

 private:
  /// Throws PlannerError (and marks the object missing) when the last call failed.
  void CheckLast();
  [[noreturn]] void Lost(const class QDBusError& error);

  QDBusConnection bus_;
  QString service_;
  std::unique_ptr<PlannerProxy> proxy_;  ///< null while the object is missing
};

}  // namespace korvo::skycapture
