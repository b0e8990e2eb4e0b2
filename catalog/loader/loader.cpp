#include "catalog/loader/loader.h"

#include <dlfcn.h>

#include <system_error>

namespace korvo::gallet {

namespace {

struct Registration {
  std::string_view progId;
  const char* libraryFile;
  const char* factory;
};

// The in-process components this program knows, by ProgID.
constexpr Registration kRegistrations[] = {
    {kProgId, "libGallet.so", "gallet_create_catalog"},
};

CreateResult NotInstalled(std::string details) {
  return {nullptr, std::string(kNotInstalled) + ": " + std::move(details)};
}

std::string DlError() {
  const char* message = dlerror();
  return message != nullptr ? message : "unknown error";
}

}  // namespace

std::vector<std::filesystem::path> DefaultComponentDirs() {
  std::vector<std::filesystem::path> dirs;
  std::error_code error;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) {
    const std::filesystem::path bin = exe.parent_path();
#ifdef KORVO_COMPONENT_DIR_FROM_BIN
    dirs.push_back((bin / KORVO_COMPONENT_DIR_FROM_BIN).lexically_normal());
#endif
    dirs.push_back(bin.parent_path() / "lib" / "korvo-planner");
    dirs.push_back(bin.parent_path() / "lib");
    dirs.push_back(bin);
  }
#ifdef KORVO_GALLET_BUILD_DIR
  dirs.emplace_back(KORVO_GALLET_BUILD_DIR);
#endif
  return dirs;
}

CreateResult CreateObject(std::string_view progId, const std::vector<std::filesystem::path>& dirs) {
  const Registration* registration = nullptr;
  for (const Registration& r : kRegistrations) {
    if (r.progId == progId) registration = &r;
  }
  if (registration == nullptr)
    return NotInstalled("no component is registered as " + std::string(progId));

  std::filesystem::path file;
  for (const std::filesystem::path& dir : dirs) {
    std::error_code error;
    const std::filesystem::path candidate = dir / registration->libraryFile;
    if (std::filesystem::is_regular_file(candidate, error)) {
      file = std::filesystem::absolute(candidate, error);
      break;
    }
  }
  if (file.empty()) return NotInstalled(std::string(registration->libraryFile) + " not found");

  void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return NotInstalled(DlError());
  std::shared_ptr<void> library(handle, [](void* h) { dlclose(h); });

  using VersionFn = int (*)();
  using FactoryFn = Catalog* (*)();
  auto version = reinterpret_cast<VersionFn>(dlsym(handle, "gallet_abi_version"));
  auto factory = reinterpret_cast<FactoryFn>(dlsym(handle, registration->factory));
  if (version == nullptr || factory == nullptr) {
    return NotInstalled(file.string() + " lacks the component's entry points");
  }
  if (version() != kCatalogAbiVersion) {
    return NotInstalled(file.string() + " was built for another version of the interface");
  }
  Catalog* object = factory();
  if (object == nullptr) return NotInstalled(file.string() + " could not create the object");
  return {CatalogPtr(object, CatalogDeleter(std::move(library))), {}};
}

}  // namespace korvo::gallet
