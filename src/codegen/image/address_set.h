#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <unordered_set>
#include <vector>

namespace zav::codegen {

// A set of guest addresses for code walked word by word: one bit per word
// from `base` on, and a hash set for the rest (addresses below the base or
// off the base's word grid).
class AddressSet {
 public:
  explicit AddressSet(uint32_t base) : base_(base) {}
  // Room for the words of `bytes` from the base without growing.
  AddressSet(uint32_t base, uint64_t bytes) : base_(base), bits_(static_cast<size_t>(bytes / 4)) {}

  bool contains(uint32_t address) const {
    const uint32_t offset = address - base_;
    if (address < base_ || offset % 4 != 0) return others_.contains(address);
    const size_t word = offset / 4;
    return word < bits_.size() && bits_[word];
  }

  // True when the address was not in the set.
  bool insert(uint32_t address) {
    const uint32_t offset = address - base_;
    if (address < base_ || offset % 4 != 0) return others_.insert(address).second;
    const size_t word = offset / 4;
    if (word >= bits_.size()) bits_.resize(std::max(word + 1, 2 * bits_.size()));
    if (bits_[word]) return false;
    bits_[word] = true;
    return true;
  }

 private:
  uint32_t base_;
  std::vector<bool> bits_;
  std::unordered_set<uint32_t> others_;
};

}  // namespace zav::codegen
