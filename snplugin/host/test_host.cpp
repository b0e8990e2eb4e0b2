/*
 * Drives a dlopen-ed plug-in through its single DoOperation entry point and answers the C
 * functions it calls back, all through the one process-wide Host from Host::Get. Each driver
 * method builds a byte record at the offsets from sn_host.h, passes it to DoOperation and reads
 * back result bytes. The exported callbacks append what the plug-in asked for to Host's vectors
 * and echo a line through Record. RunScript turns script lines into these calls, so a load must
 * come before any line that reaches the plug-in, or Operation throws. The clock, tick count and
 * location answers come from Host fields that tests or scripts can pin.
 */
#include "snplugin/host/test_host.h"

#include <dlfcn.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <istream>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "snplugin/sn_host.h"

namespace korvo::lumisk::host {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kJdUnixEpoch = 2440587.5;

// Copies the value's bytes in native byte order at any offset, so unaligned record fields are
// fine; the record must already be long enough.
template <typename T>
void Put(std::vector<std::uint8_t>& record, int offset, T value) {
  std::memcpy(record.data() + offset, &value, sizeof value);
}

// Writes a length byte, at most 255 text bytes, then a terminating zero. "M31" becomes
// 3,'M','3','1',0, using length+2 bytes; longer text is cut at 255.
void PutPString(std::vector<std::uint8_t>& record, int offset, const std::string& text) {
  const std::size_t length = std::min<std::size_t>(text.size(), 255);
  record[static_cast<std::size_t>(offset)] = static_cast<std::uint8_t>(length);
  std::memcpy(record.data() + offset + 1, text.data(), length);
  record[static_cast<std::size_t>(offset) + 1 + length] = 0;
}

void PutObject(std::vector<std::uint8_t>& record, int at, const SkyObject& o) {
  PutPString(record, at + SN_OBJ_LABEL, o.Label);
  PutPString(record, at + SN_OBJ_KIND_TEXT, o.KindText);
  PutPString(record, at + SN_OBJ_NAME, o.Name);
  Put(record, at + SN_OBJ_ALTITUDE, o.AltitudeRad);
  Put(record, at + SN_OBJ_LONGITUDE, o.LongitudeRad);
  Put(record, at + SN_OBJ_LATITUDE, o.LatitudeRad);
}

// Six decimals, as used in the clock echo line.
std::string Number(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.6f", v);
  return text;
}

}  // namespace

// A function-local static created on first use; the private constructor leaves this as the only
// instance.
Host& Host::Get() {
  static Host host;
  return host;
}

// Only the recordings are cleared; pinned answers, indicators and Echo keep their values.
void Host::ClearRecords() {
  Messages.clear();
  Menu.clear();
  ClockSets.clear();
  TimeFlows.clear();
  Draws.clear();
  Conversions.clear();
  BroughtToFront = 0;
}

// A no-op when Echo is empty, which is the case outside RunScript unless a test sets it.
void Host::Record(const std::string& line) {
  if (Echo) Echo(line);
}

