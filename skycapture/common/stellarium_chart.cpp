#include "skycapture/common/stellarium_chart.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <thread>

#include "platform/http/http.h"

namespace korvo::skycapture {

namespace {

using nlohmann::json;

constexpr long kConnectTimeoutMs = 1500;
constexpr long kTotalTimeoutMs = 4000;
constexpr int kStatusReuseMs = 200;
constexpr double kPi = 3.14159265358979323846;
// core.selectObjectByName("", false): select nothing (form-encoded).
constexpr const char* kClearSelectionScript = "code=core.selectObjectByName(%22%22%2C%20false)";
// How often, and how far apart, a cleared selection is looked for before the next way is tried.
constexpr int kClearChecks = 5;
constexpr int kClearCheckMs = 60;

double SystemNowJd() {
  const double unixSeconds =
      std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  return unixSeconds / 86400.0 + 2440587.5;
}

/// Numbers in form bodies: enough digits to come back as the same double.
std::string Num(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

json Parse(const std::string& body, const std::string& what) {
  json j = json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (j.is_discarded()) throw SkyChartError("Stellarium's answer to " + what + " is not JSON.");
  return j;
}

double NumberAt(const json& j, std::initializer_list<const char*> path, const std::string& what) {
  const json* at = &j;
  for (const char* key : path) {
    if (!at->is_object() || !at->contains(key))
      throw SkyChartError("Stellarium's answer to " + what + " has no " + key + ".");
    at = &(*at)[key];
  }
  if (at->is_number()) return at->get<double>();
  if (at->is_boolean()) return at->get<bool>() ? 1 : 0;
  throw SkyChartError("Stellarium's answer to " + what + " holds no number where expected.");
}

std::string TextAt(const json& j, std::initializer_list<const char*> path) {
  const json* at = &j;
  for (const char* key : path) {
    if (!at->is_object() || !at->contains(key)) return {};
    at = &(*at)[key];
  }
  return at->is_string() ? at->get<std::string>() : std::string();
}

/// A view vector: a JSON array [x, y, z] or a string holding one ("[x, y, z]").
struct Vec3 {
  double x, y, z;
};
Vec3 VectorAt(const json& j, const char* key, const std::string& what) {
  if (!j.is_object() || !j.contains(key))
    throw SkyChartError("Stellarium's answer to " + what + " has no " + key + ".");
  json v = j[key];
  if (v.is_string()) v = json::parse(v.get<std::string>(), nullptr, false);
  if (!v.is_array() || v.size() != 3 || !v[0].is_number() || !v[1].is_number() || !v[2].is_number())
    throw SkyChartError("Stellarium's answer to " + what + " holds no vector.");
  return {v[0].get<double>(), v[1].get<double>(), v[2].get<double>()};
}

std::string Base64(std::string_view in) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  for (; i + 2 < in.size(); i += 3) {
    const unsigned v = (static_cast<unsigned char>(in[i]) << 16) |
                       (static_cast<unsigned char>(in[i + 1]) << 8) |
                       static_cast<unsigned char>(in[i + 2]);
    for (int s = 18; s >= 0; s -= 6) out += kDigits[(v >> s) & 63];
  }
  if (i + 1 == in.size()) {
    const unsigned v = static_cast<unsigned char>(in[i]) << 16;
    out += kDigits[(v >> 18) & 63];
    out += kDigits[(v >> 12) & 63];
    out += "==";
  } else if (i + 2 == in.size()) {
    const unsigned v =
        (static_cast<unsigned char>(in[i]) << 16) | (static_cast<unsigned char>(in[i + 1]) << 8);
    out += kDigits[(v >> 18) & 63];
    out += kDigits[(v >> 12) & 63];
    out += kDigits[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

/// What tells one selected object from another: its names, which stay as the chart clock runs
/// (a planet's position does not).
std::string Identity(const json& info) {
  return TextAt(info, {"name"}) + "|" + TextAt(info, {"localized-name"}) + "|" +
         TextAt(info, {"designations"}) + "|" + TextAt(info, {"object-type"});
}

/// An altitude given to the planner as the target's minimum altitude, which it takes in 0..90: a
/// position below the horizon asks for none.
double MinimumAltitude(double altitudeDeg) { return std::clamp(altitudeDeg, 0.0, 90.0); }

double Hours0To24(double hours) {
  double h = std::fmod(hours, 24.0);
  if (h < 0) h += 24.0;
  if (h >= 24.0) h = 0;
  return h;
}

}  // namespace

struct StellariumChart::Reply {
  long Status = 0;
  std::string Body;
};

StellariumChart::StellariumChart(std::string url, std::string password,
                                 std::function<double()> nowJd, std::string settingsFile)
    : url_(std::move(url)),
      password_(std::move(password)),
      settingsFile_(settingsFile.empty() ? "this tool's settings file" : std::move(settingsFile)),
      nowJd_(std::move(nowJd)) {
  while (!url_.empty() && url_.back() == '/') url_.pop_back();
  if (!nowJd_) nowJd_ = SystemNowJd;
}

http::Request StellariumChart::NewRequest(const std::string& method,
                                          const std::string& path) const {
  http::Request req;
  req.method = method;
  req.url = url_ + path;
  // Basic credentials on every request (empty user): the plug-in asks for them on each one, so
  // waiting for its challenge would only double the calls.
  req.headers.emplace_back("Authorization", "Basic " + Base64(":" + password_));
  req.connectTimeoutMs = kConnectTimeoutMs;
  req.totalTimeoutMs = kTotalTimeoutMs;
  return req;
}

StellariumChart::Reply StellariumChart::Call(const std::string& method, const std::string& path,
                                             const std::string& body) {
  http::Request req = NewRequest(method, path);
  req.body = body;
  if (method == "POST")
    req.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
  const http::Response res = http::Perform(req);
  if (!res.sent)
    throw SkyChartError("Stellarium does not answer at " + url_ + " (" + res.error +
                        "). Is its Remote Control plug-in running?");
  if (res.status == 401) throw SkyChartError(PasswordRefused());
  return {res.status, res.body};
}

std::string StellariumChart::Get(const std::string& path) {
  Reply r = Call("GET", path);
  if (r.Status != 200)
    throw SkyChartError("Stellarium answered " + std::to_string(r.Status) + " to " + path + ".");
  return std::move(r.Body);
}

void StellariumChart::Post(const std::string& path, const std::string& body) {
  status_.clear();  // what it changed shows in the next status
  const Reply r = Call("POST", path, body);
  if (r.Status != 200)
    throw SkyChartError("Stellarium answered " + std::to_string(r.Status) + " to " + path + ".");
}

std::optional<std::string> StellariumChart::Check() {
  const http::Response res = http::Perform(NewRequest("GET", "/api/main/status"));
  answered_ = res.sent && res.status != 404;
  if (!res.sent || res.status == 404)
    return "Stellarium does not answer at " + url_ +
           ". Start Stellarium and enable its Remote Control plug-in (Configuration, Plugins, "
           "Remote Control: load at startup, then its settings: Server enabled).";
  if (res.status == 401) return PasswordRefused();
  if (res.status != 200)
    return "Stellarium's Remote Control plug-in at " + url_ + " answered " +
           std::to_string(res.status) + " " + res.statusText + ".";
  return std::nullopt;
}

std::string StellariumChart::PasswordRefused() const {
  if (password_.empty())
    return "Stellarium's Remote Control plug-in at " + url_ +
           " asks for a password, and no password is set. Put the password of the plug-in's "
           "settings as Password in " +
           settingsFile_ + ".";
  return "Stellarium's Remote Control plug-in at " + url_ + " refused the password set in " +
         settingsFile_ + ". Put the password of the plug-in's settings there as Password.";
}

std::string StellariumChart::Status() {
  // A timer tick asks for four of its values at once: one request serves them.
  const auto now = std::chrono::steady_clock::now();
  if (status_.empty() || now - statusAt_ > std::chrono::milliseconds(kStatusReuseMs)) {
    status_ = Get("/api/main/status");
    statusAt_ = now;
  }
  return status_;
}

double StellariumChart::Number(int index) {
  const std::string what = "/api/main/status";
  const json status = Parse(Status(), what);
  switch (index) {
    case kPropLatitude:
      return NumberAt(status, {"location", "latitude"}, what);
    case kPropLongitude:
      return NumberAt(status, {"location", "longitude"}, what);
    case kPropChartJd:
      return NumberAt(status, {"time", "jday"}, what);
    case kPropClockFlag: {
      const double rate = NumberAt(status, {"time", "timerate"}, what);
      return std::fabs(rate - kRealTimeRate) < kRealTimeRate * 1e-6 ? 1 : 0;
    }
    default:
      throw SkyChartError("Stellarium has no chart property " + std::to_string(index) + ".");
  }
}

std::string StellariumChart::Text(int index) {
  if (index != kPropLocation)
    throw SkyChartError("Stellarium has no chart property " + std::to_string(index) + ".");
  const std::string what = "/api/main/status";
  return TextAt(Parse(Status(), what), {"location", "name"});
}

void StellariumChart::SetNumber(int index, double value) {
  switch (index) {
    case kPropChartJd:
      Post("/api/main/time", "time=" + Num(value));
      return;
    case kPropClockFlag:
      if (value == 0)
        Post("/api/main/time", "timerate=0");
      else
        Post("/api/main/time", "time=" + Num(nowJd_()) + "&timerate=" + Num(kRealTimeRate));
      return;
    default:
      throw SkyChartError("Stellarium's chart property " + std::to_string(index) +
                          " cannot be set.");
  }
}

SkyPosition StellariumChart::Centre() {
  const std::string what = "/api/main/view?coord=j2000";
  const Vec3 v = VectorAt(Parse(Get(what), what), "j2000", what);
  const double r = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  if (r == 0) throw SkyChartError("Stellarium's view vector is zero.");
  return {Hours0To24(std::atan2(v.y, v.x) * 12.0 / kPi), std::asin(v.z / r) * 180.0 / kPi};
}

double StellariumChart::CentreSecondValue(const SkyPosition&) {
  // The altitude of the view centre, as Stellarium gives the view in horizon coordinates.
  const std::string what = "/api/main/view?coord=altAz";
  const Vec3 v = VectorAt(Parse(Get(what), what), "altAz", what);
  const double r = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  if (r == 0) throw SkyChartError("Stellarium's view vector is zero.");
  return MinimumAltitude(std::asin(v.z / r) * 180.0 / kPi);
}

void StellariumChart::ClearSelection() {
  selected_.clear();
  stale_.clear();
  // The scripting call drops the selection (it runs on Stellarium's own thread, so it is looked
  // for a few times); where scripting is off, the focus call does in some versions.
  const Reply script = Call("POST", "/api/scripts/direct", kClearSelectionScript);
  status_.clear();
  if (script.Status == 200 && SelectionGone()) return;
  Post("/api/main/focus", "");
  if (SelectionGone()) return;
  // Neither dropped it: an object still selected now only counts once something else (or
  // nothing) was selected in between.
  stale_ = ReadSelection().value_or("");
}

bool StellariumChart::SelectionGone() {
  for (int i = 0; i < kClearChecks; ++i) {
    if (!ReadSelection()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(kClearCheckMs));
  }
  return false;
}

std::optional<std::string> StellariumChart::ReadSelection() {
  const Reply r = Call("GET", "/api/objects/info?format=json");
  if (r.Status == 404) return std::nullopt;  // nothing selected
  if (r.Status != 200)
    throw SkyChartError("Stellarium answered " + std::to_string(r.Status) +
                        " to /api/objects/info.");
  Parse(r.Body, "/api/objects/info");
  return r.Body;
}

int StellariumChart::SelectedObjects() {
  const std::optional<std::string> now = ReadSelection();
  if (!now) {
    stale_.clear();
    selected_.clear();
    return 0;
  }
  if (!stale_.empty()) {
    if (Identity(Parse(*now, "/api/objects/info")) == Identity(Parse(stale_, "/api/objects/info")))
      return 0;
    stale_.clear();
  }
  selected_ = *now;
  return 1;
}

std::vector<std::string> StellariumChart::ObjectNames(int object) {
  if (object != 0 || selected_.empty()) throw SkyChartError("No object is selected in Stellarium.");
  const json info = Parse(selected_, "/api/objects/info");
  return {TextAt(info, {"localized-name"}), TextAt(info, {"name"})};
}

double StellariumChart::ObjectNumber(int object, int index) {
  if (object != 0 || selected_.empty()) throw SkyChartError("No object is selected in Stellarium.");
  const std::string what = "/api/objects/info";
  const json info = Parse(selected_, what);
  switch (index) {
    case kObjRaHours:
      return Hours0To24(NumberAt(info, {"raJ2000"}, what) / 15.0);
    case kObjDecDeg:
      return NumberAt(info, {"decJ2000"}, what);
    case kObjSixth:
      return MinimumAltitude(NumberAt(info, {"altitude"}, what));
    default:
      throw SkyChartError("Stellarium gives no object property " + std::to_string(index) + ".");
  }
}

std::vector<Fovi> StellariumChart::Fovis() {
  const std::string what = "/api/stelproperty/list";
  const json list = Parse(Get(what), what);
  Fovi marker;
  marker.Visible =
      NumberAt(list, {"SpecialMarkersMgr.fovRectangularMarkerDisplayed", "value"}, what) != 0;
  // The marker is centred on the view and its rotation is a screen angle, clockwise. It is a
  // position angle only while celestial north is up and east to the left: the equatorial mount,
  // the view not flipped. Then a frame turned clockwise points its top north-west: PA = -angle.
  const double rotation =
      NumberAt(list, {"SpecialMarkersMgr.fovRectangularMarkerRotationAngle", "value"}, what);
  const auto flag = [&](const char* id) {
    return list.contains(id) && NumberAt(list, {id, "value"}, what) != 0;
  };
  const bool northUp = flag("StelMovementMgr.equatorialMount") && !flag("StelCore.flipHorz") &&
                       !flag("StelCore.flipVert");
  marker.Reference = northUp ? kFoviScreen : kFoviSkyUnknown;
  marker.PositionAngleDeg = std::fmod(360.0 - std::fmod(rotation, 360.0), 360.0);
  if (marker.PositionAngleDeg < 0) marker.PositionAngleDeg += 360.0;
  return {marker};
}

TelescopeReading StellariumChart::Telescope() {
  throw SkyChartError("Stellarium gives no telescope position to this program.");
}

}  // namespace korvo::skycapture
