#pragma once
// Services of the operating system: time zone, login name, the user's folders, the bus.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace korvo::os {

/// The PC's time zone as localtime_r reports it for the present moment.
struct TimeZoneSnapshot {
  long UtcOffsetSeconds = 0;  ///< tm_gmtoff: seconds east of UTC (local = UTC + offset)
  int IsDst = -1;             ///< tm_isdst: >0 daylight time, 0 standard time, <0 unknown
};
TimeZoneSnapshot ReadTimeZone();

/// The PC's wall-clock time now, broken down (local time of the machine).
struct LocalClockReading {
  int Year, Month, Day, Hour, Minute, Second;
  int Microsecond;
};
LocalClockReading ReadLocalClock();

/// Login name of the effective user (getpwuid(geteuid())), trimmed; nullopt when unknown.
std::optional<std::string> LoginName();

/// The XDG documents folder: XDG_DOCUMENTS_DIR from $XDG_CONFIG_HOME/user-dirs.dirs (with $HOME
/// expanded), else $HOME/Documents. Created when missing. Empty path when it cannot be found or
/// created.
std::filesystem::path DocumentsFolder();

/// The per-user folder "$XDG_CONFIG_HOME/Korvo Planner" (default ~/.config/Korvo Planner),
/// created when missing (mode 0700). Throws std::filesystem::filesystem_error when it cannot be.
std::filesystem::path ConfigFolder();

/// Read-only program data (help pages, tips): <prefix>/share/korvo-planner beside the installed
/// program, else the source tree's data/ folder when run from the build tree. Empty when neither.
std::filesystem::path DataFolder();

/// The folder of the running executable (/proc/self/exe).
std::filesystem::path ExecutableFolder();

/// Is a named automation component present? ("is X installed?", no object is created.)
class ComponentProbe {
 public:
  virtual ~ComponentProbe() = default;
  virtual bool IsInstalled(std::string_view progId) = 0;
};

/// Asks the D-Bus session bus whether the ProgID, used as a well-known bus name, is activatable
/// or currently owned. No bus at all means "not installed", never an error.
class SessionBusProbe final : public ComponentProbe {
 public:
  bool IsInstalled(std::string_view progId) override;
};

}  // namespace korvo::os
