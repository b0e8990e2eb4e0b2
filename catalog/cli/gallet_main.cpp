// gallet: the catalog component from the command line, for scripts and checks.
//
//   gallet [--data FILE] search PATTERN   names matching PATTERN, one per line, in file order
//   gallet [--data FILE] select NAME      name, RA and Dec (sexagesimal and decimal), tab-separated
//   gallet [--data FILE] count            the number of records
//
// Without --data the component's own Gallet.dat (beside libGallet.so) is read. Exit status:
// 0 found, 1 nothing found, 2 usage error, bad pattern or unreadable record.

#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>

#include "catalog/catalog.h"
#include "platform/automation/automation_error.h"
#include "platform/text/sexagesimal.h"

namespace {

constexpr const char* kUsage =
    "Usage: gallet [--data FILE] search PATTERN\n"
    "  or:  gallet [--data FILE] select NAME\n"
    "  or:  gallet [--data FILE] count\n"
    "  or:  gallet --version\n"
    "Names are the catalog prefix, one blank and the number: \"M 31\", \"NGC 7000\".\n"
    "PATTERN is a regular expression matched case-insensitively against the\n"
    "20-character stored names (trailing blanks included).\n"
    "Right ascension is in hours, declination in degrees, J2000.\n";

int Usage() {
  std::cerr << kUsage;
  return 2;
}

std::string Decimal(double value, int decimals) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  int arg = 1;
  std::string dataFile;
  if (arg < argc && std::string_view(argv[arg]) == "--data") {
    if (arg + 1 >= argc) return Usage();
    dataFile = argv[arg + 1];
    arg += 2;
  }
  if (arg >= argc) return Usage();
  const std::string_view command = argv[arg++];
  if (command == "--help" || command == "-h") {
    std::cout << kUsage;
    return 0;
  }
  if (command == "--version") {
    std::cout << "gallet (Korvo Planner) " KORVO_VERSION_TEXT "\n";
    return 0;
  }

  // The component treats a missing file as an empty catalog; a file named here must exist.
  if (!dataFile.empty() && !std::ifstream(dataFile, std::ios::binary).is_open()) {
    std::cerr << "gallet: cannot read " << dataFile << '\n';
    return 2;
  }
  std::unique_ptr<korvo::gallet::Catalog> catalog(
      dataFile.empty() ? gallet_create_catalog() : gallet_open_catalog(dataFile.c_str()));
  if (!catalog) {
    std::cerr << "gallet: cannot create the catalog object\n";
    return 2;
  }
  if (catalog->RecordCount() == 0) {
    std::cerr << "gallet: warning: the catalog has no records (data file missing or empty: "
              << (dataFile.empty() ? "Gallet.dat beside libGallet.so" : dataFile) << ")\n";
  }

  if (command == "count" && arg == argc) {
    std::cout << catalog->RecordCount() << '\n';
    return 0;
  }
  if (command == "search" && arg + 1 == argc) {
    try {
      const auto names = catalog->Search(argv[arg]);
      for (const std::string& name : names) std::cout << name << '\n';
      return names.empty() ? 1 : 0;
    } catch (const korvo::AutomationError& e) {
      std::cerr << "gallet: bad pattern: " << e.Description() << '\n';
      return 2;
    }
  }
  if (command == "select" && arg + 1 == argc) {
    try {
      if (!catalog->SelectObject(argv[arg])) {
        std::cerr << "gallet: no object named \"" << argv[arg] << "\"\n";
        return 1;
      }
    } catch (const korvo::AutomationError& e) {
      std::cerr << "gallet: " << e.Description() << '\n';
      return 2;
    }
    const double ra = catalog->RightAscension();
    const double dec = catalog->Declination();
    std::string decText = korvo::text::FormatSexagesimal(dec, " ", "' ", "\"", 1);
    if (dec >= 0) decText.insert(0, "+");
    std::cout << catalog->Name() << '\t' << korvo::text::FormatSexagesimal(ra, ":", ":", "", 2)
              << '\t' << decText << '\t' << Decimal(ra, 6) << '\t' << Decimal(dec, 5) << '\n';
    return 0;
  }
  return Usage();
}
