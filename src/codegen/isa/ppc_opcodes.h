#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "codegen/isa/ppc_operands.h"

namespace zav::codegen::ppc {

// One row of the opcode table. A word matches when (word & mask) == opcode,
// the entry shares a dialect bit with the decoder and no operand extractor
// marks the word invalid.
struct OpcodeEntry {
  const char* mnemonic;  // extended mnemonics and hint suffixes included
  uint32_t opcode;
  uint32_t mask;
  uint32_t flags;       // dialect bits
  uint8_t operands[8];  // Operand indices in assembler order, ended by 0
  uint32_t id;          // builder identifier, shared by every form of a base mnemonic
};

// The opcode table, grouped by primary opcode in ascending order. Within a
// primary opcode the first matching entry wins, so extended mnemonics stand
// before the base forms they specialise.
std::span<const OpcodeEntry> OpcodeTable();

// The mnemonic without one trailing branch hint ("+" or "-") and then one
// trailing record-form ".".
constexpr std::string_view BaseMnemonic(std::string_view mnemonic) {
  if (!mnemonic.empty() && (mnemonic.back() == '+' || mnemonic.back() == '-')) mnemonic.remove_suffix(1);
  if (!mnemonic.empty() && mnemonic.back() == '.') mnemonic.remove_suffix(1);
  return mnemonic;
}

// Builder identifiers number the distinct base mnemonics from 1 in the order
// of their first appearance in the table. 0 when no entry has that base.
uint32_t BuilderIdOf(std::string_view base_mnemonic);

// The largest identifier of a table entry.
uint32_t LastTableBuilderId();

// Identifiers outside the table for the vector-128 halfword unpacks, which
// share their encodings with vupkhsb128 and vupklsb128 (VA128 field 96).
uint32_t Vupkhsh128BuilderId();
uint32_t Vupklsh128BuilderId();

}  // namespace zav::codegen::ppc
