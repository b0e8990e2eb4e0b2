#pragma once
// A small insertion-ordered dictionary (the scripting runtime's Dictionary shape).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvo::profile {

template <typename Item>
class OrderedDict {
 public:
  using Entry = std::pair<std::string, Item>;

  std::size_t Count() const noexcept { return entries_.size(); }
  bool Exists(std::string_view key) const { return Find(key) != nullptr; }
  /// Adds at the end; an existing key keeps its place and gets the new item.
  void Add(std::string key, Item item) {
    if (Item* found = FindMutable(key)) {
      *found = std::move(item);
      return;
    }
    entries_.emplace_back(std::move(key), std::move(item));
  }
  const Item* Find(std::string_view key) const {
    for (const auto& e : entries_)
      if (e.first == key) return &e.second;
    return nullptr;
  }
  const std::vector<Entry>& Entries() const noexcept { return entries_; }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }

 private:
  Item* FindMutable(std::string_view key) {
    for (auto& e : entries_)
      if (e.first == key) return &e.second;
    return nullptr;
  }
  std::vector<Entry> entries_;
};

}  // namespace korvo::profile
