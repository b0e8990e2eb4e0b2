#pragma once
// Creates the catalog object by its ProgID from the component library loaded at run time. A
// missing library (or one without the entry points) means "not installed": the caller gets no
// object and a reason, and only the catalog features are hidden.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/catalog.h"

namespace korvo::gallet {

/// The reason given when the component cannot be created; details follow after ": ".
inline constexpr const char* kNotInstalled = "not installed";

/// Deletes the object, then lets go of the library that holds its code.
class CatalogDeleter {
 public:
  CatalogDeleter() = default;
  explicit CatalogDeleter(std::shared_ptr<void> library) : library_(std::move(library)) {}
  void operator()(Catalog* catalog) const noexcept { delete catalog; }

 private:
  std::shared_ptr<void> library_;
};

using CatalogPtr = std::unique_ptr<Catalog, CatalogDeleter>;

struct CreateResult {
  CatalogPtr object;   ///< null when the component is not installed
  std::string reason;  ///< empty on success, else "not installed: <details>"
};

/// The folders searched for the component library, in order: the install's component folder
/// (`<exe>/../lib/<multiarch>/korvo-planner`), `<exe>/../lib/korvo-planner`, `<exe>/../lib`, the
/// executable's own folder, and the build tree's library folder.
std::vector<std::filesystem::path> DefaultComponentDirs();

/// The object registered under `progId` ("Gallet.Catalog"), from the first folder of `dirs`
/// that holds the component library. Never throws for a missing or broken library.
CreateResult CreateObject(std::string_view progId,
                          const std::vector<std::filesystem::path>& dirs = DefaultComponentDirs());

}  // namespace korvo::gallet
