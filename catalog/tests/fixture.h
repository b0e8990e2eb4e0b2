#pragma once
// Small catalog files written by the tests themselves, in the component's record layout.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/catalog.h"

namespace korvo::gallet::testing {

struct Entry {
  std::string name;  ///< Windows-1252 bytes
  float ra = 0;
  float dec = 0;
};

inline void PutFloat(std::string& out, float value) {
  const auto bits = std::bit_cast<std::uint32_t>(value);
  for (int k = 0; k < 4; ++k) out += static_cast<char>((bits >> (8 * k)) & 0xFF);
}

/// One 48-byte record: name blank-padded to 20, RA and Dec little-endian, 20 bytes of filler.
inline std::string Record(const Entry& e) {
  std::string out = e.name;
  out.resize(20, ' ');
  PutFloat(out, e.ra);
  PutFloat(out, e.dec);
  out.append(20, '\x7f');  // not read: anything but blanks, so a wrong offset shows
  return out;
}

/// The entries in the order the lookup needs: upper-case names, byte order.
inline std::vector<Entry> Sorted(std::vector<Entry> entries) {
  auto upper = [](std::string s) {
    for (char& c : s) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    }
    return s;
  };
  std::sort(entries.begin(), entries.end(),
            [&](const Entry& a, const Entry& b) { return upper(a.name) < upper(b.name); });
  return entries;
}

/// A fresh folder under the test temporary directory, removed with the object.
class TempDir {
 public:
  TempDir() {
    static std::atomic<int> counter{0};
    path_ = std::filesystem::path(::testing::TempDir()) /
            ("gallet_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& Path() const { return path_; }

  std::filesystem::path Write(const std::string& name, std::string_view bytes) const {
    const auto file = path_ / name;
    std::ofstream(file, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return file;
  }

 private:
  std::filesystem::path path_;
};

inline std::string Records(const std::vector<Entry>& entries) {
  std::string bytes;
  for (const Entry& e : entries) bytes += Record(e);
  return bytes;
}

inline std::unique_ptr<Catalog> Open(const std::filesystem::path& file) {
  return std::unique_ptr<Catalog>(gallet_open_catalog(file.c_str()));
}

/// M 1 to M 110 and a few NGC, IC and PGC names, RA = number / 10, Dec = -number / 10.
inline std::vector<Entry> MessierAndFriends() {
  std::vector<Entry> entries;
  for (int n = 1; n <= 110; ++n) {
    entries.push_back({"M " + std::to_string(n), n / 10.0f, -n / 10.0f});
  }
  for (const char* name :
       {"NGC 224", "NGC 7000", "NGC 700", "IC 1396", "PGC 2557", "NGC 61A", "UGC 454", "NGC 1"}) {
    entries.push_back({name, 1.5f, 2.5f});
  }
  return Sorted(entries);
}

}  // namespace korvo::gallet::testing
