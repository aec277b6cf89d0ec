/*
 * Turns one line of assembly text into an instruction word by using the disassembler's opcode and
 * operand tables in reverse. EncodeInstruction separates the mnemonic from the operands, parses
 * these to integers and ORs their bits into the opcode of the matching table entry. It then
 * disassembles the word and accepts it only if the same mnemonic and operand fields come back.
 * Failures are returned as errors that quote the text.
 */
#pragma once

// Encoding instructions from their text, for the VMX128 forms that the
// assembler does not know.

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "codegen/isa/ppc_disassembler.h"
#include "codegen/isa/ppc_opcodes.h"
#include "zav/error.h"
#include "zav/error_codes.h"

namespace zav::codegen::testing_support {
namespace encoder_detail {

// Runs of spaces and tabs count as one separator, so no empty word is returned. The words are
// views into `text`, which has to outlive them.
inline std::vector<std::string_view> Words(std::string_view text) {
  std::vector<std::string_view> words;
  for (size_t i = 0; i < text.size();) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    const size_t start = i;
    while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
    if (i > start) words.push_back(text.substr(start, i - start));
  }
  return words;
}

// The prefixes are removed in a fixed order: register letter, sign, then 0x. std::from_chars
// accepts neither a 0x prefix nor, for an unsigned value, a minus sign. "v5" gives 5 and "-0x10"
// gives -16.
inline zav::Expected<int64_t> ParseOperand(std::string_view text) {
  if (!text.empty() && (text.front() == 'v' || text.front() == 'r')) text.remove_prefix(1);
  const bool negative = !text.empty() && text.front() == '-';
  if (negative) text.remove_prefix(1);
  int base = 10;
  if (text.starts_with("0x") || text.starts_with("0X")) {
    text.remove_prefix(2);
    base = 16;
  }
  uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // from_chars stops quietly at the first character it cannot use, so the end has to be checked as
  // well: "12z" would otherwise pass as 12. A lone "v" is empty by now and is rejected too.
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
    return zav::MakeError(zav::error_code::kInvalidInput, "bad operand '{}'", text);
  }
  return negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
}

// The bits of operand kind `kind` holding `value`.
inline uint32_t Insert(uint8_t kind, uint32_t value) {
  // A VMX128 register number has seven bits, of which the low five sit in the usual field and the
  // rest elsewhere in the word. Register 100 is 0x64, low part 4 and high part 3: as VD128 it
  // gives 0x0080000C, as VA128 0x00040420 and as VB128 0x00002003. Other kinds are one contiguous
  // field, masked and then shifted.
  switch (kind) {
    case ppc::kVD128: return (value & 0x1F) << 21 | (value >> 5 & 3) << 2;
    case ppc::kVA128:
    case ppc::kVA128OPT: return (value & 0x1F) << 16 | (value & 0x20) | (value & 0x40) << 4;
    case ppc::kVB128: return (value & 0x1F) << 11 | (value >> 5 & 3);
    case ppc::kVPERM128: return (value & 0x1F) << 16 | (value & 0xE0) << 1;
    default: {
      const ppc::OperandDesc& desc = ppc::OperandTable()[kind];
      return (value & desc.bitm) << desc.shift;
    }
  }
}

// Has to be asked before Insert. The split kinds have their own cases there; any other kind must
// have a shift that is not negative and no extract function, since Insert knows only a mask and a
// shift for it.
inline bool Insertable(uint8_t kind) {
  switch (kind) {
    case ppc::kVD128:
    case ppc::kVA128:
    case ppc::kVA128OPT:
    case ppc::kVB128:
    case ppc::kVPERM128:
      return true;
    default: {
      const ppc::OperandDesc& desc = ppc::OperandTable()[kind];
      return desc.shift >= 0 && desc.extract == nullptr;
    }
  }
}

}  // namespace encoder_detail

