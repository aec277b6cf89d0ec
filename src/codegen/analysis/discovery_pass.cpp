// The discovery pass: every registered node taken up, its blocks walked,
// its jump tables, callees and branch edges added to the graph.

#include "codegen/analysis/discovery_pass.h"

#include <algorithm>

#include "codegen/graph/codegen_context.h"
#include "codegen/image/guest_words.h"
#include "codegen/isa/instruction_fields.h"
#include "codegen/log_categories.h"

namespace zav::codegen {
namespace {

// The Scan phase's code regions by start, for lookups by address.
class RegionIndex {
 public:
  explicit RegionIndex(const std::vector<AddressRange>& regions) : sorted_(regions) {
    std::stable_sort(sorted_.begin(), sorted_.end(),
                     [](const AddressRange& a, const AddressRange& b) { return a.start < b.start; });
  }

  const AddressRange* find(uint32_t address) const {
    const auto after = std::upper_bound(sorted_.begin(), sorted_.end(), address,
                                        [](uint32_t a, const AddressRange& r) { return a < r.start; });
    if (after == sorted_.begin()) return nullptr;
    const AddressRange& region = *std::prev(after);
    return address < region.end ? &region : nullptr;
  }

 private:
  std::vector<AddressRange> sorted_;
};

// Word ranges that discovered blocks cover, merged and sorted.
std::vector<std::pair<uint32_t, uint64_t>> Covered(std::vector<FunctionBlock> blocks) {
  std::sort(blocks.begin(), blocks.end(),
            [](const FunctionBlock& a, const FunctionBlock& b) { return a.start < b.start; });
  std::vector<std::pair<uint32_t, uint64_t>> merged;
  for (const FunctionBlock& block : blocks) {
    const uint64_t end = RangeEnd(block.start, block.size);
    if (!merged.empty() && block.start <= merged.back().second) {
      merged.back().second = std::max(merged.back().second, end);
    } else {
      merged.emplace_back(block.start, end);
    }
  }
  return merged;
}

class DiscoveryPass {
 public:
  DiscoveryPass(CodegenContext& context, const EntrySet& known_entries)
      : context_(context), graph_(context.graph), known_entries_(known_entries),
        regions_(context.code_regions) {}

  size_t run() {
    const std::vector<uint32_t> registered = graph_.registeredEntries();
    for (const uint32_t address : registered) {
      FunctionNode* node = graph_.getFunction(address);
      if (node == nullptr) continue;
      if (node->state != FunctionState::kRegistered) {
        CG_LOG_TRACE("Analyze: function 0x{:08X} already discovered, skipping", address);
      } else if (node->authority == FunctionAuthority::kImport) {
        node->discoverAsImport();
      } else {
        discoverFunction(*node);
      }
    }
    return registered.size();
  }

 private:
  // A direct call may create a function only where the Scan phase found
  // code: a call into data, padding or unmapped memory stays unresolved, so
  // validation reports it instead of a function that can never be emitted.
  bool mayAddCallee(uint32_t target) const {
    return !graph_.hasFunction(target) && !InThunkRange(context_.view, target) &&
           regions_.find(target) != nullptr;
  }

  uint32_t sizeHint(const FunctionNode& node) const {
    if (node.authority == FunctionAuthority::kConfig) {
      CG_LOG_TRACE("Analyze: 0x{:08X} is CONFIG, using declared size={}", node.address, node.size);
      return node.size;
    }
    if (const auto it = context_.pdata_sizes.find(node.address); it != context_.pdata_sizes.end()) {
      CG_LOG_TRACE("Analyze: 0x{:08X} using PDATA size={}", node.address, it->second);
      return it->second;
    }
    return 0;
  }

