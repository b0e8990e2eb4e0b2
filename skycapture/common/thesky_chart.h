#pragma once
// The designed chart program over the session bus: bus name TheSky6.TheSky, object /TheSky,
// contract data/dbus/TheSky6.TheSky.xml (typed proxy generated from it).

#include <QDBusConnection>
#include <QString>
#include <memory>
#include <optional>
#include <string>

#include "skycapture/common/sky_chart.h"

class TheSkyProxy;

namespace korvo::skycapture {

inline constexpr const char* kTheSkyBusName = "TheSky6.TheSky";
inline constexpr const char* kTheSkyPath = "/TheSky";
inline constexpr const char* kTheSkyNotInstalled =
    "TheSky 6 does not appear to be installed on this system.";
inline constexpr const char* kTheSkyTooOld =
    "TheSky version 6.0.0.34 or later is required. Please install the latest hotfix.";

/// The start-up checks: the name is activatable or owned, and its version is accepted. nullopt
/// when both pass, else the message to show before the program ends.
std::optional<std::string> CheckTheSky(const QDBusConnection& bus);

class TheSkyChart final : public SkyChart {
 public:
  explicit TheSkyChart(const QDBusConnection& bus, const QString& service = kTheSkyBusName);
  ~TheSkyChart() override;

  std::string ProgramName() const override { return "TheSky"; }
  ClickCapture CaptureKind() const override { return ClickCapture::Pointer; }
  double Number(int index) override;
  std::string Text(int index) override;
  void SetNumber(int index, double value) override;
  void Redraw() override;
  SkyPosition Centre() override;
  double CentreSecondValue(const SkyPosition& centre) override;
  int ObjectsAt(int x, int y) override;
  void ClearSelection() override {}
  int SelectedObjects() override { return 0; }
  std::vector<std::string> ObjectNames(int object) override;
  double ObjectNumber(int object, int index) override;
  void SelectObject(int object) override;
  std::vector<Fovi> Fovis() override;
  bool HasTelescope() const override { return true; }
  int TelescopeState() override;
  TelescopeReading Telescope() override;

 private:
  std::unique_ptr<TheSkyProxy> proxy_;
};

}  // namespace korvo::skycapture
