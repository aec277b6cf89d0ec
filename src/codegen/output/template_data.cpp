/*
 * Converts the analysed program into the JSON that the code templates read. The executable
 * sections are reduced to one address span first, since each function entry is compared with its
 * start. Entries keep the order of `functions`, and addresses and sizes travel as hex text so that
 * templates can print them unchanged.
 */
#include "codegen/output/template_data.h"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "codegen/graph/codegen_context.h"

namespace zav::codegen {
namespace {

using Json = nlohmann::json;

// The executable sections' lowest start and highest end (each end computed
// in 32 bits). Without executable sections the base stays at the largest
// 64-bit value and the end at 0.
struct CodeSpan {
  // The two starting values lose against the first executable section in min and max.
  uint64_t base = std::numeric_limits<uint64_t>::max();
  uint64_t end = 0;
};

// Gaps count as part of the span: code at 0x82000000 of size 0x1000 and at 0x82010000 of size
// 0x2000 gives 0x82000000 to 0x82012000.
CodeSpan FindCodeSpan(const BinaryView& view) {
  CodeSpan range;
  for (const BinaryView::Section& section : view.sections) {
    if (!section.executable) continue;
    range.base = std::min<uint64_t>(range.base, section.address);
    range.end = std::max<uint64_t>(range.end, static_cast<uint32_t>(section.address + section.size));
  }
  return range;
}

std::string Hex(uint64_t value) { return fmt::format("0x{:X}", value); }

// Templates see only the switches listed here, under these keys.
Json ConfigFlags(const CodegenConfig& config) {
  return {
      {"skip_lr", config.skip_lr},
      {"ctr_as_local", config.ctr_as_local},
      {"xer_as_local", config.xer_as_local},
      {"reserved_as_local", config.reserved_as_local},
      {"skip_msr", config.skip_msr},
      {"cr_as_local", config.cr_as_local},
      {"non_argument_as_local", config.non_argument_as_local},
      {"non_volatile_as_local", config.non_volatile_as_local},
  };
}

}  // namespace

Json BuildTemplateData(const CodegenContext& context, const std::vector<const FunctionNode*>& functions,
                       const std::unordered_map<uint32_t, std::string>& zavcrt_names) {
  const CodeSpan code = FindCodeSpan(context.view);
  Json entries = Json::array();
  // Reserving on the underlying array avoids regrowth, and so moving entries, while it is filled.
  entries.get_ref<Json::array_t&>().reserve(functions.size());
  for (const FunctionNode* node : functions) {
    const auto zavcrt = zavcrt_names.find(node->address);
    std::string name;
    // The first match wins: a runtime-library name, the entry point's fixed name, the node's own
    // name, then one made from the address, such as "sub_82001000". The entry point is therefore
    // "xstart" even if its node has a name.
    if (zavcrt != zavcrt_names.end()) {
      name = zavcrt->second;
    } else if (node->address == context.image.entry_point) {
      name = "xstart";
    } else if (!node->name.empty()) {
      name = node->name;
    } else {
      name = fmt::format("sub_{:08X}", node->address);
    }
    // Filled member by member: an initializer list would copy every value.
    Json& entry = entries.emplace_back(Json::object());
    entry["address"] = Hex(node->address);
    entry["name"] = std::move(name);
    entry["is_zavcrt"] = zavcrt != zavcrt_names.end();
    // Without executable sections the base is the largest 64-bit value, so this is true for every
    // function.
    entry["below_code_base"] = uint64_t{node->address} < code.base;
    entry["is_import"] = node->authority == FunctionAuthority::kImport;
  }
  return {
      {"project", context.config.project_name},
      {"image_base", Hex(context.view.base)},
      {"image_size", Hex(context.view.image_size)},
      {"code_base", Hex(code.base)},
      {"code_size", Hex(code.end - code.base)},
      {"zavcrt_heap", context.config.zavcrt.contains("RtlAllocateHeap") ? 1 : 0},
      {"thunk_reserve_size", Hex(0x10000)},
      {"has_dll_modules", context.has_dll_modules},
      {"is_dll", context.is_dll},
      {"config_flags", ConfigFlags(context.config)},
      {"functions", std::move(entries)},
      {"recomp_files", Json::array()},
  };
}

}  // namespace zav::codegen
