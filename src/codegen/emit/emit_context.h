#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>

namespace zav::runtime {
class ExportResolver;
}

namespace zav::codegen {

class BinaryView;
class CodegenContext;
class FunctionNode;
class GraphIndex;
struct CodegenConfig;

// What the code writer hands to the emission of every function of one
// executable. Everything is borrowed; emission only reads the record and adds
// names to `referenced_functions`.
struct EmitContext {
  const BinaryView* view = nullptr;
  const CodegenConfig* config = nullptr;
  CodegenContext* context = nullptr;  // its graph answers the questions about call targets
  uint32_t entry_address = 0;         // the function starting here is emitted as xstart
  const runtime::ExportResolver* export_resolver = nullptr;  // may be null
  // Every function name the emitted text calls or refers to; null: not collected.
  std::unordered_set<std::string>* referenced_functions = nullptr;
  // The graph's entries for the lookups of emission, made once the graph no
  // longer changes; null: emission asks the graph.
  const GraphIndex* graph_index = nullptr;
};

// The name a function is defined and called under: xstart at the entry
// address, else its name, else sub_XXXXXXXX of its address.
std::string EmittedName(const FunctionNode& node, const EmitContext& context);

}  // namespace zav::codegen
