#pragma once

#include <cstdint>
#include <span>

namespace zav::codegen::ppc {

// Dialect bits: an opcode-table entry is considered only when it shares a bit
// with the decoder's dialect.
inline constexpr uint32_t kDialectPpc = 0x1;
inline constexpr uint32_t kDialectPower = 0x2;
inline constexpr uint32_t kDialectPower2 = 0x4;
inline constexpr uint32_t kDialect32 = 0x8;
inline constexpr uint32_t kDialect64 = 0x10;
inline constexpr uint32_t kDialect601 = 0x20;
inline constexpr uint32_t kDialectCommon = 0x40;
inline constexpr uint32_t kDialectAny = 0x80;
inline constexpr uint32_t kDialect64Bridge = 0x100;
inline constexpr uint32_t kDialectAltivec = 0x200;
inline constexpr uint32_t kDialect403 = 0x400;
inline constexpr uint32_t kDialectBookE = 0x800;
inline constexpr uint32_t kDialectBookE64 = 0x1000;
inline constexpr uint32_t kDialect440 = 0x2000;
inline constexpr uint32_t kDialectPower4 = 0x4000;
inline constexpr uint32_t kDialectNoPower4 = 0x8000;
inline constexpr uint32_t kDialectClassic = 0x10000;
inline constexpr uint32_t kDialectSpe = 0x20000;
inline constexpr uint32_t kDialectIsel = 0x40000;
inline constexpr uint32_t kDialectEfs = 0x80000;
inline constexpr uint32_t kDialectBranchLock = 0x100000;
inline constexpr uint32_t kDialectPmr = 0x200000;
inline constexpr uint32_t kDialectCacheLock = 0x400000;
inline constexpr uint32_t kDialectRfmci = 0x800000;
inline constexpr uint32_t kDialectPower5 = 0x01000000;  // also every vector-128 entry
inline constexpr uint32_t kDialectVmx128 = 0x01000000;
inline constexpr uint32_t kDialectE300 = 0x02000000;
inline constexpr uint32_t kDialectPower6 = 0x04000000;
inline constexpr uint32_t kDialectCell = 0x08000000;

// The Xenon's dialect: PPC, POWER2, AltiVec, POWER4, classic, POWER5 and
// vector-128, Cell.
inline constexpr uint32_t kXenonDialect = 0x09014205;

// Operand flags.
inline constexpr uint32_t kOperandSigned = 0x1;
inline constexpr uint32_t kOperandSignOpt = 0x2;  // signed or unsigned
inline constexpr uint32_t kOperandFake = 0x4;     // checked, never shown
inline constexpr uint32_t kOperandParens = 0x8;   // followed by a parenthesised operand
inline constexpr uint32_t kOperandCr = 0x10;      // condition-register field or bit
inline constexpr uint32_t kOperandGpr = 0x20;
inline constexpr uint32_t kOperandGpr0 = 0x40;  // general-purpose register, 0 means the value 0
inline constexpr uint32_t kOperandFpr = 0x80;
inline constexpr uint32_t kOperandRelative = 0x100;
inline constexpr uint32_t kOperandAbsolute = 0x200;
inline constexpr uint32_t kOperandOptional = 0x400;
inline constexpr uint32_t kOperandNext = 0x800;  // ends an optional group
inline constexpr uint32_t kOperandNegative = 0x1000;
inline constexpr uint32_t kOperandVr = 0x2000;
inline constexpr uint32_t kOperandDs = 0x4000;
inline constexpr uint32_t kOperandDq = 0x8000;

// Reads an operand that a plain mask and shift cannot; sets *invalid when the
// word is not a valid instance of the entry.
using OperandExtractor = int32_t (*)(uint32_t word, uint32_t dialect, bool* invalid);

struct OperandDesc {
  uint32_t bitm;    // mask of the field after shifting
  int32_t shift;    // -1: only the extractor can read the field
  OperandExtractor extract;
  uint32_t flags;
};

// Indices into the operand table. Index 0 ends an operand list.
enum Operand : uint8_t {
  kNoOperand = 0,
  // Condition register fields and bits, branch fields.
  kBA,
  kBAT,  // fake: BA must equal BT
  kBB,
  kBBA,  // fake: BB must equal BA
  kBT,
  kBF,
  kOBF,  // optional BF
  kBFA,
  kBI,
  kCR,  // optional CR field of a conditional-branch extended mnemonic
  kBO,
  kBOE,  // BO of a hinted generic branch, shown without its hint bit
  kBH,
  // Branch targets.
  kBD,
  kBDA,
  kBDM,  // with "-" hint
  kBDMA,
  kBDP,  // with "+" hint
  kBDPA,
  kLI,
  kLIA,
  // General-purpose registers.
  kRA,
  kRA0,
  kRB,
  kRBS,  // fake: RB must equal RS
  kRT,
  kRTQ,  // the even register of a quadword pair: bits 21-25 with the low bit cleared
  // Immediates and small fields.
  kSI,
  kSISIGNOPT,
  kUI,
  kNSI,  // negated immediate: never a valid disassembly
  kD,
  kDS,
  kDQ,
  kSH,
  kSH6,
  kMB,
  kMBE,   // MB with the next-flag that keeps ME from being optional
  kMASK,  // MB and ME as one bit mask: never a valid disassembly
  kME,
  kMB6,
  kNB,
  kTO,
  kL,       // L of the compares and tlbie
  kLMSR,    // L of mtmsr and mtmsrd
  kLDCBF,   // L of dcbf
  kCT,      // cache touch hint of dcbt and dcbtst
  kLEV,
  kEH,  // reservation hint of lwarx and ldarx
  kAL,  // the optional low bit of FRA in the estimate instructions
  kSPR,
  kSPRG,
  kSPRBAT,
  kTBR,
  kSR,
  kFXM,
  kFLM,
  kU,
  kBTF,  // FPSCR bit of mtfsb0 and mtfsb1
  kBFF,  // FPSCR field of mtfsfi
  kSTRM,
  // Floating-point registers.
  kFRA,
  kFRB,
  kFRC,
  kFRT,
  // Vector registers and vector immediates.
  kVA,
  kVB,
  kVC,
  kVD,
  kSIMM,
  kUIMM,
  kUIMM4,
  kUIMM3,
  kUIMM2,
  kSHB,
  // Vector-128 operands.
  kVD128,
  kVA128,
  kVA128OPT,  // the VA128 field of the unpacks, shown only when not 0
  kVB128,
  kVC128,
  kVPERM128,
  kVD3D0,
  kVD3D1,
  kVD3D2,
  kOperandCount,
};

// The same fields under the names the assembler uses for sources.
inline constexpr Operand kRS = kRT;
inline constexpr Operand kRSQ = kRTQ;
inline constexpr Operand kFRS = kFRT;
inline constexpr Operand kVS = kVD;
// The base of a load (kRAL) or store (kRAS) with update: a register-or-zero
// operand like every base, so the invalid form with RA 0 shows 0.
inline constexpr Operand kRAL = kRA0;
inline constexpr Operand kRAS = kRA0;

std::span<const OperandDesc> OperandTable();

// Whether a branch's BO field is valid in the dialect.
bool IsValidBo(uint32_t bo, uint32_t dialect);

}  // namespace zav::codegen::ppc
