#pragma once
// The capture tools' rules that need no window: the chart program's version rule, the wheel's
// time steps, the field-of-view indicator check, the pick list of a click's names and the
// prefix question. Qt-free.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "skycapture/common/sky_chart.h"

namespace korvo::skycapture {

/// The version of the chart program's server file ("6.0.0.34"): four parts, accepted when the
/// first is above 6, or the second above 0, or the third above 0, or the fourth above 33.
bool VersionAccepted(std::string_view version);

/// Mouse-button and key bits of a wheel event as the tools receive them.
inline constexpr int kWheelLeft = 1, kWheelRight = 2, kWheelShift = 4, kWheelCtrl = 8,
                     kWheelMiddle = 16;
/// Minutes one notch moves the chart clock for these buttons: none 10, Shift 30, Ctrl 1, middle
/// button 60, any other combination 0.
int MinutesPerNotch(int buttons);
/// Notches in a wheel delta (120 a notch), rounded to the nearest, ties to even.
int WheelNotches(int delta);
/// Days the chart clock moves for one wheel event.
double WheelStepDays(int buttons, int delta);

/// Messages that name the chart program or speak of its indicators.
struct ChartTexts {
  std::string Program;  ///< "TheSky"
  std::string TooManyFovis;
  std::string NeedTelescopeFovi;
  std::string FoviNotCentred;
  std::string NeedScreenFovi;
  std::string CenterSkyTip;    ///< cmdCenterSky's tool tip
  std::string DispFoviTip;     ///< cmdDispFOVI's tool tip
  std::string NoTelescopeTip;  ///< cmdScopeCoords's tool tip when the chart has no telescope
};
ChartTexts TextsFor(const SkyChart& chart);
ChartTexts TheSkyTexts();
ChartTexts StellariumTexts();

enum class FoviNeed { Screen, Telescope };
struct FoviCheck {
  bool Passed = false;
  std::string Message;         ///< the information message when not passed
  double PositionAngle = 999;  ///< the one visible indicator's angle in [0, 360), else 999
};
FoviCheck CheckFovis(const std::vector<Fovi>& fovis, FoviNeed need, const ChartTexts& texts);

/// One pick-list entry: the trimmed name and the object it belongs to.
struct NameEntry {
  std::string Text;
  int Object = 0;
};
/// The objects' names in order, trimmed, each text once (the first object that has it keeps
/// it); empty names are left out.
std::vector<NameEntry> PickList(const std::vector<std::vector<std::string>>& namesPerObject);

/// A name holding ": " may lose the part before it: the question to ask, and the name on Yes
/// (everything after the first ": "). nullopt when the name has no ": ".
struct PrefixQuestion {
  std::string Question;
  std::string Shortened;
};
std::optional<PrefixQuestion> AskAboutPrefix(std::string_view name);

}  // namespace korvo::skycapture
