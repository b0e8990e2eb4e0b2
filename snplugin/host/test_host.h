#pragma once
// A stand-in for the planetarium: it exports the host functions and the desktop seam, loads the
// plug-in with dlopen, builds its records and records everything the plug-in asks of it. Tick
// count and clock can be pinned. Shared by lumisk-host and the tests.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace korvo::lumisk::host {

struct MessageBox {
  std::string Text, Caption;  ///< 8-bit, as the plug-in gave them
  std::uint32_t Flags = 0;
  void* Owner = nullptr;
};

struct MenuItem {
  std::uint32_t Flags = 0;
  std::int32_t Command = 0;
  std::string Text;
  bool operator==(const MenuItem&) const = default;
};

struct DrawCall {
  double X = 0, Y = 0;
  std::string Text;
  double AlignX = 0, AlignY = 0, Angle = 0;
  std::int16_t Size = 0;
  std::int32_t Style = 0;
  std::string Font;
  double Spacing = 0;
};

/// A field-of-view indicator entry as the host describes it.
struct FovIndicator {
  std::int16_t Kind = 0;
  double AngleRad = 0;
  std::uint8_t Shown = 0;
  std::int16_t Value = 0;
};

/// An object under the mouse: the three texts of the object record (8-bit) and its place.
struct SkyObject {
  std::string Label, KindText, Name;
  double LongitudeRad = 0, LatitudeRad = 0, AltitudeRad = 0;
};

class Host {
 public:
  /// The one host of this process (the exported C functions reach it).
  static Host& Get();

  // --- what the plug-in asked for ---
  std::vector<MessageBox> Messages;
  std::vector<MenuItem> Menu;  ///< the context menu, top first
  std::vector<double> ClockSets;
  std::vector<std::int32_t> TimeFlows;
  std::vector<DrawCall> Draws;
  std::vector<std::string> Conversions;  ///< "6>5" for each coordinate conversion
  int BroughtToFront = 0;
  /// Called with a line for each of the above as it happens (the script mode prints them).
  std::function<void(const std::string&)> Echo;

  // --- what the host answers ---
  /// Pinned tick count; nullopt: milliseconds of the monotonic clock.
  std::optional<std::uint32_t> Tick;
  /// Pinned UTC clock as a Julian date; nullopt: the system clock.
  std::optional<double> NowJd;
  void* ActiveWindow = reinterpret_cast<void*>(0x5a17);
  double LatitudeRad = 0.7, LongitudeRad = -1.84;
  /// The location setting; nullopt: the host reports failure.
  std::optional<std::string> LocationName = "Mesa Ridge";
  std::int32_t ZoneSeconds = -7 * 3600;
  std::int16_t Daylight = 0;
  /// What the conversion from the object system (6) to the equatorial one (5) adds to the
  /// longitude, radians.
  double ObjectToEquatorialRad = 0;
  /// The view centre: equatorial (system 5) and horizon (system 2) spherical pairs, radians.
  double CentreRaRad = 1.0, CentreDecRad = 0.3, CentreAzRad = 2.0, CentreAltRad = 0.6;
  std::vector<FovIndicator> Indicators;
  bool IndicatorsFail = false;

  /// Clears what was recorded.
  void ClearRecords();

  // --- driving the plug-in ---
  /// Loads the plug-in and runs operation 0. With `fovExport`, the host process offers
  /// sn_GetFOVIndicators (from a small library loaded globally first). Returns the description
  /// record; throws std::runtime_error when the library does not load.
  std::vector<std::uint8_t> Load(const std::filesystem::path& plugin,
                                 const std::filesystem::path& fovLibrary, bool fovExport);
  /// Operation 1, then the library is closed (a later Load starts afresh).
  void Unload();
  bool Loaded() const { return plugin_ != nullptr; }

  std::int16_t Operation(std::int16_t code, void* record);
  std::int16_t Idle();
  std::int16_t Draw();
  std::int16_t TimeChanged(double jd);
  /// Builds the context menu for `object`: the plug-in inserts its items into Menu (which holds
  /// the host's own items).
  std::int16_t ContextMenu(const SkyObject& object);
  /// A menu command; `handled` gets the byte the plug-in left at offset 0.
  std::int16_t Command(std::int32_t command, const SkyObject& object, int* handled = nullptr);
  /// A mouse event: message, key state, wheel delta; `handled` as for Command.
  std::int16_t Mouse(std::int32_t message, std::int16_t keys, std::int16_t delta,
                     int* handled = nullptr);

  /// The last text drawn, or nullopt when nothing was.
  std::optional<std::string> LastDraw() const;

  /// Runs a script (one command a line, see lumisk-host --help); each event and result is
  /// written to `out`. Returns false at the first bad line, with the reason in `error`.
  bool RunScript(std::istream& in, std::ostream& out, const std::filesystem::path& plugin,
                 const std::filesystem::path& fovLibrary, std::string* error);

  // Used by the exported functions.
  void Record(const std::string& line);
  void* menuHandle = reinterpret_cast<void*>(0x3e2u);

 private:
  Host() = default;
  void* plugin_ = nullptr;
  void* fov_ = nullptr;
  std::int16_t (*doOperation_)(std::int16_t, void*) = nullptr;
};

/// Julian date of a UTC calendar date and time (proleptic Gregorian).
double CivilToJd(int year, int month, int day, int hour, int minute, double second);
/// "2026-01-01T04:00[:SS]" or a plain Julian date; nullopt when it is neither.
std::optional<double> ParseTime(const std::string& text);
/// "2026-01-01 04:00:05" for a Julian date, to the second.
std::string FormatJd(double jd);

}  // namespace korvo::lumisk::host
