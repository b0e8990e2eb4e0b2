#include "planner/files/cli/plan_description.h"

#include <cmath>
#include <ctime>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "catalog/catalog.h"

#include "planner/core/observation.h"
#include "planner/core/plan.h"
#include "planner/dialogs/import_rules.h"
#include "planner/dialogs/start_time.h"
#include "planner/dialogs/target_rules.h"
#include "planner/presets/preset_store.h"
#include "planner/profile/config.h"
#include "planner/profile/settings.h"
#include "planner/time/datetime.h"
#include "planner/time/win32time.h"
#include "platform/automation/automation_error.h"
#include "platform/fits/fits_plate.h"
#include "platform/text/civil_date.h"
#include "platform/text/number.h"
#include "platform/text/planet_names.h"
#include "platform/text/sexagesimal.h"
#include "platform/text/text.h"

namespace korvo::files::cli {
namespace {

using nlohmann::json;

constexpr double kTenMinutesDays = 0.006944444444444444;
constexpr double kThirtyMinutesDays = 0.020833333333333332;
constexpr double kAfterPreviousDays = 0.00011574;  // about 10 s after the previous entry ends

// The planner's own texts for values its dialogs refuse.
constexpr const char* kBadRaDec = "Either the RA or Dec are not decimal or sexagesimal numbers.";
constexpr const char* kBadRotator =
    "The imager rotator angle is not a decimal number between 0 and 359 degrees.";
constexpr const char* kBadMinAlt =
    "The minimum altitude is not a decimal number between 0 and 90 degrees.";
constexpr const char* kStartInPast = "The start time cannot be more than 30 min. in the past!";
constexpr const char* kBadExposure = "Exposure is zero or negative for at least one image set.";
constexpr const char* kBadBinningLow = "Binning is zero or negative for at least one image set.";
constexpr const char* kBadBinningHigh = "Binning is greater than 8 for at least one image set.";
constexpr const char* kNotANumber =
    "One of the values is not a legal number. Correct it and try again.";

/// `text` with each NUL written as "\0": a message carries it whole (an exception's text ends
/// at the first NUL) and visibly.
std::string NulShown(std::string text) {
  for (std::size_t at = text.find('\0'); at != std::string::npos; at = text.find('\0', at + 2)) {
    text.replace(at, 1, "\\0");
  }
  return text;
}

[[noreturn]] void Fail(const std::string& where, const std::string& what) {
  throw DescriptionError(NulShown(where.empty() ? what : where + ": " + what));
}

void CheckFields(const json& object, const std::string& where,
                 std::initializer_list<std::string_view> allowed) {
  if (!object.is_object()) Fail(where, "must be a JSON object");
  for (const auto& [key, value] : object.items()) {
    bool known = false;
    for (std::string_view a : allowed) known = known || key == a;
    if (!known) Fail(where, "unknown field \"" + key + "\"");
  }
}

const json* Find(const json& object, std::string_view key) {
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

std::string Label(const std::string& where, std::string_view key) {
  return where.empty() ? "\"" + std::string(key) + "\"" : where + ", \"" + std::string(key) + "\"";
}

std::optional<std::string> GetString(const json& o, std::string_view key, const std::string& w) {
  const json* v = Find(o, key);
  if (!v) return std::nullopt;
  if (!v->is_string()) Fail(Label(w, key), "must be a text");
  return v->get<std::string>();
}

std::optional<double> GetNumber(const json& o, std::string_view key, const std::string& w) {
  const json* v = Find(o, key);
  if (!v) return std::nullopt;
  if (!v->is_number()) Fail(Label(w, key), "must be a number");
  return v->get<double>();
}

std::optional<std::int64_t> GetInteger(const json& o, std::string_view key, const std::string& w,
                                       std::int64_t lo, std::int64_t hi) {
  const json* v = Find(o, key);
  if (!v) return std::nullopt;
  const std::string range = "from " + std::to_string(lo) + " to " + std::to_string(hi);
  if (!v->is_number()) Fail(Label(w, key), "must be a whole number " + range);
  // A number too large for a 64-bit integer reads as floating point (1e30): say what is wrong
  // with its size rather than its form.
  bool tooLarge = false, tooSmall = false;
  std::int64_t n = 0;
  if (v->is_number_float()) {
    const double x = v->get<double>();
    tooLarge = x > static_cast<double>(hi);
    tooSmall = x < static_cast<double>(lo);
    if (!tooLarge && !tooSmall) {
      if (x != std::floor(x)) Fail(Label(w, key), v->dump() + " is not a whole number");
      n = static_cast<std::int64_t>(x);
    }
  } else if (v->is_number_unsigned() && v->get<std::uint64_t>() > static_cast<std::uint64_t>(hi)) {
    tooLarge = true;
  } else {
    n = v->get<std::int64_t>();
    tooLarge = n > hi;
    tooSmall = n < lo;
  }
  if (tooLarge) Fail(Label(w, key), v->dump() + " is too large; it must be " + range);
  if (tooSmall) Fail(Label(w, key), v->dump() + " is too small; it must be " + range);
  return n;
}

std::optional<bool> GetBool(const json& o, std::string_view key, const std::string& w) {
  const json* v = Find(o, key);
  if (!v) return std::nullopt;
  if (!v->is_boolean()) Fail(Label(w, key), "must be true or false");
  return v->get<bool>();
}

/// A number, or a decimal or sexagesimal text ("05:35:17.3", "-05 23 28").
std::optional<double> GetAngle(const json& o, std::string_view key, const std::string& w,
                               const char* badText) {
  const json* v = Find(o, key);
  if (!v) return std::nullopt;
  if (v->is_number()) return v->get<double>();
  if (!v->is_string()) Fail(Label(w, key), badText);
  const std::string text = v->get<std::string>();
  try {
    return text::ParseSexagesimal(text);
  } catch (const std::exception&) {
    Fail(Label(w, key), "\"" + text + "\" is refused. " + badText);
  }
}

std::optional<double> GetDateTime(const json& o, std::string_view key, const std::string& w) {
  const std::optional<std::string> text = GetString(o, key, w);
  if (!text) return std::nullopt;
  const std::optional<double> d = ParseDateTime(*text);
  if (!d) Fail(Label(w, key), "\"" + *text + "\" is not a date and time like 2026-12-06 21:30:00");
  return d;
}

/// Reads exactly `digits` digits at `pos`.
std::optional<int> Digits(std::string_view text, std::size_t& pos, int digits) {
  if (pos + digits > text.size()) return std::nullopt;
  int value = 0;
  for (int i = 0; i < digits; ++i) {
    const char c = text[pos + i];
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  pos += digits;
  return value;
}

bool Expect(std::string_view text, std::size_t& pos, std::string_view chars) {
  if (pos >= text.size() || chars.find(text[pos]) == std::string_view::npos) return false;
  ++pos;
  return true;
}

/// "HH:MM[:SS]" from `pos` to the end, as seconds of the day.
std::optional<int> TimePart(std::string_view text, std::size_t pos) {
  const auto h = Digits(text, pos, 2);
  if (!h || !Expect(text, pos, ":")) return std::nullopt;
  const auto m = Digits(text, pos, 2);
  if (!m) return std::nullopt;
  int s = 0;
  if (pos < text.size()) {
    if (!Expect(text, pos, ":")) return std::nullopt;
    const auto sec = Digits(text, pos, 2);
    if (!sec) return std::nullopt;
    s = *sec;
  }
  if (pos != text.size() || *h > 23 || *m > 59 || s > 59) return std::nullopt;
  return *h * 3600 + *m * 60 + s;
}

std::int32_t KindCode(const std::string& text, const std::string& where) {
  std::string key;
  for (char c : text::ToLowerAscii(text)) {
    if (c != ' ' && c != '-' && c != '_') key += c;
  }
  static constexpr std::pair<std::string_view, std::int32_t> kKinds[] = {
      {"coordinates", core::kObsCoordinates},
      {"deepsky", core::kObsDeepSky},
      {"minorplanet", core::kObsMinorPlanet},
      {"majorplanet", core::kObsMajorPlanet},
      {"currentposition", core::kObsCurrentPosition},
      {"dark", core::kObsDark},
      {"bias", core::kObsBias}};
  for (const auto& [name, code] : kKinds) {
    if (key == name) return code;
  }
  Fail(where,
       "unknown kind \"" + text +
           "\" (coordinates, deep sky, minor planet, major planet, current position, dark, bias)");
}

/// "darkness": "astronomical" or "nautical" (any case), kept in lower case.
std::optional<std::string> GetDarkness(const json& o, const std::string& w) {
  const std::optional<std::string> text = GetString(o, "darkness", w);
  if (!text) return std::nullopt;
  const std::string key = text::ToLowerAscii(text::TrimBlanks(*text));
  if (key != "astronomical" && key != "nautical") {
    Fail(Label(w, "darkness"), "\"" + *text + "\" is not \"astronomical\" or \"nautical\"");
  }
  return key;
}

std::string SkyChoices(const std::string& text) {
  return "unknown sky condition \"" + text + "\" (Excellent, Good, Fair, Poor)";
}

}  // namespace

std::optional<double> ParseDateTime(std::string_view text) {
  std::size_t pos = 0;
  const auto y = Digits(text, pos, 4);
  if (!y || !Expect(text, pos, "-")) return std::nullopt;
  const auto mo = Digits(text, pos, 2);
  if (!mo || !Expect(text, pos, "-")) return std::nullopt;
  const auto d = Digits(text, pos, 2);
  if (!d || !Expect(text, pos, " T")) return std::nullopt;
  if (*y < 1900 || *mo < 1 || *mo > 12 || *d < 1 || *d > text::DaysInMonth(*y, *mo)) {
    return std::nullopt;
  }
  const auto seconds = TimePart(text, pos);
  if (!seconds) return std::nullopt;
  return core::MakeDate(*y, *mo, *d, *seconds / 3600, *seconds / 60 % 60, *seconds % 60);
}

std::optional<double> ParseTimeOfDay(std::string_view text) {
  const auto seconds = TimePart(text, 0);
  if (!seconds) return std::nullopt;
  return *seconds / 86400.0;
}

namespace {

ImageSetDescription ParseImageSet(const json& o, const std::string& where) {
  CheckFields(o, where, {"filter", "exposure", "binning", "count"});
  ImageSetDescription set;
  set.Filter = GetString(o, "filter", where).value_or("");
  set.Exposure = GetNumber(o, "exposure", where);
  set.Binning = GetInteger(o, "binning", where, -32768, 32767);
  set.Count = GetInteger(o, "count", where, 1, 32767);
  return set;
}

StartDescription ParseStart(const json& o, const std::string& where) {
  StartDescription start;
  const std::optional<std::string> text = GetString(o, "start", where);
  if (!text || text::ToLowerAscii(*text) == "after previous") return start;
  if (const auto d = ParseDateTime(*text)) {
    start.How = StartDescription::DateTime;
    start.Local = *d;
  } else if (const auto t = ParseTimeOfDay(*text)) {
    start.How = StartDescription::TimeOfDay;
    start.Local = *t;
  } else {
    Fail(Label(where, "start"), "\"" + *text +
                                    "\" is not \"after previous\", a time like 21:30 or a date "
                                    "and time like 2026-12-06 21:30:00");
  }
  return start;
}

/// {"import": "mosaic" | "skytools" | "thesky data", "file": ...}: the objects of a file in
/// one of the clipboard formats, with the values the import dialog asks for.
TargetDescription ParseImport(const json& o, const std::string& where) {
  CheckFields(o, where,
              {"import", "file", "start", "minAltitude", "dithering", "rotatorAngle", "preset",
               "imageSets"});
  TargetDescription t;
  t.Where = where;
  const std::optional<std::string> format = GetString(o, "import", where);
  const std::string key = text::ToLowerAscii(format.value_or(""));
  if (key == "mosaic") {
    t.Import = files::ClipboardFormat::Mosaic;
  } else if (key == "skytools") {
    t.Import = files::ClipboardFormat::SkyTools;
  } else if (key == "thesky data") {
    t.Import = files::ClipboardFormat::SkyData;
  } else {
    Fail(Label(where, "import"),
         "\"" + format.value_or("") +
             "\" is not a format to import (mosaic, skytools, thesky data)");
  }
  const std::optional<std::string> file = GetString(o, "file", where);
  if (!file || file->empty()) Fail(where, "an import needs a \"file\"");
  t.ImportFile = *file;
  t.Where = where + " (" + *file + ")";
  const std::string& w = t.Where;
  const bool mosaic = *t.Import == files::ClipboardFormat::Mosaic;
  t.ObsType = core::kObsCoordinates;
  t.Start = ParseStart(o, w);
  t.MinAlt = GetNumber(o, "minAltitude", w).value_or(mosaic ? 45 : 0);
  if (t.MinAlt < 0 || t.MinAlt > 90) Fail(w, kBadMinAlt);
  t.Dithering = GetBool(o, "dithering", w);
  t.Preset = GetString(o, "preset", w).value_or("");
  if (mosaic) {
    if (Find(o, "imageSets")) {
      Fail(Label(w, "imageSets"),
           "a mosaic's frames take their image sets from a \"preset\" (with filters) or the "
           "profile's default image set");
    }
    t.RotatorAngle = GetNumber(o, "rotatorAngle", w);
    return t;
  }
  if (Find(o, "rotatorAngle")) Fail(Label(w, "rotatorAngle"), "belongs to mosaic imports only");
  if (const json* sets = Find(o, "imageSets")) {
    if (!sets->is_array()) Fail(Label(w, "imageSets"), "must be a list");
    int i = 1;
    for (const json& set : *sets) {
      t.ImageSets.push_back(ParseImageSet(set, w + ", image set " + std::to_string(i++)));
    }
  }
  if (!t.Preset.empty() && !t.ImageSets.empty()) {
    Fail(w, "give either \"imageSets\" or \"preset\", not both");
  }
  if (t.Preset.empty() && t.ImageSets.empty()) {
    Fail(w, "the imported targets need images: give \"imageSets\" or \"preset\"");
  }
  return t;
}

TargetDescription ParseTarget(const json& o, const std::string& where) {
  if (o.is_object() && Find(o, "import")) return ParseImport(o, where);
  CheckFields(o, where,
              {"kind", "name", "ra", "dec", "fromImage", "start", "repeat", "imageSets", "preset",
               "rotatorAngle", "minAltitude", "imageFolder", "tracking", "dithering", "exposure",
               "binning", "count", "priority", "darkness"});
  TargetDescription t;
  t.Where = where;
  t.Name = std::string(text::TrimBlanks(GetString(o, "name", where).value_or("")));
  if (!t.Name.empty()) t.Where = where + " (" + NulShown(t.Name) + ")";
  const std::string& w = t.Where;
  const std::optional<std::string> kind = GetString(o, "kind", w);
  if (!kind) Fail(w, "needs a \"kind\"");
  t.ObsType = KindCode(*kind, w);
  const bool cal = t.ObsType == core::kObsDark || t.ObsType == core::kObsBias;
  if (cal && Find(o, "name")) Fail(w, "dark and bias entries are named from their frames");
  t.FromImage = GetString(o, "fromImage", w);
  if (t.FromImage) {
    if (t.ObsType != core::kObsCoordinates || Find(o, "ra") || Find(o, "dec")) {
      Fail(Label(w, "fromImage"), "takes the place of \"ra\" and \"dec\" of a coordinates target");
    }
  } else if (!cal && t.Name.empty()) {
    Fail(w, "needs a \"name\"");
  }

  if (t.FromImage) {
    // Name, RA, Dec and angle come from the image when the plan is built.
  } else if (t.ObsType == core::kObsCoordinates) {
    t.RA = GetAngle(o, "ra", w, kBadRaDec);
    t.Dec = GetAngle(o, "dec", w, kBadRaDec);
    if (!t.RA || !t.Dec) Fail(w, "coordinates need \"ra\" and \"dec\"");
    if (*t.RA < 0 || *t.RA >= 24) Fail(Label(w, "ra"), "must be from 0 up to 24 hours");
    if (*t.Dec < -90 || *t.Dec > 90) Fail(Label(w, "dec"), "must be from -90 to 90 degrees");
  } else if (Find(o, "ra") || Find(o, "dec")) {
    Fail(w, "\"ra\" and \"dec\" belong to coordinates targets only");
  }
  if (t.ObsType == core::kObsMajorPlanet) {
    const std::optional<std::string> planet = text::CanonicalMajorPlanet(t.Name);
    if (!planet) Fail(w, dialogs::kNotMajorPlanet);
    t.Name = *planet;
  }

  t.Start = ParseStart(o, w);
  t.ImageFolder = GetString(o, "imageFolder", w).value_or("");

  if (cal) {
    for (std::string_view key : {"repeat", "imageSets", "preset", "rotatorAngle", "minAltitude",
                                 "tracking", "dithering", "priority", "darkness"}) {
      if (Find(o, key)) Fail(Label(w, key), "does not apply to dark and bias entries");
    }
    t.CalExposure = GetNumber(o, "exposure", w);
    t.CalBinning = GetInteger(o, "binning", w, 1, 8);
    t.CalCount = GetInteger(o, "count", w, 1, 32767);
    if (t.ObsType == core::kObsBias && t.CalExposure.value_or(0) != 0) {
      Fail(Label(w, "exposure"), "bias frames have no exposure");
    }
    if (t.ObsType == core::kObsDark && t.CalExposure && *t.CalExposure <= 0) {
      Fail(Label(w, "exposure"), "dark frames need an exposure above 0");
    }
    return t;
  }

  for (std::string_view key : {"exposure", "binning", "count"}) {
    if (Find(o, key)) Fail(Label(w, key), "belongs inside \"imageSets\"");
  }
  t.Repeat = GetInteger(o, "repeat", w, 1, 32767).value_or(1);
  if (const json* sets = Find(o, "imageSets")) {
    if (!sets->is_array()) Fail(Label(w, "imageSets"), "must be a list");
    int i = 1;
    for (const json& set : *sets) {
      t.ImageSets.push_back(ParseImageSet(set, w + ", image set " + std::to_string(i++)));
    }
  }
  t.Preset = GetString(o, "preset", w).value_or("");
  if (!t.Preset.empty() && !t.ImageSets.empty()) {
    Fail(w, "give either \"imageSets\" or \"preset\", not both");
  }
  t.RotatorAngle = GetNumber(o, "rotatorAngle", w);
  t.MinAlt = GetNumber(o, "minAltitude", w).value_or(0);
  if (t.MinAlt < 0 || t.MinAlt > 90) Fail(w, kBadMinAlt);
  t.Tracking = GetBool(o, "tracking", w).value_or(false);
  if (t.Tracking && t.ObsType != core::kObsMinorPlanet && t.ObsType != core::kObsMajorPlanet) {
    Fail(Label(w, "tracking"), "orbital tracking is for minor and major planets only");
  }
  t.Dithering = GetBool(o, "dithering", w);
  t.Priority = GetInteger(o, "priority", w, 1, 5);
  t.Darkness = GetDarkness(o, w);
  return t;
}

RtmlDescription ParseRtml(const json& o) {
  const std::string w = "\"rtml\"";
  CheckFields(
      o, w, {"project", "observer", "skyCondition", "moonAvoidance", "singlePlan", "minAltitude"});
  RtmlDescription r;
  r.Project = GetString(o, "project", w);
  r.Observer = GetString(o, "observer", w);
  if (const std::optional<std::string> sky = GetString(o, "skyCondition", w)) {
    r.SkyCondition = ParseRtmlSky(*sky);
    if (!r.SkyCondition) Fail(Label(w, "skyCondition"), SkyChoices(*sky));
  }
  r.MoonAvoidance = GetBool(o, "moonAvoidance", w);
  r.SinglePlan = GetString(o, "singlePlan", w);
  if (const json* minAlt = Find(o, "minAltitude")) {
    RtmlMinAltCheck check;
    if (minAlt->is_number()) {
      check = CheckRtmlMinAlt(minAlt->get<double>());
    } else if (minAlt->is_string()) {
      check = CheckRtmlMinAlt(minAlt->get<std::string>());
    } else {
      check.Warning = kMinAltNotANumber;
    }
    if (!check.Degrees) Fail(Label(w, "minAltitude"), std::string(check.Warning));
    r.MinAltitude = check.Degrees;
  }
  return r;
}

}  // namespace

std::optional<RtmlSky> ParseRtmlSky(std::string_view text) {
  for (const RtmlSkyItem& item : kRtmlSkyItems) {
    if (text::ToLowerAscii(text) == text::ToLowerAscii(item.Text)) return item.Value;
  }
  return std::nullopt;
}

RtmlExportChoices ResolveRtmlChoices(const std::optional<RtmlDescription>& description,
                                     const RtmlOptions& options, const std::string& loginName) {
  const RtmlDescription d = description.value_or(RtmlDescription{});
  const std::string w = "\"rtml\"";
  RtmlExportChoices c;
  c.Answer = 1;

  const std::optional<std::string> project = options.Project ? options.Project : d.Project;
  if (!project) {
    throw DescriptionError(
        "the RTML export needs a project: give --project NAME or \"project\" in \"rtml\"");
  }
  c.Project = *project;
  if (text::TrimBlanks(c.Project).empty()) {
    Fail(options.Project ? "--project" : Label(w, "project"), "the project must not be blank");
  }
  c.Observer = options.Observer ? *options.Observer : d.Observer.value_or(loginName);
  if (text::TrimBlanks(c.Observer).empty()) {
    Fail(options.Observer ? "--observer" : Label(w, "observer"), "the observer must not be blank");
  }

  if (options.Sky) {
    const std::optional<RtmlSky> sky = ParseRtmlSky(*options.Sky);
    if (!sky) Fail("--sky", SkyChoices(*options.Sky));
    c.SkyCondition = *sky;
  } else {
    c.SkyCondition = d.SkyCondition.value_or(RtmlSky::Good);
  }
  c.MoonAvoidance = !options.NoMoon && d.MoonAvoidance.value_or(true);

  const std::optional<std::string> single = options.SinglePlan ? options.SinglePlan : d.SinglePlan;
  c.SinglePlan = single.has_value();
  if (c.SinglePlan) {
    c.SinglePlanName = *single;
    if (text::TrimBlanks(c.SinglePlanName).empty()) {
      Fail(options.SinglePlan ? "--single-plan" : Label(w, "singlePlan"),
           "the single plan's name must not be blank");
    }
  }
  if (options.MinAlt) {
    const RtmlMinAltCheck check = CheckRtmlMinAlt(*options.MinAlt);
    if (!check.Degrees) Fail("--min-alt", std::string(check.Warning));
    c.MinAlt = *check.Degrees;
  } else {
    c.MinAlt = d.MinAltitude.value_or(0);
  }
  if (!c.SinglePlan && (options.MinAlt || d.MinAltitude)) {
    Fail(options.MinAlt ? "--min-alt" : Label(w, "minAltitude"),
         "applies to a single plan only (give --single-plan NAME or \"singlePlan\"); separate "
         "plans take each target's own \"minAltitude\"");
  }
  return c;
}

PlanDescription ParsePlanDescription(std::string_view text) {
  json root;
  try {
    root = json::parse(text);
  } catch (const json::exception& e) {  // syntax, and numbers beyond a double's range
    throw DescriptionError(std::string("malformed JSON: ") + e.what());
  }
  const std::string w;
  CheckFields(
      root, "the plan description",
      {"profile", "output", "flatsOutput", "now", "domeOpen", "chill", "duskFlats", "dawnFlats",
       "shutdown", "location", "comments", "targets", "rtml", "site", "schedule"});
  PlanDescription d;
  d.Profile = GetString(root, "profile", w);
  d.Output = GetString(root, "output", w);
  d.FlatsOutput = GetString(root, "flatsOutput", w);
  d.Now = GetDateTime(root, "now", w);
  d.DomeOpen = GetDateTime(root, "domeOpen", w);
  if (const json* chill = Find(root, "chill")) {
    CheckFields(*chill, "\"chill\"", {"time", "temperature"});
    d.ChillTime = GetDateTime(*chill, "time", "\"chill\"");
    if (!d.ChillTime) Fail("\"chill\"", "needs a \"time\"");
    d.ChillTemp = static_cast<std::int16_t>(
        GetInteger(*chill, "temperature", "\"chill\"", -100, 50).value_or(-20));
  }
  d.DuskFlats = GetBool(root, "duskFlats", w).value_or(false);
  d.DawnFlats = GetBool(root, "dawnFlats", w).value_or(false);
  d.Shutdown = GetBool(root, "shutdown", w).value_or(false);
  if (const json* location = Find(root, "location")) {
    const std::string lw = "\"location\"";
    CheckFields(*location, lw, {"name", "latitude", "longitude"});
    d.LocationName = GetString(*location, "name", lw).value_or("");
    const char* bad = "latitude and longitude must be decimal or sexagesimal degrees";
    d.Latitude = GetAngle(*location, "latitude", lw, bad).value_or(0);
    d.Longitude = GetAngle(*location, "longitude", lw, bad).value_or(0);
    if (std::fabs(d.Latitude) > 90) Fail(lw, "latitude must be from -90 to 90 degrees");
    if (std::fabs(d.Longitude) > 180) Fail(lw, "longitude must be from -180 to 180 degrees");
  }
  if (const json* site = Find(root, "site")) {
    // The sky checks' site. The plan header's "location" stays apart, as the automation
    // interface's location does.
    const std::string sw = "\"site\"";
    CheckFields(*site, sw, {"latitude", "longitude", "elevation"});
    const char* bad = "latitude and longitude must be decimal or sexagesimal degrees";
    const std::optional<double> latitude = GetAngle(*site, "latitude", sw, bad);
    const std::optional<double> longitude = GetAngle(*site, "longitude", sw, bad);
    if (!latitude || !longitude) Fail(sw, "needs both \"latitude\" and \"longitude\"");
    if (std::fabs(*latitude) > 90) Fail(sw, "latitude must be from -90 to 90 degrees");
    if (std::fabs(*longitude) > 180) Fail(sw, "longitude must be from -180 to 180 degrees");
    const double elevation = GetNumber(*site, "elevation", sw).value_or(0);
    if (!(elevation >= -500 && elevation <= 9000)) {
      Fail(sw, "elevation must be from -500 to 9000 metres");
    }
    d.Site = SiteDescription{*latitude, *longitude, elevation};
  }
  d.Comments = GetString(root, "comments", w).value_or("");
  if (const json* rtml = Find(root, "rtml")) d.Rtml = ParseRtml(*rtml);
  const json* targets = Find(root, "targets");
  if (!targets || !targets->is_array()) Fail("", "\"targets\" must be a list of targets");
  int i = 1;
  for (const json& target : *targets) {
    d.Targets.push_back(ParseTarget(target, "target " + std::to_string(i++)));
  }
  if (const json* schedule = Find(root, "schedule")) {
    const std::string sw = "\"schedule\"";
    CheckFields(*schedule, sw, {"night", "darkness"});
    ScheduleDescription s;
    const std::optional<std::string> night = GetString(*schedule, "night", sw);
    if (!night) Fail(sw, "needs the \"night\": the date of its evening, like 2026-12-18");
    const std::optional<double> evening = ParseDateTime(*night + " 00:00");
    if (!evening) Fail(Label(sw, "night"), "\"" + *night + "\" is not a date like 2026-12-18");
    s.Night = *evening;
    s.Darkness = GetDarkness(*schedule, sw).value_or(s.Darkness);
    d.Schedule = s;
  } else {
    for (const TargetDescription& t : d.Targets) {
      if (t.Priority || t.Darkness) {
        Fail(t.Where,
             "\"priority\" and \"darkness\" belong to a scheduled night: add "
             "\"schedule\": {\"night\": \"YYYY-MM-DD\"}");
      }
    }
  }
  return d;
}

namespace {

/// The image sets of the preset whose display name is `name` (the first one, as "Apply" does).
std::vector<ImageSetDescription> PresetSets(profile::Config& config, const std::string& name,
                                            const std::string& where) {
  const std::string presets = "Tessary\\Presets";
  for (const auto& [key, item] : config.EnumProfile(presets)) {
    if (!item || *item != name) continue;
    const std::string pkey = presets + "\\" + key;
    std::vector<ImageSetDescription> sets;
    for (int r = 0; r < 8; ++r) {
      const std::string digit = std::to_string(r);
      ImageSetDescription set;
      set.Filter = config.GetProfile(pkey, "Filter" + digit, "");
      if (set.Filter.empty()) continue;  // row not in use
      const auto count =
          text::ParseRoundedInteger(config.GetProfile(pkey, "Count" + digit, ""), -32768, 32767);
      const auto exposure = text::ParseDouble(config.GetProfile(pkey, "Exposure" + digit, ""));
      const auto binning =
          text::ParseRoundedInteger(config.GetProfile(pkey, "Binning" + digit, ""), -32768, 32767);
      if (!count || !exposure || !binning) Fail(where + ", preset \"" + name + "\"", kNotANumber);
      if (*count <= 0) continue;  // the editor skips rows with no images
      set.Count = *count;
      set.Exposure = *exposure;
      set.Binning = *binning;
      sets.push_back(set);
    }
    return sets;
  }
  Fail(where, "no preset named \"" + name + "\" in the profile");
}

void AddImageSets(const TargetDescription& t, const std::vector<ImageSetDescription>& sets,
                  core::Observation& obs) {
  const profile::ObservatorySettings& s = obs.Settings();
  // Without filters the image-set editor shows a single row.
  if (!s.HasFilters && sets.size() > 1) {
    Fail(t.Where, "the profile has no filters, so a target takes one image set");
  }
  for (const ImageSetDescription& set : sets) {
    if (s.HasFilters) {
      bool known = false;
      for (const std::string& f : s.Filter) known = known || (!f.empty() && f == set.Filter);
      if (set.Filter.empty()) Fail(t.Where, "every image set needs a \"filter\"");
      if (!known) Fail(t.Where, "\"" + set.Filter + "\" is not one of the profile's filters");
    } else if (!set.Filter.empty()) {
      Fail(t.Where, "the profile has no filters, so image sets take no \"filter\"");
    }
    const double exposure = set.Exposure.value_or(s.DefImageInterval);
    const std::int64_t binning = set.Binning.value_or(s.DefImageBinning);
    const std::int64_t count = set.Count.value_or(s.DefImageCount);
    if (exposure < 0.001) Fail(t.Where, kBadExposure);
    if (binning <= 0) Fail(t.Where, kBadBinningLow);
    if (binning > 8) Fail(t.Where, kBadBinningHigh);
    try {
      obs.AddFilterSet(set.Filter, exposure, static_cast<std::int16_t>(binning),
                       static_cast<std::int16_t>(count));
    } catch (const AutomationError& e) {
      Fail(t.Where, e.Description());
    }
  }
}

std::unique_ptr<core::Observation> MakeEntry(const TargetDescription& t, const core::Plan& plan,
                                             profile::Config& config,
                                             const BuildServices& services) {
  const profile::ObservatorySettings& s = plan.Settings();
  auto obs = std::make_unique<core::Observation>(s);
  obs->ObsType = t.ObsType;
  obs->ImageDir = t.ImageFolder;
  if (obs->IsCalType()) {
    const double exposure =
        t.ObsType == core::kObsBias ? 0.0 : t.CalExposure.value_or(s.DefImageInterval);
    const auto binning = static_cast<std::int16_t>(t.CalBinning.value_or(s.DefImageBinning));
    const auto count = static_cast<std::int16_t>(t.CalCount.value_or(s.DefImageCount));
    if (t.ObsType == core::kObsDark && exposure <= 0) Fail(t.Where, "dark frames need an exposure");
    obs->name = t.ObsType == core::kObsBias
                    ? "Bias (" + std::to_string(count) + "@bin" + std::to_string(binning) + ")"
                    : "Dark (" + std::to_string(count) + "x" + text::ShortestDecimal(exposure) +
                          "sec@bin" + std::to_string(binning) + ")";
    obs->SetCalFrames(exposure, binning, count);
    return obs;
  }
  // The Add Target dialog accepts a deep-sky name only when the catalog knows it.
  if (t.ObsType == core::kObsDeepSky && services.Catalog != nullptr &&
      !services.Catalog->SelectObject(t.Name)) {
    Fail(t.Where, "\"" + t.Name +
                      "\" is not in the deep-sky catalog; catalog names have a blank before the "
                      "number, as in \"M 31\"");
  }
  obs->name = t.Name;
  obs->RA = t.RA.value_or(0);
  obs->Dec = t.Dec.value_or(0);
  std::optional<double> imageAngle;
  if (t.FromImage) {
    // The "From Image" button's own fill, its texts read back as the dialog's OK reads them.
    fits::FitsPlate plate;
    const dialogs::ImageTargetResult image =
        dialogs::TargetFromImage(plate, *t.FromImage, s.HasRotator);
    if (!image.Target) Fail(Label(t.Where, "fromImage"), image.Message);
    if (obs->name.empty()) obs->name = image.Target->Name;
    if (obs->name.empty())
      Fail(Label(t.Where, "fromImage"), "the image names no target: give a \"name\"");
    obs->RA = image.Target->RA;
    obs->Dec = image.Target->Dec;
    imageAngle = image.Target->PA;
  }
  obs->MinAlt = t.MinAlt;
  obs->Dithering = t.Dithering.value_or(s.DefImageDither);
  obs->OrbitalTracking = t.Tracking;
  obs->PA = 0;
  if (s.HasRotator && t.ObsType != core::kObsCurrentPosition) {
    const double angle = t.RotatorAngle.value_or(imageAngle.value_or(0));
    if (angle < 0 || angle >= 360) Fail(t.Where, kBadRotator);
    obs->PA = angle;
  }
  AddImageSets(t, t.Preset.empty() ? t.ImageSets : PresetSets(config, t.Preset, t.Where), *obs);
  obs->SetRepeatCount(static_cast<std::int16_t>(t.Repeat));
  return obs;
}

/// The window's mosaic preset choice: the named preset, or the first stored one (the list's
/// first entry); "" with no preset stored. Without filters presets are not in use.
std::string MosaicPresetName(const TargetDescription& t, const profile::ObservatorySettings& s,
                             profile::Config& config) {
  presets::PresetStore store(config);
  if (!s.HasFilters) {
    if (!t.Preset.empty()) {
      Fail(Label(t.Where, "preset"),
           "the profile has no filters (\"Multiple filters\"), so a mosaic takes no preset");
    }
    return {};
  }
  if (!t.Preset.empty()) {
    if (!store.FindFirst(t.Preset)) Fail(t.Where, "no preset named \"" + t.Preset + "\"");
    return t.Preset;
  }
  const std::vector<presets::PresetEntry> all = store.List();
  return all.empty() ? std::string() : all.front().Name;
}

/// The first record's start as the import dialog would take it: by default one second after
/// the earliest start it permits; a time of day more than half a day before that is tomorrow's;
/// any start before it is refused with the dialog's text (the lists do not check it with timing
/// disabled).
double ImportStart(const TargetDescription& t, const core::Plan& plan) {
  const profile::ObservatorySettings& s = plan.Settings();
  const double earliest = files::EarliestImportStart(plan);
  // The picker is hidden with timing disabled: its first value stands.
  if (s.DisableTiming || t.Start.How == StartDescription::AfterPrevious) {
    return earliest + files::kOneSecondDays;
  }
  double local = t.Start.Local;
  if (t.Start.How == StartDescription::TimeOfDay) {
    local = dialogs::LeaveRule(std::floor(earliest) + t.Start.Local, earliest, 0).Value;
  }
  if (local <= earliest) Fail(t.Where, dialogs::kStartNotAfterLast);
  return local;
}

/// Expands an import entry in place through the clipboard reader and the window's import run.
/// False when the plan refused a record (the records before it stay).
bool ExpandImport(const TargetDescription& t, core::Plan& plan, profile::Config& config,
                  const BuildServices& services);

/// Reports what the notes receiver should hear about text the plan file cannot hold.
void NoteOutsideCp1252(const BuildServices& services, const std::string& where,
                       std::string_view field, const std::string& value) {
  if (services.Notes == nullptr) return;
  for (const std::string& c : text::CharsOutsideCp1252(value)) {
    services.Notes->push_back("warning: " + Label(where, field) + ": \"" + c + "\" (" +
                              text::CodePointName(c) +
                              ") is not a Windows-1252 character; the plan writes it as \"?\"");
  }
}

void Note(const BuildServices& services, std::string text) {
  if (services.Notes != nullptr) services.Notes->push_back("note: " + std::move(text));
}

/// Notes the values given for `where` that an RTML document has no place for.
void NoteNotInRtml(const BuildServices& services, const std::string& where,
                   const std::vector<std::string>& fields) {
  if (fields.empty()) return;
  std::string list;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    list += (i == 0 ? "" : i + 1 == fields.size() ? " and " : ", ") + fields[i];
  }
  Note(services, (where.empty() ? "" : where + ": ") + "an RTML document has no place for " + list +
                     (fields.size() == 1 ? ", so it is ignored" : ", so they are ignored"));
}

}  // namespace

bool BuildPlan(const PlanDescription& d, core::Plan& plan, profile::Config& config,
               const BuildServices& services) {
  const profile::ObservatorySettings& s = plan.Settings();
  const core::Win32Time& time = plan.Time();
  plan.m_dtDomeOpenTime = d.DomeOpen.value_or(0);
  plan.m_dtChillTime = d.ChillTime.value_or(0);
  plan.m_iChillTemp = d.ChillTemp;
  plan.DuskFlats = d.DuskFlats;
  plan.DawnFlats = d.DawnFlats;
  plan.Shutdown = d.Shutdown;
  plan.LocationName = d.LocationName;
  plan.Latitude = d.Latitude;
  plan.Longitude = d.Longitude;
  if (s.DisableTiming && !services.ForRtml) {
    // The plan file carries no times then: say so rather than drop them silently.
    if (d.DomeOpen) Note(services, "the profile disables timing, so \"domeOpen\" is ignored");
    if (d.ChillTime)
      Note(services, "the profile disables timing, so the \"chill\" time is ignored");
  }
  if (services.ForRtml) {
    std::vector<std::string> unused;
    if (d.DomeOpen) unused.push_back("\"domeOpen\"");
    if (d.ChillTime) unused.push_back("\"chill\"");
    if (d.DuskFlats) unused.push_back("\"duskFlats\"");
    if (d.DawnFlats) unused.push_back("\"dawnFlats\"");
    if (d.Shutdown) unused.push_back("\"shutdown\"");
    if (!d.LocationName.empty() || d.Latitude != 0 || d.Longitude != 0) {
      unused.push_back("\"location\"");
    }
    if (!d.Comments.empty()) unused.push_back("\"comments\"");
    NoteNotInRtml(services, "", unused);
  } else {
    NoteOutsideCp1252(services, "\"location\"", "name", d.LocationName);
    NoteOutsideCp1252(services, "", "comments", d.Comments);
  }

  const core::Observation* previous = nullptr;
  for (const TargetDescription& t : d.Targets) {
    if (services.ForRtml) {
      std::vector<std::string> unused;
      if (!t.ImageFolder.empty()) unused.push_back("\"imageFolder\"");
      if (t.Tracking) unused.push_back("\"tracking\"");
      NoteNotInRtml(services, t.Where, unused);
    } else {
      NoteOutsideCp1252(services, t.Where, "name", t.Name);
      NoteOutsideCp1252(services, t.Where, "imageFolder", t.ImageFolder);
    }
    if (s.DisableTiming && t.Start.How != StartDescription::AfterPrevious) {
      Note(services, t.Where + ": the profile disables timing, so its \"start\" is ignored");
    }
    if (t.Import) {
      if (!ExpandImport(t, plan, config, services)) return false;
      const core::Plan& rows = plan;
      previous = &rows.At(rows.SelectedRow());  // the last record
      continue;
    }
    try {
      std::unique_ptr<core::Observation> obs = MakeEntry(t, plan, config, services);
      if (services.Deferred != nullptr && t.Start.How == StartDescription::AfterPrevious) {
        services.Deferred->emplace_back(&t, std::move(obs));  // the night's planning places it
        continue;
      }
      const double nowLocal = time.NowObsLocal();
      double local = 0;
      switch (t.Start.How) {
        case StartDescription::AfterPrevious:
          if (previous == nullptr) {
            local = nowLocal + kTenMinutesDays;
          } else {
            // Read-only: the plan's remembered row ends stay valid. The previous target is
            // usually the last row; a later one may have been placed before it.
            const core::Plan& rows = plan;
            int row = rows.Count() - 1;
            if (&rows.At(row) != previous) row = rows.RowOf(*previous);
            local = time.JDToLocal(previous->StartJD + rows.TotalTimeSpan(row) / 24.0 +
                                   kAfterPreviousDays);
          }
          break;
        case StartDescription::DateTime:
          local = t.Start.Local;
          break;
        case StartDescription::TimeOfDay:
          // A time of day alone is taken for today, or for tomorrow when it is more than 12
          // hours gone (a time after midnight chosen in the evening).
          local = std::floor(nowLocal) + t.Start.Local;
          if (local < nowLocal - 0.5) local += 1;
          break;
      }
      if (!s.DisableTiming && local <= nowLocal - kThirtyMinutesDays) Fail(t.Where, kStartInPast);
      obs->StartJD = time.LocalToJD(local);
      // The plan shows the end of every target as a date; one beyond the calendar fails there.
      if (!s.DisableTiming)
        core::SplitDate(time.JDToLocal(obs->StartJD + obs->IntSpanHrs() / 24 + 1));
      const core::Observation* added = obs.get();
      if (!plan.AddObservation(std::move(obs), false)) return false;
      previous = added;
    } catch (const std::out_of_range&) {
      // Times beyond the calendar: an exposure, count or repeat far too large.
      Fail(t.Where,
           "its images take too long: the target would end after the last date the planner "
           "can show (check \"exposure\", \"count\" and \"repeat\")");
    }
  }
  return true;
}

namespace {

bool ExpandImport(const TargetDescription& t, core::Plan& plan, profile::Config& config,
                  const BuildServices& services) {
  const profile::ObservatorySettings& s = plan.Settings();
  std::string text;
  // A list is a file: a device or pipe could hold the run forever.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(t.ImportFile, ec)) {
    Fail(Label(t.Where, "file"), "\"" + t.ImportFile + "\" is not a readable file");
  }
  try {
    text = text::DecodeText(text::ReadFileBytes(t.ImportFile));
  } catch (const text::FileError& e) {
    Fail(Label(t.Where, "file"), e.what());
  }
  const files::ParsedText parsed = files::ParseClipboardText(*t.Import, text);
  if (!parsed.Ok()) Fail(t.Where, parsed.Error);
  for (const files::ImportRecord& r : parsed.Records) {
    if (!services.ForRtml) NoteOutsideCp1252(services, t.Where, "name", r.Name);
  }

