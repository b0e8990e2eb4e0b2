#pragma once
// The deep-sky search without the window: the pattern searched and what the list shows.

#include <string>
#include <string_view>
#include <vector>

namespace korvo::gallet {
class Catalog;
}

namespace korvo::dialogs {

/// The list shows at most this many names.
inline constexpr std::size_t kMaxShownMatches = 500;
inline constexpr const char* kTooManyMatches =
    "Only the first 500 matches are shown. Be more specific in your search pattern.";

/// "^" + text for "Starts with", the text itself for "Contains".
std::string SearchPattern(std::string_view text, bool startsWith);

/// "No objects matching \"<pattern>\" were found. Did you put a space after the catalog name?"
std::string NoMatchMessage(std::string_view pattern);

/// The catalog's matches for `pattern`; empty with `message` set when there are none or the
/// catalog refuses the pattern.
std::vector<std::string> FindMatches(gallet::Catalog& catalog, const std::string& pattern,
                                     std::string& message);

struct SearchOutcome {
  bool ReplaceList = false;        ///< false: the list keeps what it shows
  std::vector<std::string> Names;  ///< the names to show, at most kMaxShownMatches
  std::string Message;             ///< empty, or the message to show
};

/// Searches the catalog: no match or a pattern the catalog refuses keep the list (the message
/// names why); more than 500 matches show the first 500 and say so.
SearchOutcome RunSearch(gallet::Catalog& catalog, const std::string& pattern);

}  // namespace korvo::dialogs
