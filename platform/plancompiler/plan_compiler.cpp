#include "platform/plancompiler/plan_compiler.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/text/civil_date.h"
#include "platform/text/number.h"
#include "platform/text/planet_names.h"
#include "platform/text/sexagesimal.h"
#include "platform/text/text.h"

namespace korvo::plancompiler {
namespace {

constexpr std::int64_t kDateZeroDays = text::DaysFromCivil(1899, 12, 30);
constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// Day 0 of the day count, 1899-12-30, was a Saturday.
constexpr std::array<std::string_view, 7> kWeekdays = {"Sat", "Sun", "Mon", "Tue",
                                                       "Wed", "Thu", "Fri"};
constexpr std::int32_t kMaxShort = 32767;
constexpr std::int32_t kMinShort = -32768;
// A name or folder longer than this is not a plan's: it is refused, not carried on.
constexpr std::size_t kMaxNameChars = 1000;
// A diagnostic quotes at most this much of its line.
constexpr std::size_t kMaxQuoted = 200;

/// A line that cannot be compiled; the message says what is wrong with it.
struct LineError {
  explicit LineError(std::string what_, int line_ = 0, std::string text_ = {})
      : what(std::move(what_)), line(line_), text(std::move(text_)) {}
  std::string what;
  int line;          ///< the line at fault when it is not the one being compiled
  std::string text;  ///< that line as written
};

/// Characters (UTF-8 code points; a stray byte counts as one) in `text`.
std::size_t CharCount(std::string_view text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

/// `line` as a diagnostic quotes it: cut after kMaxQuoted bytes (at a character's start).
std::string Quoted(std::string_view line) {
  if (line.size() <= kMaxQuoted) return std::string(line);
  std::size_t cut = kMaxQuoted;
  while (cut > 0 && (line[cut] & 0xC0) == 0x80) --cut;
  return std::string(line.substr(0, cut)) + "... (" + std::to_string(line.size()) + " bytes)";
}

/// Why `bytes` are not plan text, or "" when they may be: a plan is 8-bit text, so a NUL byte or
/// a UTF-16 or UTF-32 byte-order mark means another kind of file (or one a crash padded).
std::string NotPlanText(std::string_view bytes) {
  using namespace std::string_view_literals;
  if (bytes.starts_with("\xFF\xFE\0\0"sv) || bytes.starts_with("\0\0\xFE\xFF"sv)) {
    return "it is UTF-32 text; a plan is 8-bit text (Windows-1252 or UTF-8)";
  }
  if (bytes.starts_with("\xFF\xFE"sv) || bytes.starts_with("\xFE\xFF"sv)) {
    return "it is UTF-16 text; a plan is 8-bit text (Windows-1252 or UTF-8)";
  }
  const std::size_t nul = bytes.find('\0');
  if (nul != std::string_view::npos) {
    const std::size_t count =
        static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\0'));
    return "it holds " + std::to_string(count) + " NUL byte" + (count == 1 ? "" : "s") +
           " (the first at byte " + std::to_string(nul + 1) + "); a plan is text without them";
  }
  return {};
}

/// Refuses a name or folder beyond kMaxNameChars.
void CheckLength(std::string_view what, std::string_view text) {
  if (CharCount(text) > kMaxNameChars) {
    throw LineError{"the " + std::string(what) + " is longer than " +
                    std::to_string(kMaxNameChars) + " characters"};
  }
}

std::vector<std::string_view> Split(std::string_view text, char sep) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = text.find(sep, start);
    parts.push_back(text::TrimBlanks(text.substr(start, at - start)));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

double Number(std::string_view text, std::string_view what) {
  const std::optional<double> v = text::ParseDouble(text);
  if (!v || !std::isfinite(*v)) {
    throw LineError{"bad number \"" + std::string(text) + "\" for " + std::string(what)};
  }
  return *v;
}

std::int32_t WholeNumber(std::string_view text, std::string_view what, std::int32_t lo,
                         std::int32_t hi) {
  const double v = Number(text, what);
  if (v != std::floor(v)) {
    throw LineError{"bad number \"" + std::string(text) + "\" for " + std::string(what) +
                    " (a whole number is needed)"};
  }
  if (v < lo || v > hi) {
    throw LineError{std::string(what) + " " + std::string(text) + " is outside " +
                    std::to_string(lo) + " to " + std::to_string(hi)};
  }
  return static_cast<std::int32_t>(v);
}

/// Seconds of the day from "HH:MM" or "HH:MM:SS"; nullopt when it does not read.
std::optional<std::int64_t> TimeOfDay(std::string_view text) {
  const std::vector<std::string_view> parts = Split(text, ':');
  if (parts.size() < 2 || parts.size() > 3) return std::nullopt;
  std::array<std::int64_t, 3> v{0, 0, 0};
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (parts[i].empty() || parts[i].size() > 2) return std::nullopt;
    for (const char c : parts[i]) {
      if (c < '0' || c > '9') return std::nullopt;
    }
    v[i] = std::stoll(std::string(parts[i]));
  }
  if (v[0] > 23 || v[1] > 59 || v[2] > 59) return std::nullopt;
  return v[0] * 3600 + v[1] * 60 + v[2];
}

/// UTC seconds since the day count's origin from a wait text: "dd-Mmm-yyyy HH:MM[:SS]", or a
/// bare time of day, which falls on the UTC date of `nowUtc`.
std::optional<std::int64_t> WaitSeconds(std::string_view text, double nowUtc) {
  const std::size_t blank = text.find(' ');
  if (blank == std::string_view::npos) {
    const std::optional<std::int64_t> t = TimeOfDay(text);
    if (!t) return std::nullopt;
    return static_cast<std::int64_t>(std::floor(nowUtc)) * 86400 + *t;
  }
  const std::optional<std::int64_t> t = TimeOfDay(text::TrimBlanks(text.substr(blank + 1)));
  const std::vector<std::string_view> date = Split(text.substr(0, blank), '-');
  if (!t || date.size() != 3 || date[0].empty() || date[0].size() > 2 || date[2].size() != 4) {
    return std::nullopt;
  }
  int month = 0;
  for (std::size_t m = 0; m < kMonths.size(); ++m) {
    if (text::ToLowerAscii(date[1]) == text::ToLowerAscii(kMonths[m])) month = int(m) + 1;
  }
  for (std::string_view digits : {date[0], date[2]}) {
    for (const char c : digits) {
      if (c < '0' || c > '9') return std::nullopt;
    }
  }
  const int day = std::stoi(std::string(date[0]));
  const int year = std::stoi(std::string(date[2]));
  if (month == 0 || year < 1601 || day < 1 || day > text::DaysInMonth(year, month)) {
    return std::nullopt;
  }
  return (text::DaysFromCivil(year, month, day) - kDateZeroDays) * 86400 + *t;
}

/// "Www Mmm D HH:MM:SS ZONE YYYY": the UTC moment shown in PC-local time.
std::string LocalWaitText(std::int64_t utcSeconds, double pcUtcOffsetHours) {
  const std::int64_t offsetSeconds = std::llround(pcUtcOffsetHours * 3600);
  const std::int64_t local = utcSeconds - offsetSeconds;
  const std::int64_t days = local >= 0 ? local / 86400 : -((-local + 86399) / 86400);
  const std::int64_t secs = local - days * 86400;
  const text::CivilDate date = text::CivilFromDays(days + kDateZeroDays);
  char clock[16];
  std::snprintf(clock, sizeof clock, "%02d:%02d:%02d", int(secs / 3600), int(secs / 60 % 60),
                int(secs % 60));
  // The zone as the PC's offset from UTC: "UTC-07:00" west of Greenwich.
  const std::int64_t east = -offsetSeconds;
  char zone[24];
  std::snprintf(zone, sizeof zone, "UTC%c%02d:%02d", east < 0 ? '-' : '+',
                int(std::llabs(east) / 3600), int(std::llabs(east) / 60 % 60));
  return std::string(kWeekdays[static_cast<std::size_t>(((days % 7) + 7) % 7)]) + " " +
         std::string(kMonths[static_cast<std::size_t>(date.Month - 1)]) + " " +
         std::to_string(date.Day) + " " + clock + " " + zone + " " + std::to_string(date.Year);
}

/// The directives that apply to the next target only, as far as they were given.
struct PerTarget {
  int firstLine = 0;  ///< line of the first one, 0 when none is pending
  std::string firstText;
  std::optional<std::vector<std::int32_t>> counts, binnings;
  std::optional<std::vector<std::string>> filters;
  std::optional<std::vector<double>> intervals;
  std::optional<double> pa;
  std::optional<std::int32_t> repeat;
  std::vector<std::string> waitAuto, waitLocal;
  bool pointing = false, autoguide = false;
  /// Where the #count and #interval lists were given (line number and text).
  std::pair<int, std::string> countsAt, intervalsAt;
};

class Compiler {
 public:
  Compiler(Plan& plan, Console* console, const TimeSource* time)
      : plan_(plan), console_(console), time_(time) {}