  files::ImportChoices choices;
  choices.MinAlt = t.MinAlt;
  choices.Dithering = t.Dithering.value_or(s.DefImageDither);
  if (*t.Import == files::ClipboardFormat::Mosaic) {
    if (s.HasRotator) {
      choices.PA = t.RotatorAngle.value_or(0);
      if (choices.PA < 0 || choices.PA >= 360) Fail(t.Where, dialogs::kBadMosaicPA);
    }
    const files::MosaicSets sets =
        files::MosaicImageSets(s, config, MosaicPresetName(t, s, config));
    if (!sets.Ok()) Fail(t.Where, sets.Error);
    choices.Sets = sets.Sets;
  } else {
    // The sets every record gets, checked as a target's own.
    core::Observation sample(s);
    AddImageSets(t, t.Preset.empty() ? t.ImageSets : PresetSets(config, t.Preset, t.Where), sample);
    for (int i = 0; i < sample.FilterSetCount(); ++i) {
      choices.Sets.push_back(
          {sample.FilterAt(i), sample.ExposureAt(i), sample.BinningAt(i), sample.CountAt(i)});
    }
  }
  choices.StartLocal = ImportStart(t, plan);
  return !files::RunImport(plan, parsed.Records, choices).Refused;
}

}  // namespace

class DescriptionTime::PinnedClock final : public core::Clock {
 public:
  double PcNow() const override { return pcNow; }
  double pcNow = 0;
};

/// The time zone as localtime_r gives it at one instant.
class DescriptionTime::ZoneAt final : public core::TimeZoneSource {
 public:
  explicit ZoneAt(double utc) : utc_(utc) {}
  os::TimeZoneSnapshot Read() override { return At(utc_); }

