#pragma once

#include <cstdint>
#include <optional>

#include "codegen/isa/analysis_decoder.h"

// Operand fields of a host-order PowerPC instruction word, as the pattern
// scanners of analysis read them, and the one definition of sign extension
// and of a branch's target that decoding, analysis and emission share.
namespace zav::codegen::fields {

inline uint8_t Rt(uint32_t word) { return (word >> 21) & 0x1F; }  // also RS
inline uint8_t Ra(uint32_t word) { return (word >> 16) & 0x1F; }
inline uint8_t Rb(uint32_t word) { return (word >> 11) & 0x1F; }
inline uint8_t Sh(uint32_t word) { return (word >> 11) & 0x1F; }
inline uint8_t Mb(uint32_t word) { return (word >> 6) & 0x1F; }
inline uint8_t Me(uint32_t word) { return (word >> 1) & 0x1F; }
inline uint16_t Immediate(uint32_t word) { return word & 0xFFFF; }

// The low `bits` bits of `value` as a signed number (bit bits-1 is the sign);
// bits from 1 to 32, the bits above them are expected clear.
constexpr int32_t SignExtend(uint32_t value, int bits) {
  const uint32_t sign = 1u << (bits - 1);
  return static_cast<int32_t>((value ^ sign) - sign);
}

// Where a branch at `address` with the sign-extended displacement goes: the
// displacement itself when the absolute-address bit (AA) is set, otherwise
// the displacement from the branch, both wrapping at the ends of the 32-bit
// address space.
constexpr uint32_t BranchDestination(uint32_t address, int32_t displacement, bool absolute) {
  return absolute ? static_cast<uint32_t>(displacement) : address + static_cast<uint32_t>(displacement);
}

// The target of a `b`/`ba`/`bl`/`bla` word (primary opcode 18, a 26-bit
// LI||00 displacement) or a `bc` word (primary opcode 16, a 16-bit BD||00
// displacement) at `address`, relative or absolute by its AA bit; none for
// any other word.
constexpr std::optional<uint32_t> BranchTarget(uint32_t address, uint32_t word) {
  const bool absolute = (word & 2) != 0;
  switch (word >> 26) {
    case 18:
      return BranchDestination(address, SignExtend(word & 0x03FFFFFC, 26), absolute);
    case 16:
      return BranchDestination(address, SignExtend(word & 0xFFFC, 16), absolute);
    default:
      return std::nullopt;
  }
}

// rlwinm rA,rS,n,0,31-n with n not 0.
inline bool IsSlwi(const DecodedInstruction& i) {
  return i.id == insn::kRlwinm && Mb(i.word) == 0 && Sh(i.word) != 0 && Me(i.word) == 31 - Sh(i.word);
}
// rlwinm rA,rS,0,n,31 with n not 0.
inline bool IsClrlwi(const DecodedInstruction& i) {
  return i.id == insn::kRlwinm && Sh(i.word) == 0 && Me(i.word) == 31 && Mb(i.word) != 0;
}

// The general-purpose register that the instruction writes, for the loads,
// arithmetic and logical forms the scanners follow; none for the others.
inline std::optional<uint8_t> WrittenRegister(const DecodedInstruction& i) {
  switch (i.id) {
    case insn::kLbz:
    case insn::kLbzx:
    case insn::kLhz:
    case insn::kLhzx:
    case insn::kLwz:
    case insn::kLwzx:
    case insn::kAdd:
    case insn::kAddi:
    case insn::kSubf:
    case insn::kLi:
    case insn::kLis:
      return Rt(i.word);
    case insn::kAnd:
    case insn::kOr:
    case insn::kXor:
    case insn::kSlw:
    case insn::kSrw:
    case insn::kSraw:
    case insn::kSrawi:
    case insn::kMr:
    case insn::kRlwinm:
      return Ra(i.word);
    default:
      return std::nullopt;
  }
}

// A branch (identifiers 1 to 12), system call or trap that is not
// conditional: the pattern scans do not look past one.
inline bool EndsBackwardScan(const DecodedInstruction& i) {
  const bool branch_or_trap = (i.id >= insn::kB && i.id <= insn::kBcctrl) ||
                              (i.id >= insn::kSc && i.id <= insn::kTwi);
  return branch_or_trap && !i.isConditionalBranch();
}

// An address built from a lis high half and an addi (sign-extended and
// added) or ori (ORed) low half.
inline uint32_t CombineHalves(uint32_t high, uint16_t low, bool from_addi) {
  return from_addi ? high + static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(low)))
                   : (high | low);
}

}  // namespace zav::codegen::fields
