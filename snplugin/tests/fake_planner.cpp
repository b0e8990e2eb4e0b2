#include "snplugin/tests/fake_planner.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/automation/bus_error.h"

namespace korvo::lumisk::testing {

namespace {

// Ten significant digits make the log lines equal the strings the tests build with the same
// format.
std::string Num(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.10g", v);
  return text;
}

/// A filter that answered a call says so, or sd-bus would answer it again.
int Done(int r) { return r < 0 ? r : 1; }

}  // namespace

FakePlanner::FakePlanner(const std::string& address) {
  // Any failure returns early with serving_ still false and no thread started, which Serving()
  // reports to the test.
  if (sd_bus_new(&bus_) < 0) return;
  // Marking the connection as a bus client makes start perform the Hello handshake, which must
  // happen before a name can be requested.
  if (sd_bus_set_address(bus_, address.c_str()) < 0 || sd_bus_set_bus_client(bus_, 1) < 0 ||
      sd_bus_start(bus_) < 0) {
    return;
  }
  // A captureless lambda converts to the C callback; the userdata pointer carries this back to
  // Handle.
  auto filter = [](sd_bus_message* m, void* self, sd_bus_error*) {
    return static_cast<FakePlanner*>(self)->Handle(m);
  };
  if (sd_bus_add_filter(bus_, &slot_, filter, this) < 0) return;
  if (sd_bus_request_name(bus_, "Orrelin.Planner", 0) < 0) return;
  serving_ = true;
  // sd_bus_wait takes microseconds, so each wait lasts at most 20 ms and stop_ is noticed soon
  // after the destructor sets it. A processing error ends serving for good.
  thread_ = std::thread([this] {
    while (!stop_) {
      const int r = sd_bus_process(bus_, nullptr);
      if (r < 0) break;
      if (r == 0) sd_bus_wait(bus_, 20000);
    }
  });
}

FakePlanner::~FakePlanner() {
  // The thread is joined before the slot and bus are released, because until then it may still be
  // inside sd_bus_process on them.
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  sd_bus_slot_unref(slot_);
  sd_bus_flush_close_unref(bus_);
}

void FakePlanner::SetAnswer(const std::string& member, const Answer& answer) {
  std::lock_guard lock(mutex_);
  answers_[member] = answer;
}

void FakePlanner::ClearAnswer(const std::string& member) {
  std::lock_guard lock(mutex_);
  answers_.erase(member);
}

void FakePlanner::StallNext(const std::string& member, int ms) {
  std::lock_guard lock(mutex_);
  stalls_[member] = ms;
}

void FakePlanner::SetStrict(bool strict) {
  std::lock_guard lock(mutex_);
  strict_ = strict;
}

void FakePlanner::AddRow(const Row& row) {
  std::lock_guard lock(mutex_);
  rows_.push_back(row);
}

std::vector<std::string> FakePlanner::Calls() {
  std::lock_guard lock(mutex_);
  return calls_;
}

std::vector<FakePlanner::Row> FakePlanner::Rows() {
  std::lock_guard lock(mutex_);
  return rows_;
}

std::size_t FakePlanner::ClientCount() {
  std::lock_guard lock(mutex_);
  return clients_.size();
}

int FakePlanner::Handle(sd_bus_message* m) {
  std::uint8_t type = 0;
  sd_bus_message_get_type(m, &type);
  const char* path = sd_bus_message_get_path(m);
  // Returning 0 lets sd-bus go on to other handlers, so signals, replies and calls on other paths
  // are left alone.
  if (type != SD_BUS_MESSAGE_METHOD_CALL || path == nullptr || std::strcmp(path, "/Planner") != 0) {
    return 0;
  }
  const std::string interface =
      sd_bus_message_get_interface(m) ? sd_bus_message_get_interface(m) : "";
  const std::string member = sd_bus_message_get_member(m) ? sd_bus_message_get_member(m) : "";
  int stallMs = 0;
  {
    std::lock_guard lock(mutex_);
    // Each pending stall is matched against the member, or for a Properties call against the
    // property named by the second string. The strings are read and then rewound so they can be
    // read again below. Any match clears every pending stall, so one StallNext delays one call
    // only.
    for (const auto& [name, ms] : stalls_) {
      // A property is named by the call's first string argument.
      const char* iface = nullptr;
      const char* property = nullptr;
      const bool isProperty = interface == "org.freedesktop.DBus.Properties" &&
                              sd_bus_message_read(m, "ss", &iface, &property) >= 0;
      if (isProperty) sd_bus_message_rewind(m, 1);
      if (name == (isProperty ? std::string(property) : member)) stallMs = ms;
    }
    if (stallMs > 0) stalls_.clear();
  }
  // The sleep happens outside the lock so the test thread can still use the setters, but no other
  // call is served meanwhile.
  if (stallMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(stallMs));
  std::lock_guard lock(mutex_);
  const std::string sender = sd_bus_message_get_sender(m) ? sd_bus_message_get_sender(m) : "";
  // Each distinct sender is recorded once, so ClientCount tells a reused connection from a new
  // one.
  if (std::find(clients_.begin(), clients_.end(), sender) == clients_.end()) {
    clients_.push_back(sender);
  }
  // Only Get and Set are handled. GetAll and other Properties calls fail the interface check below
  // and return 0 unanswered.
  if (interface == "org.freedesktop.DBus.Properties" && (member == "Get" || member == "Set")) {
    const char* iface = nullptr;
    const char* property = nullptr;
    // A Get or Set without two leading strings is left unanswered by this filter.
    if (sd_bus_message_read(m, "ss", &iface, &property) < 0) return 0;
    std::string log = member + " " + property;
    if (member == "Set") {
      char t = 0;
      const char* contents = nullptr;
      // The value of a Set sits in a variant. Peeking gives its signature: strings and doubles are
      // logged with their value, e.g. "Set Latitude=40.25", and anything else as "=?" plus the
      // signature.
      sd_bus_message_peek_type(m, &t, &contents);
      sd_bus_message_enter_container(m, 'v', contents);
      if (contents != nullptr && contents[0] == 's') {
        const char* s = nullptr;
        sd_bus_message_read(m, "s", &s);
        log += std::string("=") + s;
      } else if (contents != nullptr && contents[0] == 'd') {
        double d = 0;
        sd_bus_message_read(m, "d", &d);
        log += "=" + Num(d);
      } else {
        log += std::string("=?") + (contents ? contents : "");
      }
    }
    // For Properties calls the property name is passed as the member, so SetAnswer and the
    // built-in answers are keyed by property, not by Get or Set.
    return Done(Reply(m, property, log));
  }
  if (interface == "Orrelin.Planner") {
    std::string log = member;
    if (member == "AddObject") {
      const char* name = nullptr;
      double v[5] = {};
      // A call with the wrong argument types is answered with UnknownMethod and never logged.
      if (sd_bus_message_read(m, "sddddd", &name, &v[0], &v[1], &v[2], &v[3], &v[4]) < 0) {
        return Done(
            sd_bus_reply_method_errorf(m, SD_BUS_ERROR_UNKNOWN_METHOD, "No such signature"));
      }
      log += std::string("(") + name;
      for (double d : v) log += "," + Num(d);
      log += ")";
    } else if (member == "name" || member == "StartJD" || member == "ImagingTime") {
      std::int16_t index = 0;
      if (sd_bus_message_read(m, "n", &index) < 0) {
        return Done(
            sd_bus_reply_method_errorf(m, SD_BUS_ERROR_UNKNOWN_METHOD, "No such signature"));
      }
      log += "(" + std::to_string(index) + ")";
    }
    // Other planner methods are logged by name alone and, unless scripted, reach Reply's final
    // unknown-method error.
    return Done(Reply(m, member, log));
  }
  return 0;
}

int FakePlanner::Reply(sd_bus_message* m, const std::string& member, const std::string& log) {
  calls_.push_back(log);
  // A scripted Answer replaces every built-in behaviour, including for members Reply would
  // otherwise reject.
  const auto scripted = answers_.find(member);
  if (scripted != answers_.end()) {
    const Answer& a = scripted->second;
    if (!a.ErrorName.empty()) {
      return sd_bus_reply_method_errorf(m, a.ErrorName.c_str(), "%s", a.ErrorMessage.c_str());
    }
    // Only a Properties Get wraps the value in a variant. A scripted method reply, and a scripted
    // answer to Set, carry the bare value.
    const bool property = std::strcmp(sd_bus_message_get_member(m), "Get") == 0;
    sd_bus_message* reply = nullptr;
    sd_bus_message_new_method_return(m, &reply);
    const char type[2] = {a.Type, 0};
    if (property) sd_bus_message_open_container(reply, 'v', type);
    switch (a.Type) {
      case 's':
        sd_bus_message_append(reply, "s", a.Text.c_str());
        break;
      case 'd':
        sd_bus_message_append(reply, "d", a.Number);
        break;
      case 'b':
        // Booleans are appended as int. Any Type other than s, d, b or n falls back to a 32-bit
        // integer, truncating Number.
        sd_bus_message_append(reply, "b", static_cast<int>(a.Number));
        break;
      case 'n':
        sd_bus_message_append(reply, "n", static_cast<std::int16_t>(a.Number));
        break;
      default:
        sd_bus_message_append(reply, "i", static_cast<std::int32_t>(a.Number));
        break;
    }
    if (property) sd_bus_message_close_container(reply);
    const int r = sd_bus_send(nullptr, reply, nullptr);
    sd_bus_message_unref(reply);
    return r < 0 ? r : 1;
  }
  auto error = [&](const char* description) {
    const BusError e = ToBusError(AutomationError(kObjectError, kAppTitle, description));
    return sd_bus_reply_method_errorf(m, e.Name.c_str(), "%s", e.Message.c_str());
  };
  // Reads the index back from the log line just pushed. An index outside rows_ gives nullptr,
  // which becomes an automation "Index out of bounds" error.
  auto row = [&]() -> const Row* {
    // The index was read into the log: "member(i)".
    const auto open = calls_.back().find('(');
    const int i = std::atoi(calls_.back().c_str() + open + 1);
    return i >= 0 && i < static_cast<int>(rows_.size()) ? &rows_[static_cast<std::size_t>(i)]
                                                        : nullptr;
  };
  auto variant = [&](const char* type, auto value) {
    sd_bus_message* reply = nullptr;
    sd_bus_message_new_method_return(m, &reply);
    sd_bus_message_open_container(reply, 'v', type);
    sd_bus_message_append(reply, type, value);
    sd_bus_message_close_container(reply);
    const int r = sd_bus_send(nullptr, reply, nullptr);
    sd_bus_message_unref(reply);
    return r < 0 ? r : 1;
  };
  // The four characters with the trailing space separate property logs from method logs; a method
  // named like "GetX" logs as "GetX" and does not match.
  const std::string verb = log.substr(0, 4);
  if (verb == "Get ") {
    if (member == "StrictTime") return variant("b", static_cast<int>(strict_));
    if (member == "TargetCount") return variant("n", static_cast<std::int16_t>(rows_.size()));
    // The mark resets to -1 as it is read, so a second Get returns -1 until the next AddObject.
    if (member == "LastChangedTarget") {
      const auto changed = static_cast<std::int16_t>(lastChanged_);
      lastChanged_ = -1;
      return variant("n", changed);
    }
    return sd_bus_reply_method_errorf(m, SD_BUS_ERROR_UNKNOWN_PROPERTY, "No property %s",
                                      member.c_str());
  }
  if (verb == "Set ") {
    // Only these four properties accept a Set, and their values are dropped. Any other name gets
    // UnknownProperty.
    static const char* kWritable[] = {"LocationName", "Latitude", "Longitude", "ObsTimeFromUTC"};
    for (const char* w : kWritable) {
      if (member == w) return sd_bus_reply_method_return(m, "");
    }
    return sd_bus_reply_method_errorf(m, SD_BUS_ERROR_UNKNOWN_PROPERTY, "No property %s",
                                      member.c_str());
  }
  if (member == "AddObject") {
    const char* name = nullptr;
    double v[5] = {};
    // Handle already consumed the arguments while logging, so the message is rewound and read
    // again.
    sd_bus_message_rewind(m, 1);
    sd_bus_message_read(m, "sddddd", &name, &v[0], &v[1], &v[2], &v[3], &v[4]);
    // Kept in start order; a new target takes an hour.
    Row added{name, v[2], 1.0};
    // The row goes before the first row that starts strictly later, so equal starts keep the order
    // they were added in. lastChanged_ records its index: adding start 5 to rows starting at 3 and
    // 7 gives 1.
    auto at = std::find_if(rows_.begin(), rows_.end(),
                           [&](const Row& r) { return r.StartJd > added.StartJd; });
    lastChanged_ = static_cast<int>(at - rows_.begin());
    rows_.insert(at, added);
    return sd_bus_reply_method_return(m, "");
  }
  if (member == "name" || member == "StartJD" || member == "ImagingTime") {
    const Row* r = row();
    if (r == nullptr) return error("Index out of bounds");
    if (member == "name") return sd_bus_reply_method_return(m, "s", r->Name.c_str());
    // StartJD and ImagingTime both reply with a double; ImagingTime answers with the row's Hours.
    return sd_bus_reply_method_return(m, "d", member == "StartJD" ? r->StartJd : r->Hours);
  }
  return sd_bus_reply_method_errorf(m, SD_BUS_ERROR_UNKNOWN_METHOD, "No method %s", member.c_str());
}

}  // namespace korvo::lumisk::testing
