#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "codegen/isa/ppc_opcodes.h"

namespace zav::codegen::ppc {

// One decoded instruction.
struct PpcDecoded {
  const OpcodeEntry* entry = nullptr;  // null when no entry matched
  uint32_t word = 0;
  // Slot i belongs to the i-th operand of the entry. Fake and omitted
  // optional operands leave 0; signed fields are sign-extended; relative
  // branch targets hold the absolute target.
  uint32_t operands[8] = {};
  // The operands as text (no mnemonic); ".long 0x..." when nothing matched.
  char text[164] = {};
};

// The decoder's state: the dialect and the word source of the current call.
struct DecoderState {
  uint32_t dialect = kXenonDialect;
  const uint8_t* source = nullptr;  // guest bytes, big-endian
  size_t source_length = 0;
  uint32_t source_address = 0;  // guest address of source[0]
};

// The calling thread's decoder state, set up on its first use.
DecoderState& ThreadDecoderState();

// Decodes the word at `bytes` (as it lies in guest memory) at guest
// `address`. Returns 0 without decoding when `length` is below 4, otherwise
// what DecodeOpcode returns.
int DisassembleWord(DecoderState& state, const uint8_t* bytes, size_t length, uint32_t address, PpcDecoded& out);

// Decodes the word at `address` of the state's source. Returns 4 whether or
// not an entry matched, -1 when the word lies outside the source.
int DecodeOpcode(uint32_t address, DecoderState& state, PpcDecoded& out);

// The decodings of words seen before, for a caller that decodes the same
// words again and again (emission writes the disassembly of every word). A
// word decodes the same at every address unless an operand is a relative
// branch destination: such words are decoded anew each time.
class DecodeCache {
 public:
  // What DisassembleWord gives for the four bytes at `bytes` (`word`, read
  // big-endian from them), at guest `address`; valid until the next call.
  const PpcDecoded& decode(DecoderState& state, const uint8_t* bytes, uint32_t word, uint32_t address);

 private:
  struct Slot {
    uint32_t word = 0;
    uint32_t dialect = 0;
    bool filled = false;
    PpcDecoded decoded;
  };
  // Direct-mapped by the word: a few hundred KiB, which the processor's
  // second-level cache holds.
  static constexpr size_t kSlotBits = 10;
  std::vector<Slot> slots_ = std::vector<Slot>(size_t{1} << kSlotBits);
  PpcDecoded scratch_;
};

}  // namespace zav::codegen::ppc
