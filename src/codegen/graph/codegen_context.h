#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "codegen/image/address_range.h"
#include "codegen/graph/analysis_errors.h"
#include "codegen/image/binary_view.h"
#include "codegen/config/config.h"
#include "codegen/isa/decoded_regions.h"
#include "codegen/graph/function_graph.h"

namespace zav::runtime {
class ExportResolver;
}

namespace zav::codegen {

// Bookkeeping that the analysis phases share.
struct AnalysisState {
  uint32_t entry_address = 0;  // the function starting here is emitted as xstart
  // Parent function -> addresses of its chunks.
  std::unordered_map<uint32_t, std::vector<uint32_t>> chunk_lists;
  // The register save and restore helpers, in the order __restgprlr_,
  // __savegprlr_, __restfpr_, __savefpr_, __restvmx_ (14), __savevmx_ (14),
  // __restvmx_ (64), __savevmx_ (64); 0 when not found.
  std::array<uint32_t, 8> helper_addresses{};
  std::unordered_map<uint32_t, uint32_t> not_code_ranges;  // address -> byte size
  std::unordered_set<uint32_t> indirect_call_hints;
  std::vector<uint32_t> exception_handler_funcs;
  std::vector<uint32_t> eh_funclets;
};

// What the image is: its format ("xex") and where it lies.
struct ImageDescription {
  std::string format;
  uint64_t base = 0;
  uint64_t entry_point = 0;
  uint64_t size = 0;
};

// Everything the recompilation of one guest executable needs. Node records
// of the graph point into the decoded regions and at each other, so the
// context outlives every use of its nodes; that storage stays in place when
// the context is moved. Moved, never copied.
class CodegenContext {
 public:
  CodegenContext() = default;
  // Takes over the view and the configuration; the arguments are left empty.
  CodegenContext(BinaryView&& image, CodegenConfig&& configuration);
  // Moves every member; the source is left empty (the resolver pointer and
  // the two DLL flags are copied).
  CodegenContext(CodegenContext&& other);
  CodegenContext& operator=(CodegenContext&& other);
  CodegenContext(const CodegenContext&) = delete;
  CodegenContext& operator=(const CodegenContext&) = delete;

  // Decodes the view's sections into a new store, replacing the previous one.
  void buildDecodedRegions();
  // Null until buildDecodedRegions has run.
  const DecodedRegions* decodedRegions() const { return decoded_regions.get(); }

  FunctionGraph graph;
  AnalysisErrors errors;
  std::vector<AddressRange> code_regions;
  std::vector<AddressRange> data_regions;
  std::unordered_map<uint32_t, uint32_t> pdata_sizes;  // function address -> byte size
  BinaryView view;
  CodegenConfig config;
  AnalysisState analysis;
  std::unique_ptr<DecodedRegions> decoded_regions;
  const runtime::ExportResolver* export_resolver = nullptr;  // borrowed; may be null
  std::filesystem::path output_base;
  bool is_dll = false;
  bool has_dll_modules = false;
  ImageDescription image;
};

}  // namespace zav::codegen
