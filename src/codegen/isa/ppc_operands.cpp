/*
 * Turns the operand fields of a PowerPC instruction word into values and describes where each
 * operand kind sits in the word. The descriptor table is indexed by operand kind and holds a mask,
 * a shift, an optional extractor and flags. Extractors handle fields that are split, need a check
 * or need a changed value. They receive the whole word and may set the invalid flag but never
 * clear it, so the flag must start false and one failure survives later operands. BO checks go
 * through IsValidBo, which picks the encoding rules from the dialect bits.
 */
#include "codegen/isa/ppc_operands.h"

#include <array>

#include "codegen/isa/instruction_fields.h"

namespace zav::codegen::ppc {
namespace {

// Shifts before masking, so the mask applies to the result. Callers use this to drop a field
// straight into a higher position, as with 0x3E0 or 0xE0.
constexpr uint32_t Field(uint32_t word, int shift, uint32_t mask) {
  return (word >> shift) & mask;
}

// Serves mnemonics that name one CR bit where the encoding repeats it. The result carries no
// information; the check alone decides whether the short form fits.
int32_t ExtractBaEqualsBt(uint32_t word, uint32_t, bool* invalid) {
  if (Field(word, 16, 0x1F) != Field(word, 21, 0x1F)) *invalid = true;
  return 0;
}

int32_t ExtractBbEqualsBa(uint32_t word, uint32_t, bool* invalid) {
  if (Field(word, 11, 0x1F) != Field(word, 16, 0x1F)) *invalid = true;
  return 0;
}

// Compares the source register at bit 21 with RB at bit 11, as needed for forms such as mr, which
// is an or with both sources equal.
int32_t ExtractRbEqualsRs(uint32_t word, uint32_t, bool* invalid) {
  if (Field(word, 11, 0x1F) != Field(word, 21, 0x1F)) *invalid = true;
  return 0;
}

// The mask removes the AA and LK bits, so the displacement is a multiple of 4. For example, a
// field of 0xFFF8 gives -8.
int32_t BranchDisplacement(uint32_t word) {
  return fields::SignExtend(word & 0xFFFC, 16);
}

// "-" hint: with POWER4 the at bits of BO say "not taken"; before POWER4 the
// y bit agrees with the sign of the displacement.
int32_t ExtractBdMinus(uint32_t word, uint32_t dialect, bool* invalid) {
  if (dialect & kDialectPower4) {
    // The first test accepts BO 0x06 and 0x0E, the CR branches; the second accepts 0x18 and 0x1A,
    // the CTR branches. The masks leave out the BO bit that selects the condition sense or the CTR
    // sense.
    if ((word & 0x02E00000) != 0x00C00000 && (word & 0x03A00000) != 0x03000000) *invalid = true;
  } else if (Field(word, 21, 1) != Field(word, 15, 1)) {
    *invalid = true;
  }
  return BranchDisplacement(word);
}

// "+" hint: with POWER4 the at bits say "taken"; before POWER4 the y bit
// contradicts the sign of the displacement.
int32_t ExtractBdPlus(uint32_t word, uint32_t dialect, bool* invalid) {
  if (dialect & kDialectPower4) {
    // Same masks as for the "-" hint but with the t bit set: BO 0x07 and 0x0F, or 0x19 and 0x1B.
    if ((word & 0x02E00000) != 0x00E00000 && (word & 0x03A00000) != 0x03200000) *invalid = true;
  } else if (Field(word, 21, 1) == Field(word, 15, 1)) {
    *invalid = true;
  }
  return BranchDisplacement(word);
}

int32_t ExtractBo(uint32_t word, uint32_t dialect, bool* invalid) {
  const uint32_t bo = Field(word, 21, 0x1F);
  if (!IsValidBo(bo, dialect)) *invalid = true;
  return static_cast<int32_t>(bo);
}

// Validates the full BO before dropping its lowest bit, so a bad encoding is still rejected. BO
// 0x0D is returned as 0x0C.
int32_t ExtractBoWithoutHint(uint32_t word, uint32_t dialect, bool* invalid) {
  return ExtractBo(word, dialect, invalid) & 0x1E;
}

// The field mask of mtcrf, mtocrf and mfocrf; the one-field forms (bit 20 set)
// name exactly one field.
int32_t ExtractFxm(uint32_t word, uint32_t, bool* invalid) {
  const uint32_t mask = Field(word, 12, 0xFF);
  // Clearing the lowest set bit with mask & (mask - 1) leaves zero only for a single bit; zero
  // itself needs its own test.
  if ((word & 0x00100000) && (mask == 0 || (mask & (mask - 1)) != 0)) *invalid = true;
  return static_cast<int32_t>(mask);
}

// Always marks the word invalid, so an entry using this operand never matches when decoding and
// the word falls to a form with separate mask bounds. The value is still computed: mb 24 and me 31
// give 0xFF, while mb 30 and me 1 wrap around to 0xC0000003.
int32_t ExtractRotateMask(uint32_t word, uint32_t, bool* invalid) {
  *invalid = true;
  const uint32_t mb = Field(word, 6, 0x1F);
  const uint32_t me = Field(word, 1, 0x1F);
  const uint32_t from_mb = 0xFFFFFFFFu >> mb;
  const uint32_t to_me = 0xFFFFFFFFu << (31 - me);
  return static_cast<int32_t>(mb <= me ? (from_mb & to_me) : (from_mb | to_me));
}

// The sixth bit of the mask bound is stored apart, at bit 5 of the word, which is already its
// place in the result.
int32_t ExtractMb6(uint32_t word, uint32_t, bool*) {
  return static_cast<int32_t>(Field(word, 6, 0x1F) | (word & 0x20));
}

// The sixth bit of the shift count sits at bit 1 of the word and moves up four places to become
// 32.
int32_t ExtractSh6(uint32_t word, uint32_t, bool*) {
  return static_cast<int32_t>(Field(word, 11, 0x1F) | ((word << 4) & 0x20));
}

// The five-bit field cannot hold 32, so zero stands for it.
int32_t ExtractByteCount(uint32_t word, uint32_t, bool*) {
  const uint32_t count = Field(word, 11, 0x1F);
  return count == 0 ? 32 : static_cast<int32_t>(count);
}

// Always invalid, so subtract-immediate spellings are not chosen when decoding. Widening before
// the negation lets -32768 become 32768 without overflow.
int32_t ExtractNegatedImmediate(uint32_t word, uint32_t, bool* invalid) {
  *invalid = true;
  return -static_cast<int32_t>(static_cast<int16_t>(word & 0xFFFF));
}

// The two five-bit halves of an SPR number are stored swapped. SPR 268 has 12 in the bits from 16
// and 8 in the bits from 11, giving 8 * 32 + 12.
uint32_t SprNumber(uint32_t word) {
  return Field(word, 16, 0x1F) | Field(word, 6, 0x3E0);
}

int32_t ExtractSpr(uint32_t word, uint32_t, bool*) {
  return static_cast<int32_t>(SprNumber(word));
}

int32_t ExtractSprg(uint32_t word, uint32_t dialect, bool* invalid) {
  const uint32_t low = Field(word, 16, 0x1F);
  // Bit 0x100 tells mtspr from mfspr, so numbers below 16 are accepted for reads only. Outside
  // Book E and 403 just 16 to 19 pass, which the final mask turns into SPRG 0 to 3.
  if (low < 4 || (low < 16 && (word & 0x100)) ||
      ((dialect & (kDialectBookE | kDialect403)) == 0 && (low < 16 || low > 19))) {
    *invalid = true;
  }
  return static_cast<int32_t>(low & 7);
}

// The lower time base, SPR 268, is reported as 0 for the optional operand; another number such as
// 269 is kept.
int32_t ExtractTimeBase(uint32_t word, uint32_t, bool*) {
  const uint32_t spr = SprNumber(word);
  return spr == 268 ? 0 : static_cast<int32_t>(spr);
}

// Register numbers reach 127, so two extra bits come from bits 2 and 3. Register 100 is 4 in the
// main field and 3 in the extra one.
int32_t ExtractVd128(uint32_t word, uint32_t, bool*) {
  return static_cast<int32_t>((Field(word, 2, 3) << 5) | Field(word, 21, 0x1F));
}

// The two high bits are not adjacent: bit 5 of the word stays in place as 32, and bit 10 moves
// down to become 64.
int32_t ExtractVa128(uint32_t word, uint32_t, bool*) {
  return static_cast<int32_t>((word & 0x20) | Field(word, 4, 0x40) | Field(word, 16, 0x1F));
}

int32_t ExtractVb128(uint32_t word, uint32_t, bool*) {
  return static_cast<int32_t>(((word & 3) << 5) | Field(word, 11, 0x1F));
}

// The eight-bit permute control keeps its low five bits at bit 16 and its top three at bit 6.
int32_t ExtractVperm128(uint32_t word, uint32_t, bool*) {
  return static_cast<int32_t>(Field(word, 1, 0xE0) | Field(word, 16, 0x1F));
}

constexpr uint32_t kRel = kOperandRelative | kOperandSigned;
constexpr uint32_t kAbs = kOperandAbsolute | kOperandSigned;

// Entries are assigned by index, so their order here is free, and one left unassigned stays
// zeroed. A shift of -1 means no single shift can produce the value; such an entry must have an
// extractor.
constexpr std::array<OperandDesc, kOperandCount> MakeOperandTable() {
  std::array<OperandDesc, kOperandCount> t{};
  t[kBA] = {0x1F, 16, nullptr, kOperandCr};
  t[kBAT] = {0x1F, 16, ExtractBaEqualsBt, kOperandFake};
  t[kBB] = {0x1F, 11, nullptr, kOperandCr};
  t[kBBA] = {0x1F, 11, ExtractBbEqualsBa, kOperandFake};
  t[kBT] = {0x1F, 21, nullptr, kOperandCr};
  t[kBF] = {0x7, 23, nullptr, kOperandCr};
  t[kOBF] = {0x7, 23, nullptr, kOperandCr | kOperandOptional};
  t[kBFA] = {0x7, 18, nullptr, kOperandCr};
  t[kBI] = {0x1F, 16, nullptr, kOperandCr};
  t[kCR] = {0x7, 18, nullptr, kOperandCr | kOperandOptional};
  t[kBO] = {0x1F, 21, ExtractBo, 0};
  t[kBOE] = {0x1E, 21, ExtractBoWithoutHint, 0};
  t[kBH] = {0x3, 11, nullptr, kOperandOptional};
  // Shift 0 keeps displacements in place, already scaled in bytes, while the mask excludes the low
  // bits that belong to other fields. The DS and DQ forms below work the same way.
  t[kBD] = {0xFFFC, 0, nullptr, kRel};
  t[kBDA] = {0xFFFC, 0, nullptr, kAbs};
  t[kBDM] = {0xFFFC, 0, ExtractBdMinus, kRel};
  t[kBDMA] = {0xFFFC, 0, ExtractBdMinus, kAbs};
  t[kBDP] = {0xFFFC, 0, ExtractBdPlus, kRel};
  t[kBDPA] = {0xFFFC, 0, ExtractBdPlus, kAbs};
  t[kLI] = {0x3FFFFFC, 0, nullptr, kRel};
  t[kLIA] = {0x3FFFFFC, 0, nullptr, kAbs};
  t[kRA] = {0x1F, 16, nullptr, kOperandGpr};
  t[kRA0] = {0x1F, 16, nullptr, kOperandGpr0};
  t[kRB] = {0x1F, 11, nullptr, kOperandGpr};
  t[kRBS] = {0x1F, 11, ExtractRbEqualsRs, kOperandFake};
  t[kRT] = {0x1F, 21, nullptr, kOperandGpr};
  // The mask omits the lowest bit, so only even register numbers can be expressed.
  t[kRTQ] = {0x1E, 21, nullptr, kOperandGpr};
  t[kSI] = {0xFFFF, 0, nullptr, kOperandSigned};
  t[kSISIGNOPT] = {0xFFFF, 0, nullptr, kOperandSigned | kOperandSignOpt};
  t[kUI] = {0xFFFF, 0, nullptr, 0};
  t[kNSI] = {0xFFFF, 0, ExtractNegatedImmediate, kOperandNegative | kOperandSigned};
  t[kD] = {0xFFFF, 0, nullptr, kOperandParens | kOperandSigned};
  t[kDS] = {0xFFFC, 0, nullptr, kOperandParens | kOperandDs | kOperandSigned};
  t[kDQ] = {0xFFF0, 0, nullptr, kOperandParens | kOperandDq | kOperandSigned};
  t[kSH] = {0x1F, 11, nullptr, 0};
  t[kSH6] = {0x3F, -1, ExtractSh6, 0};
  t[kMB] = {0x1F, 6, nullptr, 0};
  t[kMBE] = {0x1F, 6, nullptr, kOperandOptional | kOperandNext};
  t[kMASK] = {0xFFFFFFFF, -1, ExtractRotateMask, 0};
  t[kME] = {0x1F, 1, nullptr, 0};
  t[kMB6] = {0x3F, -1, ExtractMb6, 0};
  t[kNB] = {0x1F, 11, ExtractByteCount, 0};
  t[kTO] = {0x1F, 21, nullptr, 0};
  t[kL] = {0x1, 21, nullptr, kOperandOptional};
  t[kLMSR] = {0x1, 16, nullptr, kOperandOptional};
  t[kLDCBF] = {0x3, 21, nullptr, kOperandOptional};
  t[kCT] = {0x1F, 21, nullptr, kOperandOptional};
  t[kLEV] = {0x7F, 5, nullptr, kOperandOptional};
  t[kEH] = {0x1, 0, nullptr, kOperandOptional};
  t[kAL] = {0x1, 16, nullptr, kOperandOptional};
  t[kSPR] = {0x3FF, -1, ExtractSpr, 0};
  t[kSPRG] = {0x7, -1, ExtractSprg, 0};
  // Takes bits 1 and 2 of the SPR number's low half as the BAT index: SPR 530 has low half 18,
  // which gives 1.
  t[kSPRBAT] = {0x3, 17, nullptr, 0};
  t[kTBR] = {0x3FF, -1, ExtractTimeBase, kOperandOptional};
  t[kSR] = {0xF, 16, nullptr, 0};
  t[kFXM] = {0xFF, 12, ExtractFxm, 0};
  t[kFLM] = {0xFF, 17, nullptr, 0};
  t[kU] = {0xF, 12, nullptr, 0};
  t[kBTF] = {0x1F, 21, nullptr, 0};
  t[kBFF] = {0x7, 23, nullptr, 0};
  t[kSTRM] = {0x3, 21, nullptr, 0};
  t[kFRA] = {0x1F, 16, nullptr, kOperandFpr};
  t[kFRB] = {0x1F, 11, nullptr, kOperandFpr};
  t[kFRC] = {0x1F, 6, nullptr, kOperandFpr};
  t[kFRT] = {0x1F, 21, nullptr, kOperandFpr};
  t[kVA] = {0x1F, 16, nullptr, kOperandVr};
  t[kVB] = {0x1F, 11, nullptr, kOperandVr};
  t[kVC] = {0x1F, 6, nullptr, kOperandVr};
  t[kVD] = {0x1F, 21, nullptr, kOperandVr};
  t[kSIMM] = {0x1F, 16, nullptr, kOperandSigned};
  t[kUIMM] = {0x1F, 16, nullptr, 0};
  t[kUIMM4] = {0xF, 16, nullptr, 0};
  t[kUIMM3] = {0x7, 16, nullptr, 0};
  t[kUIMM2] = {0x3, 16, nullptr, 0};
  t[kSHB] = {0xF, 6, nullptr, 0};
  t[kVD128] = {0x7F, -1, ExtractVd128, kOperandVr};
  t[kVA128] = {0x7F, -1, ExtractVa128, kOperandVr};
  t[kVA128OPT] = {0x7F, -1, ExtractVa128, kOperandVr | kOperandOptional};
  t[kVB128] = {0x7F, -1, ExtractVb128, kOperandVr};
  // Only three bits are available here, which limits this operand to registers 0 to 7.
  t[kVC128] = {0x7, 6, nullptr, kOperandVr};
  t[kVPERM128] = {0xFF, -1, ExtractVperm128, 0};
  t[kVD3D0] = {0x7, 18, nullptr, 0};
  t[kVD3D1] = {0x3, 16, nullptr, 0};
  t[kVD3D2] = {0x3, 6, nullptr, 0};
  return t;
}

// Built at compile time with static storage, so the span from OperandTable stays valid for the
// whole program.
constexpr auto kOperandTable = MakeOperandTable();

// Bit 0x10 means the condition is ignored and bit 0x04 that CTR is left alone. With both set only
// 0x14 passes; with neither, the lowest bit must be zero; otherwise the remaining bits can carry
// hints and are accepted.
bool IsValidBoPower4(uint32_t bo) {
  switch (bo & 0x14) {
    case 0x14:
      return bo == 0x14;
    case 0:
      return (bo & 1) == 0;
    default:
      return true;
  }
}

// A bit that selects the sense of an unused test must be zero: 0x02 when CTR is ignored, 0x08 when
// the condition is. So 0x0C passes and 0x0E does not, though the POWER4 rules accept it.
bool IsValidBoClassic(uint32_t bo) {
  switch (bo & 0x14) {
    case 0:
      return true;
    case 0x4:
      return (bo & 0x2) == 0;
    case 0x10:
      return (bo & 0x8) == 0;
    default:
      return bo == 0x14;
  }
}

}  // namespace

std::span<const OperandDesc> OperandTable() {
  return kOperandTable;
}

// The POWER4 bit takes precedence even if kDialectAny is also set. Without it, kDialectAny widens
// the classic rules to accept either encoding, so 0x0E passes.
bool IsValidBo(uint32_t bo, uint32_t dialect) {
  if (dialect & kDialectPower4) return IsValidBoPower4(bo);
  return IsValidBoClassic(bo) || ((dialect & kDialectAny) && IsValidBoPower4(bo));
}

}  // namespace zav::codegen::ppc
