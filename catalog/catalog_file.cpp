#include "catalog/catalog_file.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "catalog/name_search.h"
#include "platform/automation/automation_error.h"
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

// Lookups in a large file probe far-apart records; huge pages spare most TLB misses. Only the
// whole 2 MiB pages inside the buffer are advised; the advice may be ignored.
void AdviseHugePages(char* data, std::size_t size) {
  constexpr std::uintptr_t kHugePage = 2u << 20;
  const auto begin = (reinterpret_cast<std::uintptr_t>(data) + kHugePage - 1) & ~(kHugePage - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(kHugePage - 1);
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

bool IsAscii(std::string_view s) {
  return std::all_of(s.begin(), s.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

std::size_t RecordCountForLength(std::size_t fileLength) noexcept {
  return (fileLength + kRecordLength / 2) / kRecordLength;
}

CatalogFile::CatalogFile(const std::filesystem::path& dataFile) {
  // A missing or unreadable file gives no records, and the catalog features stay quiet.
  const int fd = ::open(dataFile.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    const auto size = static_cast<std::size_t>(st.st_size);
    bytes_ = std::make_unique_for_overwrite<char[]>(size);
    AdviseHugePages(bytes_.get(), size);
    while (size_ < size) {
      const ssize_t n = ::read(fd, bytes_.get() + size_, size - size_);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;  // an error, or the file shrank meanwhile: keep what was read
      size_ += static_cast<std::size_t>(n);
    }
  }
  ::close(fd);
  recordCount_ = RecordCountForLength(size_);
}

std::unique_ptr<CatalogFile> CatalogFile::FromBytes(std::string_view bytes) {
  std::unique_ptr<CatalogFile> catalog(new CatalogFile());
  catalog->bytes_ = std::make_unique_for_overwrite<char[]>(bytes.size());
  if (!bytes.empty()) std::memcpy(catalog->bytes_.get(), bytes.data(), bytes.size());
  catalog->size_ = bytes.size();
  catalog->recordCount_ = RecordCountForLength(bytes.size());
  return catalog;
}

CatalogFile::~CatalogFile() = default;

std::string_view CatalogFile::NameField(std::size_t index, char (&buffer)[kNameLength]) const {
  const std::size_t start = index * kRecordLength;
  if (start + kNameLength <= size_) return std::string_view(bytes_.get() + start, kNameLength);
  std::memset(buffer, ' ', kNameLength);
  if (start < size_) std::memcpy(buffer, bytes_.get() + start, size_ - start);
  return std::string_view(buffer, kNameLength);
}

float CatalogFile::FloatAt(std::size_t index, std::size_t offset) const {
  // Little-endian on disk; bytes past the end of the file read as zero.
  const std::size_t start = index * kRecordLength + offset;
  std::uint32_t bits = 0;
  for (std::size_t k = 0; k < 4; ++k) {
    if (start + k < size_) {
      bits |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes_[start + k])) << (8 * k);
    }
  }
  return std::bit_cast<float>(bits);
}

std::vector<std::string> CatalogFile::Search(std::string_view pattern) {
  if (!lines_) {
    auto lines = std::make_unique<NameLines>();
    lines->Reserve(recordCount_);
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
  // A name with characters outside Windows-1252 is in no record; it is still looked up (as its
  // nearest Windows-1252 form), so that a failed lookup always ends on some record read.
  std::string target(name);
  bool encodable = true;
  if (!IsAscii(name)) {
    target = text::Utf8ToCp1252(name);
    encodable = text::Cp1252ToUtf8(target) == name;
  }
  std::transform(target.begin(), target.end(), target.begin(), UpperCp1252);

  // The records are sorted by their trimmed names in upper case, byte order. Records are
  // numbered from 1 and each probe takes the midpoint rounded down, so which of several equal
  // names is selected depends on the file alone. Every probe makes its record the current one,
  // so after a failed lookup the current record is the one read last and its values mean
  // nothing; until a lookup has succeeded the properties stay empty.
  std::int64_t low = 1;
  std::int64_t high = static_cast<std::int64_t>(recordCount_);
  char buffer[kNameLength];
  char upper[kNameLength];
  while (low <= high) {
    const std::int64_t middle = low + (high - low) / 2;
    current_ = static_cast<std::size_t>(middle - 1);
    const std::string_view field = TrimBlanks(NameField(current_, buffer));
    std::transform(field.begin(), field.end(), upper, UpperCp1252);
    const int order = std::string_view(upper, field.size()).compare(target);
    if (order == 0 && encodable) {
      // A position that is not a number cannot be used: the record is unreadable, and there is
      // no current record rather than one with such values.
      selected_ = std::isfinite(FloatAt(current_, kRaOffset)) &&
                  std::isfinite(FloatAt(current_, kDecOffset));
      if (!selected_) {
        throw AutomationError(kObjectError, kErrorSource,
                              "The catalog record of " + text::Cp1252ToUtf8(field) +
                                  " is unreadable: its position is not a finite number");
      }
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

std::string CatalogFile::Name() const {
  if (!selected_) return {};
  char buffer[kNameLength];
  return text::Cp1252ToUtf8(TrimBlanks(NameField(current_, buffer)));
}

float CatalogFile::RightAscension() const { return selected_ ? FloatAt(current_, kRaOffset) : 0; }

float CatalogFile::Declination() const { return selected_ ? FloatAt(current_, kDecOffset) : 0; }

}  // namespace korvo::gallet
