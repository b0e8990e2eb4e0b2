#include "platform/fits/fits_plate.h"

#include <fitsio.h>
#include <unistd.h>
#include <wcslib/wcs.h>
#include <wcslib/wcserr.h>
#include <wcslib/wcshdr.h>
#include <wcslib/wcsmath.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "platform/automation/automation_error.h"
#include "platform/text/number.h"
#include "platform/text/text.h"

namespace korvo::fits {

namespace {

constexpr double kDeg = std::numbers::pi / 180;

// The most axes an image or its world coordinates may have here. A plate has two, a colour
// cube three; the FITS standard allows 999, but cfitsio 4.2 crashes opening a primary header
// of 104 or more, and wcslib overflows its sizes for tens of thousands.
constexpr long kMaxAxes = 9;

constexpr std::size_t kCard = 80;
constexpr std::size_t kBlock = 2880;

[[noreturn]] void Fail(const std::string& description) {
  throw AutomationError(kObjectError, kReaderSource, description);
}

std::string CfitsioText(int status) {
  char text[FLEN_STATUS] = {};
  fits_get_errstatus(status, text);
  return text;
}

/// The wcsprm array wcspih hands out, freed with it.
class WcsArray {
 public:
  ~WcsArray() {
    if (wcs != nullptr) wcsvfree(&count, &wcs);
  }
  int count = 0;
  wcsprm* wcs = nullptr;
};

/// Offsets (degrees, east and north) of (ra, dec) on the plane tangent at (ra0, dec0).
void TangentOffsets(double ra0, double dec0, double ra, double dec, double& east, double& north) {
  const double a0 = ra0 * kDeg, d0 = dec0 * kDeg, a = ra * kDeg, d = dec * kDeg;
  const double cosD = std::sin(d0) * std::sin(d) + std::cos(d0) * std::cos(d) * std::cos(a - a0);
  east = std::cos(d) * std::sin(a - a0) / cosD / kDeg;
  north =
      (std::cos(d0) * std::sin(d) - std::sin(d0) * std::cos(d) * std::cos(a - a0)) / cosD / kDeg;
}

bool StartsWith(const char* text, std::string_view prefix) {
  return std::string_view(text).substr(0, prefix.size()) == prefix;
}

/// Refuses a celestial system that is not J2000 equatorial.
void CheckJ2000(const wcsprm& w, const std::string& fileName) {
  const char* lng = w.ctype[w.lng];
  const char* lat = w.ctype[w.lat];
  auto refuse = [&fileName](const std::string& what) {
    Fail("The image " + fileName + " is not in J2000 equatorial coordinates (" + what + ").");
  };
  if (!StartsWith(lng, "RA") || !StartsWith(lat, "DEC")) {
    refuse(std::string(lng) + ", " + lat);
  }
  const std::string radesys = w.radesys;
  if (radesys == "ICRS") return;
  if (!undefined(w.equinox) && std::fabs(w.equinox - 2000) > 1e-6) {
    refuse("EQUINOX " + text::ShortestDecimal(w.equinox));
  }
  if (!radesys.empty() && radesys != "FK5") refuse("RADESYS " + radesys);
}

/// False for a card whose quoted value has no closing quote within the card.
bool QuotesClosed(std::string_view card) {
  const std::size_t open = card.find('\'');
  if (open == std::string_view::npos) return true;
  for (std::size_t i = open + 1; i < card.size(); ++i) {
    if (card[i] != '\'') continue;
    if (i + 1 < card.size() && card[i + 1] == '\'') {
      ++i;
      continue;
    }
    return true;
  }
  return false;
}

/// The keyword of a card: its first eight characters, trailing blanks dropped.
std::string_view Keyword(std::string_view card) {
  std::string_view key = card.substr(0, 8);
  while (!key.empty() && key.back() == ' ') key.remove_suffix(1);
  return key;
}

/// The integer value of a card ("KEYWORD = 123 / comment"); nothing when it holds no integer.
std::optional<long long> IntegerValue(std::string_view card) {
  if (card.size() < 10 || card.substr(8, 2) != "= ") return std::nullopt;
  std::string_view v = card.substr(10);
  if (const std::size_t slash = v.find('/'); slash != std::string_view::npos)
    v = v.substr(0, slash);
  v = text::TrimBlanks(v);
  if (!v.empty() && v.front() == '+') v.remove_prefix(1);
  long long n = 0;
  const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
  if (ec != std::errc() || end != v.data() + v.size() || v.empty()) return std::nullopt;
  return n;
}

/// True for the keywords that give a number of axes: NAXIS, and WCSAXES with or without its
/// alternate letter.
bool IsAxisCount(std::string_view key) {
  return key == "NAXIS" || key == "WCSAXES" ||
         (key.size() == 8 && key.substr(0, 7) == "WCSAXES" && key[7] >= 'A' && key[7] <= 'Z');
}

/// Empty when every number of axes among `cards` (80 characters each) is between 0 and
/// kMaxAxes; otherwise the card at fault.
std::string BadAxisCount(std::string_view cards) {
  for (std::size_t at = 0; at + kCard <= cards.size(); at += kCard) {
    const std::string_view card = cards.substr(at, kCard);
    if (!IsAxisCount(Keyword(card))) continue;
    const std::optional<long long> n = IntegerValue(card);
    if (!n || *n < 0 || *n > kMaxAxes) {
      std::string shown(text::TrimBlanks(card));
      for (char& c : shown) {
        if (c < 0x20 || c > 0x7E) c = '?';
      }
      return shown;
    }
  }
  return {};
}

/// Reads the headers of every HDU in the file (not the data) and refuses, before cfitsio or
/// wcslib sees them, a number of axes neither can safely take. A file whose structure ends early
/// or does not add up is left to cfitsio, which reports it.
void CheckAxisCounts(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  in.seekg(0, std::ios::end);
  const std::streamoff fileSize = in.tellg();
  in.seekg(0);
  std::streamoff hduStart = 0;
  std::array<char, kBlock> block{};
  while (in && hduStart < fileSize) {
    std::string header;
    bool ended = false;
    while (!ended && in.read(block.data(), kBlock)) {
      for (std::size_t at = 0; at < kBlock; at += kCard) {
        const std::string_view card(block.data() + at, kCard);
        if (Keyword(card) == "END") {
          ended = true;
          break;
        }
        header.append(card);
      }
    }
    if (const std::string bad = BadAxisCount(header); !bad.empty()) {
      Fail("The file " + path + " cannot be read (" + bad + ": more than " +
           std::to_string(kMaxAxes) + " axes).");
    }
    if (!ended) return;
    // The data that follows: |BITPIX|/8 x GCOUNT x (PCOUNT + NAXIS1 x ... x NAXISn), in whole
    // blocks (NAXIS1 = 0 with more axes: random groups, where it does not count).
    long long bitpix = 0, naxis = 0, pcount = 0, gcount = 1;
    std::array<long long, kMaxAxes + 1> axes{};
    for (std::size_t at = 0; at + kCard <= header.size(); at += kCard) {
      const std::string_view card = std::string_view(header).substr(at, kCard);
      const std::string_view key = Keyword(card);
      const std::optional<long long> v = IntegerValue(card);
      if (!v) continue;
      if (key == "BITPIX") bitpix = *v;
      if (key == "NAXIS") naxis = *v;
      if (key == "PCOUNT") pcount = *v;
      if (key == "GCOUNT") gcount = *v;
      if (key.size() > 5 && key.substr(0, 5) == "NAXIS") {
        long long n = 0;
        const auto [end, ec] = std::from_chars(key.data() + 5, key.data() + key.size(), n);
        if (ec == std::errc() && end == key.data() + key.size() && n >= 1 && n <= kMaxAxes) {
          axes[static_cast<std::size_t>(n)] = *v;
        }
      }
    }
    if (bitpix == 0 || bitpix % 8 != 0 || pcount < 0 || gcount < 0 || pcount > fileSize ||
        gcount > fileSize) {
      return;
    }
    unsigned __int128 size = 0;
    if (naxis > 0) {
      unsigned __int128 product = 1;
      for (long long n = 1; n <= naxis; ++n) {
        const long long a = axes[static_cast<std::size_t>(n)];
        if (a < 0) return;
        if (n == 1 && a == 0 && naxis > 1) continue;
        product *= static_cast<unsigned long long>(a);
        if (product > static_cast<unsigned long long>(fileSize)) return;
      }
      size =
          static_cast<unsigned __int128>(static_cast<unsigned long long>(std::llabs(bitpix) / 8)) *
          static_cast<unsigned long long>(gcount) *
          (static_cast<unsigned long long>(pcount) + product);
    }
    const std::streamoff headerEnd = in.tellg();
    const unsigned __int128 next =
        static_cast<unsigned long long>(headerEnd) + (size + kBlock - 1) / kBlock * kBlock;
    if (next >= static_cast<unsigned long long>(fileSize)) return;
    hduStart = static_cast<std::streamoff>(next);
    in.seekg(hduStart);
  }
}

}  // namespace

std::string ObjectName(std::string_view cards) {
  for (std::size_t at = 0; at + 80 <= cards.size(); at += 80) {
    const std::string_view card = cards.substr(at, 80);
    if (card.substr(0, 10) != "OBJECT  = ") continue;
    // A quoted string: '' inside stands for one quote; the bytes are taken as they are.
    const std::size_t open = card.find('\'', 10);
    if (open == std::string_view::npos) return {};
    std::string value;
    for (std::size_t i = open + 1; i < card.size(); ++i) {
      if (card[i] == '\'') {
        if (i + 1 < card.size() && card[i + 1] == '\'') {
          value += '\'';
          ++i;
          continue;
        }
        break;
      }
      value += card[i];
    }
    return std::string(text::TrimBlanks(value));
  }
  return {};
}

HeaderSolution InterpretHeader(std::string_view header, int cards, long naxis1, long naxis2,
                               const std::string& fileName) {
  HeaderSolution out;
  // wcslib's detailed messages stay off: some of them are never freed inside the library (a
  // spectral axis it cannot read leaks one per header). The reasons come from its status texts.
  wcserr_enable(0);
  std::string copy(header.substr(0, static_cast<std::size_t>(cards) * 80));
  // Header cards are printable ASCII. wcslib's parser can fail on other bytes (a byte above 127
  // where the value indicator belongs reads past its tables), so they are made blanks first;
  // only OBJECT's text, read separately, keeps its 8-bit characters.
  for (char& c : copy) {
    if (c < 0x20 || c > 0x7E) c = ' ';
  }
  // Nor does it stop an unclosed quoted value at the card's end: such a card is left blank.
  for (std::size_t at = 0; at < copy.size(); at += 80) {
    if (!QuotesClosed(std::string_view(copy).substr(at, 80))) copy.replace(at, 80, 80, ' ');
  }
  // wcslib sizes its arrays by these numbers unchecked.
  if (const std::string bad = BadAxisCount(copy); !bad.empty()) {
    Fail("The file " + fileName + " cannot be read (" + bad + ": more than " +
         std::to_string(kMaxAxes) + " axes).");
  }
  WcsArray array;
  int rejected = 0;
  const int status = wcspih(copy.data(), cards, WCSHDR_all, 0, &rejected, &array.count, &array.wcs);
  if (status != 0)
    Fail("The world coordinates of " + fileName + " cannot be read: " + wcshdr_errmsg[status] +
         ".");
  // A card wcslib refused (a quoted number, a decimal comma, NaN) would leave its value at the
  // default, such as a centre at 0h 0deg: the file is refused rather than misread.
  if (rejected > 0) {
    Fail("The world coordinates of " + fileName + " cannot be read: " +
         (rejected == 1 ? std::string("a coordinate card has")
                        : std::to_string(rejected) + " coordinate cards have") +
         " a value that is not valid.");
  }
  if (array.count == 0) return out;
  wcsprm& w = array.wcs[0];  // the primary description
  if (const int s = wcsset(&w); s != 0) {
    const std::string reason = wcs_errmsg[s];
    Fail("The world coordinates of " + fileName + " are not usable: " + reason + ".");
  }
  if (w.lng < 0 || w.lat < 0) return out;
  CheckJ2000(w, fileName);

  // The centre pixel and one pixel along each axis from it.
  const int n = w.naxis;
  std::vector<double> pix(static_cast<std::size_t>(3 * n), 1.0);
  const double cx = (static_cast<double>(naxis1) + 1) / 2;
  const double cy = (static_cast<double>(naxis2) + 1) / 2;
  const double points[3][2] = {{cx, cy}, {cx + 1, cy}, {cx, cy + 1}};
  for (int k = 0; k < 3; ++k) {
    pix[static_cast<std::size_t>(k * n)] = points[k][0];
    if (n > 1) pix[static_cast<std::size_t>(k * n + 1)] = points[k][1];
  }
  std::vector<double> img(pix.size()), world(pix.size());
  std::vector<double> phi(3), theta(3);
  std::vector<int> stat(3);
  if (const int s = wcsp2s(&w, 3, n, pix.data(), img.data(), phi.data(), theta.data(), world.data(),
                           stat.data());
      s != 0) {
    const std::string reason = wcs_errmsg[s];
    Fail("The world coordinates of " + fileName + " are not usable: " + reason + ".");
  }
  auto ra = [&](int k) { return world[static_cast<std::size_t>(k * n + w.lng)]; };
  auto dec = [&](int k) { return world[static_cast<std::size_t>(k * n + w.lat)]; };
  for (int k = 0; k < 3; ++k) {
    if (!std::isfinite(ra(k)) || !std::isfinite(dec(k))) {
      Fail("The world coordinates of " + fileName + " give no sky position at the centre.");
    }
  }
  double raHours = std::fmod(ra(0) / 15, 24.0);
  if (raHours < 0) raHours += 24;
  if (raHours >= 24) raHours = 0;
  out.RightAscensionHours = raHours;
  out.DeclinationDeg = dec(0);

  // The sky at the centre as a CD matrix (east and north per pixel), then written as
  // CDELT1 < 0, CDELT2 and CROTA2.
  double cd11 = 0, cd21 = 0, cd12 = 0, cd22 = 0;
  TangentOffsets(ra(0), dec(0), ra(1), dec(1), cd11, cd21);
  TangentOffsets(ra(0), dec(0), ra(2), dec(2), cd12, cd22);
  double roll = std::atan2(-cd21, -cd11) / kDeg;
  if (roll <= -180) roll += 360;
  if (roll == 0) roll = 0;  // no "-0"
  const double c = std::cos(roll * kDeg), s = std::sin(roll * kDeg);
  const double cdelt2 = cd22 * c - cd12 * s;
  out.RollDeg = roll;
  out.ArcsecPerPixelVert = 3600 * cdelt2;
  out.Solved = true;
  return out;
}

void FitsPlate::AttachNoImage(const std::string& path) {
  solution_ = {};
  path_ = path;
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) Fail("The file " + path + " does not exist.");
  if (std::filesystem::is_directory(path, ec)) Fail("The file " + path + " is a folder.");
  if (::access(path.c_str(), R_OK) != 0) Fail("The file " + path + " cannot be read.");

