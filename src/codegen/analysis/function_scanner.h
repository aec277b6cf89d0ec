#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "codegen/image/address_range.h"
#include "codegen/isa/analysis_decoder.h"
#include "codegen/graph/function_graph.h"
#include "codegen/graph/jump_table.h"

// Following one guest function's code: its blocks, labels, calls and the
// jump tables of its switch branches.
namespace zav::codegen {

class BinaryView;
class DecodedRegions;

// A set of function entry addresses, sorted for lookups.
class EntrySet {
 public:
  EntrySet() = default;
  explicit EntrySet(std::vector<uint32_t> entries) : entries_(std::move(entries)) {
    std::sort(entries_.begin(), entries_.end());
    entries_.erase(std::unique(entries_.begin(), entries_.end()), entries_.end());
  }
  bool contains(uint32_t address) const {
    return std::binary_search(entries_.begin(), entries_.end(), address);
  }
  // The first entry above `address`; 2^32 when there is none.
  uint64_t nextAfter(uint32_t address) const {
    const auto next = std::upper_bound(entries_.begin(), entries_.end(), address);
    return next == entries_.end() ? uint64_t{1} << 32 : *next;
  }

 private:
  std::vector<uint32_t> entries_;
};

// What block discovery found for one function.
struct BlockDiscovery {
  std::vector<FunctionBlock> blocks;  // sorted by start
  // Direct calls and branches that leave the function, in discovery order.
  std::vector<UnresolvedJump> unresolved;
  std::vector<JumpTable> jump_tables;
  std::vector<uint32_t> labels;  // ascending, each once
  // Into the store, sorted by address, each once.
  std::vector<const DecodedInstruction*> instructions;
  // Callees that may be new functions, in discovery order.
  std::vector<uint32_t> call_targets;
};

// Walks the function's code breadth-first from `entry` inside the window
// [entry, entry + declared_size), or up to the region end when the size is 0.
// Addresses in `known_entries` (other than `entry`) belong to other
// functions. `switch_tables` (may be null) holds configured tables by `bctr`.
BlockDiscovery discoverBlocks(const DecodedRegions& store, uint32_t entry, const AddressRange& region,
                              const EntrySet& known_entries, uint32_t declared_size,
                              const std::unordered_map<uint32_t, JumpTable>* switch_tables);

// Looks back from the `bctr` for the code that loads the count register
// from a table, finds the table's bound and reads its entries. `func_end`
// ends the search for a table address set up once in the function (before
// a loop), and appears in log lines.
std::optional<JumpTable> detectJumpTable(const DecodedRegions& store, uint32_t bctr,
                                         const AddressRange& region, uint32_t func_start,
                                         uint64_t func_end);

// The late detector that function emission may fall back to: it reads raw
// words of the view and knows more patterns than detectJumpTable.
class FunctionScanner {
 public:
  explicit FunctionScanner(const BinaryView* view) : view_(view) {}

  // `function`, the extent of the function holding the `bctr` (empty when
  // unknown), is searched for a table address set up away from the load.
  std::optional<JumpTable> detect_jump_table(uint32_t bctr, const AddressRange& function = {}) const;

 private:
  const BinaryView* view_;
};

}  // namespace zav::codegen
