#pragma once

#include <cstddef>
#include <initializer_list>

#include "codegen/function_graph.h"
#include "codegen/function_scanner.h"

// The discovery pass that the Discover and GapFill phases share.
namespace zav::codegen {

class BinaryView;
class CodegenContext;

// Whether the address lies in the import thunk table (from the lowest thunk
// to the end of its section): the thunks' words are the imports' records,
// not code that discovery or gap filling may turn into functions.
bool InImportThunkRange(const BinaryView& view, uint32_t address);

// The entries of every node whose authority is not one of `excluded`.
EntrySet CollectEntries(const FunctionGraph& graph, std::initializer_list<FunctionAuthority> excluded);

// Takes up every node that is still registered: imports are marked
// discovered, the others get their blocks, jump tables, call targets and
// branch edges. Returns how many nodes it took up.
size_t RunDiscoveryPass(CodegenContext& context, const EntrySet& known_entries);

}  // namespace zav::codegen
