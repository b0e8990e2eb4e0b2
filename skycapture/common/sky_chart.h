#pragma once
// What the capture tools ask of a planetarium: the chart document's properties by index, its
// centre, the objects under a click or the current selection, the field-of-view indicators and
// the telescope. Two bindings implement it: the designed chart program over the session bus and
// Stellarium over its Remote Control HTTP interface. Qt-free.

#include <stdexcept>
#include <string>
#include <vector>

namespace korvo::skycapture {

/// Any failure of the chart program (gone, refused, bad answer). The text is for people.
class SkyChartError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// Document property indices the tools use.
inline constexpr int kPropLatitude = 0;   ///< degrees
inline constexpr int kPropLongitude = 1;  ///< degrees, passed on as the chart gives it
inline constexpr int kPropClockFlag = 5;  ///< 1: the chart clock follows the computer clock
inline constexpr int kPropChartJd = 9;    ///< the chart's date-time, Julian date (UTC)
inline constexpr int kPropLocation = 63;  ///< location name (text)
/// Object property indices: names are 0 to 9, these are numbers.
inline constexpr int kObjRaHours = 56;  ///< J2000 right ascension, hours
inline constexpr int kObjDecDeg = 57;   ///< J2000 declination, degrees
inline constexpr int kObjSixth = 59;    ///< handed to the planner unchanged

/// Field-of-view indicator reference types.
inline constexpr int kFoviScreen = 0;
inline constexpr int kFoviTelescope = 2;
/// A screen indicator whose angle says nothing about the sky (Stellarium's marker while north is
/// not up): neither kind of capture takes it.
inline constexpr int kFoviSkyUnknown = 1;

struct Fovi {
  bool Visible = false;
  double PositionAngleDeg = 0;
  int Reference = kFoviScreen;
  double OffsetX = 0, OffsetY = 0;  ///< from the chart centre
};

struct SkyPosition {
  double RaHours = 0;  ///< J2000
  double DecDeg = 0;   ///< J2000
};

/// The telescope's position converted to J2000 and the value read from the telescope object that
/// the planner gets as its sixth AddObject value.
struct TelescopeReading {
  SkyPosition J2000;
  double Sixth = 0;
};

/// How a clicked object is found: the object under a pointer position in the chart window, or
/// the chart's own selection, polled after clearing it.
enum class ClickCapture { Pointer, Selection };

class SkyChart {
 public:
  virtual ~SkyChart() = default;

  /// The program's name in texts the user reads ("TheSky", "Stellarium").
  virtual std::string ProgramName() const = 0;
  virtual ClickCapture CaptureKind() const = 0;

  virtual double Number(int index) = 0;
  virtual std::string Text(int index) = 0;
  virtual void SetNumber(int index, double value) = 0;
  virtual void Redraw() = 0;

  /// The chart centre, J2000.
  virtual SkyPosition Centre() = 0;
  /// The second value of the chart's conversion of a centre position (handed on unchanged).
  virtual double CentreSecondValue(const SkyPosition& centre) = 0;

  /// Pointer capture: the number of objects under a position in the chart window (pixels from
  /// its top-left corner); they are then addressed 0 to count - 1.
  virtual int ObjectsAt(int x, int y) = 0;
  /// Selection capture: clears the chart's selection.
  virtual void ClearSelection() = 0;
  /// Selection capture: the number of selected objects now (0 while nothing is selected).
  virtual int SelectedObjects() = 0;

  /// The names (text properties 0 to 9) the object has, as the chart gives them.
  virtual std::vector<std::string> ObjectNames(int object) = 0;
  virtual double ObjectNumber(int object, int index) = 0;
  virtual void SelectObject(int object) = 0;

  virtual std::vector<Fovi> Fovis() = 0;

  /// False when the chart cannot drive a telescope at all.
  virtual bool HasTelescope() const = 0;
  /// 1: connected.
  virtual int TelescopeState() = 0;
  virtual TelescopeReading Telescope() = 0;
};

}  // namespace korvo::skycapture
