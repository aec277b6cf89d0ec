#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace zav::codegen {

class FunctionNode;

// The nodes of a function graph by entry word, for the lookups that analysis
// makes at every call and branch: a pointer per word-aligned address, in
// pages of 64 KB of guest addresses made when their first entry is set.
// Entries off the word grid are not kept; `find` answers null for them and
// the graph asks its hash map instead.
class EntryTable {
 public:
  static bool Holds(uint32_t address) { return address % 4 == 0; }

  FunctionNode* find(uint32_t address) const {
    const size_t page = address >> kPageBits;
    if (page >= pages_.size() || !pages_[page]) return nullptr;
    return pages_[page][Slot(address)];
  }

  // Only for word-aligned addresses; a null node clears the entry.
  void set(uint32_t address, FunctionNode* node) {
    const size_t page = address >> kPageBits;
    if (pages_.size() <= page) {
      if (node == nullptr) return;
      pages_.resize(page + 1);
    }
    if (!pages_[page]) {
      if (node == nullptr) return;
      pages_[page] = std::make_unique<FunctionNode*[]>(kSlots);
    }
    pages_[page][Slot(address)] = node;
  }

 private:
  static constexpr unsigned kPageBits = 16;
  static constexpr size_t kSlots = size_t{1} << (kPageBits - 2);

  static size_t Slot(uint32_t address) { return (address & ((uint32_t{1} << kPageBits) - 1)) >> 2; }

  std::vector<std::unique_ptr<FunctionNode*[]>> pages_;
};

}  // namespace zav::codegen
