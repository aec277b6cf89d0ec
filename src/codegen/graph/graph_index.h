#pragma once

#include <cstdint>
#include <vector>

#include "codegen/graph/function_graph.h"

namespace zav::codegen {

// The entries of a function graph that no longer changes, in one sorted
// array: the lookups of emission, which asks for the function at or around
// an address at every branch, answered as the graph answers them but
// without walking its maps. Valid while no function is added or removed.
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
  std::vector<uint32_t> addresses_;  // ascending
  std::vector<const FunctionNode*> nodes_;
};

}  // namespace zav::codegen
