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
}

const FunctionNode* GraphIndex::getFunction(uint32_t address) const {
  const auto at = std::lower_bound(addresses_.begin(), addresses_.end(), address);
  return at != addresses_.end() && *at == address ? nodes_[static_cast<size_t>(at - addresses_.begin())] : nullptr;
}

const FunctionNode* GraphIndex::findFunctionContaining(uint32_t address) const {
  const auto after = std::upper_bound(addresses_.begin(), addresses_.end(), address);
  if (after == addresses_.begin()) return nullptr;
  const FunctionNode* candidate = nodes_[static_cast<size_t>(after - addresses_.begin()) - 1];
  return candidate->contains(address) ? candidate : nullptr;
}

BranchTargetKind GraphIndex::classifyBranchTarget(uint32_t target, uint32_t branch_address,
                                                  BranchTargetKind self_kind) const {
  const FunctionNode* entry = getFunction(target);
  if (entry != nullptr && entry->authority == FunctionAuthority::kImport) return BranchTargetKind::kImport;
  const FunctionNode* branching = findFunctionContaining(branch_address);
  if (branching != nullptr && target == branching->address) return self_kind;
  if (entry != nullptr) return BranchTargetKind::kFunction;
  if (branching != nullptr && branching->contains(target)) return BranchTargetKind::kInternalLabel;
  return BranchTargetKind::kUnknown;
}

uint64_t GraphIndex::nextEntryAfter(uint32_t address) const {
  const auto after = std::upper_bound(addresses_.begin(), addresses_.end(), address);
  return after == addresses_.end() ? uint64_t{1} << 32 : *after;
}

}  // namespace zav::codegen
