#include "planner/sky/up_tonight_search.h"

#include "catalog/catalog.h"
#include "planner/dialogs/search_rules.h"
#include "planner/sky/gallet_lookup.h"
#include "platform/text/number.h"

namespace korvo::sky {

std::string NoneUpMessage(std::size_t found, const std::string& pattern,
                          const UpTonightQuery& query) {
  const std::string limits = text::ShortestDecimal(query.minAltDeg) + "\xC2\xB0 for " +
                             text::ShortestDecimal(query.minHours) + " h of darkness tonight.";
  if (found == 1) {
    return "The object matching \"" + pattern + "\" does not stay above " + limits;
  }
  return "None of the " + std::to_string(found) + " objects matching \"" + pattern +
         "\" stays above " + limits;
}

UpTonightOutcome SearchUpTonight(gallet::Catalog& catalog, const std::string& pattern,
                                 const Site& site, const UpTonightQuery& query) {
  UpTonightOutcome out;
  const std::vector<std::string> found = dialogs::FindMatches(catalog, pattern, out.Message);
  if (found.empty()) return out;
  Sky sky(site);
  const std::optional<DarkSpan> dark = DarknessTonight(sky, query.nowJd);
  if (!dark) {
    out.Message = kNoDarknessTonight;
    return out;
  }
  // A record the catalog cannot read has no position and is left out.
  const DeepSkyLookup lookup = CatalogLookup(catalog);
  std::vector<Equatorial> positions;
  std::vector<std::size_t> located;
  positions.reserve(found.size());
  for (std::size_t i = 0; i < found.size(); ++i) {
    if (const std::optional<Equatorial> p = lookup(found[i])) {
      positions.push_back(*p);
      located.push_back(i);
    }
  }
  const std::vector<TimeUp> up = TimeUpTonight(sky, positions, *dark, query.minAltDeg);
  for (std::size_t k = 0; k < up.size(); ++k) {
    // A hundredth of a minute spares the sampling's rounding at the edge.
    if (up[k].hours + 1e-4 < query.minHours || up[k].hours <= 0) continue;
    out.Matches.push_back({found[located[k]], up[k]});
  }
  if (out.Matches.empty()) {
    out.Message = NoneUpMessage(found.size(), pattern, query);
    return out;
  }
  out.ReplaceList = true;
  if (out.Matches.size() > dialogs::kMaxShownMatches) {
    out.Matches.resize(dialogs::kMaxShownMatches);
    out.Message = dialogs::kTooManyMatches;
  }
  return out;
}

std::string UpMatchText(const UpMatch& match, const core::Win32Time& time) {
  return match.name + " (" + text::FixedDecimals(match.up.hours, 1) + " h, best " +
         LocalHm(time, match.up.bestJd) + ")";
}

}  // namespace korvo::sky
