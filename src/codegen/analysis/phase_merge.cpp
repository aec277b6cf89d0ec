// The Merge phase: waiting jumps resolved in rounds, exception handlers
// marked as sharing registers, and every ready function sealed.

#include "codegen/analysis/analyze.h"
#include "codegen/graph/codegen_context.h"
#include "codegen/config/codegen_flags.h"
#include "codegen/log_categories.h"

namespace zav::codegen {
namespace {

// Resolves the jumps of pending functions in rounds, until a round resolves nothing or the limit
// is reached, because one resolution can make another possible. Exception handler ranges are
// collected next, and only then are the ready functions sealed. Functions still pending at the end
// are logged, and the phase succeeds regardless.
Expected<void> mergeAndSeal(CodegenContext& context) {
  CG_LOG_TRACE("Analyze: resolving jumps and sealing functions...");
  FunctionGraph& graph = context.graph;
  uint32_t iterations = 0;
  size_t total_resolved = 0;
  for (uint32_t i = 1; i <= flag_max_resolve_iterations(); ++i) {
    iterations = i;
    // Addresses are copied first, so that resolving works from a fixed list while the set of
    // pending functions changes.
    std::vector<uint32_t> pending;
    for (const FunctionNode* node : graph.getPendingFunctions()) pending.push_back(node->address);
    size_t resolved = 0;
    for (const uint32_t address : pending) resolved += graph.tryResolveFunction(address);
    total_resolved += resolved;
    if (resolved == 0) break;
  }
  if (const size_t shared = graph.collectExceptionHandlerRanges(); shared != 0) {
    CG_LOG_DEBUG("Analyze: {} functions share registers with an SEH funclet", shared);
  }
  const size_t sealed = graph.sealAllReady();
  const size_t still_pending = graph.countPendingFunctions();
  CG_LOG_TRACE("Analyze: {} iterations, resolved={}, sealed={}/{}", iterations, total_resolved, sealed,
               graph.size());
  if (still_pending != 0) {
    CG_LOG_DEBUG("Analyze: {} functions still PENDING with unresolved jumps", still_pending);
  }
  return {};
}

}  // namespace

namespace phases {

Expected<void> Merge(CodegenContext& context, ProgressReporter*) { return mergeAndSeal(context); }

}  // namespace phases
}  // namespace zav::codegen
