#pragma once

#include <cstdint>
#include <optional>

// The analysis side's own coarse PowerPC decoder: it tells the branch family
// exactly and classifies a selection of other encodings. Its identifiers are
// a space of their own, never mixed with the disassembler's.
namespace zav::codegen {

// 0 means unknown.
using InstructionId = uint16_t;

// Identifiers that the decoder and its callers treat specially.
namespace insn {
inline constexpr InstructionId kUnknown = 0;
inline constexpr InstructionId kB = 1;
inline constexpr InstructionId kBa = 2;
inline constexpr InstructionId kBl = 3;
inline constexpr InstructionId kBla = 4;
inline constexpr InstructionId kBc = 5;
inline constexpr InstructionId kBca = 6;
inline constexpr InstructionId kBcl = 7;
inline constexpr InstructionId kBcla = 8;
inline constexpr InstructionId kBclr = 9;
inline constexpr InstructionId kBclrl = 10;
inline constexpr InstructionId kBcctr = 11;
inline constexpr InstructionId kBcctrl = 12;
inline constexpr InstructionId kLbz = 13;
inline constexpr InstructionId kLbzx = 15;
inline constexpr InstructionId kLhz = 16;
inline constexpr InstructionId kLhzx = 18;
inline constexpr InstructionId kLwz = 21;
inline constexpr InstructionId kLwzx = 23;
inline constexpr InstructionId kStwu = 34;
inline constexpr InstructionId kAdd = 39;
inline constexpr InstructionId kAddi = 40;
inline constexpr InstructionId kAddis = 41;
inline constexpr InstructionId kSubf = 44;
inline constexpr InstructionId kOri = 47;
inline constexpr InstructionId kAnd = 59;
inline constexpr InstructionId kOr = 60;
inline constexpr InstructionId kXor = 61;
inline constexpr InstructionId kSlw = 67;
inline constexpr InstructionId kSrw = 68;
inline constexpr InstructionId kSraw = 69;
inline constexpr InstructionId kSrawi = 70;
inline constexpr InstructionId kRlwinm = 71;
inline constexpr InstructionId kCmpi = 77;
inline constexpr InstructionId kCmpli = 79;
inline constexpr InstructionId kMfspr = 80;
inline constexpr InstructionId kMtspr = 81;
inline constexpr InstructionId kMflr = 84;
inline constexpr InstructionId kMtlr = 85;
inline constexpr InstructionId kMfctr = 86;
inline constexpr InstructionId kMtctr = 87;
inline constexpr InstructionId kSc = 90;
inline constexpr InstructionId kTw = 91;
inline constexpr InstructionId kTwi = 92;
// Simplified forms that only DecodeInstruction produces; they have no row.
inline constexpr InstructionId kMr = 93;   // or rA,rS,rS
inline constexpr InstructionId kNop = 94;  // ori r0,r0,0
inline constexpr InstructionId kLi = 95;   // addi rD,0,imm
inline constexpr InstructionId kLis = 96;  // addis rD,0,imm
}  // namespace insn

enum class InstructionForm : uint8_t {
  kNone = 0,
  kI = 1,
  kB = 2,
  kD = 3,
  kDS = 4,
  kX = 5,
  kXL = 6,
  kXFX = 7,
  kXO = 8,
  kM = 9,
};

enum class InstructionKind : uint8_t {
  kInteger = 0,
  kBranch = 1,
  kLoadStore = 2,
  kSpecialRegister = 3,  // moves to and from special registers and the CR
  kSync = 4,
  kTrap = 5,  // traps and system call
  kFloat = 6,
  kVector = 7,
};

struct InstructionInfo {
  InstructionId id;
  InstructionForm form;
  InstructionKind kind;
  const char* mnemonic;
};

// One decoded guest word.
struct DecodedInstruction {
  uint32_t address = 0;
  // The word's four bytes as they lie in guest memory (big-endian order).
  uint32_t memoryWord = 0;
  InstructionId id = insn::kUnknown;
  InstructionForm form = InstructionForm::kNone;
  uint32_t word = 0;  // the instruction word as a host integer
  // Absolute target of an I-form or B-form branch.
  std::optional<uint32_t> branchTarget;

  bool isBranch() const;
  // The link forms: bl, bla, bcl, bcla, bclrl, bcctrl.
  bool isCall() const;
  // Exactly `blr` (0x4E800020).
  bool isBlr() const;
  // Every bc form; bclr and bcctr forms whose BO is not "branch always".
  bool isConditionalBranch() const;
};

// The raw identifier of a host-order instruction word.
InstructionId DecodeInstructionId(uint32_t word);

// The identifier's row; identifiers without one give the row of 0
// ("unknown", kNone, kInteger).
const InstructionInfo& GetInstructionInfo(InstructionId id);

// Decodes the host-order word found at `address`: identifier, form, branch
// target and the simplified forms (mr, nop, li, lis, mflr, mtlr, mfctr, mtctr).
DecodedInstruction DecodeInstruction(uint32_t address, uint32_t word);

}  // namespace zav::codegen
