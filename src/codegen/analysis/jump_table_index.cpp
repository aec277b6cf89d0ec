#include "codegen/analysis/jump_table_index.h"

#include "codegen/isa/instruction_fields.h"

namespace zav::codegen {
namespace {

bool Reads(const DecodedInstruction& load, uint8_t index) {
  return fields::Ra(load.word) == index || fields::Rb(load.word) == index;
}

// Word and halfword loads take the index scaled to a byte offset, and so
// does the add that sums the address a word is then loaded from.
bool TakesScaledIndex(const DecodedInstruction& load) {
  return load.id == insn::kLwzx || load.id == insn::kLhzx || load.id == insn::kAdd;
}

bool ShiftsInPlace(const DecodedInstruction& i, uint8_t index) {
  return i.id == insn::kRlwinm && fields::Rt(i.word) == index && fields::Sh(i.word) != 0;
}

}  // namespace

IndexAtBctr IndexRegisterAtBctr(std::span<const DecodedInstruction> passed, uint32_t load, uint8_t index) {
  bool reached_load = false;
  // Whether the walk has passed the instruction that reads the index for
  // the table: a byte load itself, or the shift that scales the index for
  // a wider one.
  bool index_read = false;
  for (const DecodedInstruction& i : passed) {
    const bool writes_index = fields::WrittenRegister(i) == index;
    if (!reached_load) {
      if (writes_index) return {false, i.address};
      if (i.address != load) continue;
      reached_load = true;
      if (Reads(i, index)) {
        // The register holds the byte offset of the entry, not the case.
        if (TakesScaledIndex(i)) return {false, i.address};
        index_read = true;
      }
      continue;
    }
    if (!index_read) {
      // Between the scaling and the load a write of the register clobbers
      // the index; a mask in the scaling leaves the register unmasked.
      if (writes_index) return {false, i.address};
      if (i.id == insn::kRlwinm && fields::Rt(i.word) == index) {
        if (!fields::IsSlwi(i)) return {false, i.address};
        index_read = true;
      }
      continue;
    }
    if ((i.id == insn::kCmpi || i.id == insn::kCmpli) && fields::Ra(i.word) == index) break;
    if (!writes_index) continue;
    if (ShiftsInPlace(i, index)) return {false, i.address};
    break;
  }
  return {};
}

}  // namespace zav::codegen
