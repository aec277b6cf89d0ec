// The Discover phase: discovery passes to a fixed point, then the guest's
// virtual tables, then passes again.

#include "codegen/analysis/analyze.h"
#include "codegen/analysis/discovery_pass.h"
#include "codegen/analysis/vtable_scanner.h"
#include "codegen/config/codegen_flags.h"
#include "codegen/graph/codegen_context.h"
#include "codegen/log_categories.h"

namespace zav::codegen {
namespace {

// Grows the function graph by repeated discovery passes until its size stops changing, a pass
// returns zero or the iteration limit is reached. Slots of virtual tables that are not yet
// functions are then added, and if there were any, a second loop of passes, with a limit of its
// own, follows what they lead to. The graph in the context carries all results from pass to pass.
size_t NodeCount(const CodegenContext& context) { return context.graph.size(); }

// Every virtual-table slot that is not yet a function becomes one.
size_t AddVirtualFunctions(CodegenContext& context) {
  const std::vector<VTableInfo> tables = VTableScanner(&context.view).scan();
  size_t added = 0;
  for (const VTableInfo& table : tables) {
    for (const uint32_t slot : table.slots) {
      if (context.graph.hasFunction(slot) || InThunkRange(context.view, slot)) continue;
      context.graph.addFunction(slot, 4, FunctionAuthority::kVtable);
      ++added;
    }
  }
  CG_LOG_TRACE("Analyze: VTable scan found {} vtables, {} new functions", tables.size(), added);
  return added;
}

// Entries are collected anew for each pass, so functions added by the previous one take part.
size_t Pass(CodegenContext& context) {
  return RunDiscoveryPass(context, CollectEntries(context.graph, {FunctionAuthority::kHelper}));
}

Expected<void> discoverAllFunctions(CodegenContext& context) {
  CG_LOG_TRACE("Analyze: starting iterative discovery...");
  const uint32_t limit = flag_max_discovery_iterations();
  size_t previous_start = 0;
  bool ran_out = true;
  for (uint32_t i = 1; i <= limit; ++i) {
    const size_t start = NodeCount(context);
    // Equal sizes at the start of two rounds mean the pass between them added nothing.
    if (i > 1 && start == previous_start) {
      CG_LOG_DEBUG("Analyze: fixed point at iteration {} ({} functions)", i, start);
      ran_out = false;
      break;
    }
    previous_start = start;
    if (Pass(context) == 0) {
      ran_out = false;
      break;
    }
  }
  CG_LOG_TRACE("Analyze: {} functions after call graph expansion", NodeCount(context));

  const size_t before_tables = NodeCount(context);
  if (AddVirtualFunctions(context) != 0) {
    // After a settled first loop this count predates the new slots, so their addition alone does
    // not look like a standstill. If the limit cut the loop short, the size before its last pass
    // is used.
    size_t remembered = ran_out ? previous_start : before_tables;
    for (uint32_t i = 0; i < flag_max_vtable_iterations(); ++i) {
      const size_t taken = Pass(context);
      const size_t after = NodeCount(context);
      if (taken == 0 || after == remembered) break;
      remembered = after;
    }
  }
  CG_LOG_TRACE("Analyze: {} total functions after vtable scan", NodeCount(context));
  return {};
}

}  // namespace

namespace phases {

Expected<void> Discover(CodegenContext& context, ProgressReporter*) { return discoverAllFunctions(context); }

}  // namespace phases
}  // namespace zav::codegen
