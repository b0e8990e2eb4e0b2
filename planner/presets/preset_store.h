#pragma once
// The image-set presets of the profile: key "Tessary\Presets\P<n>", its description the display
// name, and for each row r = 0..7 the values "Filter"r, "Count"r, "Exposure"r and "Binning"r,
// stored as the texts the user typed. Display names need not be unique.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvo::profile {
class Config;
struct ObservatorySettings;
}  // namespace korvo::profile

namespace korvo::presets {

inline constexpr const char* kPresetsKey = "Tessary\\Presets";
inline constexpr int kPresetRows = 8;
/// Numbers 1..kMaxPresetNumber are searched for a free one; beyond that the next is one more.
inline constexpr int kMaxPresetNumber = 1000;
inline constexpr const char* kNameCannotBeEmpty = "Name cannot be empty";

/// One stored preset: its identifier (the key's element name, "p2") and its display name.
struct PresetEntry {
  std::string Id;
  std::string Name;
  bool operator==(const PresetEntry&) const = default;
};

/// One image-set row as shown: an empty filter means the row is not in use.
struct PresetRow {
  std::string Filter, Count, Exposure, Binning;
  bool operator==(const PresetRow&) const = default;
};
using PresetRows = std::array<PresetRow, kPresetRows>;

/// A row not in use: no filter, the preference defaults for count, exposure and binning.
PresetRow DefaultRow(const profile::ObservatorySettings& settings);
PresetRows DefaultRows(const profile::ObservatorySettings& settings);

/// The identifier of preset number n ("P" + n).
std::string PresetId(int number);

/// The presets in the profile. Writes flush the profile (file errors reach the caller as the
/// profile store throws them: text::FileError, xml::XmlError, std::invalid_argument).
class PresetStore {
 public:
  explicit PresetStore(profile::Config& config) : config_(config) {}

  /// Every preset in stored order (creation order; a reused number comes last).
  std::vector<PresetEntry> List();
  /// True when at least one preset is stored (no key is created).
  bool Any();
  /// The eight rows of preset `id`: a row with an empty stored filter gets the current
  /// preference defaults, never its stored numbers.
  PresetRows Load(std::string_view id, const profile::ObservatorySettings& settings);
  /// Creates or replaces preset `id`: description `name`, the 32 values as given; flushes.
  void Store(std::string_view id, std::string_view name, const PresetRows& rows);
  /// The first n in 1..1000 whose preset has no description (missing or unnamed), else 1001.
  int NextFreeNumber();
  /// Gives preset `id` the name `name` trimmed of blanks and flushes; a blank name is refused
  /// (nothing written, nullopt). Returns the stored name.
  std::optional<std::string> Rename(std::string_view id, std::string_view name);
  /// Removes preset `id` and flushes, so the deletion survives the end of the program.
  void Delete(std::string_view id);
  /// The identifier of the first preset (stored order) whose name equals `name` exactly.
  std::optional<std::string> FindFirst(std::string_view name);

 private:
  profile::Config& config_;
};

}  // namespace korvo::presets
