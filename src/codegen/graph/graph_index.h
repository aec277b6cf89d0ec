#pragma once

#include <cstdint>
#include <vector>

#include "codegen/graph/function_graph.h"

namespace zav::codegen {

// The entries of a function graph that no longer changes, in one sorted
// array: the lookups of emission, which asks for the function at or around
// an address at every branch, answered as the graph answers them but
// without walking its maps. Valid while no function is added or removed.
// A search starts from the entries of the 4 KB page of the address.
class GraphIndex {
 public:
  explicit GraphIndex(const FunctionGraph& graph);

  // FunctionGraph::getFunction, findFunctionContaining and
  // classifyBranchTarget.
  const FunctionNode* getFunction(uint32_t address) const;
  const FunctionNode* findFunctionContaining(uint32_t address) const;
  BranchTargetKind classifyBranchTarget(uint32_t target, uint32_t branch_address, BranchTargetKind self_kind) const;

  // The first entry above `address`; 2^32 when there is none.
  uint64_t nextEntryAfter(uint32_t address) const;

 private:
  static constexpr unsigned kPageBits = 12;

  // The first entry above `address`, as an index into addresses_.
  size_t upperBound(uint32_t address) const;

  std::vector<uint32_t> addresses_;  // ascending
  std::vector<const FunctionNode*> nodes_;
  // For each page from the first entry's on, the index of its first entry
  // at or above the page start; one more element closes the last page.
  std::vector<uint32_t> page_starts_;
  uint32_t first_page_ = 0;
};

}  // namespace zav::codegen
