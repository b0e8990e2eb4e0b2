#pragma once
// The deep-sky lookup of the sky checks through the Gallet catalog component.

#include <string>

#include "planner/sky/check.h"

namespace korvo::gallet {
class Catalog;
}

namespace korvo::sky {

/// Looks names up in `catalog`, which must outlive the function. A record the component cannot
/// read counts as not found.
DeepSkyLookup CatalogLookup(gallet::Catalog& catalog);

/// A lookup through the installed component (which the function keeps loaded), or an empty
/// function when it is not installed; `reason` then says why ("not installed: ...").
DeepSkyLookup InstalledCatalogLookup(std::string* reason = nullptr);

}  // namespace korvo::sky
