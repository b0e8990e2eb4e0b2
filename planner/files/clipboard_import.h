#pragma once
// Targets from text other programs put on the clipboard: a TheSky mosaic frame list (fixed
// columns), a SkyTools object list (tab-separated after a "Primary ID" header) and a TheSky
// Data Wizard export (comma-separated). Each text becomes a list of coordinate records; the
// import run then appends them to the plan one after another. Texts are UTF-8.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvo::core {
class Plan;
}
namespace korvo::profile {
class Config;
struct ObservatorySettings;
}  // namespace korvo::profile

namespace korvo::files {

enum class ClipboardFormat { Mosaic, SkyTools, SkyData };

inline constexpr const char* kClipboardEmpty = "The clipboard is empty";
inline constexpr const char* kJustOneFrame = "Mosaic contains just one frame. Not a mosaic!";
inline constexpr const char* kNoMosaicData = "Clipboard doesn't contain mosaic data";
inline constexpr const char* kNoSkyToolsData = "Clipboard doesn't contain SkyTools object data";
inline constexpr const char* kNoSkyData =
    "Clipboard doesn't contain TheSky comma-delimited object data";

/// The message for a TheSky data text whose last line (no line break after it) is not a whole
/// object: a copy cut short.
std::string SkyDataCutShortMessage(std::string_view line);

/// One object of the text: a coordinates target.
struct ImportRecord {
  std::string Name;
  double RA = 0;   ///< hours, J2000
  double Dec = 0;  ///< degrees, J2000
  bool operator==(const ImportRecord&) const = default;
};

/// The records in text order, or (Records empty) the format's message in Error.
struct ParsedText {
  std::vector<ImportRecord> Records;
  std::string Error;
  bool Ok() const noexcept { return Error.empty(); }
};

/// Lines are the pieces between line feeds; a carriage return ending a piece belongs to the
/// line break, so CR LF and LF texts read alike. A coordinate that starts with U+2212 (the
/// minus sign) is negative, as one starting with "-". An RA outside 0 up to 24 hours or a Dec
/// outside -90 to 90 degrees gets the format's message, as text that is no coordinate does.
ParsedText ParseMosaic(std::string_view text);
ParsedText ParseSkyTools(std::string_view text);
ParsedText ParseSkyData(std::string_view text);
ParsedText ParseClipboardText(ClipboardFormat format, std::string_view text);

/// One image set for every imported record.
struct ImportImageSet {
  std::string Filter;
  double Exposure = 0;  ///< seconds
  std::int16_t Binning = 1;
  std::int16_t Count = 1;
  bool operator==(const ImportImageSet&) const = default;
};

/// The image sets of mosaic frames, or (Sets empty) a message naming the preset.
struct MosaicSets {
  std::vector<ImportImageSet> Sets;
  std::string Error;
  bool Ok() const noexcept { return Error.empty(); }
};

/// The message for a preset value that does not read as a number.
std::string PresetValueMessage(const std::string& presetName, const std::string& valueName,
                               const std::string& value);

/// The image sets every mosaic frame gets. Without "Multiple filters": one set without a filter
/// and the default exposure, binning and count. With it: the rows 0..19 of the first preset
/// whose display name is `selectedPreset`, up to the first row without a filter; no such preset
/// (none stored), no sets. Every value is read here, before anything is added.
MosaicSets MosaicImageSets(const profile::ObservatorySettings& settings, profile::Config& config,
                           const std::string& selectedPreset);

/// What the import dialog chose.
struct ImportChoices {
  double StartLocal = 0;  ///< the first record's start, planner-local day-count date-time
  double PA = 0;          ///< degrees
  double MinAlt = 0;      ///< degrees
  bool Dithering = false;
  std::vector<ImportImageSet> Sets;  ///< given to every record
};

struct ImportOutcome {
  int Added = 0;
  bool Refused = false;  ///< the plan refused a record (it said why); later ones were not tried
};

/// About ten seconds between the end of one imported record and the start of the next.
inline constexpr double kImportGapDays = 0.00011574;

/// The earliest start the import dialogs permit, fixed when one loads (planner-local day-count
/// date-time): with no row selected, now + 1 minute, whatever the plan holds; else 0.00011574
/// day after the end of the plan's last row (not the selected one).
double EarliestImportStart(const core::Plan& plan);
/// The start first proposed: one second after the earliest.
inline constexpr double kOneSecondDays = 1.0 / 86400;

/// Appends the records in order through AddObservation (not via automation): the first at
/// StartLocal, every further one 0.00011574 day after the end of the row added before it.
/// A refused record ends the run; the records added before it stay.
ImportOutcome RunImport(core::Plan& plan, const std::vector<ImportRecord>& records,
                        const ImportChoices& choices);

}  // namespace korvo::files
