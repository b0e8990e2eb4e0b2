#pragma once
// The component's Catalog over one data file of 48-byte records.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/catalog.h"

namespace korvo::gallet {

class NameLines;

/// Record layout: bytes 0-19 the name (Windows-1252, blank-padded), 20-23 right ascension and
/// 24-27 declination (IEEE-754 single, little-endian), 28-47 not read.
inline constexpr std::size_t kRecordLength = 48;
inline constexpr std::size_t kNameLength = 20;

/// The number of records in a file of `fileLength` bytes: the quotient taken to the nearest
/// whole number, a remainder of half a record or more counting as one (its name and right
/// ascension are then complete).
std::size_t RecordCountForLength(std::size_t fileLength) noexcept;

class CatalogFile final : public Catalog {
 public:
  /// Reads the whole file; a missing, unreadable or empty file gives a catalog with no records.
  explicit CatalogFile(const std::filesystem::path& dataFile);
  ~CatalogFile() override;
  /// A catalog over bytes in memory, as if they were the file's contents.
  static std::unique_ptr<CatalogFile> FromBytes(std::string_view bytes);

  std::vector<std::string> Search(std::string_view pattern) override;
  bool SelectObject(std::string_view name) override;
  std::string Name() const override;
  float RightAscension() const override;
  float Declination() const override;
  long RecordCount() const override { return static_cast<long>(recordCount_); }

 private:
  CatalogFile() = default;
  /// The name field of record `index` (0-based); bytes past the end of the file read as blanks.
  std::string_view NameField(std::size_t index, char (&buffer)[kNameLength]) const;
  float FloatAt(std::size_t index, std::size_t offset) const;

  std::unique_ptr<char[]> bytes_;  ///< the whole file, read once: lookups make no system calls
  std::size_t size_ = 0;
  std::size_t recordCount_ = 0;
  std::unique_ptr<NameLines> lines_;  ///< the search text, built by the first Search
  std::size_t current_ = 0;           ///< 0-based index of the record the last lookup read last
  bool selected_ = false;  ///< a lookup has succeeded: until then there is no current record
};

}  // namespace korvo::gallet
