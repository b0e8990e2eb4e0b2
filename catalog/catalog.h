#pragma once
// The deep-sky catalog component's object as its clients see it. The component is the shared
// library libGallet.so; clients create the object through the loader (catalog/loader/loader.h)
// by its ProgID, or, when they link the library directly, through the C factories below.

#include <string>
#include <string_view>
#include <vector>

namespace korvo::gallet {

/// The ProgID under which the component's `Catalog` class is created.
inline constexpr const char* kProgId = "Gallet.Catalog";

/// The data file the component reads from its own folder.
inline constexpr const char* kDataFileName = "Gallet.dat";

/// Raised by the component as korvo::AutomationError with this source.
inline constexpr const char* kErrorSource = "Gallet";

/// Changes whenever the layout of `Catalog` changes; the loader refuses a library built with
/// another value instead of calling through a mismatched table.
inline constexpr int kCatalogAbiVersion = 1;

/// A name index of deep-sky objects over a file of 48-byte records (name, right ascension,
/// declination). Names are UTF-8 at this interface; the file stores them in Windows-1252.
/// Right ascension and declination are returned as stored; the shipped file holds J2000 right
/// ascension in hours and declination in degrees. One caller at a time.
class Catalog {
 public:
  virtual ~Catalog() = default;

  /// The trimmed names of every record whose 20-character stored name (trailing blanks
  /// included) matches `pattern`, case-insensitively, in file order, without limit. Throws
  /// korvo::AutomationError (kObjectError, source "Gallet", the regex engine's message) for a
  /// malformed pattern, and with the message "The pattern is too complex to search with;
  /// simplify it" for one that would backtrack without end. Leaves the current record alone.
  virtual std::vector<std::string> Search(std::string_view pattern) = 0;

  /// Case-insensitive binary search for the whole name (blanks inside count, none trimmed
  /// from `name`). True makes that record current. After false the current record is the one
  /// the search read last, and its values mean nothing. Throws korvo::AutomationError
  /// (kObjectError, source "Gallet") when the record found is unreadable (a right ascension or
  /// declination that is not a finite number); there is then no current record.
  virtual bool SelectObject(std::string_view name) = 0;

  /// The current record's name, trimmed; empty until a SelectObject has succeeded.
  virtual std::string Name() const = 0;
  /// The current record's right ascension as stored; 0 until a SelectObject has succeeded.
  virtual float RightAscension() const = 0;
  /// The current record's declination as stored; 0 until a SelectObject has succeeded.
  virtual float Declination() const = 0;

  /// The number of records in the open data file (0 for a missing or empty file).
  virtual long RecordCount() const = 0;
};

}  // namespace korvo::gallet

extern "C" {
/// The value of kCatalogAbiVersion the library was built with.
int gallet_abi_version(void);
/// A new catalog over "Gallet.dat" in the library's own folder; the caller owns it and deletes
/// it before unloading the library. Null only when the object could not be made (out of memory).
korvo::gallet::Catalog* gallet_create_catalog(void);
/// A new catalog over the given data file (used by tools and tests). Null as above.
korvo::gallet::Catalog* gallet_open_catalog(const char* dataFile);
}
