/*
 * Keeps the functions of a guest executable and the edges between them. nodes_ owns the nodes,
 * while by_address_ and entry_table_ hold plain pointers to them for range and exact lookups, so
 * the three must change together. A branch whose target has no function yet is kept on the
 * branching node and indexed by target in waiting_; when a function is added at that address, it
 * is offered to the waiting nodes. Replacing or removing a node first redirects the edges that
 * point at it, because the old node is then destroyed.
 */
#include "codegen/graph/function_graph.h"

#include <algorithm>
#include <utility>

#include "codegen/image/address_range.h"
#include "codegen/log_categories.h"

namespace zav::codegen {
namespace {

const char* EdgeKind(bool is_call) { return is_call ? "call" : "tail call"; }

void AddEdge(FunctionNode& node, uint32_t from, FunctionNode* target, bool is_call) {
  if (is_call) {
    node.addCall(from, target);
  } else {
    node.addTailCall(from, target);
  }
}

// The handler and funclet addresses that an exception description names.
std::vector<uint32_t> HandlerAddresses(const ExceptionInfo& info) {
  // Zeros are passed on as they are, such as the filter of a termination handler or an unwind step
  // without an action; the caller drops them. A function without exception information gives an
  // empty list.
  std::vector<uint32_t> addresses;
  if (const auto* seh = std::get_if<SehInfo>(&info)) {
    for (const SehScope& scope : seh->scopes) {
      addresses.push_back(scope.handler);
      addresses.push_back(scope.filter);
    }
  } else if (const auto* cxx = std::get_if<CxxEhInfo>(&info)) {
    for (const CxxUnwindEntry& entry : cxx->unwind_map) addresses.push_back(entry.action);
    for (const CxxTryBlock& block : cxx->try_blocks) {
      for (const CxxCatchHandler& handler : block.handlers) {
        addresses.push_back(handler.handler_address);
      }
    }
  }
  return addresses;
}

struct Extent {
  uint32_t start;
  // Exclusive, and 64 bits wide so that an end of 0x100000000 can be held.
  uint64_t end;
};

// Sorted by start; overlapping and adjacent extents joined.
std::vector<Extent> MergeExtents(std::vector<Extent> extents) {
  std::sort(extents.begin(), extents.end(),
            [](const Extent& a, const Extent& b) { return a.start < b.start; });
  std::vector<Extent> merged;
  for (const Extent& extent : extents) {
    // The end is exclusive, so a start equal to it joins as well: 0x100-0x140 and 0x140-0x180
    // become 0x100-0x180, while a start of 0x144 would open a new extent.
    if (merged.empty() || extent.start > merged.back().end) {
      merged.push_back(extent);
    } else {
      // The maximum matters for nested extents: 0x120-0x140 after 0x100-0x200 must not shorten the
      // end to 0x140.
      merged.back().end = std::max(merged.back().end, extent.end);
    }
  }
  return merged;
}

// Looks only at the last extent that starts at or below the address. That is enough only for the
// output of MergeExtents, where extents are sorted and do not overlap; in an unmerged list an
// earlier, longer extent could be missed.
bool InsideAny(const std::vector<Extent>& merged, uint32_t address) {
  const auto after = std::upper_bound(merged.begin(), merged.end(), address,
                                      [](uint32_t a, const Extent& e) { return a < e.start; });
  return after != merged.begin() && address < std::prev(after)->end;
}

}  // namespace

FunctionNode* FunctionGraph::addFunction(uint32_t address, uint32_t size,
                                         FunctionAuthority authority) {
  FunctionNode* existing = getFunction(address);
  // Equal authority also keeps the existing node, so the first of two equal adds wins and the size
  // passed by the second is ignored. Callers must use the returned pointer, which may be a node
  // with another size and authority than they asked for.
  if (existing != nullptr && existing->authority >= authority) {
    CG_LOG_TRACE("FunctionGraph: ignoring add of 0x{:08X} ({}) - existing has higher authority ({})",
                 address, AuthorityName(authority), AuthorityName(existing->authority));
    return existing;
  }
  auto node = std::make_unique<FunctionNode>(address, size, authority);
  FunctionNode* added = node.get();
  if (existing != nullptr) {
    CG_LOG_DEBUG("FunctionGraph: replacing 0x{:08X} ({}) with ({})", address,
                 AuthorityName(existing->authority), AuthorityName(authority));
    // Has to come before storeNode, which destroys the existing node: until then its referrer list
    // can be read and edges can still be compared with its address in memory. Other pointers to
    // the old node are invalid once this method returns.
    retargetEdges(*existing, added);
  }
  storeNode(std::move(node));
  // Runs after the node is stored, so that lookups made while the waiting jumps are settled
  // already find it.
  resolveWaitingJumps(added);
  return added;
}

void FunctionGraph::storeNode(std::unique_ptr<FunctionNode> node) {
  const uint32_t address = node->address;
  // Both lookup structures get the new pointer before the assignment to nodes_ below frees a node
  // previously held at this address.
  by_address_[address] = node.get();
  if (EntryTable::Holds(address)) entry_table_.set(address, node.get());
  if (node->state == FunctionState::kRegistered) registered_.push_back(address);
  nodes_[address] = std::move(node);
}

// Only functions with a jump waiting for the new entry can resolve anything
// against it; the index names them without visiting every pending node.
void FunctionGraph::resolveWaitingJumps(FunctionNode* added) {
  const auto it = waiting_.find(added->address);
  if (it == waiting_.end()) return;
  // The list is taken out and its entry erased before any waiter is called, so the loop does not
  // depend on waiting_ staying unchanged.
  const std::vector<uint32_t> waiters = std::move(it->second);
  waiting_.erase(it);
  for (uint32_t entry : waiters) {
    // Waiters are kept as addresses rather than pointers, so one that was removed meanwhile gives
    // null and one that was replaced gives the current node.
    FunctionNode* waiter = getFunction(entry);
    if (waiter != nullptr && waiter != added) waiter->tryResolveAgainst(added);
  }
}

// Redirects the edges that point at a dying node. With a replacement they point at the new node;
// without one they fall back to the bare address, so no edge keeps a pointer to freed memory. The
// dying node must still be alive during the call.
void FunctionGraph::retargetEdges(FunctionNode& dying, FunctionNode* replacement) {
  std::vector<uint32_t> referrers = std::move(dying.referrers_);
  std::sort(referrers.begin(), referrers.end());
  // A function with several edges to the node can be listed once per edge; one visit handles all
  // its edges, so repeats are dropped.
  referrers.erase(std::unique(referrers.begin(), referrers.end()), referrers.end());
  for (uint32_t entry : referrers) {
    FunctionNode* referrer = getFunction(entry);
    if (referrer == nullptr) continue;
    for (std::vector<CallEdge>* edges : {&referrer->calls, &referrer->tail_calls}) {
      for (CallEdge& edge : *edges) {
        FunctionNode** callee = std::get_if<FunctionNode*>(&edge.target);
        // The referrer list names functions, not edges, so edges that hold a bare address or lead
        // to another node are passed over here.
        if (callee == nullptr || *callee != &dying) continue;
        if (replacement != nullptr) {
          *callee = replacement;
          // The replacement inherits the referrer, so that a later replacement or removal can find
          // this edge again.
          replacement->referrers_.push_back(entry);
        } else {
          edge.target = dying.address;
        }
      }
    }
  }
}

FunctionNode* FunctionGraph::addNamedFunction(uint32_t address, uint32_t size,
                                              FunctionAuthority authority, std::string_view name) {
  FunctionNode* node = addFunction(address, size, authority);
  // The name goes to whichever node addFunction returned, including an existing one that kept its
  // place. An empty name leaves the current one.
  if (!name.empty()) node->name = name;
  return node;
}

FunctionNode* FunctionGraph::addImportFunction(uint32_t address, std::string_view name) {
  FunctionNode* node = addNamedFunction(address, 4, FunctionAuthority::kImport, name);
  CG_LOG_TRACE("FunctionGraph: added import function 0x{:08X} -> {}", address, name);
  return node;
}

bool FunctionGraph::removeFunction(uint32_t address) {
  const auto it = nodes_.find(address);
  if (it == nodes_.end()) return false;
  CG_LOG_TRACE("FunctionGraph: removing absorbed function 0x{:08X}", address);
  // Must precede the erasures: it reads the node's referrers and compares edges with the node's
  // own pointer. The address stays in registered_ and is dropped by the next registeredEntries
  // call.
  retargetEdges(*it->second, nullptr);
  by_address_.erase(address);
  if (EntryTable::Holds(address)) entry_table_.set(address, nullptr);
  nodes_.erase(it);
  return true;
}

void FunctionGraph::registerChunk(uint32_t start, uint32_t size) {
  chunks_.push_back({start, size});
  CG_LOG_TRACE("FunctionGraph: registered chunk 0x{:08X}-0x{:08X}", start, RangeEnd(start, size));
}

FunctionNode* FunctionGraph::getFunction(uint32_t address) {
  // For aligned addresses the table's answer is final, null included, because storeNode and
  // removeFunction keep it in step with nodes_. Only unaligned entries need the hash map.
  if (EntryTable::Holds(address)) return entry_table_.find(address);
  const auto it = nodes_.find(address);
  return it != nodes_.end() ? it->second.get() : nullptr;
}

const FunctionNode* FunctionGraph::getFunction(uint32_t address) const {
  return const_cast<FunctionGraph*>(this)->getFunction(address);
}

bool FunctionGraph::hasFunction(uint32_t address) const { return getFunction(address) != nullptr; }

bool FunctionGraph::isImport(uint32_t address) const {
  const FunctionNode* node = getFunction(address);
  return node != nullptr && node->authority == FunctionAuthority::kImport;
}

// Only the node with the nearest entry at or below the address is asked,
// even when an earlier, larger node would cover the address.
FunctionNode* FunctionGraph::findFunctionContaining(uint32_t address) {
  // upper_bound gives the first entry above the address, so the one before it is the nearest at or
  // below. With entries 0x1000 and 0x1100, address 0x10FC finds 0x1100 and steps back to 0x1000;
  // an address below the first entry has no candidate.
  auto it = by_address_.upper_bound(address);
  if (it == by_address_.begin()) return nullptr;
  FunctionNode* candidate = std::prev(it)->second;
  return candidate->contains(address) ? candidate : nullptr;
}

const FunctionNode* FunctionGraph::findFunctionContaining(uint32_t address) const {
  return const_cast<FunctionGraph*>(this)->findFunctionContaining(address);
}

std::vector<FunctionNode*> FunctionGraph::getPendingFunctions() {
  std::vector<FunctionNode*> pending;
  for (const auto& [address, node] : nodes_) {
    if (node->state != FunctionState::kSealed) pending.push_back(node.get());
  }
  return pending;
}

// Tidies registered_ in place before returning a copy. An address can be listed twice when its
// node was replaced, and can be out of date when the node was removed or has changed state, so the
// list is sorted, made unique and checked against the current nodes.
std::vector<uint32_t> FunctionGraph::registeredEntries() {
  std::sort(registered_.begin(), registered_.end());
  registered_.erase(std::unique(registered_.begin(), registered_.end()), registered_.end());
  std::erase_if(registered_, [this](uint32_t address) {
    const FunctionNode* node = getFunction(address);
    return node == nullptr || node->state != FunctionState::kRegistered;
  });
  return registered_;
}

size_t FunctionGraph::countPendingFunctions() const {
  return static_cast<size_t>(std::count_if(nodes_.begin(), nodes_.end(), [](const auto& entry) {
    return entry.second->state != FunctionState::kSealed;
  }));
}

BranchTargetKind FunctionGraph::classifyBranchTarget(uint32_t target, uint32_t branch_address,
                                                     BranchTargetKind self_kind) const {
  return ClassifyBranchTarget(getFunction(target), findFunctionContaining(branch_address), target, self_kind);
}

// The order of the tests decides overlapping cases. An import wins over everything, and a branch
// to the branching function's own entry gets the kind the caller chose. Another function's entry
// counts as a function even when it lies inside the branching function, and only then is the
// target tried as an internal label. Either node may be null.
BranchTargetKind ClassifyBranchTarget(const FunctionNode* entry, const FunctionNode* branching, uint32_t target,
                                      BranchTargetKind self_kind) {
  if (entry != nullptr && entry->authority == FunctionAuthority::kImport) return BranchTargetKind::kImport;
  if (branching != nullptr && target == branching->address) return self_kind;
  if (entry != nullptr) return BranchTargetKind::kFunction;
  if (branching != nullptr && branching->contains(target)) return BranchTargetKind::kInternalLabel;
  return BranchTargetKind::kUnknown;
}

void FunctionGraph::setFunctionName(uint32_t address, std::string name) {
  // Like the four methods that follow, this does nothing when no function starts at the address.
  if (FunctionNode* node = getFunction(address)) node->name = std::move(name);
}

void FunctionGraph::setExceptionInfo(uint32_t address, ExceptionInfo info) {
  if (FunctionNode* node = getFunction(address)) node->exception_info = std::move(info);
}

void FunctionGraph::addLabel(uint32_t address, uint32_t label) {
  if (FunctionNode* node = getFunction(address)) node->addLabel(label);
}

void FunctionGraph::addCall(uint32_t address, uint32_t from, CallTarget target) {
  if (FunctionNode* node = getFunction(address)) node->addCall(from, std::move(target));
}

void FunctionGraph::addJumpTable(uint32_t address, JumpTable table) {
  if (FunctionNode* node = getFunction(address)) node->addJumpTable(std::move(table));
}

void FunctionGraph::addUnresolvedJumpToFunction(uint32_t function, uint32_t from, uint32_t target,
                                                bool is_call, bool is_conditional) {
  FunctionNode* node = getFunction(function);
  if (node == nullptr) return;
  // A target that is already known becomes an edge at once and is not put in waiting_, since that
  // index is only consulted when a function is added.
  if (FunctionNode* callee = getFunction(target)) {
    AddEdge(*node, from, callee, is_call);
    CG_LOG_TRACE("FunctionGraph: immediately resolved 0x{:08X}->0x{:08X} as {} to {}", from, target,
                 EdgeKind(is_call), callee->name);
    return;
  }
  node->unresolved.push_back({from, target, is_call, is_conditional});
  std::vector<uint32_t>& waiters = waiting_[target];
  // Only repeats in a row are skipped: jumps from functions A, A, B, A to one target leave A, B, A
  // in the list.
  if (waiters.empty() || waiters.back() != function) waiters.push_back(function);
  CG_LOG_TRACE("FunctionGraph: added unresolved {} 0x{:08X}->0x{:08X} to function 0x{:08X}",
               is_call ? "call" : "jump", from, target, function);
}

size_t FunctionGraph::tryResolveFunction(uint32_t address) {
  FunctionNode* node = getFunction(address);
  if (node == nullptr || node->state == FunctionState::kSealed) return 0;
  // A copy, because settling a jump erases entries from the node's own list while this loop runs.
  const std::vector<UnresolvedJump> waiting = node->unresolved;
  CG_LOG_TRACE("FunctionGraph::tryResolveFunction 0x{:08X}: {} unresolved jumps", address,
               waiting.size());
  const auto still_waiting = [node](uint32_t from) {
    return std::any_of(node->unresolved.begin(), node->unresolved.end(),
                       [from](const UnresolvedJump& jump) { return jump.from == from; });
  };
  const auto settle = [node](uint32_t from) {
    // Erases by source, not by target: if 0x100 waits for both 0x200 and 0x300, settling either
    // one removes both entries, and the result counts one resolved jump.
    std::erase_if(node->unresolved, [from](const UnresolvedJump& jump) { return jump.from == from; });
  };
  size_t resolved = 0;
  for (const UnresolvedJump& jump : waiting) {
    // A branch settled by an earlier entry with the same source is done.
    if (!still_waiting(jump.from)) continue;
    // The function's own body is tried before other functions, so a target accepted as an internal
    // label gets no call or tail call edge, even if a function starts there.
    if (node->tryAddInternalLabel(jump.target)) {
      CG_LOG_TRACE("  0x{:08X}->0x{:08X}: resolved as internal label", jump.from, jump.target);
    } else if (FunctionNode* callee = getFunction(jump.target)) {
      CG_LOG_TRACE("  0x{:08X}->0x{:08X}: resolved as {} to function {}", jump.from, jump.target,
                   EdgeKind(jump.is_call), callee->name);
      AddEdge(*node, jump.from, callee, jump.is_call);
    } else {
      CG_LOG_TRACE("  0x{:08X}->0x{:08X}: still unresolved", jump.from, jump.target);
      // Leaves the entry on the node, so a later call, or a function added at the target, can
      // still settle it.
      continue;
    }
    settle(jump.from);
    ++resolved;
  }
  return resolved;
}

size_t FunctionGraph::sealAllReady() {
  size_t sealed = 0;
  size_t not_sealable = 0;
  for (const auto& [address, node] : nodes_) {
    // Nodes sealed earlier count in neither total, so the result is the number sealed by this call
    // alone.
    if (node->state == FunctionState::kSealed) continue;
    if (node->canSeal()) {
      node->seal();
      ++sealed;
      continue;
    }
    ++not_sealable;
    CG_LOG_DEBUG("FunctionGraph::sealAllReady: 0x{:08X} ({}) cannot seal ({} unresolved)", address,
                 node->name, node->unresolved.size());
    for (const UnresolvedJump& jump : node->unresolved) {
      CG_LOG_DEBUG("  0x{:08X} -> 0x{:08X}", jump.from, jump.target);
    }
  }
  CG_LOG_DEBUG("FunctionGraph::sealAllReady: sealed {} functions, {} could not seal", sealed,
               not_sealable);
  return sealed;
}

// Marks the functions that start inside an exception handler or funclet as sharing registers, and
// returns how many were newly marked. It first collects the extents of all functions named by
// exception descriptions, then tests every function's entry against the merged extents.
size_t FunctionGraph::collectExceptionHandlerRanges() {
  std::vector<Extent> extents;
  for (const auto& [address, node] : nodes_) {
    for (uint32_t handler : HandlerAddresses(node->exception_info)) {
      if (handler == 0) continue;
      // Addresses where no function starts are dropped, such as an SEH handler that is only a jump
      // target within its function.
      if (const FunctionNode* target = getFunction(handler)) {
        extents.push_back({target->address, RangeEnd(target->address, target->size)});
      }
    }
  }
  if (extents.empty()) return 0;
  const std::vector<Extent> merged = MergeExtents(std::move(extents));
  size_t marked = 0;
  for (const auto& [address, node] : nodes_) {
    // Only the entry address is tested, not the whole body. A funclet of nonzero size lies in its
    // own extent and is marked too. Functions marked before are not counted, so a repeated call on
    // an unchanged graph returns 0.
    if (!node->share_registers && InsideAny(merged, address)) {
      node->share_registers = true;
      ++marked;
    }
  }
  return marked;
}

}  // namespace zav::codegen
