#pragma once
// The plug-in's connection to the planner's Planner object: found and started by its ProgID,
// then every member called by name on the connection that owns it. Each failure comes back as
// a Failure holding what the plug-in shows for it; the caller reports it once.

#include <cstdint>
#include <memory>
#include <string>

namespace korvo {
class BusObject;
}

namespace korvo::lumisk {

/// What a failed step shows: a message box, or nothing (`Silent`) when the planner asked for
/// silence. Texts are 8-bit.
struct Failure {
  std::string Text;
  std::string Caption;
  std::uint32_t Flags = 0;  ///< LUMISK_MB_* flags
  bool Silent = false;      ///< no message, and the connection stays
};

/// The plug-in's own caption.
inline constexpr const char* kPluginTitle = "Korvo Planner Plugin";

class PlannerLink {
 public:
  PlannerLink();
  ~PlannerLink();
  PlannerLink(const PlannerLink&) = delete;
  PlannerLink& operator=(const PlannerLink&) = delete;

  bool Connected() const noexcept { return object_ != nullptr; }
  /// Finds the planner (its name activatable or owned) and starts it when it is not running;
  /// a connection to a planner that has since left is replaced. Throws Failure.
  void Connect();
  /// Closes the plug-in's bus connection, so the planner sees the client leave.
  void Release() noexcept;
  /// Connected, and the planner connected to is still on the bus.
  bool PlannerPresent();

  // Property reads and writes by name. Throw Failure.
  bool ReadBool(const char* property);
  std::int64_t ReadInt(const char* property);
  void Write(const char* property, double value);
  void WriteText(const char* property, const std::string& text8);

  // Methods. Throw Failure.
  double ImagingTime(int index);
  double StartJD(int index);
  /// The target's name as 8-bit text.
  std::string Name(int index);
  void AddObject(const std::string& name8, double raHours, double decDeg, double startJd,
                 double paDeg, double minAltDeg);

 private:
  std::unique_ptr<BusObject> object_;
};

/// 8-bit (Windows-1252) text to UTF-8 and back (characters outside the code page become '?').
/// Throw Failure with the conversion texts when memory runs out.
std::string ToWide(const std::string& text8);
std::string ToAnsi(const std::string& utf8);

}  // namespace korvo::lumisk
