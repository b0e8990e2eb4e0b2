#pragma once
// FITS files written byte by byte, for headers that cfitsio will not write: the files that once
// crashed the reader (cfitsio on a primary header of 104 axes or more, wcslib on tens of
// thousands of axes) and WCS cards wcslib refuses. The tests refuse them; the fuzz corpus
// starts from them.

#include <string>
#include <utility>
#include <vector>

namespace korvo::fits::testing {

/// One header card: the keyword padded to eight characters, "= " and the value as written.
inline std::string Card(const std::string& key, const std::string& value) {
  std::string card = key;
  card.resize(8, ' ');
  card += "= " + value;
  card.resize(80, ' ');
  return card;
}

/// A primary HDU: the cards, END, blank padding to a whole block, then `dataBytes` of zeros
/// padded to a whole block.
inline std::string RawFits(const std::vector<std::string>& cards, std::size_t dataBytes) {
  std::string bytes;
  for (const std::string& c : cards) bytes += c;
  std::string end = "END";
  end.resize(80, ' ');
  bytes += end;
  bytes.resize((bytes.size() + 2879) / 2880 * 2880, ' ');
  bytes.resize(bytes.size() + (dataBytes + 2879) / 2880 * 2880, '\0');
  return bytes;
}

/// A solved 8-bit image of 16 x 8 pixels at RA 10h30m, Dec +20 (TAN, 1.5"/pixel), with
/// `extra` cards after the standard ones; a card in `extra` with the keyword of a standard
/// WCS card replaces it.
inline std::string SolvedImage(const std::vector<std::pair<std::string, std::string>>& extra = {}) {
  std::vector<std::pair<std::string, std::string>> wcs = {
      {"CTYPE1", "'RA---TAN'"},     {"CTYPE2", "'DEC--TAN'"},    {"CRVAL1", "157.5"},
      {"CRVAL2", "20.0"},           {"CRPIX1", "8.5"},           {"CRPIX2", "4.5"},
      {"CDELT1", "-4.1666667E-04"}, {"CDELT2", "4.1666667E-04"}, {"EQUINOX", "2000.0"},
  };
  std::vector<std::string> cards = {Card("SIMPLE", "T"), Card("BITPIX", "8"),
                                    Card("NAXIS", "2"),  Card("NAXIS1", "16"),
                                    Card("NAXIS2", "8"), Card("OBJECT", "'M 65'")};
  for (const auto& [key, value] : wcs) {
    bool replaced = false;
    for (const auto& [k, v] : extra) replaced = replaced || k == key;
    if (!replaced) cards.push_back(Card(key, value));
  }
  for (const auto& [key, value] : extra) cards.push_back(Card(key, value));
  return RawFits(cards, 16 * 8);
}

/// A primary header of `naxis` axes of one pixel each (NAXISn cards for at most `listed` axes).
inline std::string ManyAxes(long naxis, long listed) {
  std::vector<std::string> cards = {Card("SIMPLE", "T"), Card("BITPIX", "8"),
                                    Card("NAXIS", std::to_string(naxis))};
  for (long n = 1; n <= listed; ++n) cards.push_back(Card("NAXIS" + std::to_string(n), "1"));
  return RawFits(cards, 1);
}

/// The files the reader refuses, by name, with the words its message carries.
struct CrashFile {
  std::string name, bytes, says;
};

inline std::vector<CrashFile> CrashFiles() {
  return {
      {"naxis104.fts", ManyAxes(104, 104), "cannot be read"},
      {"naxis999.fts", ManyAxes(999, 999), "cannot be read"},
      {"naxis66666.fts", ManyAxes(66666, 0), "cannot be read"},
      {"wcsaxes66666.fts", SolvedImage({{"WCSAXES", "66666"}}), "cannot be read"},
      {"wcsaxesa66666.fts", SolvedImage({{"WCSAXESA", "66666"}}), "cannot be read"},
      {"crval-quoted.fts", SolvedImage({{"CRVAL1", "'157.5'"}}), "cannot be read"},
      {"crval-comma.fts", SolvedImage({{"CRVAL1", "157,5"}}), "cannot be read"},
      {"crval-nan.fts", SolvedImage({{"CRVAL2", "NaN"}}), "cannot be read"},
  };
}

}  // namespace korvo::fits::testing
