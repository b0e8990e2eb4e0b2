#include "planner/presets/preset_store.h"

#include "planner/profile/config.h"
#include "planner/profile/settings.h"
#include "platform/text/number.h"
#include "platform/text/text.h"

namespace korvo::presets {

namespace {

std::string KeyOf(std::string_view id) { return std::string(kPresetsKey) + "\\" + std::string(id); }

std::string Indexed(const char* name, int row) { return name + std::to_string(row); }

}  // namespace

PresetRow DefaultRow(const profile::ObservatorySettings& s) {
  return {"", std::to_string(s.DefImageCount), text::ShortestDecimal(s.DefImageInterval),
          std::to_string(s.DefImageBinning)};
}

PresetRows DefaultRows(const profile::ObservatorySettings& s) {
  PresetRows rows;
  rows.fill(DefaultRow(s));
  return rows;
}

std::string PresetId(int number) { return "P" + std::to_string(number); }

std::vector<PresetEntry> PresetStore::List() {
  std::vector<PresetEntry> out;
  for (const auto& [id, name] : config_.EnumProfile(kPresetsKey)) {
    out.push_back({id, name.value_or("")});
  }
  return out;
}

bool PresetStore::Any() { return config_.EnumProfile(kPresetsKey).Count() > 0; }

PresetRows PresetStore::Load(std::string_view id, const profile::ObservatorySettings& s) {
  const std::string key = KeyOf(id);
  PresetRows rows;
  for (int r = 0; r < kPresetRows; ++r) {
    PresetRow& row = rows[static_cast<std::size_t>(r)];
    row.Filter = config_.GetProfile(key, Indexed("Filter", r), "");
    if (row.Filter.empty()) {
      row = DefaultRow(s);
      continue;
    }
    row.Count = config_.GetProfile(key, Indexed("Count", r), "");
    row.Exposure = config_.GetProfile(key, Indexed("Exposure", r), "");
    row.Binning = config_.GetProfile(key, Indexed("Binning", r), "");
  }
  return rows;
}

void PresetStore::Store(std::string_view id, std::string_view name, const PresetRows& rows) {
  // Every text is checked before the first write, so a refused one changes nothing in memory.
  std::vector<std::pair<std::string, std::string>> values;
  for (int r = 0; r < kPresetRows; ++r) {
    const PresetRow& row = rows[static_cast<std::size_t>(r)];
    values.emplace_back(Indexed("Filter", r), row.Filter);
    values.emplace_back(Indexed("Count", r), row.Count);
    values.emplace_back(Indexed("Exposure", r), row.Exposure);
    values.emplace_back(Indexed("Binning", r), row.Binning);
  }
  if (!profile::Config::CanStore(name))
    throw std::invalid_argument("The preset name holds characters the profile cannot store");
  for (const auto& [valueName, value] : values) {
    if (!profile::Config::CanStore(value))
      throw std::invalid_argument("The preset's " + valueName +
                                  " holds characters the profile cannot store");
  }
  const std::string key = KeyOf(id);
  config_.CreateProfileKey(key);
  config_.WriteProfile(key, "", name);
  for (const auto& [valueName, value] : values) config_.WriteProfile(key, valueName, value);
  config_.FlushProfile();
}

int PresetStore::NextFreeNumber() {
  for (int n = 1; n <= kMaxPresetNumber; ++n) {
    if (config_.GetProfile(KeyOf(PresetId(n)), "", "").empty()) return n;
  }
  return kMaxPresetNumber + 1;
}

std::optional<std::string> PresetStore::Rename(std::string_view id, std::string_view name) {
  const std::string trimmed(text::TrimBlanks(name));
  if (trimmed.empty()) return std::nullopt;
  config_.WriteProfile(KeyOf(id), "", trimmed);
  config_.FlushProfile();
  return trimmed;
}

void PresetStore::Delete(std::string_view id) {
  config_.DeleteProfileKey(KeyOf(id));
  config_.FlushProfile();
}

std::optional<std::string> PresetStore::FindFirst(std::string_view name) {
  for (const auto& [id, desc] : config_.EnumProfile(kPresetsKey)) {
    if (desc.value_or("") == name) return id;
  }
  return std::nullopt;
}

}  // namespace korvo::presets