std::vector<std::uint8_t> Host::Load(const std::filesystem::path& plugin,
                                     const std::filesystem::path& fovLibrary, bool fovExport) {
  // Reloading always unloads first, so the plug-in sees its unload operation before a fresh load
  // operation.
  if (plugin_ != nullptr) Unload();
  if (fovExport && fov_ == nullptr) {
    // RTLD_GLOBAL puts sn_GetFOVIndicators into the global symbol scope before the plug-in is
    // opened, so the plug-in finds it by name. With nofov the library is closed again and the
    // export disappears.
    fov_ = ::dlopen(fovLibrary.c_str(), RTLD_NOW | RTLD_GLOBAL);
    if (fov_ == nullptr) throw std::runtime_error(std::string("Cannot load ") + ::dlerror());
  } else if (!fovExport && fov_ != nullptr) {
    ::dlclose(fov_);
    fov_ = nullptr;
  }
  // RTLD_LOCAL keeps the plug-in's own symbols out of the scope that later libraries see.
  plugin_ = ::dlopen(plugin.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (plugin_ == nullptr) throw std::runtime_error(std::string("Cannot load ") + ::dlerror());
  doOperation_ =
      reinterpret_cast<std::int16_t (*)(std::int16_t, void*)>(::dlsym(plugin_, "DoOperation"));
  if (doOperation_ == nullptr) {
    ::dlclose(plugin_);
    plugin_ = nullptr;
    throw std::runtime_error(plugin.string() + " has no DoOperation");
  }
  // Bytes the plug-in does not write keep 0xEE rather than zero. The status of the load operation
  // is not returned.
  std::vector<std::uint8_t> description(SN_DESC_SIZE, 0xEE);
  Operation(SN_OP_LOAD, description.data());
  return description;
}

void Host::Unload() {
  if (plugin_ == nullptr) return;
  // The unload operation runs before dlclose while the plug-in's code is still mapped. The FOV
  // library stays loaded.
  Operation(SN_OP_UNLOAD, nullptr);
  ::dlclose(plugin_);
  plugin_ = nullptr;
  doOperation_ = nullptr;
}

std::int16_t Host::Operation(std::int16_t code, void* record) {
  // Every driver method goes through here, so any call before Load or after Unload throws.
  if (doOperation_ == nullptr) throw std::runtime_error("The plug-in is not loaded");
  return doOperation_(code, record);
}

std::int16_t Host::Idle() {
  std::vector<std::uint8_t> record(SN_IDLE_SIZE, 0xEE);
  return Operation(SN_OP_IDLE, record.data());
}

std::int16_t Host::Draw() { return Operation(SN_OP_DRAW, nullptr); }

std::int16_t Host::TimeChanged(double jd) {
  std::vector<std::uint8_t> record(SN_TIME_SIZE);
  Put(record, SN_TIME_JD, jd);
  return Operation(SN_OP_TIME_CHANGED, record.data());
}

std::int16_t Host::ContextMenu(const SkyObject& object) {
  std::vector<std::uint8_t> record(SN_MENU_SIZE, 0);
  PutObject(record, SN_MENU_OBJECT, object);
  Put(record, SN_MENU_HANDLE, menuHandle);
  return Operation(SN_OP_CONTEXT_MENU, record.data());
}

std::int16_t Host::Command(std::int32_t command, const SkyObject& object, int* handled) {
  std::vector<std::uint8_t> record(SN_CMD_SIZE, 0);
  // Preset to 0xEE, so a plug-in that leaves this byte alone reports handled as 238 rather than 0.
  record[SN_CMD_HANDLED] = 0xEE;
  PutObject(record, SN_CMD_OBJECT, object);
  Put(record, SN_CMD_COMMAND, command);
  const std::int16_t status = Operation(SN_OP_MENU_COMMAND, record.data());
  if (handled != nullptr) *handled = record[SN_CMD_HANDLED];
  return status;
}

std::int16_t Host::Mouse(std::int32_t message, std::int16_t keys, std::int16_t delta,
                         int* handled) {
  std::vector<std::uint8_t> record(SN_MOUSE_SIZE, 0);
  Put(record, SN_MOUSE_MESSAGE, message);
  Put(record, SN_MOUSE_KEYS, keys);
  Put(record, SN_MOUSE_WHEEL_DELTA, delta);
  const std::int16_t status = Operation(SN_OP_MOUSE, record.data());
  if (handled != nullptr) *handled = record[SN_MOUSE_HANDLED];
  return status;
}

std::optional<std::string> Host::LastDraw() const {
  if (Draws.empty()) return std::nullopt;
  return Draws.back().Text;
}

// Worked example: 2026-01-01 04:00 gives y=2025, era=5, yoe=25, doy=306, doe=9437, days=20454, so
// JD = 2440587.5 + 20454 + 4/24 = 2461041.6667. Months run March first, which puts the leap day at
// the end of the year.
double CivilToJd(int year, int month, int day, int hour, int minute, double second) {
  // Days from civil (Howard Hinnant's algorithm), then the Unix epoch's Julian date.
  const int y = year - (month <= 2 ? 1 : 0);
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  const int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const double days = era * 146097.0 + doe - 719468;
  return kJdUnixEpoch + days + (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
}

std::optional<double> ParseTime(const std::string& text) {
  int y, mo, d, h, mi;
  double s = 0;
  char tail = 0;
  // The first pattern matches only when seconds are present and nothing trails them (a trailing
  // character makes the count 7). Without seconds, the first scan stops at 5 and the second scan
  // applies its own trailing check.
  if (std::sscanf(text.c_str(), "%d-%d-%dT%d:%d:%lf%c", &y, &mo, &d, &h, &mi, &s, &tail) == 6 ||
      std::sscanf(text.c_str(), "%d-%d-%dT%d:%d%c", &y, &mo, &d, &h, &mi, &tail) == 5) {
    // Only month, day 1–31, hour and minute are range-checked; seconds and the day-in-month are
    // passed through as given.
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h < 0 || h > 23 || mi < 0 || mi > 59) {
      return std::nullopt;
    }
    return CivilToJd(y, mo, d, h, mi, s);
  }
  // Anything that is not a calendar form must be a whole finite number, for example "2461041.5".
  char* end = nullptr;
  const double jd = std::strtod(text.c_str(), &end);
  if (end == text.c_str() || *end != '\0' || !std::isfinite(jd)) return std::nullopt;
  return jd;
}

std::string FormatJd(double jd) {
  // Rounded to the whole second before splitting, so 23:59:59.6 becomes the next day's 00:00:00.
  const long long seconds = std::llround((jd - kJdUnixEpoch) * 86400.0);
  long long days = seconds / 86400, rest = seconds % 86400;
  // C++ division truncates toward zero, so negative seconds need this adjustment. For example, −1
  // s gives days −1 and rest 86399, which is 1969-12-31 23:59:59.
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  // Civil from days (Howard Hinnant's algorithm).
  const long long z = days + 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const long long doe = z - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  const long long d = doy - (153 * mp + 2) / 5 + 1;
  const long long m = mp < 10 ? mp + 3 : mp - 9;
  const long long y = yoe + era * 400 + (m <= 2 ? 1 : 0);
  char text[64];
  std::snprintf(text, sizeof text, "%04lld-%02lld-%02lld %02lld:%02lld:%02lld", y, m, d,
                rest / 3600, rest / 60 % 60, rest % 60);
  return text;
}

namespace {

/// Splits a script line into words; "..." and '...' keep spaces.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    // '#' starts a comment only where a word would begin; inside a word it is kept.
    if (i >= line.size() || line[i] == '#') break;
    std::string word;
    // A quoted word may be empty ("" gives an empty NAME). Text right after the closing quote
    // starts a new word.
    if (line[i] == '"' || line[i] == '\'') {
      const char quote = line[i++];
      const std::size_t close = line.find(quote, i);
      if (close == std::string::npos) throw std::runtime_error("unclosed quote");
      word = line.substr(i, close - i);
      i = close + 1;
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t') word += line[i++];
    }
    words.push_back(word);
  }
  return words;
}