  void discoverFunction(FunctionNode& node) {
    const uint32_t entry = node.address;
    CG_LOG_TRACE("Analyze: discovering function 0x{:08X} ({})", entry, node.name);
    const uint32_t hint = sizeHint(node);
    const AddressRange* region = regions_.find(entry);
    if (region == nullptr) {
      CG_LOG_WARN("Analyze: function 0x{:08X} not in any code region", entry);
      return;
    }
    BlockDiscovery found = discoverBlocks(*context_.decodedRegions(), entry, *region, known_entries_, hint,
                                          &context_.config.switch_tables);
    if (found.blocks.empty()) {
      CG_LOG_WARN("Analyze: no blocks found for function 0x{:08X}", entry);
      return;
    }
    std::vector<FunctionBlock> blocks_for_scan = hint != 0 ? found.blocks : std::vector<FunctionBlock>{};
    node.discover(std::move(found.blocks), std::move(found.instructions), std::move(found.labels));
    // Room for the edges the jumps may become, so that the lists grow once;
    // made before the callees are added, which may replace this node.
    const size_t calls = static_cast<size_t>(std::count_if(found.unresolved.begin(), found.unresolved.end(),
                                                           [](const UnresolvedJump& jump) { return jump.is_call; }));
    node.calls.reserve(node.calls.size() + calls);
    node.tail_calls.reserve(node.tail_calls.size() + found.unresolved.size() - calls);
    for (JumpTable& table : found.jump_tables) graph_.addJumpTable(entry, std::move(table));
    for (const uint32_t target : found.call_targets) {
      if (mayAddCallee(target)) graph_.addFunction(target, 4, FunctionAuthority::kDiscovered);
    }
    for (const UnresolvedJump& jump : found.unresolved) {
      graph_.addUnresolvedJumpToFunction(entry, jump.from, jump.target, jump.is_call, jump.is_conditional);
    }
    if (hint != 0) scanDeclaredRange(entry, hint, Covered(std::move(blocks_for_scan)));
  }

  // Direct branches in the declared range that the walk did not reach:
  // calls, and branches that leave the range. Like the walk, the scan ends
  // where another function begins: declared ranges that run over other
  // functions (damaged exception records) would otherwise make every
  // function scan, and record the branches of, all code that follows it.
  void scanDeclaredRange(uint32_t entry, uint32_t hint,
                         const std::vector<std::pair<uint32_t, uint64_t>>& covered) {
    const BinaryView::Section* section = context_.view.findSection(entry);
    if (section == nullptr) return;
    const uint64_t range_end = RangeEnd(entry, hint);
    const uint64_t end = std::min({range_end, RangeEnd(section->address, section->size),
                                   known_entries_.nextAfter(entry)});
    size_t next_block = 0;
    for (uint64_t a = entry; a + 4 <= end; a += 4) {
      while (next_block < covered.size() && covered[next_block].second <= a) ++next_block;
      if (next_block < covered.size() && covered[next_block].first <= a) continue;
      const auto address = static_cast<uint32_t>(a);
      if (context_.analysis.not_code_ranges.contains(address)) continue;
      const uint32_t word = LoadWord(section->data + (address - section->address));
      const std::optional<uint32_t> branch_target = fields::BranchTarget(address, word);
      if (!branch_target) continue;
      const uint32_t target = *branch_target;
      const bool links = (word & 1) != 0;
      if (!links && target >= entry && target < range_end) continue;
      if (links && mayAddCallee(target)) graph_.addFunction(target, 4, FunctionAuthority::kDiscovered);
      graph_.addUnresolvedJumpToFunction(entry, address, target, links, false);
    }
  }

  CodegenContext& context_;
  FunctionGraph& graph_;
  const EntrySet& known_entries_;
  RegionIndex regions_;
};

}  // namespace

bool InThunkRange(const BinaryView& view, uint32_t address) {
  return view.import_thunk_start != 0 && address >= view.import_thunk_start &&
         address < view.import_range_end;
}

EntrySet CollectEntries(const FunctionGraph& graph, std::initializer_list<FunctionAuthority> excluded) {
  std::vector<uint32_t> entries;
  entries.reserve(graph.size());
  for (const auto& [address, node] : graph.by_address()) {
    if (std::find(excluded.begin(), excluded.end(), node->authority) == excluded.end()) {
      entries.push_back(address);
    }
  }
  return EntrySet(std::move(entries));
}

size_t RunDiscoveryPass(CodegenContext& context, const EntrySet& known_entries) {
  return DiscoveryPass(context, known_entries).run();
}

}  // namespace zav::codegen