  /// The zone at the UTC day-count date-time `utc`.
  static os::TimeZoneSnapshot At(double utc) {
    constexpr double kUnixEpoch = 25569.0;  // 1970-01-01 as a day-count date-time
    const auto seconds = static_cast<std::time_t>(std::llround((utc - kUnixEpoch) * 86400.0));
    std::tm parts{};
    if (::localtime_r(&seconds, &parts) == nullptr) return {};
    return {parts.tm_gmtoff, parts.tm_isdst};
  }

 private:
  double utc_;
};

DescriptionTime::DescriptionTime(std::optional<double> now,
                                 const profile::ObservatorySettings& settings,
                                 const core::Clock& machineClock,
                                 core::TimeZoneSource& machineZone) {
  if (!now) {
    time_ = std::make_unique<core::Win32Time>(machineClock, machineZone, settings);
    time_->RefreshTimeZone();
    return;
  }
  // The UTC instant of the pinned planner-local time. For the PC's own local time the offset at
  // that instant decides, found in two steps (exact except in the hour a clock change repeats).
  double utc = 0;
  if (settings.UseObsLocalTime) {
    utc = *now - settings.ObsTimeFromUTC / 24.0;
  } else {
    utc = *now - ZoneAt::At(*now).UtcOffsetSeconds / 86400.0;
    utc = *now - ZoneAt::At(utc).UtcOffsetSeconds / 86400.0;
  }
  pinnedClock_ = std::make_unique<PinnedClock>();
  pinnedZone_ = std::make_unique<ZoneAt>(utc);
  time_ = std::make_unique<core::Win32Time>(*pinnedClock_, *pinnedZone_, settings);
  time_->RefreshTimeZone();
  pinnedClock_->pcNow = time_->LocalToUtc(*now) - time_->PcUtcOffsetHours() / 24.0;
}

DescriptionTime::~DescriptionTime() = default;

}  // namespace korvo::files::cli
