#include "planner/time/mod_main.h"

#include <cmath>
#include <stdexcept>

#include "platform/os/os.h"
#include "platform/regex/regex.h"
#include "platform/text/number.h"

namespace korvo::core {

std::string CleanName(std::string_view name) {
  // Brackets of every kind go; characters a file name cannot hold become '-'. So does every
  // ";": Korvo reads the rest of a line from one as a comment, which would cut a target line
  // (its coordinates, or the whole line) short.
  thread_local const regex::RegExp kBrackets("[\\<\\(\\[\\]\\)\\>]", /*global=*/true);
  thread_local const regex::RegExp kUnsafe("[\\\\\\/\\:\\*\\?\\\"\\|;]", /*global=*/true);
  std::string clean = kUnsafe.Replace(kBrackets.Replace(name, ""), "-");
  return SafeLineStart(clean);
}

std::string SafeLineStart(std::string_view line) {
  // Korvo skips leading blanks before it looks for a directive's "#" or a comment's ";".
  std::string out(line);
  const std::size_t first = out.find_first_not_of(" \t");
  if (first != std::string::npos && (out[first] == '#' || out[first] == ';')) out[first] = '-';
  return out;
}

std::string GetLoginName() {
  const std::optional<std::string> name = os::LoginName();
  if (!name || name->empty()) return "Unknown (Win98/Me?)";
  return *name;
}

std::string GetMyDocumentsPath() {
  return std::string(text::TrimBlanks(os::DocumentsFolder().string()));
}

double AngularSeparation(double ra1Hours, double dec1Deg, double ra2Hours, double dec2Deg) {
  constexpr double kRadPerHour = 0.261799387799149;
  constexpr double kRadPerDeg = 0.0174532925199433;
  constexpr double kDegPerRad = 57.2957795130823;
  const double ra1 = ra1Hours * kRadPerHour, dec1 = dec1Deg * kRadPerDeg;
  const double ra2 = ra2Hours * kRadPerHour, dec2 = dec2Deg * kRadPerDeg;
  double cosSep = std::cos(ra1) * std::cos(dec1) * std::cos(ra2) * std::cos(dec2) +
                  std::cos(dec1) * std::sin(ra1) * std::cos(dec2) * std::sin(ra2) +
                  std::sin(dec2) * std::sin(dec1);
  // Rounding can take the cosine just past +-1 for (nearly) equal or opposite positions.
  if (cosSep > 1) cosSep = 1;
  if (cosSep < -1) cosSep = -1;
  return ArcCos(cosSep) * kDegPerRad;
}

double ArcCos(double x) {
  if (x == 1) return 0;
  if (x == -1) return 3.14159265358979;
  if (!(x > -1 && x < 1)) throw std::domain_error("ArcCos needs a value between -1 and 1");
  return 1.5707963267949 - std::atan(x / std::sqrt(1 - x * x));
}

}  // namespace korvo::core