  void Compile(std::string_view bytes) {
    const std::string text = text::DecodeText(bytes);
    std::size_t start = 0;
    int number = 0;
    while (start <= text.size()) {
      std::size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      std::string_view line(text.data() + start, end - start);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      ++number;
      if (!(end == text.size() && line.empty())) CompileLine(number, line);
      start = end + 1;
    }
    if (pending_.firstLine != 0) {
      Print("Warning in line " + std::to_string(pending_.firstLine) +
            ": no target follows: " + Quoted(pending_.firstText));
    }
  }

 private:
  void Print(const std::string& line) {
    if (console_ != nullptr) console_->PrintLine(line);
  }

  void CompileLine(int number, std::string_view raw) {
    std::string_view line = raw;
    const std::size_t comment = line.find(';');
    if (comment != std::string_view::npos) line = line.substr(0, comment);
    line = text::TrimBlanks(line);
    if (line.empty()) return;
    try {
      // A ";" inside a target's name would leave a different target (its coordinates fall into
      // the comment): that is refused rather than read.
      if (line.front() != '#' && comment != std::string_view::npos &&
          raw.find('\t', comment) != std::string_view::npos) {
        throw LineError{"a \";\" in the target line cuts off its coordinates"};
      }
      if (line.front() == '#') {
        Directive(number, line);
      } else {
        TargetLine(line);
      }
    } catch (const LineError& e) {
      Print("Error in line " + std::to_string(e.line != 0 ? e.line : number) + ": " + e.what +
            ": " + Quoted(text::TrimBlanks(e.line != 0 ? std::string_view(e.text) : raw)));
    }
  }

