#include "skycapture/common/capture_rules.h"

#include <charconv>
#include <cmath>

namespace korvo::skycapture {

namespace {

std::string_view Trim(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

bool VersionAccepted(std::string_view version) {
  std::vector<long> parts;
  for (std::size_t start = 0;;) {
    const std::size_t dot = version.find('.', start);
    const std::string_view part =
        version.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    long value = 0;
    const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
    if (part.empty() || ec != std::errc() || end != part.data() + part.size()) return false;
    parts.push_back(value);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  if (parts.size() != 4) return false;
  return parts[0] > 6 || parts[1] > 0 || parts[2] > 0 || parts[3] > 33;
}

int MinutesPerNotch(int buttons) {
  switch (buttons) {
    case 0:
      return 10;
    case kWheelShift:
      return 30;
    case kWheelCtrl:
      return 1;
    case kWheelMiddle:
      return 60;
    default:
      return 0;
  }
}

int WheelNotches(int delta) { return static_cast<int>(std::nearbyint(delta / 120.0)); }

double WheelStepDays(int buttons, int delta) {
  return WheelNotches(delta) * MinutesPerNotch(buttons) * 0.000694444444;
}

ChartTexts TheSkyTexts() {
  return {
      "TheSky",
      "Only one FOVI can be visible. TheSky View menu, Field of View Indicators..., hide all but "
      "one FOVI.",
      "This capture needs a telescope-referenced FOVI.",
      "The FOVI must be centered. TheSky View menu, Field of View Indicators..., select active "
      "FOVI, click Center. \r\nThen right-click-drag to move the sky under the centered FOVI.",
      "This capture needs a screen-referenced FOVI.",
      "Add plan target from FOVI",
      "Display RA/Dec/PA",
      "",
  };
}

ChartTexts StellariumTexts() {
  // Stellarium has one rectangular FOV marker, always centred on the view and upright to the
  // screen, so only its rotation matters; it has no telescope of its own here.
  return {
      "Stellarium",
      "Only one FOV marker can be shown.",
      "This capture needs a telescope-referenced FOVI.",
      "The FOV marker must be centered.",
      "Stellarium's FOV marker gives a position angle only with the equatorial mount (Ctrl+M) "
      "and the view not flipped.",
      "Add plan target from the view centre (PA from Stellarium's rectangular FOV marker when it "
      "is shown)",
      "Display RA/Dec of the view centre and the PA of Stellarium's rectangular FOV marker",
      "Stellarium gives no telescope position to this program",
  };
}

ChartTexts TextsFor(const SkyChart& chart) {
  return chart.ProgramName() == "TheSky" ? TheSkyTexts() : StellariumTexts();
}

FoviCheck CheckFovis(const std::vector<Fovi>& fovis, FoviNeed need, const ChartTexts& texts) {
  const Fovi* visible = nullptr;
  int count = 0;
  for (const Fovi& f : fovis) {
    if (!f.Visible) continue;
    ++count;
    visible = &f;
  }
  FoviCheck out;
  if (count > 1) {
    out.Message = texts.TooManyFovis;
    return out;
  }
  if (count == 1) {
    if (need == FoviNeed::Telescope && visible->Reference != kFoviTelescope) {
      out.Message = texts.NeedTelescopeFovi;
      return out;
    }
    if (need == FoviNeed::Screen && visible->Reference == kFoviScreen &&
        !(visible->OffsetX == 0 && visible->OffsetY == 0)) {
      out.Message = texts.FoviNotCentred;
      return out;
    }
    if (need == FoviNeed::Screen && visible->Reference != kFoviScreen) {
      out.Message = texts.NeedScreenFovi;
      return out;
    }
    out.PositionAngle = visible->PositionAngleDeg;
    if (out.PositionAngle >= 360) out.PositionAngle -= 360;
  }
  out.Passed = true;
  return out;
}

std::vector<NameEntry> PickList(const std::vector<std::vector<std::string>>& namesPerObject) {
  std::vector<NameEntry> out;
  for (std::size_t j = 0; j < namesPerObject.size(); ++j) {
    for (const std::string& raw : namesPerObject[j]) {
      const std::string_view text = Trim(raw);
      if (text.empty()) continue;
      bool held = false;
      for (const NameEntry& e : out) held = held || e.Text == text;
      if (!held) out.push_back({std::string(text), static_cast<int>(j)});
    }
  }
  return out;
}

std::optional<PrefixQuestion> AskAboutPrefix(std::string_view name) {
  const std::size_t at = name.find(": ");
  if (at == std::string_view::npos) return std::nullopt;
  PrefixQuestion q;
  q.Question =
      "Do you want \"" + std::string(name.substr(0, at)) + ": \" to be removed from the name?";
  // The name splits at every ": "; the second piece replaces it.
  const std::string_view rest = name.substr(at + 2);
  q.Shortened = std::string(rest.substr(0, rest.find(": ")));
  return q;
}

}  // namespace korvo::skycapture
