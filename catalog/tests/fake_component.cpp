// A library named like the component that offers its version but no factory: the loader must
// refuse it as "not installed" instead of calling a missing function.

#include "catalog/catalog.h"

extern "C" int gallet_abi_version(void) { return korvo::gallet::kCatalogAbiVersion; }
