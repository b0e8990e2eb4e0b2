#include "planner/dialogs/target_rules.h"

#include <cmath>
#include <exception>
#include <memory>

#include "catalog/catalog.h"
#include "planner/core/observation.h"
#include "planner/core/plan.h"
#include "planner/dialogs/folders.h"
#include "planner/dialogs/start_time.h"
#include "planner/time/win32time.h"
#include "platform/automation/automation_error.h"
#include "platform/fits/plate.h"
#include "platform/text/number.h"
#include "platform/text/planet_names.h"
#include "platform/text/sexagesimal.h"

namespace korvo::dialogs {

TargetKind KindOf(int obsType) {
  switch (obsType) {
    case core::kObsMinorPlanet:
      return TargetKind::MinorPlanet;
    case core::kObsDeepSky:
      return TargetKind::DeepSky;
    case core::kObsCurrentPosition:
      return TargetKind::ScopePosition;
    case core::kObsMajorPlanet:
      return TargetKind::MajorPlanet;
    default:
      return TargetKind::Coordinates;
  }
}

TargetControls RefreshTargetControls(const TargetInputs& in) {
  TargetControls c;
  c.Angle = in.Angle;
  switch (in.Kind) {
    case TargetKind::ScopePosition:
      c.ClearRaDec = true;
      c.Angle = kNoAngle;
      break;
    case TargetKind::DeepSky:
    case TargetKind::MinorPlanet:
    case TargetKind::MajorPlanet:
      c.ClearRaDec = true;
      if (in.HasRotator) {
        c.AngleEnabled = true;
        if (c.Angle == kNoAngle) c.Angle.clear();
      } else {
        c.Angle = kNoAngle;
      }
      c.OrbitalTrackingEnabled = in.Kind != TargetKind::DeepSky;
      c.SearchEnabled = in.Kind == TargetKind::DeepSky;
      break;
    case TargetKind::Coordinates:
      c.RaDecEnabled = true;
      c.FromImageEnabled = true;
      if (in.HasRotator) {
        c.AngleEnabled = true;
        if (c.Angle == kNoAngle) c.Angle = "0";
      } else {
        c.Angle = kNoAngle;
      }
      break;
  }
  c.StartTimeVisible = !in.DisableTiming;
  c.SearchVisible = in.CatalogPresent;
  c.FolderVisible = !in.RemoteObs;
  bool nameOk = !in.Name.empty();
  if (nameOk && (in.Kind == TargetKind::MajorPlanet ||
                 (in.Kind == TargetKind::DeepSky && in.CatalogPresent))) {
    nameOk = in.NameKnown;
  }
  c.OkEnabled = nameOk && StartAllowed(in.Start, in.Now, in.DisableTiming);
  return c;
}

bool NameAcceptable(TargetKind kind, std::string_view name, gallet::Catalog* catalog) {
  if (name.empty()) return false;
  if (kind == TargetKind::MajorPlanet) return text::IsMajorPlanetName(name);
  if (kind != TargetKind::DeepSky || catalog == nullptr) return true;
  try {
    return catalog->SelectObject(name);
  } catch (const AutomationError&) {
    return false;
  }
}

std::string NameRefusal(TargetKind kind, std::string_view name, bool nameKnown) {
  if (nameKnown || text::TrimBlanks(name).empty()) return {};
  if (kind == TargetKind::MajorPlanet) return kNotMajorPlanet;
  if (kind == TargetKind::DeepSky) return kNotInCatalog;
  return {};
}

std::optional<double> ReadRotatorAngle(std::string_view text) {
  const std::optional<double> pa = text::ParseDouble(text);
  if (!pa || !std::isfinite(*pa) || *pa < 0 || *pa >= 360) return std::nullopt;
  return pa;
}

std::optional<double> ReadMinAltitude(std::string_view text) {
  const std::optional<double> minAlt = text::ParseDouble(text);
  if (!minAlt || !std::isfinite(*minAlt) || *minAlt < 0 || *minAlt > 90) return std::nullopt;
  return minAlt;
}

namespace {

/// The angle box as OK reads it: [0, 360) with a rotator, else 0.
std::optional<double> ReadAngle(const std::string& text, bool hasRotator) {
  if (!hasRotator) return 0.0;
  return ReadRotatorAngle(text);
}

}  // namespace

TargetBuild BuildTarget(const TargetForm& form, bool hasRotator, const core::Win32Time& time) {
  TargetValues v;
  v.name = std::string(text::TrimBlanks(form.Name));
  v.Dithering = form.Dithering;
  v.OrbitalTracking = false;
  switch (form.Kind) {
    case TargetKind::Coordinates: {
      try {
        v.RA = text::ParseSexagesimal(form.RA);
        v.Dec = text::ParseSexagesimal(form.Dec);
      } catch (const std::exception&) {
        return {std::nullopt, kRaDecNotNumbers};
      }
      if (!std::isfinite(v.RA) || !std::isfinite(v.Dec)) return {std::nullopt, kRaDecNotNumbers};
      const std::optional<double> pa = ReadAngle(form.Angle, hasRotator);
      if (!pa) return {std::nullopt, kBadAngle};
      v.PA = *pa;
      v.ObsType = core::kObsCoordinates;
      break;
    }
    case TargetKind::DeepSky:
    case TargetKind::MinorPlanet:
    case TargetKind::MajorPlanet: {
      const std::optional<double> pa = ReadAngle(form.Angle, hasRotator);
      if (!pa) return {std::nullopt, kBadAngle};
      v.PA = *pa;
      if (form.Kind == TargetKind::DeepSky) {
        v.ObsType = core::kObsDeepSky;
      } else {
        if (form.Kind == TargetKind::MajorPlanet) {
          // Korvo knows the planets by their own names only: "jupiter" goes in as "Jupiter".
          const std::optional<std::string> planet = text::CanonicalMajorPlanet(v.name);
          if (!planet) return {std::nullopt, kNotMajorPlanet};
          v.name = *planet;
        }
        v.ObsType =
            form.Kind == TargetKind::MinorPlanet ? core::kObsMinorPlanet : core::kObsMajorPlanet;
        v.OrbitalTracking = form.OrbitalTracking;
      }
      break;
    }
    case TargetKind::ScopePosition:
      v.ObsType = core::kObsCurrentPosition;
      break;
  }
  v.StartJD = time.LocalToJD(form.Start);
  v.ImageDir = StoredFolder(form.FolderText, form.ChosenFolder);
  const std::optional<double> minAlt = ReadMinAltitude(form.MinAlt);
  if (!minAlt) return {std::nullopt, kBadMinAlt};
  v.MinAlt = *minAlt;
  return {v, {}};
}

TargetValues TakeValues(const core::Observation& e) {
  TargetValues v;
  v.name = e.name;
  v.RA = e.RA;
  v.Dec = e.Dec;
  v.PA = e.PA;
  v.StartJD = e.StartJD;
  v.ObsType = e.ObsType;
  v.ImageDir = e.ImageDir;
  v.MinAlt = e.MinAlt;
  v.OrbitalTracking = e.OrbitalTracking;
  v.Dithering = e.Dithering;
  return v;
}

void CopyInto(const TargetValues& v, core::Observation& e) {
  e.name = v.name;
  e.RA = v.RA;
  e.Dec = v.Dec;
  e.PA = v.PA;
  e.StartJD = v.StartJD;
  e.ObsType = v.ObsType;
  e.ImageDir = v.ImageDir;
  e.MinAlt = v.MinAlt;
  e.OrbitalTracking = v.OrbitalTracking;
  e.Dithering = v.Dithering;
}

bool ApplyTargetEdit(core::Plan& plan, core::Observation& entry, const TargetValues& values) {
  const TargetValues before = TakeValues(entry);
  CopyInto(values, entry);
  if (plan.CheckObsTimes(entry)) return true;
  // A refused edit leaves nothing behind: Cancel then leaves the plan as it was.
  CopyInto(before, entry);
  const int row = plan.RowOf(entry);
  if (row >= 0) plan.RefreshRow(row);
  return false;
}

bool AddTarget(core::Plan& plan, const profile::ObservatorySettings& settings,
               const TargetValues& values) {
  auto entry = std::make_unique<core::Observation>(settings);
  CopyInto(values, *entry);
  return plan.AddObservation(std::move(entry), false);
}

std::string AngleText(double deg) { return text::FixedDecimals(deg, 1); }

std::string EditRaText(double raHours) { return text::FormatSexagesimal(raHours, ":", ":", "", 2); }

std::string EditDecText(double decDeg) { return text::FormatSexagesimal(decDeg, " ", " ", "", 1); }

std::string ImageAngleText(double rollDeg, double arcsecPerPixelVert) {
  double angle = 0;
  if (arcsecPerPixelVert < 0) {
    angle = -rollDeg;
    if (angle < 0) angle += 360;
  } else {
    angle = 180 - rollDeg;
  }
  std::string shown = AngleText(angle);
  if (shown == "360.0") shown = "0.0";
  return shown;
}

ImageFillResult FillFromImage(fits::Plate& plate, const std::string& path, bool hasRotator) {
  ImageFillResult result;
  try {
    plate.AttachNoImage(path);
    if (!plate.Solved()) {
      result.Message = kNotSolved;
      result.Title = kAppTitle;
      return result;
    }
    ImageFill fill;
    fill.Name = plate.TargetName();
    const double ra = plate.RightAscension();
    const double dec = plate.Declination();
    fill.RA = text::FormatSexagesimal(ra, ":", ":", "", 2);
    fill.Dec = text::FormatSexagesimal(dec, "\xC2\xB0 ", "' ", "\"", 1);
    if (hasRotator) {
      const double roll = plate.RollAngle();
      const double vert = plate.ArcsecPerPixelVert();
      fill.Angle = ImageAngleText(roll, vert);
    } else {
      fill.Angle = kNoAngle;
    }
    result.Fill = std::move(fill);
  } catch (const AutomationError& e) {
    result.Message = e.Description();
    result.Title = e.Source();
  } catch (const std::exception& e) {
    result.Message = e.what();
    result.Title = fits::kReaderSource;
  }
  return result;
}

ImageTargetResult TargetFromImage(fits::Plate& plate, const std::string& path, bool hasRotator) {
  ImageTargetResult result;
  ImageFillResult fill = FillFromImage(plate, path, hasRotator);
  if (!fill.Fill) {
    result.Message = std::move(fill.Message);
    result.Title = std::move(fill.Title);
    return result;
  }
  ImageTarget t;
  t.Name = fill.Fill->Name;
  t.RA = text::ParseSexagesimal(fill.Fill->RA);
  t.Dec = text::ParseSexagesimal(fill.Fill->Dec);
  t.PA = hasRotator ? text::ParseDouble(fill.Fill->Angle).value_or(0) : 0;
  result.Target = std::move(t);
  return result;
}

}  // namespace korvo::dialogs
