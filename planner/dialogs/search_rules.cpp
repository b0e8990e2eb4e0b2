#include "planner/dialogs/search_rules.h"

#include "catalog/catalog.h"
#include "platform/automation/automation_error.h"

namespace korvo::dialogs {

std::string SearchPattern(std::string_view text, bool startsWith) {
  return startsWith ? "^" + std::string(text) : std::string(text);
}

std::string NoMatchMessage(std::string_view pattern) {
  return "No objects matching \"" + std::string(pattern) +
         "\" were found. Did you put a space after the catalog name?";
}

std::vector<std::string> FindMatches(gallet::Catalog& catalog, const std::string& pattern,
                                     std::string& message) {
  std::vector<std::string> found;
  try {
    found = catalog.Search(pattern);
  } catch (const AutomationError& e) {
    message = e.Description();
    return {};
  }
  if (found.empty()) message = NoMatchMessage(pattern);
  return found;
}

SearchOutcome RunSearch(gallet::Catalog& catalog, const std::string& pattern) {
  SearchOutcome out;
  std::vector<std::string> found = FindMatches(catalog, pattern, out.Message);
  if (found.empty()) return out;
  out.ReplaceList = true;
  if (found.size() > kMaxShownMatches) {
    found.resize(kMaxShownMatches);
    out.Message = kTooManyMatches;
  }
  out.Names = std::move(found);
  return out;
}

}  // namespace korvo::dialogs