  void Note(int number, std::string_view line) {
    if (pending_.firstLine == 0) {
      pending_.firstLine = number;
      pending_.firstText = std::string(line);
    }
  }

  static void NoArgument(std::string_view name, std::string_view arg) {
    if (!arg.empty()) throw LineError{std::string(name) + " takes no value"};
  }

  static std::string_view Required(std::string_view name, std::string_view arg) {
    if (arg.empty()) throw LineError{std::string(name) + " needs a value"};
    return arg;
  }

  /// A comma-separated list of one value per image set. An empty #filter list is one empty
  /// name (the writer leaves the place of an unnamed filter empty).
  template <typename T, typename Parse>
  static std::vector<T> List(std::string_view name, std::string_view arg, Parse parse) {
    const std::vector<std::string_view> items =
        Split(name == "#filter" ? arg : Required(name, arg), ',');
    if (items.size() > kMaxImageSets) {
      throw LineError{"more than " + std::to_string(kMaxImageSets) + " image sets in " +
                      std::string(name)};
    }
    std::vector<T> values;
    for (const std::string_view item : items) values.push_back(parse(item));
    return values;
  }

  void Directive(int number, std::string_view line) {
    std::size_t end = line.find_first_of(" \t");
    if (end == std::string_view::npos) end = line.size();
    const std::string name = text::ToLowerAscii(line.substr(0, end));
    const std::string_view arg = text::TrimBlanks(line.substr(end));
    PerTarget& p = pending_;
    if (name == "#waituntil") {
      Wait(arg);
      Note(number, line);
    } else if (name == "#count") {
      p.counts = List<std::int32_t>(name, arg, [](std::string_view v) {
        return WholeNumber(v, "#count", kMinShort, kMaxShort);
      });
      p.countsAt = {number, std::string(line)};
      Note(number, line);
    } else if (name == "#filter") {
      p.filters = List<std::string>(name, arg, [](std::string_view v) { return std::string(v); });
      Note(number, line);
    } else if (name == "#interval") {
      p.intervals =
          List<double>(name, arg, [](std::string_view v) { return Number(v, "#interval"); });
      p.intervalsAt = {number, std::string(line)};
      Note(number, line);
    } else if (name == "#binning") {
      p.binnings = List<std::int32_t>(name, arg, [](std::string_view v) {
        return WholeNumber(v, "#binning", kMinShort, kMaxShort);
      });
      Note(number, line);
    } else if (name == "#posang") {
      p.pa = Number(Required(name, arg), name);
      Note(number, line);
    } else if (name == "#repeat") {
      p.repeat = WholeNumber(Required(name, arg), name, 1, kMaxShort);
      Note(number, line);
    } else if (name == "#pointing" || name == "#autoguide" || name == "#autofocus") {
      NoArgument(name, arg);
      if (name == "#pointing") p.pointing = true;
      if (name == "#autoguide") p.autoguide = true;
      Note(number, line);
    } else if (name == "#dir") {
      CheckLength("folder", arg);
      directory_ = std::string(arg);
    } else if (name == "#trackon" || name == "#trackoff") {
      NoArgument(name, arg);
      orbTrack_ = name == "#trackon";
    } else if (name == "#dither") {
      if (arg.empty() || arg == "1") {
        dither_ = true;
      } else if (arg == "0") {
        dither_ = false;
      } else {
        throw LineError{"#dither takes 0, 1 or nothing"};
      }
    } else if (name == "#afinterval") {
      if (Number(Required(name, arg), name) <= 0) throw LineError{"#afinterval must be above 0"};
    } else if (name == "#domeopen") {
      NoArgument(name, arg);
      Finish(P_DOMEOPEN, "Dome open");
    } else if (name == "#chill") {
      const double temp = Number(Required(name, arg), name);
      if (temp < -kMaxShort - 1 || temp > kMaxShort) {
        throw LineError{"#chill " + std::string(arg) + " is out of range"};
      }
      Finish(P_CHILL, "Chill").ChillTemp = temp;
    } else if (name == "#duskflats" || name == "#dawnflats") {
      // The flat plan named here is Korvo's business: it is never opened.
      Finish(name == "#duskflats" ? P_DUSKFLATS : P_DAWNFLATS,
             name == "#duskflats" ? "Dusk flats" : "Dawn flats");
    } else if (name == "#dark" || name == "#bias") {
      NoArgument(name, arg);
      Finish(name == "#dark" ? P_DARK : P_BIAS, name == "#dark" ? "Dark" : "Bias");
    } else if (name == "#manual") {
      Finish(P_MANUAL, std::string(arg));
    } else if (name == "#shutdown") {
      NoArgument(name, arg);
      plan_.Shutdown = true;
    } else if (name == "#sets") {
      plan_.Sets = WholeNumber(Required(name, arg), name, 1, kMaxShort);
    } else if (name == "#chain") {
      plan_.ChainPlan = std::string(Required(name, arg));
    } else if (name == "#chainscript") {
      plan_.ChainScript = std::string(Required(name, arg));
    } else if (name == "#minsettime") {
      plan_.MinSetTime = Number(Required(name, arg), name);
      if (plan_.MinSetTime < 0) throw LineError{"#minsettime is negative"};
    } else {
      throw LineError{"unknown directive " + name};
    }
  }

