#pragma once
// An automation object on the D-Bus session bus, reached late-bound by its ProgID: the ProgID is
// the bus name and the interface, the object path "/" + its class part ("MaxIm.CCDCamera" ->
// "/CCDCamera"). sd-bus, no Qt, so the window, the plug-in and the command-line tools share it.
// Every call has a time-out, so a hung program cannot hang its caller; bus errors come back as
// AutomationError.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

struct sd_bus;

namespace korvo {

/// A value crossing the bus: nothing, a boolean, any integer (as 64 bits), a double, a string or
/// an array of strings. Other types read as nothing.
using BusValue =
    std::variant<std::monostate, bool, std::int64_t, double, std::string, std::vector<std::string>>;

class BusObject {
 public:
  /// Connects to the session bus (DBUS_SESSION_BUS_ADDRESS, read now) for `progId`; calls wait
  /// at most `timeoutMs`. Throws AutomationError when there is no bus or the ProgID is not of
  /// the form "Program.Class".
  explicit BusObject(const std::string& progId, int timeoutMs = 10000);
  ~BusObject();
  BusObject(const BusObject&) = delete;
  BusObject& operator=(const BusObject&) = delete;

  /// Property get and set through org.freedesktop.DBus.Properties; a program that is not
  /// running is started by the bus when it can be activated.
  BusValue Get(const std::string& property);
  void Set(const std::string& property, const BusValue& value);
  /// A method of the object's interface, by name; its first result, if any.
  BusValue Call(const std::string& method, const std::vector<BusValue>& args = {});

 private:
  std::string progId_;
  std::string path_;
  sd_bus* bus_ = nullptr;
  std::uint64_t timeoutUsec_;
};

}  // namespace korvo
