// The GapFill phase: code that nothing leads to becomes functions of the
// lowest authority, and those that another function turns out to contain
// are removed again.

#include <algorithm>

#include "codegen/analysis/analyze.h"
#include "codegen/graph/codegen_context.h"
#include "codegen/image/guest_words.h"
#include "codegen/log_categories.h"
#include "codegen/analysis/discovery_pass.h"

namespace zav::codegen {
namespace {

struct Segment {
  uint32_t start;
  uint32_t end;     // exclusive
  bool terminated;  // ends with a return or a tail call
};

// Cuts the region after every return and every tail call to a known entry.
std::vector<Segment> splitRegionOnTerminators(const DecodedRegions& store, const AddressRange& region,
                                              const EntrySet& entries) {
  std::vector<Segment> segments;
  uint32_t start = region.start;
  for (uint64_t a = region.start; a < region.end; a += 4) {
    const DecodedInstruction* instruction = store.instructionAt(static_cast<uint32_t>(a));
    if (instruction == nullptr) break;
    const char* terminator = nullptr;
    if (instruction->isBlr()) {
      terminator = "blr";
    } else if (instruction->id == insn::kB && instruction->branchTarget &&
               *instruction->branchTarget != start && entries.contains(*instruction->branchTarget)) {
      terminator = "tail call";
    }
    if (terminator == nullptr || a + 4 <= start) continue;
    const auto end = static_cast<uint32_t>(a + 4);
    CG_LOG_TRACE("GapFill: split segment 0x{:08X}-0x{:08X} ({} at 0x{:08X})", start, end, terminator, a);
    segments.push_back({start, end, true});
    start = end;
  }
  if (start < region.end) segments.push_back({start, region.end, false});
  return segments;
}

// The parts of a code region outside the import thunk table. The thunks'
// first words are the import records (data), and the functions of the
// thunks are the imports themselves.
std::vector<AddressRange> OutsideThunkRange(const BinaryView& view, const AddressRange& region) {
  if (view.import_thunk_start == 0 || view.import_range_end <= region.start ||
      view.import_thunk_start >= region.end) {
    return {region};
  }
  std::vector<AddressRange> parts;
  if (region.start < view.import_thunk_start) parts.push_back({region.start, view.import_thunk_start});
  if (view.import_range_end < region.end) parts.push_back({view.import_range_end, region.end});
  return parts;
}

// A known function's address followed by an address in .rdata: the
// handler and scope words in front of a function with exception data.
bool looksLikeExceptionData(const CodegenContext& context, uint32_t start) {
  const uint8_t* words = ViewBytes(context.view, start, 8);
  const BinaryView::Section* rdata = context.view.findSectionByName(".rdata");
  if (words == nullptr || rdata == nullptr) return false;
  const uint32_t handler = LoadWord(words);
  const uint32_t scope = LoadWord(words + 4);
  if (!context.graph.hasFunction(handler) || !RangeHolds(rdata->address, rdata->size, scope)) return false;
  CG_LOG_TRACE("GapFill: 0x{:08X} looks like exception data (handler=0x{:08X}, scope=0x{:08X}), skipping",
               start, handler, scope);
  return true;
}

// An address range in which a node contains every address.
struct Cover {
  uint32_t start;
  uint64_t end;
  const FunctionNode* node;
};

std::vector<Cover> Covers(const FunctionGraph& graph) {
  std::vector<Cover> covers;
  for (const auto& [address, node] : graph.by_address()) {
    const uint64_t end = RangeEnd(address, node->size);
    const bool whole = node->blocks.empty() || node->authority == FunctionAuthority::kPdata ||
                       node->authority == FunctionAuthority::kConfig;
    if (whole) {
      if (end > address) covers.push_back({address, end, node});
      continue;
    }
    for (const FunctionBlock& block : node->blocks) {
      const uint32_t start = std::max(block.start, address);
      const uint64_t stop = std::min(RangeEnd(block.start, block.size), end);
      if (stop > start) covers.push_back({start, stop, node});
    }
  }
  std::sort(covers.begin(), covers.end(), [](const Cover& a, const Cover& b) { return a.start < b.start; });
  return covers;
}

// The gap functions whose entry another function contains. Any other node
// that contains an entry starts below it, so every such node absorbs it. A
// sweep over the covers in address order keeps, among those begun so far,
// the farthest end and the farthest end of any other node.
std::vector<uint32_t> FindAbsorbed(const FunctionGraph& graph) {
  const std::vector<Cover> covers = Covers(graph);
  struct Reach {
    uint64_t end = 0;
    const FunctionNode* node = nullptr;
  } first, second;
  std::vector<uint32_t> absorbed;
  size_t next = 0;
  for (const auto& [address, node] : graph.by_address()) {
    if (node->authority != FunctionAuthority::kGapFill) continue;
    for (; next < covers.size() && covers[next].start <= address; ++next) {
      const Cover& c = covers[next];
      if (c.node == first.node) {
        first.end = std::max(first.end, c.end);
      } else if (c.end > first.end) {
        second = first;
        first = {c.end, c.node};
      } else if (c.end > second.end) {
        second = {c.end, c.node};
      }
    }
    const uint64_t reach = first.node != node ? first.end : second.end;
    if (reach > address) absorbed.push_back(address);
  }
  return absorbed;
}

void cleanupAbsorbedGapFills(FunctionGraph& graph) {
  const std::vector<uint32_t> absorbed = FindAbsorbed(graph);
  for (const uint32_t address : absorbed) graph.removeFunction(address);
  if (!absorbed.empty()) CG_LOG_TRACE("Analyze: removed {} absorbed GAP_FILL functions", absorbed.size());
}

Expected<void> gapFillCodeRegions(CodegenContext& context) {
  CG_LOG_TRACE("Analyze: checking for uncovered code regions...");
  FunctionGraph& graph = context.graph;
  const EntrySet entries = CollectEntries(graph, {});
  size_t registered = 0;
  for (const AddressRange& code_region : context.code_regions) {
    for (const AddressRange& region : OutsideThunkRange(context.view, code_region)) {
      for (const Segment& segment : splitRegionOnTerminators(*context.decodedRegions(), region, entries)) {
        if (graph.hasFunction(segment.start) || graph.findFunctionContaining(segment.start) != nullptr) continue;
        if (looksLikeExceptionData(context, segment.start)) continue;
        // Code that runs on into the thunk table is the padding in front of
        // it; a function of it would take in the first thunk's record words.
        if (!segment.terminated && segment.end == context.view.import_thunk_start) {
          CG_LOG_TRACE("GapFill: 0x{:08X}-0x{:08X} runs into the import thunks, skipping", segment.start,
                       segment.end);
          continue;
        }
        const uint32_t size = segment.end - segment.start;
        graph.addFunction(segment.start, size, FunctionAuthority::kGapFill);
        CG_LOG_TRACE("GapFill: registered sub_{:08X} (0x{:08X}-0x{:08X}, {} bytes)", segment.start,
                     segment.start, segment.end, size);
        ++registered;
      }
    }
  }
  if (registered != 0) {
    CG_LOG_TRACE("Analyze: registered {} gap functions from {} regions", registered, context.code_regions.size());
  } else {
    CG_LOG_TRACE("Analyze: no uncovered regions found");
  }
  const size_t discovered = RunDiscoveryPass(
      context, CollectEntries(graph, {FunctionAuthority::kGapFill, FunctionAuthority::kHelper}));
  CG_LOG_TRACE("Analyze: discovered blocks for {} gap-filled functions", discovered);
  cleanupAbsorbedGapFills(graph);
  return {};
}

}  // namespace

namespace phases {

Expected<void> GapFill(CodegenContext& context, ProgressReporter*) { return gapFillCodeRegions(context); }

}  // namespace phases
}  // namespace zav::codegen
