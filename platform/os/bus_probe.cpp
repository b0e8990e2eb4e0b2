#include "platform/os/os.h"

#include <systemd/sd-bus.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace korvo::os {

namespace {

// A probe answers at start-up; a bus that does not answer within this time counts as "no".
constexpr std::uint64_t kCallTimeoutUsec = 5'000'000;

constexpr const char* kBusService = "org.freedesktop.DBus";
constexpr const char* kBusPath = "/org/freedesktop/DBus";
constexpr const char* kBusInterface = "org.freedesktop.DBus";

struct BusRef {
  sd_bus* bus = nullptr;
  ~BusRef() { sd_bus_flush_close_unref(bus); }
};

struct MessageRef {
  sd_bus_message* message = nullptr;
  ~MessageRef() { sd_bus_message_unref(message); }
};

struct ErrorRef {
  sd_bus_error error = SD_BUS_ERROR_NULL;
  ~ErrorRef() { sd_bus_error_free(&error); }
};

bool NameHasOwner(sd_bus* bus, const char* name) {
  ErrorRef error;
  MessageRef reply;
  if (sd_bus_call_method(bus, kBusService, kBusPath, kBusInterface, "NameHasOwner", &error.error,
                         &reply.message, "s", name) < 0) {
    return false;
  }
  int owned = 0;
  return sd_bus_message_read(reply.message, "b", &owned) >= 0 && owned != 0;
}

bool IsActivatable(sd_bus* bus, const char* name) {
  ErrorRef error;
  MessageRef reply;
  if (sd_bus_call_method(bus, kBusService, kBusPath, kBusInterface, "ListActivatableNames",
                         &error.error, &reply.message, "") < 0) {
    return false;
  }
  if (sd_bus_message_enter_container(reply.message, SD_BUS_TYPE_ARRAY, "s") < 0) return false;
  const char* entry = nullptr;
  while (sd_bus_message_read(reply.message, "s", &entry) > 0) {
    if (std::strcmp(entry, name) == 0) return true;
  }
  return false;
}

}  // namespace

bool SessionBusProbe::IsInstalled(std::string_view progId) {
  // A ProgID is used unchanged as the bus name; the bus itself rejects names that are not
  // valid bus names, which then count as not installed.
  if (progId.empty() || progId.find('\0') != std::string_view::npos) return false;
  const std::string name(progId);

  BusRef bus;
  // The user's session bus; honours DBUS_SESSION_BUS_ADDRESS.
  if (sd_bus_open_user(&bus.bus) < 0) return false;
  sd_bus_set_method_call_timeout(bus.bus, kCallTimeoutUsec);
  return IsActivatable(bus.bus, name.c_str()) || NameHasOwner(bus.bus, name.c_str());
}

}  // namespace korvo::os