  CheckAxisCounts(path);

  fitsfile* file = nullptr;
  int status = 0;
  // The name is taken literally: brackets and other extended syntax mean nothing here.
  if (fits_open_diskfile(&file, path.c_str(), READONLY, &status) != 0) {
    Fail("The file " + path + " is not a FITS image (" + CfitsioText(status) + ").");
  }
  struct Closer {
    fitsfile* f;
    ~Closer() {
      int s = 0;
      fits_close_file(f, &s);
    }
  } closer{file};

  // The first HDU holding an image of at least two axes.
  long size[3] = {0, 0, 0};
  for (int hdu = 1;; ++hdu) {
    int type = 0;
    if (fits_movabs_hdu(file, hdu, &type, &status) != 0) {
      Fail("The file " + path + " holds no image.");
    }
    int naxis = 0;
    if (type == IMAGE_HDU && fits_get_img_dim(file, &naxis, &status) == 0 && naxis >= 2 &&
        fits_get_img_size(file, 3, size, &status) == 0 && size[0] > 0 && size[1] > 0) {
      break;
    }
    if (status != 0)
      Fail("The file " + path + " is not a FITS image (" + CfitsioText(status) + ").");
  }

  char* header = nullptr;
  int cards = 0;
  if (fits_hdr2str(file, 1, nullptr, 0, &header, &cards, &status) != 0) {
    Fail("The header of " + path + " cannot be read (" + CfitsioText(status) + ").");
  }
  std::string cardsText(header, static_cast<std::size_t>(cards) * 80);
  fits_free_memory(header, &status);

  HeaderSolution solution = InterpretHeader(cardsText, cards, size[0], size[1], path);
  solution.TargetName = text::Cp1252ToUtf8(ObjectName(cardsText));
  solution_ = std::move(solution);
}

void FitsPlate::NeedSolution() const {
  if (!solution_.Solved) {
    Fail("The image " + (path_.empty() ? std::string("(none)") : path_) +
         " has no plate solution.");
  }
}

double FitsPlate::RightAscension() const {
  NeedSolution();
  return solution_.RightAscensionHours;
}

double FitsPlate::Declination() const {
  NeedSolution();
  return solution_.DeclinationDeg;
}

double FitsPlate::RollAngle() const {
  NeedSolution();
  return solution_.RollDeg;
}

double FitsPlate::ArcsecPerPixelVert() const {
  NeedSolution();
  return solution_.ArcsecPerPixelVert;
}

std::unique_ptr<Plate> MakeFitsPlate() { return std::make_unique<FitsPlate>(); }

}  // namespace korvo::fits
