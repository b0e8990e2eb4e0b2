#pragma once
// The target dialog's rules without the window: which controls are enabled, what OK builds
// from the fields, how an edit is applied, and the fill from a plate-solved image.

#include <optional>
#include <string>
#include <string_view>

namespace korvo::core {
class Observation;
class Plan;
class Win32Time;
}  // namespace korvo::core
namespace korvo::gallet {
class Catalog;
}
namespace korvo::fits {
class Plate;
}
namespace korvo::profile {
struct ObservatorySettings;
}

namespace korvo::dialogs {

enum class TargetKind { Coordinates, DeepSky, MinorPlanet, MajorPlanet, ScopePosition };

/// The kind shown for an entry's ObsType (coordinates for anything else).
TargetKind KindOf(int obsType);

inline constexpr const char* kNoAngle = "n/a";
inline constexpr const char* kRaDecNotNumbers =
    "Either the RA or Dec are not decimal or sexagesimal numbers.";
inline constexpr const char* kBadAngle =
    "The imager rotator angle is not a decimal number between 0 and 359 degrees.";
inline constexpr const char* kBadMinAlt =
    "The minimum altitude is not a decimal number between 0 and 90 degrees.";
inline constexpr const char* kFirstTarget = "This must be the first or only target in your plan!";
inline constexpr const char* kNotMajorPlanet =
    "The target name must be a valid major planet name (not Moon, but Pluto is OK).";
/// The line under the name box for a deep-sky name the catalog does not hold.
inline constexpr const char* kNotInCatalog =
    "Not in the catalog: catalog names have a blank before the number, as in M 42";
inline constexpr const char* kNotSolved =
    "The image has not been plate-solved. Accurate coordinates are not available";

/// What RefreshTargetControls reads.
struct TargetInputs {
  TargetKind Kind = TargetKind::Coordinates;
  std::string Name;
  std::string Angle;  ///< the angle box as it is
  bool HasRotator = false;
  bool DisableTiming = false;
  bool RemoteObs = false;
  bool CatalogPresent = false;
  bool NameKnown = false;  ///< NameAcceptable's answer (the catalog's, for a deep-sky name)
  double Start = 0;        ///< picker value, planner-local day-count
  double Now = 0;          ///< NowObsLocal
};

/// What RefreshTargetControls sets.
struct TargetControls {
  bool ClearRaDec = false;
  bool RaDecEnabled = false;
  bool FromImageEnabled = false;
  bool AngleEnabled = false;
  std::string Angle;  ///< the angle box afterwards
  bool OrbitalTrackingEnabled = false;
  bool SearchEnabled = false;
  bool SearchVisible = false;
  bool StartTimeVisible = false;
  bool FolderVisible = false;
  bool OkEnabled = false;
};

TargetControls RefreshTargetControls(const TargetInputs& in);

/// The name check: not empty; a major planet only by a planet's name (any case, not the Moon);
/// a deep-sky name, while the catalog exists, only when the catalog knows it (a record the
/// catalog cannot read counts as unknown).
bool NameAcceptable(TargetKind kind, std::string_view name, gallet::Catalog* catalog);

/// Why the name check refuses a name that is not empty (kNotInCatalog, kNotMajorPlanet); empty
/// when it passes or the box is empty. `nameKnown` is NameAcceptable's answer.
std::string NameRefusal(TargetKind kind, std::string_view name, bool nameKnown);

/// The fields OK reads.
struct TargetForm {
  TargetKind Kind = TargetKind::Coordinates;
  std::string Name, RA, Dec, Angle, MinAlt;
  std::string FolderText;    ///< txtImageDir
  std::string ChosenFolder;  ///< the folder as stored
  bool Dithering = false;
  bool OrbitalTracking = false;
  double Start = 0;  ///< planner-local day-count
};

/// The values OK gives an entry.
struct TargetValues {
  std::string name;
  double RA = 0, Dec = 0, PA = 0, StartJD = 0, MinAlt = 0;
  int ObsType = 0;
  std::string ImageDir;
  bool OrbitalTracking = false, Dithering = false;
};

struct TargetBuild {
  std::optional<TargetValues> Values;
  std::string Error;  ///< the first failing check's message when Values is empty
};

/// A rotator-angle box read as a number from 0 up to (not including) 360; nullopt otherwise.
std::optional<double> ReadRotatorAngle(std::string_view text);
/// A minimum-altitude box read as a number from 0 to 90; nullopt otherwise.
std::optional<double> ReadMinAltitude(std::string_view text);

/// OK's steps 1 to 7, in order; the first failing check gives its message.
TargetBuild BuildTarget(const TargetForm& form, bool hasRotator, const core::Win32Time& time);

/// The values an entry holds now (to restore a refused edit).
TargetValues TakeValues(const core::Observation& entry);
void CopyInto(const TargetValues& values, core::Observation& entry);

/// Edit mode's step 8: `entry` (a row of `plan`) takes `values` and the plan re-checks its
/// times. When the check refuses, the entry gets its old values back and false returns.
bool ApplyTargetEdit(core::Plan& plan, core::Observation& entry, const TargetValues& values);

/// Add mode's step 8: a new entry with `values`, through AddObservation.
bool AddTarget(core::Plan& plan, const profile::ObservatorySettings& settings,
               const TargetValues& values);

/// What the "From Image" button fills in.
struct ImageFill {
  std::string Name, RA, Dec, Angle;
};

/// Reads the image's header through `plate` and gives the texts for name, RA, Dec and angle
/// (every value is read before any is given). Not solved: `Message` is kNotSolved and `Title`
/// the application title; a reader error: its description and source.
struct ImageFillResult {
  std::optional<ImageFill> Fill;
  std::string Message;
  std::string Title;
};
ImageFillResult FillFromImage(fits::Plate& plate, const std::string& path, bool hasRotator);

/// A target's values from an image, for callers without the dialog (korvo-plan): the same fill
/// as the button, with its texts read back as the dialog's OK reads them. `Message` and `Title`
/// as FillFromImage when there is no target.
struct ImageTarget {
  std::string Name;
  double RA = 0;   ///< hours
  double Dec = 0;  ///< degrees
  double PA = 0;   ///< degrees; 0 without a rotator
};
struct ImageTargetResult {
  std::optional<ImageTarget> Target;
  std::string Message;
  std::string Title;
};
ImageTargetResult TargetFromImage(fits::Plate& plate, const std::string& path, bool hasRotator);

/// The rotator angle for an image: 180 - roll, or -roll (+360 below 0) when mirrored; "0.0"
/// format, with "360.0" shown as "0.0".
std::string ImageAngleText(double rollDeg, double arcsecPerPixelVert);

/// InitForEdit's texts: RA "05:34:31.94", Dec "22 00 52.2", angle "0.0" format.
std::string EditRaText(double raHours);
std::string EditDecText(double decDeg);
std::string AngleText(double deg);

}  // namespace korvo::dialogs
