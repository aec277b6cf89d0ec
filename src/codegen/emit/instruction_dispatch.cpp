/*
 * Finds the builder that translates a decoded instruction and runs it. The families' rows are
 * gathered into a map keyed by identifier, then copied into a vector indexed by it; both are built
 * once, on first use. Dispatch adjusts the identifier by the operands before it indexes the
 * vector, and writes a placeholder into the output when no builder is there.
 */
#include "codegen/emit/instruction_dispatch.h"

#include <unordered_map>
#include <vector>

#include "codegen/builders/arithmetic.h"
#include "codegen/builders/compare.h"
#include "codegen/builders/control_flow.h"
#include "codegen/builders/float.h"
#include "codegen/builders/load_store.h"
#include "codegen/builders/logical.h"
#include "codegen/builders/system.h"
#include "codegen/builders/vector.h"
#include "codegen/log_categories.h"
#include "codegen/isa/ppc_opcodes.h"

namespace zav::codegen {
namespace {

// The builder families; each adds its rows here.
constexpr BuilderFamily* kFamilies[] = {
    ControlFlowBuilders,
    CompareBuilders,
    ArithmeticBuilders,
    LogicalBuilders,
    FloatBuilders,
    LoadStoreBuilders,
    SystemBuilders,
    VectorMemoryBuilders,
    VectorArithmeticBuilders,
    VectorPermuteBuilders,
    VectorD3dBuilders,
    VectorCompareBuilders,
};

const std::unordered_map<uint32_t, InstructionBuilder*>& DispatchMap() {
  static const auto map = [] {
    std::unordered_map<uint32_t, InstructionBuilder*> built;
    for (BuilderFamily* family : kFamilies) {
      for (const BuilderRow& row : family()) {
        const uint32_t id = RowBuilderId(row);
        // Leaving the row out keeps slot 0 of the table null, so identifier 0 takes the
        // unimplemented path.
        if (id == 0) {
          CG_LOG_ERROR("Builder row {} names no opcode-table mnemonic", row.mnemonic);
          continue;
        }
        // emplace keeps the first row for an identifier, so among duplicates the family listed
        // earlier in kFamilies wins.
        built.emplace(id, row.builder);
      }
    }
    return built;
  }();
  return map;
}

// The map again as a table by identifier: the lookup at every instruction
// is an index, not a search through a large table.
const std::vector<InstructionBuilder*>& DispatchTable() {
  static const auto table = [] {
    std::vector<InstructionBuilder*> built;
    for (const auto& [id, builder] : DispatchMap()) {
      // The map has no fixed order: identifiers 5 then 3 make six slots, and the second fits
      // without growing. Gaps stay null, which dispatch reads as no builder.
      if (id >= built.size()) built.resize(id + 1, nullptr);
      built[id] = builder;
    }
    return built;
  }();
  return table;
}

}  // namespace

uint32_t RowBuilderId(const BuilderRow& row) {
  // These two rows are stored under the same identifiers that EffectiveBuilderId returns, so a
  // redirected instruction finds them.
  if (row.mnemonic == "vupkhsh128") return ppc::Vupkhsh128BuilderId();
  if (row.mnemonic == "vupklsh128") return ppc::Vupklsh128BuilderId();
  return ppc::BuilderIdOf(row.mnemonic);
}

uint32_t EffectiveBuilderId(uint32_t builder_id, const ppc::PpcDecoded& insn) {
  static const uint32_t kHighBytes = ppc::BuilderIdOf("vupkhsb128");
  static const uint32_t kLowBytes = ppc::BuilderIdOf("vupklsb128");
  // Other instructions may hold 96 here too; they pass both comparisons and keep their identifier.
  if (insn.operands[2] != 96) return builder_id;
  if (builder_id == kHighBytes) return ppc::Vupkhsh128BuilderId();
  if (builder_id == kLowBytes) return ppc::Vupklsh128BuilderId();
  return builder_id;
}

std::span<BuilderFamily* const> BuilderFamilies() { return kFamilies; }

bool DispatchInstruction(uint32_t builder_id, BuilderContext& context) {
  const std::vector<InstructionBuilder*>& table = DispatchTable();
  const uint32_t id = EffectiveBuilderId(builder_id, *context.insn);
  if (id < table.size() && table[id] != nullptr) return table[id](context);
  const std::string_view mnemonic = context.mnemonic();
  CG_LOG_WARN("Unimplemented: {} at 0x{:08X}", mnemonic, context.address);
  context.emit("\t// UNIMPLEMENTED: {}", mnemonic);
  context.emit("\tZAV_UNIMPLEMENTED(0x{:X}, \"{}\");", context.address, mnemonic);
  return true;
}

}  // namespace zav::codegen
