#include "snplugin/planner_link.h"

#include <new>
#include <variant>
#include <vector>

#include "platform/automation/bus_object.h"
#include "platform/text/text.h"
#include "snplugin/sn_host.h"

namespace korvo::lumisk {

namespace {

constexpr const char* kProgId = "Orrelin.Planner";
// An automation error the planner raises for a property it wants the client to drop quietly.
constexpr std::int32_t kQuietPropertyError = static_cast<std::int32_t>(0x80040400u);
// Every call may wait for a person: the planner answers one call at a time, and while it asks
// the observer something (an overlap, a rotator angle, a start in the past, for this client or
// another) every other call waits behind the question.
constexpr int kCallTimeoutMs = 30 * 60 * 1000;
// Starting the planner: a program start with its window.
constexpr int kStartTimeoutMs = 60000;

Failure Own(std::string text) {
  return Failure{std::move(text), kPluginTitle, LUMISK_MB_FOREGROUND, false};
}

/// The planner's own error: its description, titled by its source.
Failure FromServer(const BusCallError& e) {
  const std::string source = e.Source().empty() ? kPluginTitle : ToAnsi(e.Source());
  return Failure{ToAnsi(e.Description()), source, LUMISK_MB_ICON_ERROR | LUMISK_MB_FOREGROUND,
                 false};
}

std::string Printf(const char* format, const char* value) {
  std::string out(format);
  out.replace(out.find("%s"), 2, value);
  return out;
}

Failure PropertyFailure(const BusCallError& e, const char* property, bool write) {
  if (e.Fault() == BusFault::Automation && e.Code() == kQuietPropertyError) {
    return Failure{{}, {}, 0, true};
  }
  if (e.Fault() == BusFault::Automation) return FromServer(e);
  if (e.Fault() == BusFault::UnknownMember) {
    return Own(Printf("The object is missing the %s property.", property));
  }
  return Own(Printf(write ? "Internal error writing to the %s property."
                          : "Internal error reading from the %s property.",
                    property));
}

/// `shown` is the member as the plug-in's texts name it; `type` what it returns.
Failure MethodFailure(const BusCallError& e, const std::string& shown, const char* type) {
  switch (e.Fault()) {
    case BusFault::Automation:
      return FromServer(e);
    case BusFault::UnknownMember:
      return Own("Failed to find method Orrelin.Planner." + shown + "().");
    case BusFault::WrongType:
      return Own(shown + " returned something other than a " + type + ".");
    default:
      return Own(shown + " failed internally.");
  }
}

}  // namespace

std::string ToWide(const std::string& text8) {
  try {
    return text::Cp1252ToUtf8(text8);
  } catch (const std::bad_alloc&) {
    throw Own("Out of memory in unicode conversion.");
  }
}

std::string ToAnsi(const std::string& utf8) {
  try {
    return text::Utf8ToCp1252(utf8);
  } catch (const std::bad_alloc&) {
    throw Own("Out of memory.");
  }
}

PlannerLink::PlannerLink() = default;
PlannerLink::~PlannerLink() = default;

void PlannerLink::Connect() {
  // A planner that has left cannot answer again: the next add finds the one running now.
  if (object_ && !object_->OwnerPresent()) object_.reset();
  if (object_) return;
  std::unique_ptr<BusObject> object;
  try {
    object = std::make_unique<BusObject>(kProgId, kCallTimeoutMs);
  } catch (const AutomationError&) {
    throw Own("Failed to find Korvo Planner on this system");  // no session bus
  }
  if (!object->Available()) throw Own("Failed to find Korvo Planner on this system");
  try {
    object->Bind(kStartTimeoutMs);
  } catch (const AutomationError&) {
    throw Own("Failed to connect to Korvo Planner.");
  }
  object_ = std::move(object);
}

void PlannerLink::Release() noexcept { object_.reset(); }

bool PlannerLink::PlannerPresent() { return object_ && object_->OwnerPresent(); }

bool PlannerLink::ReadBool(const char* property) {
  BusValue v;
  try {
    v = object_->Get(property);
  } catch (const BusCallError& e) {
    throw PropertyFailure(e, property, false);
  }
  if (const bool* b = std::get_if<bool>(&v)) return *b;
  if (const auto* i = std::get_if<std::int64_t>(&v)) return *i != 0;
  throw Own(Printf("Internal error reading from the %s property.", property));
}

std::int64_t PlannerLink::ReadInt(const char* property) {
  BusValue v;
  try {
    v = object_->Get(property);
  } catch (const BusCallError& e) {
    throw PropertyFailure(e, property, false);
  }
  if (const auto* i = std::get_if<std::int64_t>(&v)) return *i;
  throw Own(Printf("Internal error reading from the %s property.", property));
}

void PlannerLink::Write(const char* property, double value) {
  try {
    object_->Set(property, value);
  } catch (const BusCallError& e) {
    throw PropertyFailure(e, property, true);
  }
}

void PlannerLink::WriteText(const char* property, const std::string& text8) {
  const std::string wide = ToWide(text8);
  try {
    object_->Set(property, wide);
  } catch (const BusCallError& e) {
    throw PropertyFailure(e, property, true);
  }
}

namespace {

double CallDouble(BusObject& object, const char* method, int index) {
  try {
    const BusValue v = object.Call(method, {std::int64_t{index}},
                                   BusObject::CallOptions{.Signature = "n", .Reply = "d"});
    return std::get<double>(v);
  } catch (const BusCallError& e) {
    throw MethodFailure(e, method, "Double");
  }
}

}  // namespace

double PlannerLink::ImagingTime(int index) { return CallDouble(*object_, "ImagingTime", index); }

double PlannerLink::StartJD(int index) { return CallDouble(*object_, "StartJD", index); }

std::string PlannerLink::Name(int index) {
  std::string utf8;
  try {
    const BusValue v = object_->Call("name", {std::int64_t{index}},
                                     BusObject::CallOptions{.Signature = "n", .Reply = "s"});
    utf8 = std::get<std::string>(v);
  } catch (const BusCallError& e) {
    throw MethodFailure(e, "Targetname", "String");
  }
  return ToAnsi(utf8);
}

void PlannerLink::AddObject(const std::string& name8, double raHours, double decDeg, double startJd,
                            double paDeg, double minAltDeg) {
  const std::string name = ToWide(name8);
  try {
    object_->Call("AddObject", {name, raHours, decDeg, startJd, paDeg, minAltDeg},
                  BusObject::CallOptions{.Signature = "sddddd", .Reply = ""});
  } catch (const BusCallError& e) {
    throw MethodFailure(e, "AddObject", "");
  }
}

}  // namespace korvo::lumisk
