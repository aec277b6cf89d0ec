#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "codegen/graph/function_graph.h"
#include "codegen/analysis/function_scanner.h"

// The discovery pass that the Discover and GapFill phases share.
namespace zav::codegen {

class BinaryView;
class CodegenContext;

// Whether the address lies among the import thunks, where no function is
// added.
bool InThunkRange(const BinaryView& view, uint32_t address);

// The entries of every node whose authority is not one of `excluded`.
EntrySet CollectEntries(const FunctionGraph& graph, std::initializer_list<FunctionAuthority> excluded);

// Takes up every node that is still registered: imports are marked
// discovered, the others get their blocks, jump tables, call targets and
// branch edges. Returns how many nodes it took up.
size_t RunDiscoveryPass(CodegenContext& context, const EntrySet& known_entries);

}  // namespace zav::codegen