double Num(const std::string& text, const char* what) {
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (end == text.c_str() || *end != '\0' || !std::isfinite(v)) {
    throw std::runtime_error(std::string(what) + " is not a number: " + text);
  }
  return v;
}

}  // namespace

bool Host::RunScript(std::istream& in, std::ostream& out, const std::filesystem::path& plugin,
                     const std::filesystem::path& fovLibrary, std::string* error) {
  // The lambda holds a reference to out, so it is cleared on both exits, and callbacks made after
  // RunScript (such as main's Unload) print nothing.
  Echo = [&out](const std::string& line) { out << "  " << line << '\n' << std::flush; };
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    try {
      const std::vector<std::string> w = Words(line);
      if (w.empty()) continue;
      const std::string& op = w[0];
      // Bounds count the arguments after the command word; w is never empty here, so the
      // subtraction cannot wrap.
      auto need = [&](std::size_t lo, std::size_t hi) {
        if (w.size() - 1 < lo || w.size() - 1 > hi) {
          throw std::runtime_error(op + ": wrong number of arguments");
        }
      };
      auto time = [&](const std::string& text) {
        const auto jd = ParseTime(text);
        if (!jd) throw std::runtime_error("not a time: " + text);
        return *jd;
      };
      // The command is echoed before it runs, so the plug-in's callback lines appear indented
      // under it.
      out << "> " << line << '\n';
      std::int16_t status = 0;
      if (op == "load") {
        need(0, 1);
        if (w.size() == 2 && w[1] != "nofov") throw std::runtime_error("load takes only nofov");
        // A bare load offers the FOV export; load nofov closes it again.
        Load(plugin, fovLibrary, w.size() == 1);
      } else if (op == "unload") {
        need(0, 0);
        Unload();
      } else if (op == "now") {
        need(1, 1);
        if (w[1] == "system") {
          NowJd.reset();
        } else {
          NowJd = time(w[1]);
        }
      } else if (op == "time") {
        need(1, 1);
        status = TimeChanged(time(w[1]));
      } else if (op == "idle") {
        need(0, 0);
        status = Idle();
      } else if (op == "draw") {
        need(0, 0);
        status = Draw();
      } else if (op == "menu" || op == "add") {
        // menu|add NAME RA-HOURS DEC-DEG [ALT-DEG]: an object under the mouse; an empty NAME is
        // a bare sky position.
        need(3, 4);
        SkyObject o;
        o.Name = w[1];
        o.Label = w[1];
        o.KindText = w[1].empty() ? "Sky position" : "Object";
        // Hours to radians (6 h is π/2), minus the turn, so that a 6→5 conversion adds the turn
        // back and returns the RA typed.
        o.LongitudeRad = Num(w[2], "RA") * kPi / 12 - ObjectToEquatorialRad;
        o.LatitudeRad = Num(w[3], "Dec") * kPi / 180;
        // Altitude defaults to 45 degrees when it is not given.
        o.AltitudeRad = (w.size() > 4 ? Num(w[4], "altitude") : 45.0) * kPi / 180;
        if (op == "menu") {
          // Cleared first, so the printed and stored menu holds only this call's items.
          Menu.clear();
          status = ContextMenu(o);
        } else {
          status = Command(SN_CMD_ADD_OBJECT, o);
        }
      } else if (op == "fov") {
        need(0, 0);
        status = Command(SN_CMD_ADD_VIEW_CENTRE, SkyObject{});
      } else if (op == "wheel") {
        need(2, 2);
        status = Mouse(SN_MSG_MOUSEWHEEL, static_cast<std::int16_t>(Num(w[1], "keys")),
                       static_cast<std::int16_t>(Num(w[2], "delta")));
      } else if (op == "setup") {
        // setup and about do not check their argument count; extra words are ignored.
        status = Operation(SN_OP_SETUP, nullptr);
      } else if (op == "about") {
        status = Operation(SN_OP_ABOUT, nullptr);
      } else if (op == "sleep") {
        need(1, 1);
        std::this_thread::sleep_for(
            std::chrono::milliseconds(static_cast<long long>(Num(w[1], "milliseconds"))));
      } else {
        throw std::runtime_error("unknown command " + op);
      }
      // A zero status prints nothing.
      if (status != 0) out << "  status " << status << '\n';
    } catch (const std::exception& e) {
      *error = "line " + std::to_string(number) + ": " + e.what();
      Echo = nullptr;
      return false;
    }
  }
  Echo = nullptr;
  return true;
}

}  // namespace korvo::lumisk::host

