/*
 * Flattens the graph's ordered map into parallel arrays of entries and nodes, plus a table of
 * where each page begins in them. Every lookup goes through upperBound, and the element just
 * before its result is the nearest entry at or below the address. The nodes are borrowed from the
 * graph, which must outlive the index.
 */
#include "codegen/graph/graph_index.h"

#include <algorithm>

namespace zav::codegen {

GraphIndex::GraphIndex(const FunctionGraph& graph) {
  addresses_.reserve(graph.size());
  nodes_.reserve(graph.size());
  for (const auto& [address, node] : graph.by_address()) {
    addresses_.push_back(address);
    nodes_.push_back(node);
  }
  if (addresses_.empty()) return;
  first_page_ = addresses_.front() >> kPageBits;
  const uint32_t pages = (addresses_.back() >> kPageBits) - first_page_ + 1;
  page_starts_.reserve(size_t{pages} + 1);
  size_t next = 0;
  // Entries 0x1010, 0x1800 and 0x3004 span three pages and give 0, 2, 2, 3; the empty page 0x2000
  // repeats its neighbour's index.
  for (uint64_t page = 0; page <= pages; ++page) {
    // Computed in 64 bits because the closing start can be 2^32, which would wrap to 0 in 32 bits.
    const uint64_t start = (first_page_ + page) << kPageBits;
    while (next < addresses_.size() && addresses_[next] < start) ++next;
    page_starts_.push_back(static_cast<uint32_t>(next));
  }
}

size_t GraphIndex::upperBound(uint32_t address) const {
  if (addresses_.empty()) return 0;
  const uint32_t page = address >> kPageBits;
  if (page < first_page_) return 0;
  // Pages past the last entry's page have no closing element to read, and every entry lies below
  // them.
  if (page - first_page_ + 1 >= page_starts_.size()) return addresses_.size();
  const auto from = addresses_.begin() + page_starts_[page - first_page_];
  const auto to = addresses_.begin() + page_starts_[page - first_page_ + 1];
  return static_cast<size_t>(std::upper_bound(from, to, address) - addresses_.begin());
}

const FunctionNode* GraphIndex::getFunction(uint32_t address) const {
  const size_t after = upperBound(address);
  return after != 0 && addresses_[after - 1] == address ? nodes_[after - 1] : nullptr;
}

const FunctionNode* GraphIndex::findFunctionContaining(uint32_t address) const {
  const size_t after = upperBound(address);
  if (after == 0) return nullptr;
  const FunctionNode* candidate = nodes_[after - 1];
  return candidate->contains(address) ? candidate : nullptr;
}

BranchTargetKind GraphIndex::classifyBranchTarget(uint32_t target, uint32_t branch_address,
                                                  BranchTargetKind self_kind) const {
  return ClassifyBranchTarget(getFunction(target), findFunctionContaining(branch_address), target, self_kind);
}

uint64_t GraphIndex::nextEntryAfter(uint32_t address) const {
  const size_t after = upperBound(address);
  return after == addresses_.size() ? uint64_t{1} << 32 : addresses_[after];
}

}  // namespace zav::codegen
