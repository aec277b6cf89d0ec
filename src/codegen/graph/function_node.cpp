/*
 * Takes one function record from registered through discovered to sealed, keeping its labels,
 * edges and waiting jumps in step on the way. Discovery replaces blocks, instructions and labels
 * wholesale, so labels added before it do not survive. Sealing then orders and merges the blocks,
 * and the sealed state is what tells later address lookups that they may search by halves. An edge
 * to another node is recorded on both sides: the caller keeps the edge and the callee keeps the
 * caller's entry.
 */
#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "codegen/image/address_range.h"
#include "codegen/graph/function_graph.h"
#include "codegen/log_categories.h"

namespace zav::codegen {
namespace {

// Indexed by the numeric value of FunctionAuthority, so the order here must follow the enum:
// kVtable is 2 and finds "vtable".
constexpr std::string_view kAuthorityNames[] = {"gap_fill", "discovered", "vtable", "helper",
                                                "pdata",    "config",     "import"};

bool OwnsWholeRange(FunctionAuthority authority) {
  return authority == FunctionAuthority::kPdata || authority == FunctionAuthority::kConfig;
}

uint64_t BlockEnd(const FunctionBlock& block) { return RangeEnd(block.start, block.size); }

}  // namespace

std::string_view AuthorityName(FunctionAuthority authority) {
  const auto index = static_cast<size_t>(authority);
  return index < std::size(kAuthorityNames) ? kAuthorityNames[index] : "unknown";
}

FunctionNode::FunctionNode(uint32_t address, uint32_t size, FunctionAuthority authority)
    : address(address), size(size), name(fmt::format("sub_{:08X}", address)), authority(authority) {}

// An import passes without blocks because discoverAsImport records none. A sealed node answers
// false, so it is not offered for sealing twice.
bool FunctionNode::canSeal() const {
  if (state != FunctionState::kDiscovered) return false;
  return authority == FunctionAuthority::kImport || (!blocks.empty() && unresolved.empty());
}

// Sealed blocks are sorted and disjoint, so they are searched by halves;
// before sealing they may overlap and come in any order.
bool FunctionNode::inBlock(uint32_t a) const {
  const auto holds = [a](const FunctionBlock& block) { return RangeHolds(block.start, block.size, a); };
  if (state != FunctionState::kSealed) return std::any_of(blocks.begin(), blocks.end(), holds);
  // With blocks starting at 0x100 and 0x200, address 0x180 finds the second block here, and the
  // one before it is the only one that can hold the address. An address below the first block
  // finds begin() and has no predecessor to test.
  const auto after = std::upper_bound(blocks.begin(), blocks.end(), a,
                                      [](uint32_t x, const FunctionBlock& b) { return x < b.start; });
  return after != blocks.begin() && holds(*std::prev(after));
}

bool FunctionNode::contains(uint32_t a) const {
  // The range is tested before the blocks, so a block reaching past `size` would be cut off;
  // discover grows `size` for that reason. A gap between blocks is then outside the function
  // unless its authority owns the whole range.
  if (!RangeHolds(address, size, a)) return false;
  return blocks.empty() || inBlock(a) || OwnsWholeRange(authority);
}

bool FunctionNode::tryAddInternalLabel(uint32_t a) {
  if (!contains(a)) return false;
  addLabel(a);
  return true;
}

// The binary search relies on labels being ascending already. discover stores its labels as given,
// so they must arrive sorted and without repeats.
void FunctionNode::addLabel(uint32_t label) {
  const auto at = std::lower_bound(labels.begin(), labels.end(), label);
  if (at == labels.end() || *at != label) labels.insert(at, label);
}

void FunctionNode::addEdge(std::vector<CallEdge>& list, uint32_t from, CallTarget target) {
  if (FunctionNode* const* callee = std::get_if<FunctionNode*>(&target); callee && *callee) {
    std::vector<uint32_t>& referrers = (*callee)->referrers_;
    // Only the last referrer is compared, which drops runs of calls from one function cheaply.
    // Callers A, A, B, A leave A, B, A, so readers of the list must accept repeats.
    if (referrers.empty() || referrers.back() != address) referrers.push_back(address);
  }
  list.push_back({from, std::move(target)});
}

void FunctionNode::addCall(uint32_t from, CallTarget target) {
  addEdge(calls, from, std::move(target));
}

void FunctionNode::addTailCall(uint32_t from, CallTarget target) {
  addEdge(tail_calls, from, std::move(target));
}

void FunctionNode::addJumpTable(JumpTable table) {
  // The targets are copied before the table is moved away below. Appending them all and sorting
  // once restores the order that addLabel needs.
  labels.insert(labels.end(), table.targets.begin(), table.targets.end());
  std::sort(labels.begin(), labels.end());
  labels.erase(std::unique(labels.begin(), labels.end()), labels.end());
  jump_tables.push_back(std::move(table));
}

void FunctionNode::discover(std::vector<FunctionBlock>&& found_blocks,
                            std::vector<const DecodedInstruction*>&& found_instructions,
                            std::vector<uint32_t>&& found_labels) {
  blocks = std::move(found_blocks);
  instructions = std::move(found_instructions);
  labels = std::move(found_labels);
  for (const FunctionBlock& block : blocks) {
    // For a function at 0x1000 of size 0x20, a block at 0x1040 of size 0x10 ends at 0x1050, so the
    // size becomes 0x50. The size never shrinks here.
    if (BlockEnd(block) > RangeEnd(address, size)) size = ClampSize(BlockEnd(block) - address);
  }
  state = FunctionState::kDiscovered;
  CG_LOG_DEBUG("FunctionNode 0x{:08X} ({}): DISCOVERED with {} blocks, {} instructions, {} labels",
               address, name, blocks.size(), instructions.size(), labels.size());
}

void FunctionNode::discoverAsImport() {
  state = FunctionState::kDiscovered;
  CG_LOG_DEBUG("FunctionNode 0x{:08X} ({}): DISCOVERED as import", address, name);
}

void FunctionNode::seal() {
  std::sort(blocks.begin(), blocks.end(),
            [](const FunctionBlock& a, const FunctionBlock& b) { return a.start < b.start; });
  if (blocks.size() >= 2) {
    std::vector<FunctionBlock> merged{blocks.front()};
    for (size_t i = 1; i < blocks.size(); ++i) {
      const FunctionBlock& block = blocks[i];
      FunctionBlock& last = merged.back();
      // Only a real gap starts a new block: 0x100 of size 0x10 followed by 0x110 is joined, since
      // the end is exclusive.
      if (block.start > BlockEnd(last)) {
        merged.push_back(block);
        continue;
      }
      // The larger end is kept because a block may lie wholly inside the previous one.
      const uint64_t end = std::max(BlockEnd(last), BlockEnd(block));
      last.size = ClampSize(end - last.start);
      CG_LOG_TRACE("FunctionNode 0x{:08X}: merged overlapping blocks 0x{:08X}-0x{:08X} and "
                   "0x{:08X}-0x{:08X}",
                   address, last.start, end, block.start, BlockEnd(block));
    }
    if (merged.size() < blocks.size()) {
      CG_LOG_DEBUG("FunctionNode 0x{:08X}: reduced {} blocks to {} after merging", address,
                   blocks.size(), merged.size());
      blocks = std::move(merged);
    }
  }
  // Set after the sort and merge, since inBlock trusts the order and disjointness of the blocks
  // from this state on.
  state = FunctionState::kSealed;
  CG_LOG_TRACE("FunctionNode 0x{:08X} ({}): SEALED with {} blocks, {} labels, {} calls, {} tail calls",
               address, name, blocks.size(), labels.size(), calls.size(), tail_calls.size());
}

bool FunctionNode::tryResolveAgainst(FunctionNode* other) {
  if (other == nullptr || state == FunctionState::kSealed) return false;
  std::vector<UnresolvedJump> still_waiting;
  for (const UnresolvedJump& jump : unresolved) {
    if (jump.target != other->address) {
      still_waiting.push_back(jump);
      continue;
    }
    CG_LOG_TRACE("FunctionNode 0x{:08X}: resolved jump 0x{:08X} -> 0x{:08X} as external to {}",
                 address, jump.from, jump.target, other->name);
    addTailCall(jump.from, other);
  }
  // Equal sizes mean that no jump targeted `other`, which includes having no waiting jumps at all.
  if (still_waiting.size() == unresolved.size()) return false;
  unresolved = std::move(still_waiting);
  return true;
}

}  // namespace zav::codegen
