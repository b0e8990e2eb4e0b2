#include "planner/files/clipboard_import.h"

#include <cmath>
#include <exception>
#include <memory>
#include <optional>

#include "planner/core/observation.h"
#include "planner/core/plan.h"
#include "planner/presets/preset_store.h"
#include "planner/profile/config.h"
#include "planner/profile/settings.h"
#include "planner/time/win32time.h"
#include "platform/text/number.h"
#include "platform/text/sexagesimal.h"

namespace korvo::files {
namespace {

constexpr std::string_view kMinusSign = "\xE2\x88\x92";  // U+2212
constexpr int kMosaicPresetRows = core::kMaxFilterSets;
constexpr double kOneMinuteDays = 1.0 / 1440;

/// The pieces between line feeds, each without the carriage return that ends it.
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  for (;;) {
    const std::size_t lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (lf == std::string_view::npos) return lines;
    text.remove_prefix(lf + 1);
  }
}

/// Trims spaces (only spaces) at both ends.
std::string_view TrimSpaces(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

std::vector<std::string_view> Split(std::string_view s, char separator) {
  std::vector<std::string_view> fields;
  for (;;) {
    const std::size_t at = s.find(separator);
    fields.push_back(s.substr(0, at));
    if (at == std::string_view::npos) return fields;
    s.remove_prefix(at + 1);
  }
}

/// A coordinate text with a leading minus sign (U+2212) given the ASCII one.
std::string AsciiMinus(std::string_view text) {
  const std::string_view trimmed = text::TrimBlanks(text);
  if (trimmed.starts_with(kMinusSign)) {
    return "-" + std::string(trimmed.substr(kMinusSign.size()));
  }
  return std::string(text);
}

std::optional<double> ReadSexagesimal(std::string_view text) {
  try {
    const double value = text::ParseSexagesimal(AsciiMinus(text));
    if (!std::isfinite(value)) return std::nullopt;
    return value;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<double> ReadDecimal(std::string_view text) {
  const std::optional<double> value = text::ParseDouble(AsciiMinus(text));
  if (!value || !std::isfinite(*value)) return std::nullopt;
  return value;
}

std::optional<std::int16_t> ReadInt16(std::string_view text) {
  const auto value = text::ParseRoundedInteger(text, INT16_MIN, INT16_MAX);
  if (!value) return std::nullopt;
  return static_cast<std::int16_t>(*value);
}

/// Byte length of the character starting at `s[i]`: a UTF-8 sequence, or one byte for a byte
/// that does not start a valid one.
std::size_t CharLength(std::string_view s, std::size_t i) {
  const auto lead = static_cast<unsigned char>(s[i]);
  std::size_t n = 1;
  if (lead >= 0xC2 && lead <= 0xDF) {
    n = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    n = 3;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    n = 4;
  }
  if (i + n > s.size()) return 1;
  for (std::size_t k = 1; k < n; ++k) {
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 1;
  }
  return n;
}

/// The characters at 1-based positions first..last, as far as the line reaches.
std::string_view Columns(std::string_view line, std::size_t first, std::size_t last) {
  std::size_t pos = 1, i = 0, begin = line.size();
  while (i < line.size() && pos <= last) {
    if (pos == first) begin = i;
    i += CharLength(line, i);
    ++pos;
  }
  if (begin >= i) return {};
  return line.substr(begin, i - begin);
}

bool IsRegexSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

ParsedText Refuse(std::string message) { return {{}, std::move(message)}; }

/// A place on the sky: RA from 0 up to 24 hours, Dec from -90 to 90 degrees. Anything else is
/// not a misprint the plan could survive (Korvo refuses the target line).
bool OnTheSky(double ra, double dec) { return ra >= 0 && ra < 24 && dec >= -90 && dec <= 90; }

}  // namespace

ParsedText ParseMosaic(std::string_view text) {
  // Only the one whitespace character at the very end goes: a final line break, not the empty
  // line a second one makes. A CR LF pair counts as the one line break it is.
  if (text.ends_with("\r\n")) {
    text.remove_suffix(2);
  } else if (!text.empty() && IsRegexSpace(text.back())) {
    text.remove_suffix(1);
  }
  if (text.empty()) return Refuse(kClipboardEmpty);
  const std::vector<std::string_view> lines = Lines(text);
  if (lines.size() == 1) return Refuse(kJustOneFrame);
  ParsedText out;
  for (std::string_view line : lines) {
    const auto frame = ReadInt16(TrimSpaces(Columns(line, 1, 3)));
    const std::string_view row = TrimSpaces(Columns(line, 5, 6));
    const auto column = ReadInt16(TrimSpaces(Columns(line, 8, 10)));
    const auto ra = ReadDecimal(TrimSpaces(Columns(line, 13, 23)));
    const auto dec = ReadDecimal(TrimSpaces(Columns(line, 25, 36)));
    if (!frame || !column || !ra || !dec || !OnTheSky(*ra, *dec)) return Refuse(kNoMosaicData);
    out.Records.push_back(
        {"Mosaic-" + std::string(row) + std::to_string(static_cast<int>(*column)), *ra, *dec});
  }
  return out;
}

ParsedText ParseSkyTools(std::string_view text) {
  if (TrimSpaces(text).empty()) return Refuse(kClipboardEmpty);
  const std::vector<std::string_view> lines = Lines(text);
  if (lines.size() < 6) return Refuse(kNoSkyToolsData);
  std::size_t header = lines.size();
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    if (lines[i].substr(0, 10) == "Primary ID") {
      header = i;
      break;
    }
  }
  if (header == lines.size()) return Refuse(kNoSkyToolsData);
  ParsedText out;
  for (std::size_t i = header + 1; i < lines.size(); ++i) {
    if (TrimSpaces(lines[i]).empty()) continue;
    const std::vector<std::string_view> fields = Split(lines[i], '\t');
    if (fields.size() < 3) return Refuse(kNoSkyToolsData);
    const std::string_view name = TrimSpaces(fields[0]);
    const auto ra = ReadSexagesimal(fields[1]);
    const auto dec = ReadSexagesimal(fields[2]);
    // A nameless line is not an object: the plan file has no target line without a name.
    if (name.empty() || !ra || !dec || !OnTheSky(*ra, *dec)) return Refuse(kNoSkyToolsData);
    out.Records.push_back({std::string(name), *ra, *dec});
  }
  // A header with nothing after it: nothing to import, said before any dialog.
  if (out.Records.empty()) return Refuse(kNoSkyToolsData);
  return out;
}

std::string SkyDataCutShortMessage(std::string_view line) {
  return "The last line on the clipboard is cut short: \"" + std::string(line) +
         "\". Copy the data from TheSky again.";
}

ParsedText ParseSkyData(std::string_view text) {
  if (TrimSpaces(text).empty()) return Refuse(kClipboardEmpty);
  const std::vector<std::string_view> lines = Lines(text);
  if (lines.size() < 2) return Refuse(kNoSkyData);
  auto record = [](std::string_view line) -> std::optional<ImportRecord> {
    const std::vector<std::string_view> fields = Split(line, ',');
    if (fields.size() < 3) return std::nullopt;
    const std::string_view name = TrimSpaces(fields[0]);
    const auto ra = ReadSexagesimal(TrimSpaces(fields[1]));
    const auto dec = ReadSexagesimal(TrimSpaces(fields[2]));
    if (name.empty() || !ra || !dec || !OnTheSky(*ra, *dec)) return std::nullopt;
    return ImportRecord{std::string(name), *ra, *dec};
  };
  ParsedText out;
  // Line 0 is the header; every line after it is an object.
  for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
    std::optional<ImportRecord> r = record(lines[i]);
    if (!r) return Refuse(kNoSkyData);
    out.Records.push_back(std::move(*r));
  }
  // The piece after the last line break: an object when the text has no final line break. A
  // copy that stopped inside it is said, not dropped.
  const std::string_view last = lines.back();
  if (!text::TrimBlanks(last).empty()) {
    std::optional<ImportRecord> r = record(last);
    if (!r) return Refuse(lines.size() > 2 ? SkyDataCutShortMessage(last) : kNoSkyData);
    out.Records.push_back(std::move(*r));
  }
  if (out.Records.empty()) return Refuse(kNoSkyData);
  return out;
}

ParsedText ParseClipboardText(ClipboardFormat format, std::string_view text) {
  switch (format) {
    case ClipboardFormat::Mosaic:
      return ParseMosaic(text);
    case ClipboardFormat::SkyTools:
      return ParseSkyTools(text);
    case ClipboardFormat::SkyData:
      break;
  }
  return ParseSkyData(text);
}

std::string PresetValueMessage(const std::string& presetName, const std::string& valueName,
                               const std::string& value) {
  return "The preset \"" + presetName + "\" cannot be used: its " + valueName + " value \"" +
         value + "\" is not a number. Correct it in Presets... and try again.";
}

MosaicSets MosaicImageSets(const profile::ObservatorySettings& s, profile::Config& config,
                           const std::string& selectedPreset) {
  MosaicSets out;
  if (!s.HasFilters) {
    out.Sets.push_back({"", s.DefImageInterval, s.DefImageBinning, s.DefImageCount});
    return out;
  }
  presets::PresetStore store(config);
  const std::optional<std::string> id = store.FindFirst(selectedPreset);
  if (!id) return out;
  const std::string key = std::string(presets::kPresetsKey) + "\\" + *id;
  for (int n = 0; n < kMosaicPresetRows; ++n) {
    const std::string digits = std::to_string(n);
    const std::string filter = config.GetProfile(key, "Filter" + digits, "");
    if (filter.empty()) break;
    const std::string exposureText = config.GetProfile(key, "Exposure" + digits, "");
    const std::string binningText = config.GetProfile(key, "Binning" + digits, "");
    const std::string countText = config.GetProfile(key, "Count" + digits, "");
    const std::optional<double> exposure = text::ParseDouble(exposureText);
    const std::optional<std::int16_t> binning = ReadInt16(binningText);
    const std::optional<std::int16_t> count = ReadInt16(countText);
    const char* bad = !exposure ? "Exposure" : !binning ? "Binning" : !count ? "Count" : nullptr;
    if (bad != nullptr) {
      const std::string& value = !exposure ? exposureText : !binning ? binningText : countText;
      return {{}, PresetValueMessage(selectedPreset, bad + digits, value)};
    }
    out.Sets.push_back({filter, *exposure, *binning, *count});
  }
  return out;
}

double EarliestImportStart(const core::Plan& plan) {
  const core::Win32Time& time = plan.Time();
  if (plan.SelectedRow() < 0) return time.NowObsLocal() + kOneMinuteDays;
  const int last = plan.Count() - 1;
  return time.JDToLocal(plan.At(last).StartJD + plan.TotalTimeSpan(last) / 24 + kImportGapDays);
}

ImportOutcome RunImport(core::Plan& plan, const std::vector<ImportRecord>& records,
                        const ImportChoices& choices) {
  const core::Plan& rows = plan;  // reads keep the plan's remembered row ends
  const core::Win32Time& time = plan.Time();
  ImportOutcome outcome;
  for (std::size_t k = 0; k < records.size(); ++k) {
    auto obs = std::make_unique<core::Observation>(plan.Settings());
    for (const ImportImageSet& set : choices.Sets) {
      obs->AddFilterSet(set.Filter, set.Exposure, set.Binning, set.Count);
    }
    obs->name = records[k].Name;
    obs->RA = records[k].RA;
    obs->Dec = records[k].Dec;
    obs->ObsType = core::kObsCoordinates;
    if (k == 0) {
      obs->StartJD = time.LocalToJD(choices.StartLocal);
    } else {
      // The row added last is the selected one.
      const int previous = rows.SelectedRow();
      obs->StartJD = rows.At(previous).StartJD + rows.TotalTimeSpan(previous) / 24 + kImportGapDays;
    }
    obs->PA = choices.PA;
    obs->MinAlt = choices.MinAlt;
    obs->Dithering = choices.Dithering;
    if (!plan.AddObservation(std::move(obs), false)) {
      outcome.Refused = true;
      return outcome;
    }
    ++outcome.Added;
  }
  return outcome;
}

}  // namespace korvo::files
