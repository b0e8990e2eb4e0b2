#include "platform/automation/bus_object.h"

#include <systemd/sd-bus.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/automation/automation_error.h"
#include "platform/automation/bus_error.h"

namespace korvo {

namespace {

constexpr const char* kPropertiesInterface = "org.freedesktop.DBus.Properties";

[[noreturn]] void Fail(const std::string& source, const std::string& description) {
  throw AutomationError(kObjectError, source, description);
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

/// Sends `call` and returns the reply; an error reply becomes the AutomationError it stands
/// for (our own servers' errors come back as raised; any other is the object error).
Message Send(sd_bus* bus, sd_bus_message* call, std::uint64_t timeoutUsec,
             const std::string& source) {
  Error error;
  Message reply;
  const int r = sd_bus_call(bus, call, timeoutUsec, &error.e, &reply.m);
  if (r < 0) {
    if (sd_bus_error_is_set(&error.e)) {
      const std::string name = error.e.name != nullptr ? error.e.name : "";
      const std::string message = error.e.message != nullptr ? error.e.message : "";
      if (std::optional<AutomationError> own = FromBusError(name, message)) throw *own;
      throw AutomationError(kObjectError, source, DescribeBusError(name, message));
    }
    Fail(source, "No reply from " + source + ": " + std::strerror(-r));
  }
  return reply;
}

}  // namespace

BusValue BusObject::Get(const std::string& property) {
  Message call;
  Check(sd_bus_message_new_method_call(bus_, &call.m, progId_.c_str(), path_.c_str(),
                                       kPropertiesInterface, "Get"),
        progId_, "Cannot call");
  Check(sd_bus_message_append(call.m, "ss", progId_.c_str(), property.c_str()), progId_,
        "Cannot call");
  Message reply = Send(bus_, call.m, timeoutUsec_, progId_);
  return ReadValue(reply.m, progId_);
}

void BusObject::Set(const std::string& property, const BusValue& value) {
  Message call;
  Check(sd_bus_message_new_method_call(bus_, &call.m, progId_.c_str(), path_.c_str(),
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
  Message call;
  Check(sd_bus_message_new_method_call(bus_, &call.m, progId_.c_str(), path_.c_str(),
                                       progId_.c_str(), method.c_str()),
        progId_, "Cannot call");
  for (const BusValue& arg : args) {
    Check(AppendBasic(call.m, arg), progId_, "Cannot send the arguments");
  }
  Message reply = Send(bus_, call.m, timeoutUsec_, progId_);
  return ReadValue(reply.m, progId_);
}

}  // namespace korvo
