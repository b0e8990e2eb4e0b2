#pragma once
// One plan entry: where to point, when, under which constraints, and up to twenty image sets.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace korvo::profile {
struct ObservatorySettings;
}

namespace korvo::core {

/// Kind codes (ObsType).
enum ObsKind : std::int32_t {
  kObsCoordinates = 1,
  kObsMinorPlanet = 2,
  kObsDeepSky = 3,
  kObsCurrentPosition = 4,
  kObsMajorPlanet = 5,
  kObsDomeOpen = 6,
  kObsDomeControl = 7,
  kObsChill = 8,
  kObsDark = 9,
  kObsBias = 10,
};

inline constexpr int kMaxFilterSets = 20;
inline constexpr double kNoAngle = 999;  ///< PA value meaning "no angle given"

class Observation {
 public:
  /// The settings feed the image-set time rule; they must outlive the entry.
  explicit Observation(const profile::ObservatorySettings& settings);

  // Public members, in declaration order.
  double RA = 0;   ///< hours, J2000
  double Dec = 0;  ///< degrees, J2000
  std::string name;
  double StartJD = 0;  ///< Julian date, UTC
  double MinAlt = 0;   ///< degrees
  double PA = 0;       ///< rotator angle, degrees; kNoAngle = not given
  std::int32_t ObsType = 0;
  std::string ImageDir;
  bool OrbitalTracking = false;
  bool Dithering = false;
  float ChillTemp = -20;

  /// Image set `Index` (0..19) as text; std::out_of_range outside 0..19.
  std::string Filter(int Index) const;
  std::string Exposure(int Index) const;  ///< shortest decimal text ("120", "0.5")
  std::string Binning(int Index) const;
  std::string Count(int Index) const;

  std::int16_t FilterSetCount() const noexcept {
    return static_cast<std::int16_t>(lastSetIndex_ + 1);
  }
  std::int16_t RepeatCount() const noexcept { return repeat_; }
  void SetRepeatCount(std::int16_t count) noexcept { repeat_ = count; }
  bool IsCalType() const noexcept { return ObsType == kObsDark || ObsType == kObsBias; }
  double TimeSpanHrs() const noexcept { return timeSpanHrs_; }
  double IntSpanHrs() const noexcept { return repeat_ * timeSpanHrs_; }

  void Clear();
  /// Appends an image set and recomputes TimeSpanHrs. The 21st fails with AutomationError
  /// kObjectError "Exceeded FilterSet capacity", leaving the sets unchanged.
  void AddFilterSet(std::string_view Filter, double ExpInt, std::int16_t Bin, std::int16_t Count);
  /// Turns the entry into darks (ExpInt != 0) or bias frames (ExpInt == 0) in image set 0.
  void SetCalFrames(double ExpInt, std::int16_t Bin, std::int16_t Count);

  // Raw image-set values (no text conversion) for the writers and the timing rule.
  const std::string& FilterAt(int Index) const;
  double ExposureAt(int Index) const;
  std::int16_t BinningAt(int Index) const;
  std::int16_t CountAt(int Index) const;

  const profile::ObservatorySettings& Settings() const noexcept { return *settings_; }

 private:
  std::int16_t lastSetIndex_ = -1;  ///< LastSetIndex: last image set in use, -1 for none
  const profile::ObservatorySettings* settings_;
  std::array<std::string, kMaxFilterSets> filters_{};
  std::array<double, kMaxFilterSets> exposures_{};
  std::array<std::int16_t, kMaxFilterSets> binnings_{};
  std::array<std::int16_t, kMaxFilterSets> counts_{};
  double timeSpanHrs_ = 0;
  std::int16_t repeat_ = 1;
};

}  // namespace korvo::core
