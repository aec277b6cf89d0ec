/*
 * Tells whether the switch index survives in its register, scanning `passed` in two phases split
 * at the table load: up to the load any write to the register fails, beyond it only an in-place
 * rotate by a nonzero amount does.
 */
#include "codegen/jump_table_index.h"

#include "codegen/instruction_fields.h"

namespace zav::codegen {

IndexAtBctr IndexRegisterAtBctr(std::span<const DecodedInstruction> passed, uint32_t load, uint8_t index) {
  bool reached_load = false;
  for (const DecodedInstruction& i : passed) {
    const bool writes_index = fields::WrittenRegister(i) == index;
    if (!reached_load) {
      // Tested before the load check, so a load that overwrites its own index register fails too.
      if (writes_index) return {false, i.address};
      reached_load = i.address == load;
      continue;
    }
    if ((i.id == insn::kCmpi || i.id == insn::kCmpli) && fields::Ra(i.word) == index) break;
    if (!writes_index) continue;
    const bool shifts_in_place = i.id == insn::kRlwinm && fields::Rt(i.word) == index && fields::Sh(i.word) != 0;
    if (shifts_in_place) return {false, i.address};
    break;
  }
  return {};
}

}  // namespace zav::codegen