// ---- The host's exports ------------------------------------------------------------------------

using korvo::lumisk::host::Host;

extern "C" {

int16_t sn_GetViewerLocationInfo(double* latitude, double* longitude, double* elevationM) {
  *latitude = Host::Get().LatitudeRad;
  *longitude = Host::Get().LongitudeRad;
  *elevationM = 1500;
  return 0;
}

int16_t sn_GetWindowSetting(const char* key, char* value, int32_t size) {
  const auto& name = Host::Get().LocationName;
  // Only the one key is answered. An unset name, another key or a non-positive size returns 1 and
  // leaves value untouched; otherwise the name is cut to size−1 bytes.
  if (std::strcmp(key, "Location_ComputedName") != 0 || !name || size <= 0) return 1;
  std::snprintf(value, static_cast<std::size_t>(size), "%s", name->c_str());
  return 0;
}

int16_t sn_GetTimeZoneSeconds(int32_t* seconds, int16_t* daylight) {
  *seconds = Host::Get().ZoneSeconds;
  *daylight = Host::Get().Daylight;
  return 0;
}

void sn_SphericalToXYZ(double longitude, double latitude, double radius, double xyz[3]) {
  xyz[0] = radius * std::cos(latitude) * std::cos(longitude);
  xyz[1] = radius * std::cos(latitude) * std::sin(longitude);
  xyz[2] = radius * std::sin(latitude);
}

void sn_XYZToSpherical(const double xyz[3], double* longitude, double* latitude, double* radius) {
  *radius = std::sqrt(xyz[0] * xyz[0] + xyz[1] * xyz[1] + xyz[2] * xyz[2]);
  double lon = std::atan2(xyz[1], xyz[0]);
  // Keeps longitude in [0, 2π). The zero vector gives longitude 0 and latitude 0.
  if (lon < 0) lon += 2 * 3.14159265358979323846;
  *longitude = lon;
  *latitude = *radius > 0 ? std::asin(xyz[2] / *radius) : 0;
}

void sn_CoordinateConversion(int16_t fromSystem, int16_t toSystem, const double in[3],
                             double out[3]) {
  Host& h = Host::Get();
  // Every call is logged, whatever the pair of systems.
  h.Conversions.push_back(std::to_string(fromSystem) + ">" + std::to_string(toSystem));
  // A turn about the pole from the object system to the equatorial one; others unchanged.
  const double turn = fromSystem == 6 && toSystem == 5 ? h.ObjectToEquatorialRad : 0;
  out[0] = in[0] * std::cos(turn) - in[1] * std::sin(turn);
  out[1] = in[0] * std::sin(turn) + in[1] * std::cos(turn);
  out[2] = in[2];
}

int16_t sn_GetWindowCentreCoords(int16_t system, double xyz[3]) {
  const Host& h = Host::Get();
  // System 2 is answered in horizon coordinates; any other system gets the equatorial centre.
  if (system == 2) {
    sn_SphericalToXYZ(h.CentreAzRad, h.CentreAltRad, 1, xyz);
  } else {
    sn_SphericalToXYZ(h.CentreRaRad, h.CentreDecRad, 1, xyz);
  }
  return 0;
}

void sn_SetCurrentTime(double jd) {
  Host::Get().ClockSets.push_back(jd);
  Host::Get().Record("clock " + korvo::lumisk::host::FormatJd(jd) + " (JD " +
                     korvo::lumisk::host::Number(jd) + ")");
}

void sn_SetTimeFlowState(int32_t state) {
  Host::Get().TimeFlows.push_back(state);
  Host::Get().Record("time flow " + std::to_string(state));
}

void sn_DrawString(double x, double y, const char* text, double alignX, double alignY, double angle,
                   int16_t size, int32_t style, const char* font, double spacing) {
  // An absent font is stored as an empty string.
  Host::Get().Draws.push_back(
      {x, y, text, alignX, alignY, angle, size, style, font != nullptr ? font : "", spacing});
  Host::Get().Record(std::string("draw \"") + text + "\"");
}

double sn_Civil2JulianTime(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                           double second) {
  return korvo::lumisk::host::CivilToJd(year, month, day, hour, minute, second);
}

/// Behind sn_GetFOVIndicators, which a separate library exports when the host offers it.
int32_t lumiskhost_FovIndicators(uint8_t* entries, int32_t capacity) {
  const Host& h = Host::Get();
  // Returns −1 without touching entries; otherwise returns the number written, at most capacity.
  if (h.IndicatorsFail) return -1;
  int32_t n = 0;
  for (const auto& f : h.Indicators) {
    if (n == capacity) break;
    uint8_t* e = entries + static_cast<std::size_t>(n) * SN_FOV_ENTRY_SIZE;
    // Each entry is zeroed first, so bytes between the copied fields are 0.
    std::memset(e, 0, SN_FOV_ENTRY_SIZE);
    std::memcpy(e + SN_FOV_KIND, &f.Kind, sizeof f.Kind);
    std::memcpy(e + SN_FOV_ANGLE, &f.AngleRad, sizeof f.AngleRad);
    e[SN_FOV_SHOWN] = f.Shown;
    std::memcpy(e + SN_FOV_VALUE, &f.Value, sizeof f.Value);
    ++n;
  }
  return n;
}

void lumisk_MessageBox(void* owner, const char* text, const char* caption, uint32_t flags) {
  Host::Get().Messages.push_back({text, caption, flags, owner});
  Host::Get().Record(std::string("message [") + caption + "] " + text);
}

void* lumisk_GetActiveWindow(void) { return Host::Get().ActiveWindow; }

void lumisk_BringToFront(void* /*window*/) {
  ++Host::Get().BroughtToFront;
  Host::Get().Record("to front");
}

void lumisk_InsertMenuItem(void* menu, int32_t position, uint32_t flags, int32_t command,
                           const char* text) {
  Host& h = Host::Get();
  // Items for any other menu handle are dropped silently.
  if (menu != h.menuHandle) return;
  auto& items = h.Menu;
  // The position is clamped to 0..size: −1 inserts at the top, and 99 with two items appends.
  const auto at =
      std::min<std::size_t>(static_cast<std::size_t>(std::max(position, 0)), items.size());
  items.insert(items.begin() + static_cast<std::ptrdiff_t>(at), {flags, command, text});
  h.Record(std::string("menu item \"") + text + "\"" +
           (flags & LUMISK_MF_DISABLED ? " (disabled)" : " (" + std::to_string(command) + ")"));
}

uint32_t lumisk_GetTickCount(void) {
  if (const auto& tick = Host::Get().Tick) return *tick;
  // Monotonic milliseconds cut to 32 bits, so the count wraps about every 49.7 days.
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

void lumisk_GetSystemTimeUtc(int32_t parts[7]) {
  double jd = 0;
  if (const auto& now = Host::Get().NowJd) {
    jd = *now;
  } else {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    jd = 2440587.5 + static_cast<double>(ms) / 86400000.0;
  }
  // Going through FormatJd rounds to the second and gives year, month, day, hour, minute and
  // second in parts[0..5].
  const std::string text = korvo::lumisk::host::FormatJd(jd);
  std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d", &parts[0], &parts[1], &parts[2], &parts[3],
              &parts[4], &parts[5]);
  parts[6] = 0;
}

}  // extern "C"
