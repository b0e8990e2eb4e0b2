#include "catalog/catalog_file.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "catalog/name_search.h"
#include "platform/text/text.h"

namespace korvo::gallet {

namespace {

constexpr std::size_t kRaOffset = 20;
constexpr std::size_t kDecOffset = 24;

std::string_view TrimBlanks(std::string_view s) {
  const std::size_t first = s.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// Upper case in Windows-1252: ASCII, the Latin-1 letters and the four letters at 0x9A-0xFF
// whose capitals sit in the 0x80 row.
char UpperCp1252(char c) {
  const auto u = static_cast<unsigned char>(c);
  if (u >= 'a' && u <= 'z') return static_cast<char>(u - 0x20);
  if (u >= 0xE0 && u <= 0xFE && u != 0xF7) return static_cast<char>(u - 0x20);
  switch (u) {
    case 0x9A:
      return static_cast<char>(0x8A);
    case 0x9C:
      return static_cast<char>(0x8C);
    case 0x9E:
      return static_cast<char>(0x8E);
    case 0xFF:
      return static_cast<char>(0x9F);
    default:
      return c;
  }
}

}  // namespace

std::size_t RecordCountForLength(std::size_t fileLength) noexcept {
  return (fileLength + kRecordLength / 2) / kRecordLength;
}

CatalogFile::CatalogFile(const std::filesystem::path& dataFile) {
  try {
    bytes_ = text::ReadFileBytes(dataFile);
  } catch (const text::FileError&) {
    bytes_.clear();  // a missing or unreadable file: no records, and the features stay quiet
  }
  recordCount_ = RecordCountForLength(bytes_.size());
}

CatalogFile::~CatalogFile() = default;

std::string_view CatalogFile::NameField(std::size_t index, char (&buffer)[kNameLength]) const {
  const std::size_t start = index * kRecordLength;
  if (start + kNameLength <= bytes_.size())
    return std::string_view(bytes_).substr(start, kNameLength);
  std::memset(buffer, ' ', kNameLength);
  if (start < bytes_.size()) std::memcpy(buffer, bytes_.data() + start, bytes_.size() - start);
  return std::string_view(buffer, kNameLength);
}

float CatalogFile::FloatAt(std::size_t index, std::size_t offset) const {
  // Little-endian on disk; bytes past the end of the file read as zero.
  const std::size_t start = index * kRecordLength + offset;
  std::uint32_t bits = 0;
  for (std::size_t k = 0; k < 4; ++k) {
    if (start + k < bytes_.size()) {
      bits |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes_[start + k])) << (8 * k);
    }
  }
  return std::bit_cast<float>(bits);
}

std::vector<std::string> CatalogFile::Search(std::string_view pattern) {
  if (!lines_) {
    auto lines = std::make_unique<NameLines>();
    char buffer[kNameLength];
    for (std::size_t i = 0; i < recordCount_; ++i) lines->Append(NameField(i, buffer));
    lines_ = std::move(lines);
  }
  std::vector<std::string> names;
  for (const std::size_t i : FindMatchingLines(*lines_, pattern)) {
    names.emplace_back(TrimBlanks(lines_->Line(i)));
  }
  return names;
}

bool CatalogFile::SelectObject(std::string_view name) {
  currentName_.clear();
  currentRa_ = 0;
  currentDec_ = 0;

  // A name with characters outside Windows-1252 (or longer than a name field) is in no record.
  std::string target = text::Utf8ToCp1252(name);
  if (target.size() > kNameLength || text::Cp1252ToUtf8(target) != name) return false;
  std::transform(target.begin(), target.end(), target.begin(), UpperCp1252);

  // The records are sorted by their trimmed names in upper case, byte order. Records are
  // numbered from 1 here, and the probes are those of the original lookup, so that a file with
  // equal names selects the same one.
  std::int64_t low = 1;
  std::int64_t high = static_cast<std::int64_t>(recordCount_);
  char buffer[kNameLength];
  char upper[kNameLength];
  while (low <= high) {
    const std::int64_t middle = low + (high - low) / 2;
    const auto index = static_cast<std::size_t>(middle - 1);
    const std::string_view field = TrimBlanks(NameField(index, buffer));
    std::transform(field.begin(), field.end(), upper, UpperCp1252);
    const int order = std::string_view(upper, field.size()).compare(target);
    if (order == 0) {
      currentName_.assign(field);
      currentRa_ = FloatAt(index, kRaOffset);
      currentDec_ = FloatAt(index, kDecOffset);
      return true;
    }
    if (order > 0) {
      high = middle - 1;
    } else {
      low = middle + 1;
    }
  }
  return false;
}

std::string CatalogFile::Name() const { return text::Cp1252ToUtf8(currentName_); }

}  // namespace korvo::gallet