  /// "#waituntil N, time[, time...]": N is the plan set the list starts with.
  void Wait(std::string_view arg) {
    const std::vector<std::string_view> items = Split(Required("#waituntil", arg), ',');
    WholeNumber(items[0], "#waituntil", 1, kMaxShort);
    if (items.size() < 2) throw LineError{"#waituntil needs a time after the set number"};
    std::vector<std::string> autoTexts, localTexts;
    for (std::size_t i = 1; i < items.size(); ++i) {
      const std::optional<std::int64_t> utc =
          WaitSeconds(items[i], time_ != nullptr ? time_->NowUtc() : 0.0);
      if (!utc) throw LineError{"bad time \"" + std::string(items[i]) + "\""};
      autoTexts.emplace_back(items[i]);
      localTexts.push_back(LocalWaitText(*utc, time_ != nullptr ? time_->PcUtcOffsetHours() : 0.0));
    }
    pending_.waitAuto = std::move(autoTexts);
    pending_.waitLocal = std::move(localTexts);
  }

  void TargetLine(std::string_view line) {
    if (line.find('\t') != std::string_view::npos) {
      const std::vector<std::string_view> fields = Split(line, '\t');
      if (fields.size() != 3 || fields[0].empty()) {
        throw LineError{"bad coordinates (name, RA and Dec separated by tabs)"};
      }
      const double ra = Angle(fields[1], "RA");
      const double dec = Angle(fields[2], "Dec");
      if (ra < 0 || ra > 24) throw LineError{"RA outside 0 to 24 hours"};
      if (dec < -90 || dec > 90) throw LineError{"Dec outside -90 to 90 degrees"};
      Target& t = Finish(EQUJ2000, std::string(fields[0]));
      t.RA = ra;
      t.Dec = dec;
      return;
    }
    if (line.size() > 3 && text::ToLowerAscii(line.substr(0, 3)) == "mp ") {
      Finish(MPCORB, std::string(text::TrimBlanks(line.substr(3))));
      return;
    }
    Finish(IsPlanetName(line) ? Planet : DEEPSKY, std::string(line));
  }

  static double Angle(std::string_view text, std::string_view what) {
    try {
      const double v = text::ParseSexagesimal(text);
      if (std::isfinite(v)) return v;
    } catch (const std::exception&) {
    }
    throw LineError{"bad coordinates: " + std::string(what) + " \"" + std::string(text) + "\""};
  }

