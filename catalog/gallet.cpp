// The component's C entry points: the loader finds these by name in libGallet.so.

#include <dlfcn.h>

#include <filesystem>
#include <new>

#include "catalog/catalog.h"
#include "catalog/catalog_file.h"

namespace {

// Any object inside this library: dladdr maps its address to the library's file.
const char kSelf = 0;

// "Gallet.dat" in the folder of this library (not of the program that loaded it).
std::filesystem::path OwnDataFile() {
  Dl_info info{};
  if (dladdr(&kSelf, &info) == 0 || info.dli_fname == nullptr) return {};
  return std::filesystem::path(info.dli_fname).parent_path() / korvo::gallet::kDataFileName;
}

}  // namespace

extern "C" {

int gallet_abi_version(void) { return korvo::gallet::kCatalogAbiVersion; }

korvo::gallet::Catalog* gallet_create_catalog(void) {
  try {
    return new korvo::gallet::CatalogFile(OwnDataFile());
  } catch (...) {
    return nullptr;  // out of memory; no C++ exception crosses the C entry point
  }
}

korvo::gallet::Catalog* gallet_open_catalog(const char* dataFile) {
  try {
    return new korvo::gallet::CatalogFile(dataFile != nullptr ? dataFile : "");
  } catch (...) {
    return nullptr;
  }
}

}  // extern "C"
