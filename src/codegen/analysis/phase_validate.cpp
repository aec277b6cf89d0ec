// The Validate phase: declared functions compared with what analysis found,
// and every direct branch out of a function checked for a target.

#include <algorithm>

#include <fmt/format.h>

#include "codegen/analysis/analyze.h"
#include "codegen/graph/codegen_context.h"
#include "codegen/image/guest_words.h"
#include "codegen/isa/instruction_fields.h"
#include "codegen/log_categories.h"
#include "codegen/analysis/discovery_pass.h"
#include "zav/error_codes.h"

namespace zav::codegen {
namespace {

// Mismatches are only logged here; none of them is added to the context's errors, so they cannot
// fail the phase.
void validateConfigBoundaries(const CodegenContext& context) {
  const FunctionGraph& graph = context.graph;
  std::vector<uint32_t> declared;
  for (const auto& [address, function] : context.config.functions) {
    // Entries with a parent are left out, so they are not expected to be entry points of their
    // own. Sorting the rest gives the log a stable address order.
    if (function.parent == 0) declared.push_back(address);
  }
  std::sort(declared.begin(), declared.end());
  for (const uint32_t address : declared) {
    const FunctionNode* node = graph.getFunction(address);
    if (node == nullptr) {
      CG_LOG_WARN("[functions] 0x{:08X} is not a function entry point", address);
      continue;
    }
    // When another source decided this function, the declared size is not compared with the graph.
    if (node->authority != FunctionAuthority::kConfig) {
      CG_LOG_WARN("[functions] 0x{:08X} outranked by {}", address, AuthorityName(node->authority));
      continue;
    }
    const uint32_t size = context.config.functions.at(address).sizeAt(address);
    if (size == 0) continue;
    const uint64_t end = RangeEnd(address, size);
    // upper_bound steps past the function's own entry, and the end is exclusive. For 0x1000 with
    // size 0x40, an entry at 0x103C is reported and one at 0x1040 is not.
    for (auto it = graph.by_address().upper_bound(address); it != graph.by_address().end() && it->first < end;
         ++it) {
      const FunctionAuthority other = it->second->authority;
      if (other == FunctionAuthority::kHelper || other == FunctionAuthority::kPdata) {
        CG_LOG_DEBUG("[functions] 0x{:08X} size 0x{:X} contains {} 0x{:08X}", address, size, AuthorityName(other),
                     it->first);
      } else {
        CG_LOG_WARN("[functions] 0x{:08X} size 0x{:X} split by {} entry point 0x{:08X}", address, size,
                    AuthorityName(other), it->first);
      }
    }
  }
}

// The branch addresses of the function's call and tail-call edges, sorted.
std::vector<uint32_t> EdgeSources(const FunctionNode& node) {
  std::vector<uint32_t> sources;
  sources.reserve(node.calls.size() + node.tail_calls.size());
  for (const CallEdge& edge : node.calls) sources.push_back(edge.from);
  for (const CallEdge& edge : node.tail_calls) sources.push_back(edge.from);
  std::sort(sources.begin(), sources.end());
  return sources;
}

// Totals for the trace line only. `branches` includes those that stay inside their function, while
// `verified` counts just those leaving it through a recorded edge, so the two normally differ
// without any error.
struct BranchCounts {
  size_t functions = 0;
  size_t branches = 0;
  size_t verified = 0;
};

// A branch out of the function ends in one of three ways: an error when its target is neither an
// entry nor inside a function, verified when an edge starts at its address, or an error when the
// target is an entry that no function contains and no edge was recorded. A target inside some
// function but without an edge passes uncounted.
void CheckBranch(const CodegenContext& context, const EntrySet& entries, const FunctionNode& node,
                 const std::vector<uint32_t>& edges, uint32_t address, uint32_t word, BranchCounts& counts,
                 AnalysisErrors& errors) {
  ++counts.branches;
  // The dereference relies on the caller having matched the word as a relative branch first.
  const uint32_t target = *fields::BranchTarget(address, word);  // a relative b or bl word
  const char* kind = (word & 1) != 0 ? "bl" : "b";
  // Whatever the function contains lies in its range.
  if (RangeHolds(node.address, node.size, target)) return;
  // Whether a function contains the target is asked only when the answer
  // matters: a target that is an entry reached through a recorded edge is
  // verified without it.
  const FunctionGraph& graph = context.graph;
  const auto contained = [&] { return graph.findFunctionContaining(target) != nullptr; };
  const bool entry = entries.contains(target);
  if (!entry && !contained()) {
    errors.Add(AnalysisErrorKind::UnresolvedCall, target, address,
               fmt::format("{} 0x{:08X} from 0x{:08X} - target not in any function", kind, target, address));
    return;
  }
  // Edges are matched by the address of the branch alone; the edge's own target is not compared.
  if (std::binary_search(edges.begin(), edges.end(), address)) {
    ++counts.verified;
  } else if (entry && !contained()) {
    errors.Add(AnalysisErrorKind::UnresolvedCall, target, address,
               fmt::format("{} 0x{:08X} from 0x{:08X} in {} - no CallEdge recorded", kind, target, address,
                           node.name));
  }
}

Expected<void> validateGraph(CodegenContext& context) {
  CG_LOG_TRACE("Analyze: validating call graph...");
  validateConfigBoundaries(context);
  BranchCounts counts;
  // The graph does not change while it is checked: its entries, sorted, are
  // searched faster than its map.
  const EntrySet entries = CollectEntries(context.graph, {});
  for (const auto& [address, node] : context.graph.by_address()) {
    ++counts.functions;
    const std::vector<uint32_t> edges = EdgeSources(*node);
    for (const FunctionBlock& block : node->blocks) {
      // A block that is empty or has no bytes in the view is passed over, so its branches are
      // neither counted nor reported.
      const uint8_t* bytes = block.size != 0 ? ViewBytes(context.view, block.start, block.size) : nullptr;
      if (bytes == nullptr) continue;
      // The offset grows only while a whole word is left, so the unsigned subtraction cannot wrap.
      // A block of 10 bytes is read at 0 and 4, and the last 2 bytes are ignored.
      for (uint32_t offset = 0; block.size - offset >= 4; offset += 4) {
        const uint32_t word = LoadWord(bytes + offset);
        // The mask keeps the six opcode bits and the absolute-address bit but not the link bit. So
        // 0x48000001 (bl) passes, while 0x48000002 (an absolute branch) and conditional branches,
        // which have another opcode, do not.
        if ((word & 0xFC000002) != 0x48000000) continue;
        CheckBranch(context, entries, *node, edges, block.start + offset, word, counts, context.errors);
      }
    }
  }
  CG_LOG_TRACE("Analyze: checked {} branches in {} functions, verified {} edges", counts.branches,
               counts.functions, counts.verified);
  // This looks at the whole error list of the context, so errors recorded before this phase fail
  // it too. The message below counts unresolved calls only and can show a smaller number than the
  // log line.
  if (context.errors.empty()) {
    CG_LOG_TRACE("Analyze: all calls resolve");
    return {};
  }
  CG_LOG_ERROR("Analyze: found {} errors", context.errors.size());
  context.errors.PrintReport();
  return MakeError(error_code::kInconsistentProject, "Validation failed: {} unresolved calls",
                   context.errors.Count(AnalysisErrorKind::UnresolvedCall));
}

}  // namespace

namespace phases {

Expected<void> Validate(CodegenContext& context, ProgressReporter*) { return validateGraph(context); }

}  // namespace phases
}  // namespace zav::codegen
