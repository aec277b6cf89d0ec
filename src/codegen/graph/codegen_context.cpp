/*
 * Moves the whole state of a recompilation from one context to another and builds its store of
 * decoded regions.
 */
#include "codegen/graph/codegen_context.h"

#include <utility>

namespace zav::codegen {

CodegenContext::CodegenContext(BinaryView&& image, CodegenConfig&& configuration)
    : view(std::exchange(image, {})), config(std::exchange(configuration, {})) {}

// The members start from their defaults and the assignment then fills them, so a member added to
// the class has to be added to operator= for both kinds of move.
CodegenContext::CodegenContext(CodegenContext&& other) { *this = std::move(other); }

CodegenContext& CodegenContext::operator=(CodegenContext&& other) {
  if (this == &other) return *this;
  graph = std::exchange(other.graph, {});
  errors = std::exchange(other.errors, {});
  code_regions = std::exchange(other.code_regions, {});
  data_regions = std::exchange(other.data_regions, {});
  pdata_sizes = std::exchange(other.pdata_sizes, {});
  view = std::exchange(other.view, {});
  config = std::exchange(other.config, {});
  analysis = std::exchange(other.analysis, {});
  decoded_regions = std::exchange(other.decoded_regions, {});
  export_resolver = other.export_resolver;
  output_base = std::exchange(other.output_base, {});
  is_dll = other.is_dll;
  has_dll_modules = other.has_dll_modules;
  image = std::exchange(other.image, {});
  return *this;
}

void CodegenContext::buildDecodedRegions() {
  // The assignment destroys any previous store, so graph nodes that point into it must not be used
  // afterwards.
  decoded_regions = std::make_unique<DecodedRegions>(&view);
  decoded_regions->decodeAll();
}

}  // namespace zav::codegen
