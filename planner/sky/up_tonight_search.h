#pragma once
// The deep-sky search's "only objects up tonight": the catalog's matches for a pattern, kept
// when they stay above an altitude long enough in tonight's darkness, then limited as the
// ordinary search is.

#include <string>
#include <vector>

#include "planner/sky/up_tonight.h"

namespace korvo::gallet {
class Catalog;
}

namespace korvo::sky {

struct UpTonightQuery {
  double nowJd = 0;       ///< "tonight" is the night of this instant
  double minAltDeg = 10;  ///< the altitude to stay above
  double minHours = 2;    ///< for at least this long in astronomical darkness
};

struct UpMatch {
  std::string name;
  TimeUp up;
};

struct UpTonightOutcome {
  bool ReplaceList = false;      ///< false: the list keeps what it shows
  std::vector<UpMatch> Matches;  ///< in catalog order, at most the search's 500
  std::string Message;           ///< empty, or the message to show
};

/// "None of the 12 objects matching "^M 1" stays above 30° for 2 h of darkness tonight." (for
/// one object: "The object matching ... does not stay above ...")
std::string NoneUpMessage(std::size_t found, const std::string& pattern,
                          const UpTonightQuery& query);
/// Said when tonight has no astronomical darkness at the site.
inline constexpr const char* kNoDarknessTonight =
    "The Sun does not get 18\xC2\xB0 below the horizon tonight at the observatory: no object is "
    "up in astronomical darkness.";

/// Searches the catalog for `pattern` and keeps the matches up tonight at `site`. No match, a
/// pattern the catalog refuses, no darkness or no match up keep the list (the message says
/// why); more than 500 kept show the first 500 and say so.
UpTonightOutcome SearchUpTonight(gallet::Catalog& catalog, const std::string& pattern,
                                 const Site& site, const UpTonightQuery& query);

/// "NGC 7000 (5.2 h, best 21:40)" (planner-local time).
std::string UpMatchText(const UpMatch& match, const core::Win32Time& time);

}  // namespace korvo::sky
