// Fuzz target: any data file and any pattern. The first byte gives the pattern's length, the
// pattern follows, the rest is the data file's bytes. Besides crashes it checks that the faster
// search paths and the per-record search agree, and that a record is either selected with a
// usable (finite) position or reported as unreadable.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/catalog_file.h"
#include "catalog/name_search.h"
#include "platform/automation/automation_error.h"
#include "platform/text/text.h"

namespace {

std::vector<std::size_t> Find(const korvo::gallet::NameLines& lines, std::string_view pattern,
                              korvo::gallet::SearchMode mode, bool& failed) {
  try {
    return korvo::gallet::FindMatchingLines(lines, pattern, mode);
  } catch (const korvo::AutomationError&) {
    failed = true;
    return {};
  }
}

// Selects `name`; a record found must have a finite position, and one that has not must be
// refused with the component's error and leave no current record.
void Select(korvo::gallet::Catalog& catalog, std::string_view name) {
  bool found = false;
  try {
    found = catalog.SelectObject(name);
  } catch (const korvo::AutomationError&) {
    if (!catalog.Name().empty() || catalog.RightAscension() != 0 || catalog.Declination() != 0) {
      std::abort();
    }
    return;
  }
  if (found && !(std::isfinite(catalog.RightAscension()) && std::isfinite(catalog.Declination()))) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t patternLength = std::min<std::size_t>(data[0] % 48, size - 1);
  const std::string_view pattern(reinterpret_cast<const char*>(data + 1), patternLength);
  const std::string_view file(reinterpret_cast<const char*>(data + 1 + patternLength),
                              size - 1 - patternLength);

  auto catalog = korvo::gallet::CatalogFile::FromBytes(file);
  korvo::gallet::NameLines lines;
  std::vector<std::string> fields;
  for (long i = 0; i < catalog->RecordCount(); ++i) {
    std::string field(file.substr(static_cast<std::size_t>(i) * korvo::gallet::kRecordLength,
                                  korvo::gallet::kNameLength));
    field.resize(korvo::gallet::kNameLength, ' ');
    lines.Append(field);
    fields.push_back(std::move(field));
  }
  bool scanFailed = false;
  bool perRecordFailed = false;
  const auto scanned = Find(lines, pattern, korvo::gallet::SearchMode::kAuto, scanFailed);
  const auto perRecord =
      Find(lines, pattern, korvo::gallet::SearchMode::kPerRecord, perRecordFailed);
  // The per-record path may give up (the bound on backtracking, say 20 blanks against many
  // " *") where a faster path finds the answer; otherwise both must agree exactly.
  if (!perRecordFailed && (scanFailed || scanned != perRecord)) std::abort();

  try {
    for (const std::string& name : catalog->Search(pattern)) Select(*catalog, name);
  } catch (const korvo::AutomationError&) {
  }
  // Every record by its stored name, as a caller would pass it: trimmed, in UTF-8.
  for (const std::string& field : fields) {
    const std::string_view name =
        std::string_view(field).substr(0, field.find_last_not_of(' ') + 1);
    Select(*catalog, korvo::text::Cp1252ToUtf8(name));
  }
  Select(*catalog, pattern);
  (void)catalog->Name();
  return 0;
}