// Encodes one instruction of the opcode table written as "mnemonic
// op, op, ..." (registers as v5 or r4, immediates in decimal or 0x
// hexadecimal, possibly negative), for the VMX128 forms the assembler does
// not know. "vupkhsh128 vD, vB" and "vupklsh128 vD, vB" are the byte unpacks
// with VA128 96. The word is checked by decoding it back.
inline zav::Expected<uint32_t> EncodeInstruction(std::string_view text) {
  const size_t space = text.find_first_of(" \t");
  std::string mnemonic(text.substr(0, space));
  std::vector<int64_t> values;
  if (space != std::string_view::npos) {
    // A named copy, because the commas are overwritten and the words then point into it.
    std::string rest(text.substr(space));
    for (char& ch : rest) {
      if (ch == ',') ch = ' ';
    }
    for (std::string_view word : encoder_detail::Words(rest)) {
      auto value = encoder_detail::ParseOperand(word);
      if (!value) return zav::MakeError(zav::error_code::kInvalidInput, "{}: {}", text, value.error().message);
      values.push_back(*value);
    }
  }
  if (mnemonic == "vupkhsh128" || mnemonic == "vupklsh128") {
    // The table name replaces the alias, so that the search and the comparison after decoding both
    // see it. "vupkhsh128 v1, v2" continues as vupkhsb128 with the operands 1, 2 and 96.
    mnemonic = mnemonic == "vupkhsh128" ? "vupkhsb128" : "vupklsb128";
    values.push_back(96);
  }
  for (const ppc::OpcodeEntry& entry : ppc::OpcodeTable()) {
    // The first entry with this mnemonic decides the result: each path after this line returns.
    if (mnemonic != entry.mnemonic) continue;
    uint32_t word = entry.opcode;
    size_t count = 0;
    for (uint8_t kind : entry.operands) {
      if (kind == ppc::kNoOperand) break;
      if (!encoder_detail::Insertable(kind)) return zav::MakeError(zav::error_code::kInvalidInput, "{}: operand kind {} cannot be encoded", text, kind);
      const bool optional = (ppc::OperandTable()[kind].flags & ppc::kOperandOptional) != 0;
      // This test must come before the next one: a missing optional operand ends the list and
      // leaves its bits as the opcode has them, while a missing required one is an error.
      if (count >= values.size() && optional) break;
      if (count >= values.size()) return zav::MakeError(zav::error_code::kInvalidInput, "{}: too few operands", text);
      word |= encoder_detail::Insert(kind, static_cast<uint32_t>(values[count++]));
    }
    if (count != values.size()) return zav::MakeError(zav::error_code::kInvalidInput, "{}: too many operands", text);
    ppc::PpcDecoded decoded;
    uint8_t bytes[4] = {uint8_t(word >> 24), uint8_t(word >> 16), uint8_t(word >> 8), uint8_t(word)};
    ppc::DisassembleWord(ppc::ThreadDecoderState(), bytes, 4, 0, decoded);
    // Operand bits are ORed over the opcode, so the word could match another entry; the decoded
    // name shows whether it did.
    if (decoded.entry == nullptr || decoded.entry->mnemonic != mnemonic) {
      return zav::MakeError(zav::error_code::kInvalidInput, "{}: 0x{:08X} decodes as {}", text, word,
                            decoded.entry == nullptr ? "nothing" : decoded.entry->mnemonic);
    }
    for (size_t k = 0; k < count; ++k) {
      // A signed field decodes sign-extended: compare the field's bits.
      const uint32_t bits = ppc::OperandTable()[entry.operands[k]].bitm;
      // With a five-bit signed field, 31 decodes as -1. The two differ as 32-bit values, but under
      // the mask 0x1F they are equal.
      if (((decoded.operands[k] ^ static_cast<uint32_t>(values[k])) & bits) != 0) {
        return zav::MakeError(zav::error_code::kInvalidInput, "{}: operand {} decodes as {}", text, k + 1, static_cast<int32_t>(decoded.operands[k]));
      }
    }
    return word;
  }
  return zav::MakeError(zav::error_code::kInvalidInput, "{}: no such mnemonic", text);
}

}  // namespace zav::codegen::testing_support
