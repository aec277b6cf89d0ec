#include "codegen/analysis/hoisted_table_address.h"

#include <vector>

#include "codegen/isa/analysis_decoder.h"
#include "codegen/analysis/gpr_writes.h"
#include "codegen/isa/instruction_fields.h"
#include "codegen/log_categories.h"

namespace zav::codegen {
namespace {

// r0 and r3 to r12: what a callee or a system call may leave changed.
constexpr uint32_t kVolatileGprs = 0x00001FF9;

struct Definition {
  std::optional<uint32_t> lis;   // address of the lis
  std::optional<uint32_t> addi;  // address of the addi
  uint16_t high = 0;
  uint16_t low = 0;
  bool branch_between = false;
};

uint32_t WrittenBy(const DecodedInstruction& i) {
  uint32_t mask = GprWriteMask(i.word);
  if (i.isCall() || i.id == insn::kSc) mask |= kVolatileGprs;
  return mask;
}

// How far the walk from a restore to its return goes.
constexpr int kEpilogueSteps = 64;

// A restore of the register from the stack frame (`lwz reg,d(r1)`) that
// runs on to a `blr`, straight or through unconditional branches inside the
// function (to a shared epilogue): every path through it leaves the
// function, so it never reaches the load with another value.
bool RestoreBeforeReturn(const DecodedInstruction& i, uint8_t reg, const AddressRange& function,
                         const WordReader& word_at) {
  if (i.id != insn::kLwz || fields::Rt(i.word) != reg || fields::Ra(i.word) != 1) return false;
  uint64_t a = uint64_t{i.address} + 4;
  for (int step = 0; step < kEpilogueSteps && function.start <= a && a + 4 <= function.end; ++step) {
    const std::optional<uint32_t> word = word_at(static_cast<uint32_t>(a));
    if (!word) return false;
    const DecodedInstruction next = DecodeInstruction(static_cast<uint32_t>(a), *word);
    if (next.isBlr()) return true;
    if ((WrittenBy(next) & (uint32_t{1} << reg)) != 0) return false;
    if (next.id == insn::kB && next.branchTarget) {
      a = *next.branchTarget;
      continue;
    }
    if (next.isBranch()) return false;
    a += 4;
  }
  return false;
}

}  // namespace

std::optional<uint32_t> HoistedTableAddress(const AddressRange& function, uint8_t reg, const WordReader& word_at) {
  Definition d;
  std::vector<uint32_t> branch_targets;
  for (uint64_t a = function.start; a + 4 <= function.end; a += 4) {
    const auto address = static_cast<uint32_t>(a);
    const std::optional<uint32_t> word = word_at(address);
    if (!word) return std::nullopt;
    const DecodedInstruction i = DecodeInstruction(address, *word);
    if (i.branchTarget) branch_targets.push_back(*i.branchTarget);
    if (d.lis && !d.addi && i.isBranch()) d.branch_between = true;
    if ((WrittenBy(i) & (uint32_t{1} << reg)) == 0) continue;
    const bool lis = i.id == insn::kLis && fields::Rt(i.word) == reg && !d.lis;
    const bool addi = i.id == insn::kAddi && fields::Rt(i.word) == reg && fields::Ra(i.word) == reg && d.lis &&
                      !d.addi && !d.branch_between;
    if (RestoreBeforeReturn(i, reg, function, word_at)) continue;
    if (lis) {
      d.lis = address;
      d.high = fields::Immediate(i.word);
    } else if (addi) {
      d.addi = address;
      d.low = fields::Immediate(i.word);
    } else {
      CG_LOG_TRACE("hoisted table address: r{} also written at 0x{:08X}", reg, address);
      return std::nullopt;
    }
  }
  if (!d.addi) return std::nullopt;
  for (const uint32_t target : branch_targets) {
    if (target > *d.lis && target <= *d.addi) {
      CG_LOG_TRACE("hoisted table address: a branch to 0x{:08X} enters between lis and addi of r{}", target, reg);
      return std::nullopt;
    }
  }
  const uint32_t address = fields::CombineHalves(uint32_t{d.high} << 16, d.low, true);
  CG_LOG_TRACE("hoisted table address: r{} = 0x{:08X} from 0x{:08X} and 0x{:08X}", reg, address, *d.lis, *d.addi);
  return address;
}

}  // namespace zav::codegen