  /// A target: takes the per-target directives given since the last one, and the held ones.
  Target& Finish(std::int32_t type, std::string name) {
    PerTarget p = std::move(pending_);
    pending_ = PerTarget{};
    CheckLength("name", name);
    std::size_t n = 0;
    bool unequal = false;
    auto size = [&](std::size_t s) {
      if (n != 0 && s != n) unequal = true;
      n = std::max(n, s);
    };
    if (p.counts) size(p.counts->size());
    if (p.filters) size(p.filters->size());
    if (p.intervals) size(p.intervals->size());
    if (p.binnings) size(p.binnings->size());
    if (unequal) {
      throw LineError{"the #count, #filter, #interval and #binning lists differ in length"};
    }
    // Light frames are never negative in number or length. Dark and bias frames keep what the
    // calibration dialog, which checks no range, may have written.
    if (type != P_DARK && type != P_BIAS) {
      for (std::size_t i = 0; p.counts && i < p.counts->size(); ++i) {
        if ((*p.counts)[i] < 0) {
          throw LineError{"#count " + std::to_string((*p.counts)[i]) + " is negative",
                          p.countsAt.first, p.countsAt.second};
        }
      }
      for (std::size_t i = 0; p.intervals && i < p.intervals->size(); ++i) {
        if ((*p.intervals)[i] < 0) {
          throw LineError{"#interval " + text::ShortestDecimal((*p.intervals)[i]) + " is negative",
                          p.intervalsAt.first, p.intervalsAt.second};
        }
      }
    }
    Target t;
    t.name = std::move(name);
    t.Type = type;
    t.PA = p.pa.value_or(0);
    t.Pointing = p.pointing;
    t.AutoGuide = p.autoguide;
    t.OrbTrack = orbTrack_;
    t.Directory = directory_;
    t.Dither = dither_;
    t.Repeat = p.repeat.value_or(1);
    t.WaitAuto = std::move(p.waitAuto);
    t.WaitLocal = std::move(p.waitLocal);
    for (std::size_t i = 0; i < std::max<std::size_t>(n, 1); ++i) {
      ImageSet s;
      if (p.counts) s.Count = (*p.counts)[i];
      if (p.filters) s.FilterName = (*p.filters)[i];
      if (p.intervals) s.Interval = (*p.intervals)[i];
      if (p.binnings) s.Binning = (*p.binnings)[i];
      t.ImageSets.push_back(std::move(s));
    }
    plan_.Targets.push_back(std::move(t));
    return plan_.Targets.back();
  }

  Plan& plan_;
  Console* console_;
  const TimeSource* time_;
  PerTarget pending_;
  std::string directory_;
  bool orbTrack_ = false, dither_ = false;
};

}  // namespace

bool IsPlanetName(std::string_view name) { return text::IsMajorPlanetName(name); }

void Plan::Init(Console& console, const TimeSource& time) {
  console_ = &console;
  time_ = &time;
}

void Plan::Read(const std::filesystem::path& path) {
  auto refuse = [&](const std::string& why) {
    Clear();
    if (console_ != nullptr) console_->PrintLine("Error reading the plan: " + why);
  };
  std::string bytes;
  try {
    // Only a regular file is a plan: a device could be read forever, and opening a named pipe
    // (without O_NONBLOCK) would wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    // A name that cannot be opened is left to the read below, which says why.
    const bool regular = fd < 0 || (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode));
    if (fd >= 0) ::close(fd);
    if (!regular) {
      refuse("\"" + path.string() + "\" is not a regular file");
      return;
    }
    bytes = text::ReadFileBytes(path);
  } catch (const std::exception& e) {
    refuse(e.what());
    return;
  }
  if (const std::string why = NotPlanText(bytes); !why.empty()) {
    refuse("\"" + path.string() + "\" is not a plan: " + why);
    return;
  }
  ReadText(bytes);
}

void Plan::Clear() {
  Sets = 1;
  ChainScript.clear();
  ChainPlan.clear();
  MinSetTime = 0;
  Shutdown = false;
  Targets.clear();
}

void Plan::ReadText(std::string_view bytes) {
  Clear();
  if (const std::string why = NotPlanText(bytes); !why.empty()) {
    if (console_ != nullptr)
      console_->PrintLine("Error reading the plan: the text is not a plan: " + why);
    return;
  }
  Compiler(*this, console_, time_).Compile(bytes);
}

void Plan::Term() {
  console_ = nullptr;
  time_ = nullptr;
}

}  // namespace korvo::plancompiler
