#include "planner/sky/gallet_lookup.h"

#include <memory>
#include <optional>
#include <string_view>

#include "catalog/catalog.h"
#include "catalog/loader/loader.h"
#include "platform/automation/automation_error.h"

namespace korvo::sky {

DeepSkyLookup CatalogLookup(gallet::Catalog& catalog) {
  return [&catalog](std::string_view name) -> std::optional<Equatorial> {
    try {
      if (!catalog.SelectObject(name)) return std::nullopt;
      return Equatorial{catalog.RightAscension(), catalog.Declination()};
    } catch (const AutomationError&) {
      return std::nullopt;  // an unreadable record: the observatory resolves the name
    }
  };
}

DeepSkyLookup InstalledCatalogLookup(std::string* reason) {
  gallet::CreateResult created = gallet::CreateObject(gallet::kProgId);
  if (!created.object) {
    if (reason) *reason = created.reason;
    return {};
  }
  if (reason) reason->clear();
  std::shared_ptr<gallet::Catalog> catalog(std::move(created.object));
  DeepSkyLookup lookup = CatalogLookup(*catalog);
  return [catalog, lookup](std::string_view name) { return lookup(name); };
}

}  // namespace korvo::sky
