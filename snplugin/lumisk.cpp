// Lumisk: adds the object under the mouse, or the centre of the view, to the planner's plan at
// the planetarium's displayed time; keeps the planetarium's clock at the end of the target
// added last; draws how long until imaging starts; steps the clock with the mouse wheel.
// Everything runs on the host's thread, inside DoOperation.

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "snplugin/planner_link.h"
#include "snplugin/sn_host.h"
#include "snplugin/status.h"

namespace korvo::lumisk {

namespace {

constexpr double kDegreesPerRadian = 57.2957795131;
constexpr double kHoursPerRadian = 3.8197186342066667;
// The clock goes to five seconds after the end of the target changed last.
constexpr double kAfterEndDays = 0.00005787037037;
constexpr std::uint32_t kRefreshMs = 1000;
constexpr std::size_t kMaxTargets = 500;
constexpr std::int32_t kTimeFlowState = 1102;
constexpr int kFovRotatorKind = 5;
constexpr double kNoAngle = 999;
// The host's coordinate systems as the plug-in uses them.
constexpr std::int16_t kSystemObject = 6;
constexpr std::int16_t kSystemEquatorial = 5;
constexpr std::int16_t kSystemHorizon = 2;

/// The plug-in's state: one per loaded library.
struct State {
  PlannerLink planner;
  void* hostWindow = nullptr;
  void* hostModule = nullptr;
  sn_GetFOVIndicatorsFn indicators = nullptr;
  double skyJd = 0;
  bool strict = true;
  bool imaging = false;
  bool timeFlowSet = false;
  std::uint32_t nextRefresh = 0;
  bool refreshFailing = false;  ///< a refresh failure was shown; the next one is not
  std::uint32_t skyCounter = 1;
  std::vector<Target> targets;
};

State& S() {
  static State state;
  return state;
}

// ---- Records ---------------------------------------------------------------------------------

template <typename T>
T Get(const void* record, int offset) {
  T value;
  std::memcpy(&value, static_cast<const unsigned char*>(record) + offset, sizeof value);
  return value;
}

template <typename T>
void Put(void* record, int offset, T value) {
  std::memcpy(static_cast<unsigned char*>(record) + offset, &value, sizeof value);
}

/// A length-prefixed string of at most `room` bytes (length byte and zero included).
std::string PString(const void* record, int offset, int room) {
  const auto* p = static_cast<const unsigned char*>(record) + offset;
  const std::size_t length = std::min<std::size_t>(p[0], static_cast<std::size_t>(room - 2));
  return std::string(reinterpret_cast<const char*>(p + 1), length);
}

void PutPString(void* record, int offset, const std::string& text) {
  auto* p = static_cast<unsigned char*>(record) + offset;
  const std::size_t length = std::min<std::size_t>(text.size(), 255);
  p[0] = static_cast<unsigned char>(length);
  std::memcpy(p + 1, text.data(), length);
  p[1 + length] = 0;
}

// ---- Failure routine -------------------------------------------------------------------------

/// Reports a failure once: the connection goes (the next add reconnects), the message is owned
/// by the host window, the host window comes to the front. A quiet failure keeps the connection
/// and shows nothing.
std::int16_t Report(const Failure& f) {
  State& s = S();
  if (f.Silent) return -1;
  s.planner.Release();
  lumisk_MessageBox(s.hostWindow, f.Text.c_str(), f.Caption.c_str(), f.Flags);
  lumisk_BringToFront(s.hostWindow);
  return -1;
}

/// A failed refresh of the table keeps the connection: releasing it could make this plug-in the
/// last client to leave, and an activated planner would then close under the observer. Only a
/// planner that has left the bus is let go (the next add finds or starts one). The message is
/// shown once until a refresh succeeds again, not every second.
std::int16_t ReportRefresh(const Failure& f) {
  State& s = S();
  if (f.Silent) return -1;
  if (!s.planner.PlannerPresent()) s.planner.Release();
  if (s.refreshFailing) return -1;
  s.refreshFailing = true;
  lumisk_MessageBox(s.hostWindow, f.Text.c_str(), f.Caption.c_str(), f.Flags);
  lumisk_BringToFront(s.hostWindow);
  return -1;
}

// ---- Operations ------------------------------------------------------------------------------

std::int16_t Load(void* record) {
  State& s = S();
  if (record != nullptr) {
    Put<std::int32_t>(record, SN_DESC_VERSION, 10);
    const unsigned char flags[5] = {1, 1, 1, 0, 0};
    std::memcpy(static_cast<unsigned char*>(record) + SN_DESC_FLAGS, flags, sizeof flags);
    Put<std::int32_t>(record, SN_DESC_RESERVED_12, 0);
    Put<std::uint8_t>(record, SN_DESC_RESERVED_16, 0);
    Put<std::int32_t>(record, SN_DESC_IDLE_INTERVAL, 57000);
    Put<std::uint8_t>(record, SN_DESC_RESERVED_32, 0);
    Put<std::uint8_t>(record, SN_DESC_RESERVED_34, 0);
    PutPString(record, SN_DESC_NAME, "Korvo Planner");
    Put<std::uint8_t>(record, SN_DESC_RESERVED_546, 0);
    Put<std::uint8_t>(record, SN_DESC_RESERVED_802, 1);
    Put<std::uint8_t>(record, SN_DESC_FLAGS, 1);
  }
  // The host program itself: its optional export is looked up by name.
  if (s.hostModule == nullptr) s.hostModule = ::dlopen(nullptr, RTLD_NOW);
  s.indicators =
      s.hostModule != nullptr
          ? reinterpret_cast<sn_GetFOVIndicatorsFn>(::dlsym(s.hostModule, "sn_GetFOVIndicators"))
          : nullptr;
  return 0;
}

std::int16_t Unload() {
  S().planner.Release();
  return 0;
}

/// Reads the plan into the table. Not connected: no targets, nothing changed.
void Refresh() {
  State& s = S();
  std::vector<Target> table;
  const std::int64_t count = s.planner.Connected() ? s.planner.ReadInt("TargetCount") : 0;
  for (std::int64_t i = 0; i < count && table.size() < kMaxTargets; ++i) {
    Target t;
    t.DurationDays = s.planner.ImagingTime(static_cast<int>(i)) / 24;
    t.StartJd = s.planner.StartJD(static_cast<int>(i));
    t.Name = s.planner.Name(static_cast<int>(i));
    table.push_back(std::move(t));
  }
  s.targets = std::move(table);
  const std::int64_t changed = s.planner.Connected() ? s.planner.ReadInt("LastChangedTarget") : -1;
  if (changed >= 0 && static_cast<std::size_t>(changed) < s.targets.size()) {
    const Target& t = s.targets[static_cast<std::size_t>(changed)];
    sn_SetCurrentTime(t.StartJd + t.DurationDays + kAfterEndDays);
  }
}

std::int16_t Idle(void* record) {
  State& s = S();
  std::int16_t status = 0;
  if (s.strict) {
    if (!s.timeFlowSet) {
      sn_SetTimeFlowState(kTimeFlowState);
      s.timeFlowSet = true;
    }
    const std::uint32_t now = lumisk_GetTickCount();
    // The tick count wraps after 49.7 days; 0 means at once.
    if (s.nextRefresh == 0 || static_cast<std::int32_t>(now - s.nextRefresh) > 0) {
      try {
        Refresh();
        s.refreshFailing = false;
      } catch (const Failure& f) {
        s.targets.clear();
        status = ReportRefresh(f);
      }
      s.nextRefresh = now + kRefreshMs;
    }
  }
  // A failed refresh abandons the operation: the fields stay as the host left them.
  if (record != nullptr && status == 0) {
    Put<std::int32_t>(record, SN_IDLE_FIELD_A, 0);
    Put<std::int32_t>(record, SN_IDLE_FIELD_B, 0);
  }
  return status;
}

std::int16_t Draw() {
  State& s = S();
  if (!s.strict) return 0;
  const Status status = StatusLine(s.targets, s.skyJd);
  s.imaging = status.Imaging;
  sn_DrawString(50.0, 50.0, status.Text.c_str(), 0.5, 0.5, 0.0, 18, 1201, "Verdana", 0.0);
  return 0;
}

double NowJd() {
  std::int32_t t[7] = {};
  lumisk_GetSystemTimeUtc(t);
  return sn_Civil2JulianTime(t[0], t[1], t[2], t[3], t[4], t[5] + t[6] / 1000.0);
}

std::int16_t ContextMenu(void* record) {
  State& s = S();
  if (record == nullptr) return 0;
  const void* object = static_cast<const unsigned char*>(record) + SN_MENU_OBJECT;
  if (PString(object, SN_OBJ_LABEL, SN_OBJ_LABEL_ROOM) ==
      PString(object, SN_OBJ_KIND_TEXT, SN_OBJ_KIND_TEXT_ROOM)) {
    return 0;
  }
  void* menu = Get<void*>(record, SN_MENU_HANDLE);
  if (s.strict) {
    if (s.imaging) {
      lumisk_InsertMenuItem(menu, 0, LUMISK_MF_DISABLED, 0, "Imaging in progress");
      return 0;
    }
    if (NowJd() > s.skyJd) {
      lumisk_InsertMenuItem(menu, 0, LUMISK_MF_DISABLED, 0, "Time is in the past");
      return 0;
    }
  }
  lumisk_InsertMenuItem(menu, 0, 0, SN_CMD_ADD_VIEW_CENTRE, "Add current FOV/gaze to Korvo Plan");
  const std::string name = PString(object, SN_OBJ_NAME, SN_OBJ_NAME_ROOM);
  if (!name.empty()) {
    const std::string item = "Add " + name + " to Korvo Plan";
    lumisk_InsertMenuItem(menu, 0, 0, SN_CMD_ADD_OBJECT, item.c_str());
  }
  return 0;
}

/// The rotator angle of the first shown rotatable frame, degrees; 999 when there is none.
double RotatorAngle() {
  State& s = S();
  if (s.indicators == nullptr) return kNoAngle;
  std::vector<std::uint8_t> entries(std::size_t{SN_FOV_ENTRY_SIZE} * SN_FOV_MAX_ENTRIES);
  const std::int32_t count = s.indicators(entries.data(), SN_FOV_MAX_ENTRIES);
  for (std::int32_t i = 0; i < std::min<std::int32_t>(count, SN_FOV_MAX_ENTRIES); ++i) {
    const std::uint8_t* e = entries.data() + static_cast<std::size_t>(i) * SN_FOV_ENTRY_SIZE;
    if (Get<std::int16_t>(e, SN_FOV_KIND) == kFovRotatorKind && e[SN_FOV_SHOWN] != 0 &&
        Get<std::int16_t>(e, SN_FOV_VALUE) == 1) {
      return Get<double>(e, SN_FOV_ANGLE) * kDegreesPerRadian;
    }
  }
  return kNoAngle;
}

std::int16_t AddTarget(void* record) {
  State& s = S();
  if (record == nullptr) return 0;
  const std::int32_t command = Get<std::int32_t>(record, SN_CMD_COMMAND);
  if (command != SN_CMD_ADD_OBJECT && command != SN_CMD_ADD_VIEW_CENTRE) {
    Put<std::uint8_t>(record, SN_CMD_HANDLED, 0);
    return 0;
  }
  try {
    // The observer.
    double latitude = 0, longitude = 0, elevation = 0;
    sn_GetViewerLocationInfo(&latitude, &longitude, &elevation);
    latitude *= kDegreesPerRadian;
    longitude *= kDegreesPerRadian;
    char place[256] = {};
    const std::string location =
        sn_GetWindowSetting("Location_ComputedName", place, sizeof place) == 0
            ? std::string(place, strnlen(place, sizeof place))
            : "Observatory";
    std::int32_t zoneSeconds = 0;
    std::int16_t daylight = 0;
    sn_GetTimeZoneSeconds(&zoneSeconds, &daylight);
    const double zoneHours = zoneSeconds / 3600.0 + (daylight != 0 ? 1 : 0);

    s.planner.Connect();
    s.strict = s.planner.ReadBool("StrictTime");
    s.planner.WriteText("LocationName", location);
    s.planner.Write("Latitude", latitude);
    s.planner.Write("Longitude", longitude);
    s.planner.Write("ObsTimeFromUTC", zoneHours);

    std::string name;
    double ra = 0, dec = 0, altitude = 0, radius = 0;
    if (command == SN_CMD_ADD_OBJECT) {
      const void* object = static_cast<const unsigned char*>(record) + SN_CMD_OBJECT;
      name = PString(object, SN_OBJ_NAME, SN_OBJ_NAME_ROOM);
      if (name.empty()) name = PString(object, SN_OBJ_LABEL, SN_OBJ_LABEL_ROOM);
      if (name.empty()) {
        char sky[300];
        std::snprintf(sky, sizeof sky, "Sky %03u (%s)", s.skyCounter++,
                      PString(object, SN_OBJ_KIND_TEXT, SN_OBJ_KIND_TEXT_ROOM).c_str());
        name = sky;
      }
      double xyz[3], equatorial[3];
      sn_SphericalToXYZ(Get<double>(object, SN_OBJ_LONGITUDE), Get<double>(object, SN_OBJ_LATITUDE),
                        1.0, xyz);
      sn_CoordinateConversion(kSystemObject, kSystemEquatorial, xyz, equatorial);
      sn_XYZToSpherical(equatorial, &ra, &dec, &radius);
      altitude = Get<double>(object, SN_OBJ_ALTITUDE);
    } else {
      name = "Current FOV/Gaze";
      double xyz[3] = {};
      sn_GetWindowCentreCoords(kSystemEquatorial, xyz);
      sn_XYZToSpherical(xyz, &ra, &dec, &radius);
      double horizon[3] = {};
      double azimuth = 0;
      sn_GetWindowCentreCoords(kSystemHorizon, horizon);
      sn_XYZToSpherical(horizon, &azimuth, &altitude, &radius);
    }
    const double pa = RotatorAngle();
    // The altitude goes as the target's minimum altitude, which the planner takes in 0..90: an
    // object below the horizon asks for none.
    const double minAlt = std::clamp(altitude * kDegreesPerRadian, 0.0, 90.0);
    s.planner.AddObject(name, ra * kHoursPerRadian, dec * kDegreesPerRadian, s.skyJd, pa, minAlt);
  } catch (const Failure& f) {
    return Report(f);
  }
  s.nextRefresh = 0;
  Put<std::uint8_t>(record, SN_CMD_HANDLED, 1);
  return 0;
}

std::int16_t Mouse(void* record) {
  State& s = S();
  if (record == nullptr || Get<std::int32_t>(record, SN_MOUSE_MESSAGE) != SN_MSG_MOUSEWHEEL) {
    return 0;
  }
  const auto step = WheelStepDays(Get<std::int16_t>(record, SN_MOUSE_KEYS),
                                  Get<std::int16_t>(record, SN_MOUSE_WHEEL_DELTA));
  if (!step) return 0;
  Put<std::uint8_t>(record, SN_MOUSE_HANDLED, 1);
  if (*step != 0) sn_SetCurrentTime(s.skyJd + *step);
  return 0;
}

std::int16_t Operation(std::int16_t code, void* param) {
  State& s = S();
  if (void* active = lumisk_GetActiveWindow()) s.hostWindow = active;
  switch (code) {
    case SN_OP_LOAD:
      return Load(param);
    case SN_OP_UNLOAD:
      return Unload();
    case SN_OP_SETUP:
      lumisk_MessageBox(s.hostWindow, "Requires no setup.", kPluginTitle,
                        LUMISK_MB_ICON_INFORMATION | LUMISK_MB_FOREGROUND);
      return 0;
    case SN_OP_ABOUT:
      lumisk_MessageBox(s.hostWindow,
                        "Korvo Planner Plugin captures sky targets for Korvo Planner and keeps "
                        "the planetarium's clock in step with the plan.",
                        kPluginTitle, LUMISK_MB_FOREGROUND);
      return 0;
    case SN_OP_IDLE:
      return Idle(param);
    case SN_OP_DRAW:
      return Draw();
    case SN_OP_CONTEXT_MENU:
      return ContextMenu(param);
    case SN_OP_MENU_COMMAND:
      return AddTarget(param);
    case SN_OP_TIME_CHANGED:
      if (param != nullptr) s.skyJd = Get<double>(param, SN_TIME_JD);
      return 0;
    case SN_OP_MOUSE:
      return Mouse(param);
    default:  // selection notices and everything else
      return 0;
  }
}

}  // namespace

}  // namespace korvo::lumisk

extern "C" __attribute__((visibility("default"))) std::int16_t DoOperation(std::int16_t code,
                                                                           void* param) {
  // Nothing may unwind into the host.
  try {
    return korvo::lumisk::Operation(code, param);
  } catch (const korvo::lumisk::Failure& f) {
    return korvo::lumisk::Report(f);
  } catch (const std::bad_alloc&) {
    return korvo::lumisk::Report(korvo::lumisk::Failure{
        "Out of memory.", korvo::lumisk::kPluginTitle, LUMISK_MB_FOREGROUND, false});
  } catch (const std::exception& e) {
    return korvo::lumisk::Report(
        korvo::lumisk::Failure{e.what(), korvo::lumisk::kPluginTitle, LUMISK_MB_FOREGROUND, false});
  }
}
