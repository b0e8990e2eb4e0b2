#pragma once
// Test helper: a private session bus. A dbus-daemon of its own per test, with a service folder
// (so programs can be started by activation) and an environment that activated programs inherit:
// offscreen Qt and, when asked, a temporary home with its own XDG folders. Programs the bus
// started are ended by the PIDs the bus reports, then the daemon, whatever the test did.

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace korvo::os::testing {

class PrivateBus {
 public:
  struct Options {
    /// Service files copied into the bus's service folder (for example the build tree's).
    std::vector<std::filesystem::path> ServiceFiles;
    /// Service files written there: bus name and Exec line.
    std::vector<std::pair<std::string, std::string>> Services;
    /// When set, activated programs get HOME and the XDG config, data, cache and documents
    /// folders below it (created), and no display but the offscreen one.
    std::filesystem::path Home;
  };

  /// Starts the daemon; its files go to `dir`. Address() is empty when it did not start.
  explicit PrivateBus(const std::filesystem::path& dir, const Options& options = {});
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;
  ~PrivateBus();

  const std::string& Address() const { return address_; }
  /// The process that owns `name` on this bus, or -1 when nobody does.
  pid_t OwnerPid(const std::string& name) const;
  /// Ends the owner of `name` (SIGTERM, SIGKILL after five seconds) and waits until the name is
  /// free. True when it is free.
  bool EndOwner(const std::string& name) const;

 private:
  pid_t pid_ = -1;
  std::string address_;
  std::vector<std::string> names_;  ///< the activatable names
};

}  // namespace korvo::os::testing
