#pragma once
// The observatory control program's plan compiler (Korvo.Plan), our own: it reads a plan text
// file in Korvo's plan language and offers the compiled plan's members by the names the import
// uses. Diagnostics go to a console, one line each; nothing is printed when the plan is clean.
// The compiler only reads the plan file: a chain plan, a chain script or a flat plan the plan
// names is never opened, and nothing is run.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace korvo::plancompiler {

/// Where the compiler prints its diagnostics (Korvo's console).
class Console {
 public:
  virtual ~Console() = default;
  virtual void PrintLine(std::string_view line) = 0;
};

/// The planner's clock and time zone as the compiler needs them. Times are day-count
/// date-times (days since 1899-12-30).
class TimeSource {
 public:
  virtual ~TimeSource() = default;
  /// The present in UTC; a bare wait time falls on this UTC date.
  virtual double NowUtc() const = 0;
  /// Hours to add to PC time to get UTC (MST: +7). The PC-local wait text is UTC minus this.
  virtual double PcUtcOffsetHours() const = 0;
};

/// Target kinds (Type). The import compares Type with these.
enum TargetType : std::int32_t {
  EQUJ2000 = 1,
  DEEPSKY,
  MPCORB,
  Planet,
  P_BIAS,
  P_CHILL,
  P_DARK,
  P_DOMEOPEN,
  P_MANUAL,
  P_DUSKFLATS,
  P_DAWNFLATS,
};

inline constexpr int kMaxImageSets = 20;

struct ImageSet {
  std::string FilterName;  ///< empty: no filter named
  double Interval = 0;     ///< seconds
  std::int32_t Binning = 1;
  std::int32_t Count = 1;
};

struct Target {
  std::string name;
  std::int32_t Type = DEEPSKY;
  double RA = 0;         ///< hours, J2000 (coordinates targets)
  double Dec = 0;        ///< degrees, J2000
  double PA = 0;         ///< rotator angle, degrees ("#posang"); 0 when not given
  double ChillTemp = 0;  ///< degrees C (chill steps)
  bool Pointing = false, OrbTrack = false, AutoGuide = false;
  std::vector<ImageSet> ImageSets;
  std::string Directory;  ///< image folder; empty: the default
  bool Dither = false;
  std::int32_t Repeat = 1;
  /// The wait-until entries: as written ("06-Dec-2026 03:00:00" or "03:00:00"), and as
  /// "Www Mmm D HH:MM:SS ZONE YYYY" in PC-local time.
  std::vector<std::string> WaitAuto, WaitLocal;

  /// Entry `i` of the wait-until list as written; "" when there is none.
  std::string WaitUntilAuto(std::size_t i) const { return i < WaitAuto.size() ? WaitAuto[i] : ""; }
  /// Entry `i` as a PC-local date text; "" when there is none.
  std::string WaitUntil(std::size_t i) const { return i < WaitLocal.size() ? WaitLocal[i] : ""; }
};

/// One compiled plan (Korvo.Plan).
class Plan {
 public:
  /// Starts the compiler: diagnostics go to `console`, wait texts use `time`. Both must outlive
  /// every Read.
  void Init(Console& console, const TimeSource& time);
  /// Compiles the plan file at `path` (UTF-8 when valid, else Windows-1252; CR LF or LF).
  /// A file that cannot be read is a diagnostic like any other; so is one that is not a regular
  /// file, or not 8-bit text (a NUL byte, a UTF-16 or UTF-32 byte-order mark): nothing of it is
  /// compiled.
  void Read(const std::filesystem::path& path);
  /// Compiles plan text already in memory; `bytes` are the file's bytes.
  void ReadText(std::string_view bytes);
  /// Releases the compiler; the compiled members stay readable.
  void Term();

  std::int32_t Sets = 1;
  std::string ChainScript, ChainPlan;
  double MinSetTime = 0;
  bool Shutdown = false;
  std::vector<Target> Targets;

 private:
  void Clear();
  Console* console_ = nullptr;
  const TimeSource* time_ = nullptr;
};

/// True for the names of the major planets, Mercury to Pluto, in any case.
bool IsPlanetName(std::string_view name);

}  // namespace korvo::plancompiler
