/*
 * Writes a sky check as CSV text. The header comes from the fixed column list, and each entry then
 * gets one row. Its fields are formatted in the header's order: a 1-based row number, local slot
 * times, RA/Dec, figures set beside their limits, the limits themselves, warning words and a note.
 * Every field goes through Quoted before it is joined with commas. Lines end in CR LF.
 */
#include "planner/sky/report.h"

#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "planner/time/datetime.h"
#include "planner/time/win32time.h"
#include "platform/text/number.h"

namespace korvo::sky {

namespace {

// The header says which altitudes are observed (refracted, as the telescope sees the target) and
// which is geometric (the Sun's centre, as twilight is reckoned).
constexpr const char* kColumns[] = {"Row",
                                    "Name",
                                    "Start",
                                    "End",
                                    "RA",
                                    "Dec",
                                    "AltStart (refracted)",
                                    "AltMiddle (refracted)",
                                    "AltEnd (refracted)",
                                    "AltLowest (refracted)",
                                    "AltLimit",
                                    "SunHighest (unrefracted)",
                                    "SunLimit",
                                    "MoonClosest",
                                    "MoonLit",
                                    "MoonLimit",
                                    "Warnings",
                                    "Note"};

// A field with no comma, quote, CR or LF is returned as it is. Any other field is wrapped in
// quotes with each inner quote doubled, so a"b becomes "a""b".
std::string Quoted(const std::string& field) {
  if (field.find_first_of(",\"\r\n") == std::string::npos) return field;
  std::string out = "\"";
  for (char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// Converts the UTC Julian date to the planner's local clock through Win32Time, then zero-pads the
// date parts into "yyyy-mm-dd hh:mm:ss".
std::string Local(const core::Win32Time& time, double jd) {
  const core::DateParts p = core::SplitDate(time.JDToLocal(jd));
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", p.Year, p.Month, p.Day, p.Hour,
                p.Minute, p.Second);
  return text;
}

/// A figure to a tenth, or to as many decimals as show which side of its limit it is on.
std::string Beside(const std::optional<double>& value, double limit) {
  // A figure the entry lacks (nullopt) becomes an empty field, not a zero.
  return value ? FixedBesideLimit(*value, limit, 1) : std::string();
}

// A negative zero compares equal to 0, so it reaches the formatter as plain 0.0 and its sign is
// dropped.
std::string Limit(double value) { return text::ShortestDecimal(value == 0 ? 0.0 : value); }

}  // namespace

std::span<const char* const> SkyReportColumns() { return kColumns; }

std::string SkyReportCsv(const SkyCheck& check, const core::Win32Time& time) {
  std::string out;
  // The column names hold no comma or quote, so the header is written without Quoted.
  for (std::size_t i = 0; i < std::size(kColumns); ++i) {
    if (i) out += ',';
    out += kColumns[i];
  }
  out += "\r\n";
  // Without a site, the three limit columns stay empty and Note reads "no site", whatever the
  // entry's own note says.
  const bool sky = check.site.has_value();
  for (const EntrySky& e : check.entries) {
    std::vector<std::string> f;
    // e.row is 0-based, and the report counts rows from 1.
    f.push_back(std::to_string(e.row + 1));
    f.push_back(e.name);
    f.push_back(Local(time, e.startJd));
    f.push_back(Local(time, e.endJd));
    f.push_back(e.at ? text::FixedDecimals(e.at->raHours, 5) : "");
    f.push_back(e.at ? text::FixedDecimals(e.at->decDeg, 4) : "");
    f.push_back(Beside(e.altStart, e.altLimit));
    f.push_back(Beside(e.altMiddle, e.altLimit));
    f.push_back(Beside(e.altEnd, e.altLimit));
    f.push_back(Beside(e.altLowest, e.altLimit));
    f.push_back(sky ? Limit(e.altLimit) : "");
    f.push_back(Beside(e.sunHighest, check.limits.darkSunAltDeg));
    f.push_back(sky ? Limit(check.limits.darkSunAltDeg) : "");
    f.push_back(Beside(e.moonClosest, check.limits.moonMinSepDeg));
    // The lit fraction is rounded to a whole percent, so 0.456 becomes "46".
    f.push_back(e.moonLit ? std::to_string(static_cast<long long>(std::llround(*e.moonLit * 100)))
                          : "");
    f.push_back(sky ? Limit(check.limits.moonMinSepDeg) : "");
    // Warning words are joined by single blanks in a fixed order, so an entry both below its limit
    // and in twilight reads "below-limit twilight".
    std::string flags;
    auto flag = [&flags](bool on, const char* word) {
      if (!on) return;
      if (!flags.empty()) flags += ' ';
      flags += word;
    };
    flag(e.belowLimit, "below-limit");
    flag(e.neverAboveLimit, "never-above-limit");
    flag(e.twilight, "twilight");
    flag(e.moonClose, "moon");
    f.push_back(flags);
    f.push_back(!sky ? "no site" : e.position.note);
    // Every field is quoted as needed, including the name and note, which may hold commas.
    for (std::size_t i = 0; i < f.size(); ++i) {
      if (i) out += ',';
      out += Quoted(f[i]);
    }
    out += "\r\n";
  }
  return out;
}

}  // namespace korvo::sky
