#pragma once
// An automation object on the D-Bus session bus, reached late-bound by its ProgID: the ProgID is
// the bus name and the interface, the object path "/" + its class part ("MaxIm.CCDCamera" ->
// "/CCDCamera"). sd-bus, no Qt, so the window, the plug-in and the command-line tools share it.
// Every call has a time-out, so a hung program cannot hang its caller; bus errors come back as
// AutomationError (a BusCallError, which also tells what kind of failure it was).

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "platform/automation/automation_error.h"

struct sd_bus;

namespace korvo {

/// What a failed call met, so a caller can word each kind its own way.
enum class BusFault {
  Transport,      ///< no bus, no answer in time, or nobody owns the name: the call did not run
  UnknownMember,  ///< the object has no such method, property or interface
  Failed,         ///< the object answered with an error that is not an automation error
  WrongType,      ///< the answer was not of the type the caller asked for
  Automation,     ///< the object raised an AutomationError; code, source and description are its
};

/// A failed bus call: the AutomationError callers always caught, with its kind.
class BusCallError : public AutomationError {
 public:
  BusCallError(BusFault fault, std::int32_t code, std::string source, std::string description);
  BusFault Fault() const noexcept { return fault_; }

 private:
  BusFault fault_;
};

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

  /// How one call is made: the D-Bus signature its arguments are sent as (empty: each value's
  /// own type; an integer is sent as "n", "i", "q", "u", "y", "t" or "d" when asked, refused
  /// when out of range), the signature its answer must have (empty: any; otherwise a
  /// BusFault::WrongType error) and a time-out of its own (0: the object's).
  struct CallOptions {
    std::string Signature;
    std::string Reply;
    int TimeoutMs = 0;
  };
  BusValue Call(const std::string& method, const std::vector<BusValue>& args,
                const CallOptions& options);

  /// True when the ProgID's name can be started by the bus or is owned now; nothing is started.
  bool Available();
  /// Starts the program by activation when nobody owns its name (waiting at most `timeoutMs`)
  /// and sends every later call to the connection that owns the name now: a program that left
  /// and came back is a new object, and calls to the old one fail as BusFault::Transport.
  /// Throws BusCallError.
  void Bind(int timeoutMs);
  /// The unique name calls go to after Bind; empty before.
  const std::string& Owner() const noexcept { return owner_; }
  /// After Bind: the program bound to is still on the bus (false when it has left, or on no
  /// answer from the bus).
  bool OwnerPresent();
  /// This connection's own unique name on the bus.
  std::string UniqueName() const;

  /// A property of another object of the same program (an object-valued property's value is
  /// the path of that object, read as a string): `path` and `interface` name it.
  BusValue GetAt(const std::string& path, const std::string& interface,
                 const std::string& property);

 private:
  std::string progId_;
  std::string path_;
  sd_bus* bus_ = nullptr;
  std::uint64_t timeoutUsec_;
  std::string owner_;  ///< the unique name bound to, or empty

  /// Where calls go: the bound owner, else the ProgID's name.
  const char* Destination() const { return owner_.empty() ? progId_.c_str() : owner_.c_str(); }
};

}  // namespace korvo
