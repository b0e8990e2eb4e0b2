#include "platform/automation/bus_object.h"

#include <systemd/sd-bus.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>

#include "platform/automation/automation_error.h"
#include "platform/automation/bus_error.h"

namespace korvo {

namespace {

constexpr const char* kPropertiesInterface = "org.freedesktop.DBus.Properties";

[[noreturn]] void Fail(const std::string& source, const std::string& description) {
  throw BusCallError(BusFault::Transport, kObjectError, source, description);
}

/// Frees what sd-bus hands out, on every path.
struct Message {
  sd_bus_message* m = nullptr;
  ~Message() { sd_bus_message_unref(m); }
};
struct Error {
  sd_bus_error e = SD_BUS_ERROR_NULL;
  ~Error() { sd_bus_error_free(&e); }
};

void Check(int r, const std::string& source, const char* what) {
  if (r < 0) Fail(source, std::string(what) + ": " + std::strerror(-r));
}

/// The D-Bus signature of a value.
const char* Signature(const BusValue& v) {
  switch (v.index()) {
    case 1:
      return "b";
    case 2:
      return "x";
    case 3:
      return "d";
    case 4:
      return "s";
    case 5:
      return "as";
    default:
      return "";
  }
}

int AppendBasic(sd_bus_message* m, const BusValue& v) {
  if (const bool* b = std::get_if<bool>(&v)) return sd_bus_message_append(m, "b", int{*b});
  if (const auto* i = std::get_if<std::int64_t>(&v)) return sd_bus_message_append(m, "x", *i);
  if (const double* d = std::get_if<double>(&v)) return sd_bus_message_append(m, "d", *d);
  if (const auto* s = std::get_if<std::string>(&v))
    return sd_bus_message_append(m, "s", s->c_str());
  if (const auto* list = std::get_if<std::vector<std::string>>(&v)) {
    std::vector<char*> strv;
    for (const std::string& s : *list) strv.push_back(const_cast<char*>(s.c_str()));
    strv.push_back(nullptr);
    return sd_bus_message_append_strv(m, strv.data());
  }
  return -EINVAL;  // nothing cannot be sent
}

/// Reads the next value of `m` (entering a variant when there is one); nothing when the
/// message has no more arguments or the type is not one BusValue holds.
BusValue ReadValue(sd_bus_message* m, const std::string& source) {
  char type = 0;
  const char* contents = nullptr;
  Check(sd_bus_message_peek_type(m, &type, &contents), source, "Unreadable reply");
  if (type == 0) return {};
  if (type == SD_BUS_TYPE_VARIANT) {
    Check(sd_bus_message_enter_container(m, SD_BUS_TYPE_VARIANT, contents), source,
          "Unreadable reply");
    BusValue inner = ReadValue(m, source);
    return inner;
  }
  switch (type) {
    case SD_BUS_TYPE_BOOLEAN: {
      int b = 0;
      Check(sd_bus_message_read_basic(m, type, &b), source, "Unreadable reply");
      return b != 0;
    }
    case SD_BUS_TYPE_STRING:
    case SD_BUS_TYPE_OBJECT_PATH: {
      const char* s = nullptr;
      Check(sd_bus_message_read_basic(m, type, &s), source, "Unreadable reply");
      return std::string(s != nullptr ? s : "");
    }
    case SD_BUS_TYPE_DOUBLE: {
      double d = 0;
      Check(sd_bus_message_read_basic(m, type, &d), source, "Unreadable reply");
      return d;
    }
    case SD_BUS_TYPE_BYTE: {
      std::uint8_t v = 0;
      Check(sd_bus_message_read_basic(m, type, &v), source, "Unreadable reply");
      return std::int64_t{v};
    }
    case SD_BUS_TYPE_INT16:
    case SD_BUS_TYPE_UINT16: {
      std::int16_t v = 0;
      Check(sd_bus_message_read_basic(m, type, &v), source, "Unreadable reply");
      return type == SD_BUS_TYPE_UINT16 ? std::int64_t{static_cast<std::uint16_t>(v)}
                                        : std::int64_t{v};
    }
    case SD_BUS_TYPE_INT32:
    case SD_BUS_TYPE_UINT32: {
      std::int32_t v = 0;
      Check(sd_bus_message_read_basic(m, type, &v), source, "Unreadable reply");
      return type == SD_BUS_TYPE_UINT32 ? std::int64_t{static_cast<std::uint32_t>(v)}
                                        : std::int64_t{v};
    }
    case SD_BUS_TYPE_INT64:
    case SD_BUS_TYPE_UINT64: {
      std::int64_t v = 0;
      Check(sd_bus_message_read_basic(m, type, &v), source, "Unreadable reply");
      return v;
    }
    case SD_BUS_TYPE_ARRAY:
      if (contents != nullptr && std::strcmp(contents, "s") == 0) {
        char** strv = nullptr;
        Check(sd_bus_message_read_strv(m, &strv), source, "Unreadable reply");
        std::vector<std::string> out;
        for (char** p = strv; p != nullptr && *p != nullptr; ++p) {
          out.emplace_back(*p);
          std::free(*p);
        }
        std::free(strv);
        return out;
      }
      return {};
    default:
      return {};
  }
}

}  // namespace

BusCallError::BusCallError(BusFault fault, std::int32_t code, std::string source,
                           std::string description)
    : AutomationError(code, std::move(source), std::move(description)), fault_(fault) {}

BusObject::BusObject(const std::string& progId, int timeoutMs)
    : progId_(progId), timeoutUsec_(static_cast<std::uint64_t>(timeoutMs) * 1000) {
  const std::size_t dot = progId.find('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 == progId.size()) {
    Fail(progId, "Not an automation class name: " + progId);
  }
  path_ = "/" + progId.substr(dot + 1);
  // sd_bus_open_user takes DBUS_SESSION_BUS_ADDRESS as it is now, so a bus that came (or went)
  // since the last object is found.
  const int r = sd_bus_open_user(&bus_);
  if (r < 0) {
    bus_ = nullptr;
    Fail(progId, std::string("No session bus: ") + std::strerror(-r));
  }
}

BusObject::~BusObject() { sd_bus_flush_close_unref(bus_); }

namespace {

/// The kind of a standard error reply: the object lacks the member, or the call never reached
/// a program (the bus daemon or sd-bus answered for it), or the program failed it.
BusFault FaultOf(const std::string& name) {
  static constexpr const char* kUnknown[] = {
      SD_BUS_ERROR_UNKNOWN_METHOD, SD_BUS_ERROR_UNKNOWN_PROPERTY, SD_BUS_ERROR_UNKNOWN_INTERFACE,
      SD_BUS_ERROR_UNKNOWN_OBJECT, SD_BUS_ERROR_PROPERTY_READ_ONLY};
  static constexpr const char* kTransport[] = {SD_BUS_ERROR_SERVICE_UNKNOWN,
                                               SD_BUS_ERROR_NAME_HAS_NO_OWNER,
                                               SD_BUS_ERROR_NO_REPLY,
                                               SD_BUS_ERROR_TIMEOUT,
                                               SD_BUS_ERROR_DISCONNECTED,
                                               SD_BUS_ERROR_NO_SERVER,
                                               "org.freedesktop.DBus.Error.TimedOut"};
  for (const char* n : kUnknown) {
    if (name == n) return BusFault::UnknownMember;
  }
  // The daemon could not start the program ("...Error.Spawn.ChildExited" and the like).
  if (name.rfind("org.freedesktop.DBus.Error.Spawn.", 0) == 0) return BusFault::Transport;
  for (const char* n : kTransport) {
    if (name == n) return BusFault::Transport;
  }
  return BusFault::Failed;
}

/// Sends `call` and returns the reply; an error reply becomes the BusCallError it stands for
/// (our own servers' errors come back as raised, kind Automation; any other is the object
/// error of its kind).
Message Send(sd_bus* bus, sd_bus_message* call, std::uint64_t timeoutUsec,
             const std::string& source) {
  Error error;
  Message reply;
  const int r = sd_bus_call(bus, call, timeoutUsec, &error.e, &reply.m);
  if (r < 0) {
    if (sd_bus_error_is_set(&error.e)) {
      const std::string name = error.e.name != nullptr ? error.e.name : "";
      const std::string message = error.e.message != nullptr ? error.e.message : "";
      if (std::optional<AutomationError> own = FromBusError(name, message)) {
        throw BusCallError(BusFault::Automation, own->Code(), own->Source(), own->Description());
      }
      throw BusCallError(FaultOf(name), kObjectError, source, DescribeBusError(name, message));
    }
    Fail(source, "No reply from " + source + ": " + std::strerror(-r));
  }
  return reply;
}

/// Appends `v` as the single complete type `type` ("n", "d", ...): integers are range-checked
/// into the narrower types and widened to a double; everything else must already be of that
/// type.
int AppendAs(sd_bus_message* m, char type, const BusValue& v) {
  const auto* i = std::get_if<std::int64_t>(&v);
  if (i == nullptr) {
    if (Signature(v) != std::string(1, type)) return -EINVAL;
    return AppendBasic(m, v);
  }
  const std::int64_t n = *i;
  auto put = [&](auto value, std::int64_t lo, std::uint64_t hi) {
    if (n < lo || (n >= 0 && static_cast<std::uint64_t>(n) > hi)) return -ERANGE;
    return sd_bus_message_append_basic(m, type, &value);
  };
  switch (type) {
    case SD_BUS_TYPE_BYTE:
      return put(static_cast<std::uint8_t>(n), 0, UINT8_MAX);
    case SD_BUS_TYPE_INT16:
      return put(static_cast<std::int16_t>(n), INT16_MIN, INT16_MAX);
    case SD_BUS_TYPE_UINT16:
      return put(static_cast<std::uint16_t>(n), 0, UINT16_MAX);
    case SD_BUS_TYPE_INT32:
      return put(static_cast<std::int32_t>(n), INT32_MIN, INT32_MAX);
    case SD_BUS_TYPE_UINT32:
      return put(static_cast<std::uint32_t>(n), 0, UINT32_MAX);
    case SD_BUS_TYPE_INT64:
      return put(n, INT64_MIN, INT64_MAX);
    case SD_BUS_TYPE_UINT64:
      return put(static_cast<std::uint64_t>(n), 0, UINT64_MAX);
    case SD_BUS_TYPE_DOUBLE:
      return put(static_cast<double>(n), INT64_MIN, UINT64_MAX);
    default:
      return -EINVAL;
  }
}

}  // namespace

BusValue BusObject::Get(const std::string& property) {
  Message call;
  Check(sd_bus_message_new_method_call(bus_, &call.m, Destination(), path_.c_str(),
                                       kPropertiesInterface, "Get"),
        progId_, "Cannot call");
  Check(sd_bus_message_append(call.m, "ss", progId_.c_str(), property.c_str()), progId_,
        "Cannot call");
  Message reply = Send(bus_, call.m, timeoutUsec_, progId_);
  return ReadValue(reply.m, progId_);
}

void BusObject::Set(const std::string& property, const BusValue& value) {
  Message call;
  Check(sd_bus_message_new_method_call(bus_, &call.m, Destination(), path_.c_str(),
                                       kPropertiesInterface, "Set"),
        progId_, "Cannot call");
  Check(sd_bus_message_append(call.m, "ss", progId_.c_str(), property.c_str()), progId_,
        "Cannot call");
  Check(sd_bus_message_open_container(call.m, SD_BUS_TYPE_VARIANT, Signature(value)), progId_,
        "Cannot send the value");
  Check(AppendBasic(call.m, value), progId_, "Cannot send the value");
  Check(sd_bus_message_close_container(call.m), progId_, "Cannot send the value");
  Send(bus_, call.m, timeoutUsec_, progId_);
}

BusValue BusObject::Call(const std::string& method, const std::vector<BusValue>& args) {
  return Call(method, args, CallOptions{});
}

BusValue BusObject::Call(const std::string& method, const std::vector<BusValue>& args,
                         const CallOptions& options) {
  Message call;
  Check(sd_bus_message_new_method_call(bus_, &call.m, Destination(), path_.c_str(), progId_.c_str(),
                                       method.c_str()),
        progId_, "Cannot call");
  if (!options.Signature.empty() && options.Signature.size() != args.size()) {
    Fail(progId_, "Cannot send the arguments: " + std::to_string(args.size()) +
                      " values for the signature " + options.Signature);
  }
  for (std::size_t i = 0; i < args.size(); ++i) {
    const int r = options.Signature.empty() ? AppendBasic(call.m, args[i])
                                            : AppendAs(call.m, options.Signature[i], args[i]);
    Check(r, progId_, "Cannot send the arguments");
  }
  const std::uint64_t timeoutUsec =
      options.TimeoutMs > 0 ? static_cast<std::uint64_t>(options.TimeoutMs) * 1000 : timeoutUsec_;
  Message reply = Send(bus_, call.m, timeoutUsec, progId_);
  if (!options.Reply.empty()) {
    const char* signature = sd_bus_message_get_signature(reply.m, 1);
    if (signature == nullptr || options.Reply != signature) {
      throw BusCallError(BusFault::WrongType, kObjectError, progId_,
                         method + " answered \"" + (signature ? signature : "") + "\" where \"" +
                             options.Reply + "\" was expected");
    }
  }
  return ReadValue(reply.m, progId_);
}

namespace {

constexpr const char* kBusService = "org.freedesktop.DBus";
constexpr const char* kBusPath = "/org/freedesktop/DBus";

/// A call to the bus daemon itself, with a name argument when one is given.
Message CallDaemon(sd_bus* bus, const char* member, const std::string& name,
                   std::uint64_t timeoutUsec, const std::string& source) {
  Message call;
  Check(sd_bus_message_new_method_call(bus, &call.m, kBusService, kBusPath, kBusService, member),
        source, "Cannot call");
  if (!name.empty()) Check(sd_bus_message_append(call.m, "s", name.c_str()), source, "Cannot call");
  // StartServiceByName takes flags, always 0.
  if (std::strcmp(member, "StartServiceByName") == 0) {
    Check(sd_bus_message_append(call.m, "u", 0u), source, "Cannot call");
  }
  return Send(bus, call.m, timeoutUsec, source);
}

}  // namespace

bool BusObject::Available() {
  try {
    Message owned = CallDaemon(bus_, "NameHasOwner", progId_, timeoutUsec_, progId_);
    int has = 0;
    if (sd_bus_message_read(owned.m, "b", &has) >= 0 && has != 0) return true;
    Message listed = CallDaemon(bus_, "ListActivatableNames", {}, timeoutUsec_, progId_);
    char** names = nullptr;
    if (sd_bus_message_read_strv(listed.m, &names) < 0) return false;
    bool found = false;
    for (char** p = names; p != nullptr && *p != nullptr; ++p) {
      found = found || progId_ == *p;
      std::free(*p);
    }
    std::free(names);
    return found;
  } catch (const AutomationError&) {
    return false;
  }
}

void BusObject::Bind(int timeoutMs) {
  owner_.clear();
  const std::uint64_t timeoutUsec = static_cast<std::uint64_t>(timeoutMs) * 1000;
  // The daemon refuses to start a name without a service file even while it is owned, so only
  // a name without an owner is started; StartServiceByName answers once the program owns it.
  Message owned = CallDaemon(bus_, "NameHasOwner", progId_, timeoutUsec_, progId_);
  int has = 0;
  Check(sd_bus_message_read(owned.m, "b", &has), progId_, "Unreadable reply");
  if (has == 0) CallDaemon(bus_, "StartServiceByName", progId_, timeoutUsec, progId_);
  Message owner = CallDaemon(bus_, "GetNameOwner", progId_, timeoutUsec_, progId_);
  const char* unique = nullptr;
  Check(sd_bus_message_read(owner.m, "s", &unique), progId_, "Unreadable reply");
  owner_ = unique != nullptr ? unique : "";
}

bool BusObject::OwnerPresent() {
  if (owner_.empty()) return false;
  try {
    Message owned = CallDaemon(bus_, "NameHasOwner", owner_, timeoutUsec_, progId_);
    int has = 0;
    return sd_bus_message_read(owned.m, "b", &has) >= 0 && has != 0;
  } catch (const AutomationError&) {
    return false;
  }
}

BusValue BusObject::GetAt(const std::string& path, const std::string& interface,
                          const std::string& property) {
  Message call;
  Check(sd_bus_message_new_method_call(bus_, &call.m, Destination(), path.c_str(),
                                       kPropertiesInterface, "Get"),
        progId_, "Cannot call");
  Check(sd_bus_message_append(call.m, "ss", interface.c_str(), property.c_str()), progId_,
        "Cannot call");
  Message reply = Send(bus_, call.m, timeoutUsec_, progId_);
  return ReadValue(reply.m, progId_);
}

std::string BusObject::UniqueName() const {
  const char* unique = nullptr;
  if (sd_bus_get_unique_name(bus_, &unique) < 0 || unique == nullptr) return {};
  return unique;
}

}  // namespace korvo
