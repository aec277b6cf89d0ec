/*
 * Supplies the static data behind the analysis decoder, in two tables joined by the instruction
 * identifier. The decode rows lead from an encoding to an identifier, and BuildDecodeTable expands
 * them into the dense lookup table; the information rows lead from an identifier to its form, kind
 * and mnemonic, and BuildInfoIndex indexes them. Small constexpr helpers write the decode rows,
 * one helper for each way in which an encoding is told apart. The tables use plain numbers, so
 * renumbering an instruction means changing both of them and its constant in the insn namespace
 * together.
 */
#pragma once

// The analysis decoder's tables: the information row of every identifier and
// the encodings that produce each identifier. Included by the decoder and by
// its tests only.

#include <array>
#include <cstdint>

#include "codegen/isa/analysis_decoder.h"

namespace zav::codegen::decoder_tables {

using F = InstructionForm;
using K = InstructionKind;

// Kept apart from the other rows because BuildInfoIndex refuses identifier 0. GetInstructionInfo
// returns a reference to this object for identifiers past the end of the index and for those
// without a row, so callers need no null check. Examples are 64, which the decode rows produce but
// no information row describes, and 93, the simplified mr. The kind here is kInteger, so
// DecodeInstruction computes no branch target for a word it cannot identify.
inline constexpr InstructionInfo kUnknownInfo{0, F::kNone, K::kInteger, "unknown"};

// The order of rows is free, since lookups go by identifier through kInfoIndex: the first row has
// identifier 39, so kInfoIndex[39] is 0, and the next makes kInfoIndex[44] 1. Each identifier must
// be non-zero, below kIdCount and present once, or the build stops. The kind has effects beyond
// description: kBranch makes DecodeInstruction compute a target and makes isBranch true. Rows 84
// to 87 have no decode row; Simplify reaches them from mfspr and mtspr once the register number is
// known.
inline constexpr InstructionInfo kInfoRows[] = {
    // Integer
    {39, F::kXO, K::kInteger, "add"}, {44, F::kXO, K::kInteger, "subf"},
    {46, F::kXO, K::kInteger, "neg"}, {54, F::kXO, K::kInteger, "mullw"},
    {55, F::kXO, K::kInteger, "mulhw"}, {56, F::kXO, K::kInteger, "mulhwu"},
    {57, F::kXO, K::kInteger, "divw"}, {58, F::kXO, K::kInteger, "divwu"},
    {40, F::kD, K::kInteger, "addi"}, {41, F::kD, K::kInteger, "addis"},
    {42, F::kD, K::kInteger, "addic"}, {43, F::kD, K::kInteger, "addic."},
    {45, F::kD, K::kInteger, "subfic"}, {47, F::kD, K::kInteger, "ori"},
    {48, F::kD, K::kInteger, "oris"}, {49, F::kD, K::kInteger, "xori"},
    {50, F::kD, K::kInteger, "xoris"}, {51, F::kD, K::kInteger, "andi."},
    {52, F::kD, K::kInteger, "andis."}, {53, F::kD, K::kInteger, "mulli"},
    {77, F::kD, K::kInteger, "cmpi"}, {79, F::kD, K::kInteger, "cmpli"},
    {59, F::kX, K::kInteger, "and"}, {60, F::kX, K::kInteger, "or"},
    {61, F::kX, K::kInteger, "xor"}, {62, F::kX, K::kInteger, "nand"},
    {63, F::kX, K::kInteger, "nor"}, {67, F::kX, K::kInteger, "slw"},
    {68, F::kX, K::kInteger, "srw"}, {69, F::kX, K::kInteger, "sraw"},
    {70, F::kX, K::kInteger, "srawi"}, {73, F::kX, K::kInteger, "cntlzw"},
    {74, F::kX, K::kInteger, "extsb"}, {75, F::kX, K::kInteger, "extsh"},
    {76, F::kX, K::kInteger, "cmp"}, {78, F::kX, K::kInteger, "cmpl"},
    {71, F::kM, K::kInteger, "rlwinm"}, {72, F::kM, K::kInteger, "rlwnm"},
    // Branch
    {1, F::kI, K::kBranch, "b"}, {2, F::kI, K::kBranch, "ba"},
    {3, F::kI, K::kBranch, "bl"}, {4, F::kI, K::kBranch, "bla"},
    {5, F::kB, K::kBranch, "bc"}, {6, F::kB, K::kBranch, "bca"},
    {7, F::kB, K::kBranch, "bcl"}, {8, F::kB, K::kBranch, "bcla"},
    {9, F::kXL, K::kBranch, "bclr"}, {10, F::kXL, K::kBranch, "bclrl"},
    {11, F::kXL, K::kBranch, "bcctr"}, {12, F::kXL, K::kBranch, "bcctrl"},
    // Load and store
    {13, F::kD, K::kLoadStore, "lbz"}, {14, F::kD, K::kLoadStore, "lbzu"},
    {16, F::kD, K::kLoadStore, "lhz"}, {17, F::kD, K::kLoadStore, "lhzu"},
    {19, F::kD, K::kLoadStore, "lha"}, {21, F::kD, K::kLoadStore, "lwz"},
    {22, F::kD, K::kLoadStore, "lwzu"}, {27, F::kD, K::kLoadStore, "stb"},
    {28, F::kD, K::kLoadStore, "stbu"}, {30, F::kD, K::kLoadStore, "sth"},
    {31, F::kD, K::kLoadStore, "sthu"}, {33, F::kD, K::kLoadStore, "stw"},
    {34, F::kD, K::kLoadStore, "stwu"},
    {15, F::kX, K::kLoadStore, "lbzx"}, {18, F::kX, K::kLoadStore, "lhzx"},
    {20, F::kX, K::kLoadStore, "lhax"}, {23, F::kX, K::kLoadStore, "lwzx"},
    {26, F::kX, K::kLoadStore, "ldx"}, {29, F::kX, K::kLoadStore, "stbx"},
    {32, F::kX, K::kLoadStore, "sthx"}, {35, F::kX, K::kLoadStore, "stwx"},
    {38, F::kX, K::kLoadStore, "stdx"},
    {24, F::kDS, K::kLoadStore, "ld"}, {25, F::kDS, K::kLoadStore, "ldu"},
    {36, F::kDS, K::kLoadStore, "std"}, {37, F::kDS, K::kLoadStore, "stdu"},
    // Special registers
    {80, F::kXFX, K::kSpecialRegister, "mfspr"}, {81, F::kXFX, K::kSpecialRegister, "mtspr"},
    {83, F::kXFX, K::kSpecialRegister, "mtcrf"}, {84, F::kXFX, K::kSpecialRegister, "mflr"},
    {85, F::kXFX, K::kSpecialRegister, "mtlr"}, {86, F::kXFX, K::kSpecialRegister, "mfctr"},
    {87, F::kXFX, K::kSpecialRegister, "mtctr"}, {82, F::kX, K::kSpecialRegister, "mfcr"},
    // Synchronisation and traps
    {88, F::kX, K::kSync, "sync"}, {89, F::kXL, K::kSync, "isync"},
    {90, F::kX, K::kTrap, "sc"}, {91, F::kX, K::kTrap, "tw"}, {92, F::kD, K::kTrap, "twi"},
    // Floating point
    {97, F::kD, K::kFloat, "lfs"}, {98, F::kD, K::kFloat, "lfsu"},
    {100, F::kD, K::kFloat, "lfd"}, {101, F::kD, K::kFloat, "lfdu"},
    {103, F::kD, K::kFloat, "stfs"}, {104, F::kD, K::kFloat, "stfsu"},
    {106, F::kD, K::kFloat, "stfd"}, {107, F::kD, K::kFloat, "stfdu"},
    {99, F::kX, K::kFloat, "lfsx"}, {102, F::kX, K::kFloat, "lfdx"},
    {105, F::kX, K::kFloat, "stfsx"}, {108, F::kX, K::kFloat, "stfdx"},
    {109, F::kX, K::kFloat, "fadd"}, {110, F::kX, K::kFloat, "fadds"},
    {111, F::kX, K::kFloat, "fsub"}, {112, F::kX, K::kFloat, "fsubs"},
    {113, F::kX, K::kFloat, "fmul"}, {114, F::kX, K::kFloat, "fmuls"},
    {115, F::kX, K::kFloat, "fdiv"}, {116, F::kX, K::kFloat, "fdivs"},
    {117, F::kX, K::kFloat, "fsqrt"}, {118, F::kX, K::kFloat, "fsqrts"},
    {119, F::kX, K::kFloat, "fre"}, {120, F::kX, K::kFloat, "fres"},
    {121, F::kX, K::kFloat, "frsqrte"}, {122, F::kX, K::kFloat, "frsqrtes"},
    {123, F::kX, K::kFloat, "fmadd"}, {124, F::kX, K::kFloat, "fmadds"},
    {125, F::kX, K::kFloat, "fmsub"}, {126, F::kX, K::kFloat, "fmsubs"},
    {127, F::kX, K::kFloat, "fnmadd"}, {128, F::kX, K::kFloat, "fnmadds"},
    {129, F::kX, K::kFloat, "fnmsub"}, {130, F::kX, K::kFloat, "fnmsubs"},
    {131, F::kX, K::kFloat, "frsp"}, {132, F::kX, K::kFloat, "fctiw"},
    {133, F::kX, K::kFloat, "fctiwz"}, {134, F::kX, K::kFloat, "fcfid"},
    {135, F::kX, K::kFloat, "fctid"}, {136, F::kX, K::kFloat, "fctidz"},
    {137, F::kX, K::kFloat, "fmr"}, {138, F::kX, K::kFloat, "fabs"},
    {139, F::kX, K::kFloat, "fnabs"}, {140, F::kX, K::kFloat, "fneg"},
    {141, F::kX, K::kFloat, "fsel"}, {142, F::kX, K::kFloat, "fcmpu"},
    {143, F::kX, K::kFloat, "fcmpo"}, {144, F::kX, K::kFloat, "mffs"},
    {145, F::kX, K::kFloat, "mtfsf"}, {146, F::kX, K::kFloat, "mtfsfi"},
    {147, F::kX, K::kFloat, "mtfsb0"}, {148, F::kX, K::kFloat, "mtfsb1"},
    // Vector
    {149, F::kX, K::kVector, "lvx"}, {150, F::kX, K::kVector, "lvxl"},
    {151, F::kX, K::kVector, "stvx"}, {152, F::kX, K::kVector, "stvxl"},
    {153, F::kX, K::kVector, "lvlx"}, {154, F::kX, K::kVector, "lvrx"},
    {155, F::kX, K::kVector, "stvlx"}, {156, F::kX, K::kVector, "stvrx"},
    {157, F::kX, K::kVector, "lvsl"}, {158, F::kX, K::kVector, "lvsr"},
    {159, F::kX, K::kVector, "lvx128"}, {160, F::kX, K::kVector, "stvx128"},
    {161, F::kX, K::kVector, "lvlx128"}, {162, F::kX, K::kVector, "lvrx128"},
    {163, F::kX, K::kVector, "stvlx128"}, {164, F::kX, K::kVector, "stvrx128"},
    {165, F::kX, K::kVector, "lvlxl128"}, {166, F::kX, K::kVector, "lvrxl128"},
    {167, F::kX, K::kVector, "stvlxl128"}, {168, F::kX, K::kVector, "stvrxl128"},
    {176, F::kX, K::kVector, "vaddfp"}, {177, F::kX, K::kVector, "vsubfp"},
    {178, F::kX, K::kVector, "vmaddfp"}, {179, F::kX, K::kVector, "vnmsubfp"},
    {180, F::kX, K::kVector, "vmulfp128"}, {181, F::kX, K::kVector, "vrsqrtefp"},
    {182, F::kX, K::kVector, "vrefp"}, {183, F::kX, K::kVector, "vlogfp"},
    {184, F::kX, K::kVector, "vexptefp"}, {185, F::kX, K::kVector, "vmaxfp"},
    {186, F::kX, K::kVector, "vminfp"}, {198, F::kX, K::kVector, "vdot3fp128"},
    {199, F::kX, K::kVector, "vdot4fp128"}, {200, F::kX, K::kVector, "vmsum3fp128"},
    {201, F::kX, K::kVector, "vmsum4fp128"}, {202, F::kX, K::kVector, "vaddubm"},
    {203, F::kX, K::kVector, "vadduhm"}, {204, F::kX, K::kVector, "vadduwm"},
    {205, F::kX, K::kVector, "vsububm"}, {206, F::kX, K::kVector, "vsubuhm"},
    {207, F::kX, K::kVector, "vsubuwm"}, {208, F::kX, K::kVector, "vmuloub"},
    {209, F::kX, K::kVector, "vmulouh"}, {211, F::kX, K::kVector, "vmuleub"},
    {212, F::kX, K::kVector, "vmuleuh"}, {214, F::kX, K::kVector, "vavgub"},
    {215, F::kX, K::kVector, "vavguh"}, {216, F::kX, K::kVector, "vavguw"},
    {217, F::kX, K::kVector, "vand"}, {218, F::kX, K::kVector, "vandc"},
    {219, F::kX, K::kVector, "vor"}, {220, F::kX, K::kVector, "vorc"},
    {221, F::kX, K::kVector, "vxor"}, {222, F::kX, K::kVector, "vnor"},
    {223, F::kX, K::kVector, "vsel"}, {232, F::kX, K::kVector, "vcmpeqfp"},
    {233, F::kX, K::kVector, "vcmpgefp"}, {234, F::kX, K::kVector, "vcmpgtfp"},
    {235, F::kX, K::kVector, "vcmpbfp"}, {236, F::kX, K::kVector, "vcmpeqfp."},
    {237, F::kX, K::kVector, "vcmpgefp."}, {238, F::kX, K::kVector, "vcmpgtfp."},
    {239, F::kX, K::kVector, "vcmpequb"}, {240, F::kX, K::kVector, "vcmpequh"},
    {241, F::kX, K::kVector, "vcmpequw"}, {242, F::kX, K::kVector, "vcmpgtub"},
    {243, F::kX, K::kVector, "vcmpgtuh"}, {244, F::kX, K::kVector, "vcmpgtuw"},
    {245, F::kX, K::kVector, "vcmpgtsb"}, {246, F::kX, K::kVector, "vcmpgtsh"},
    {247, F::kX, K::kVector, "vcmpgtsw"}, {253, F::kX, K::kVector, "vperm"},
    {254, F::kX, K::kVector, "vperm128"}, {255, F::kX, K::kVector, "vmrghb"},
    {256, F::kX, K::kVector, "vmrghh"}, {257, F::kX, K::kVector, "vmrghw"},
    {258, F::kX, K::kVector, "vmrglb"}, {259, F::kX, K::kVector, "vmrglh"},
    {260, F::kX, K::kVector, "vmrglw"}, {264, F::kX, K::kVector, "vpkuhum"},
    {265, F::kX, K::kVector, "vpkuwum"}, {266, F::kX, K::kVector, "vpkuhus"},
    {267, F::kX, K::kVector, "vpkuwus"}, {268, F::kX, K::kVector, "vpkshus"},
    {269, F::kX, K::kVector, "vpkswus"}, {270, F::kX, K::kVector, "vpkshss"},
    {271, F::kX, K::kVector, "vpkswss"}, {272, F::kX, K::kVector, "vupkhsb"},
    {273, F::kX, K::kVector, "vupkhsh"}, {274, F::kX, K::kVector, "vupklsb"},
    {275, F::kX, K::kVector, "vupklsh"}, {286, F::kX, K::kVector, "vspltb"},
    {287, F::kX, K::kVector, "vsplth"}, {288, F::kX, K::kVector, "vspltw"},
    {289, F::kX, K::kVector, "vspltisb"}, {290, F::kX, K::kVector, "vspltish"},
    {291, F::kX, K::kVector, "vspltisw"}, {294, F::kX, K::kVector, "vslb"},
    {295, F::kX, K::kVector, "vslh"}, {296, F::kX, K::kVector, "vslw"},
    {297, F::kX, K::kVector, "vsrb"}, {298, F::kX, K::kVector, "vsrh"},
    {299, F::kX, K::kVector, "vsrw"}, {300, F::kX, K::kVector, "vsrab"},
    {301, F::kX, K::kVector, "vsrah"}, {302, F::kX, K::kVector, "vsraw"},
    {303, F::kX, K::kVector, "vrlb"}, {304, F::kX, K::kVector, "vrlh"},
    {305, F::kX, K::kVector, "vrlw"}, {306, F::kX, K::kVector, "vsl"},
    {307, F::kX, K::kVector, "vsr"}, {308, F::kX, K::kVector, "vslo"},
    {309, F::kX, K::kVector, "vsro"}, {310, F::kX, K::kVector, "vcfux"},
    {311, F::kX, K::kVector, "vcfsx"}, {312, F::kX, K::kVector, "vctuxs"},
    {313, F::kX, K::kVector, "vctsxs"}, {314, F::kX, K::kVector, "vrfin"},
    {315, F::kX, K::kVector, "vrfiz"}, {316, F::kX, K::kVector, "vrfip"},
    {317, F::kX, K::kVector, "vrfim"}, {326, F::kX, K::kVector, "vmrgow128"},
    {327, F::kX, K::kVector, "vmrgew128"}, {328, F::kX, K::kVector, "vrlw128"},
    {329, F::kX, K::kVector, "vslw128"}, {330, F::kX, K::kVector, "vsrw128"},
    {331, F::kX, K::kVector, "vsraw128"}, {332, F::kX, K::kVector, "vupkd3d128"},
    {333, F::kX, K::kVector, "vpkd3d128"}, {335, F::kX, K::kVector, "mfvscr"},
    {336, F::kX, K::kVector, "mtvscr"},
};

// An encoding: a word whose primary opcode is `primary` and whose low eleven
// bits, masked with `mask`, equal `value` has the identifier `id`. The rows of
// one primary opcode never overlap (checked when the lookup table is built).
struct DecodeRow {
  // The top six bits of the word, obtained as word >> 26, so the range is 0 to 63. It picks one of
  // the 64 tables that BuildDecodeTable fills, and a larger number would index past them and fail
  // the build. For 0x38600001 the shift gives 14, whose single row yields 40, addi; Simplify then
  // finds a zero rA field and turns it into li.
  uint8_t primary;
  // Set bits are compared and clear ones are free, so a row fills one slot for every combination
  // of its free bits among the low eleven. 0x7FF fills a single slot, 0x7FE two, 0x3D0 leaves six
  // bits free and fills 64, and 0 fills all 2048. Bits of the word between the primary opcode and
  // the low eleven cannot be tested by a row. Cases that depend on them, such as li or mflr, are
  // settled in Simplify from the full word.
  uint16_t mask;
  // May have set bits only where the mask has them. A bit outside the mask would be fixed and free
  // at once, and the builder rejects such a row before expanding it. With mask 0x3 and value 0x1,
  // the slots filled are 1, 5, 9 and so on up to 2045; the word 0x48000011 has low bits 0x011,
  // which is 17, and so falls into one of them.
  uint16_t value;
  // Must not be 0: the builder takes a slot holding 0 as unclaimed, so an overlap with such a row
  // would go unnoticed. The same identifier may appear in several rows, since uniqueness is
  // required of encodings, not of identifiers; under primary 4 both 0x007 and 0x067 give 149. It
  // need not have an information row either, in which case the word keeps its identifier but gets
  // the form and kind of the unknown row.
  InstructionId id;
};

// The whole primary opcode.
constexpr DecodeRow Whole(uint8_t primary, InstructionId id) { return {primary, 0, 0, id}; }
// By the AA and LK bits, or the DS-form's two low bits.
constexpr DecodeRow Low2(uint8_t primary, uint16_t bits, InstructionId id) {
  // Leaves the other nine low bits free because they belong to the displacement, so each row fills
  // 512 slots. The four rows of primary 18 together cover its whole table: 0 is b, 1 is bl, 2 is
  // ba and 3 is bla, LK being the lowest bit and AA the next. Primary 58 has rows for 0 and 1
  // only, so its words ending in 2 or 3 stay unknown. An argument above 3 has bits outside the
  // mask and stops the build.
  return {primary, 0x3, bits, id};
}
// By the 10-bit extended opcode, the Rc or LK bit ignored.
constexpr DecodeRow Xo(uint8_t primary, uint16_t xo, InstructionId id) {
  // The extended opcode sits one bit above the bottom of the word, hence the shift. For add, 266
  // is 0x10A and becomes 0x214, so the row fills 0x214 and 0x215, and add and add. share
  // identifier 39. In arithmetic instructions the overflow bit is the highest of these ten bits,
  // so addo has 778 here, matches no row and stays unknown. The cast is required: the shift yields
  // an int, and braces do not allow narrowing it to uint16_t.
  return {primary, 0x7FE, static_cast<uint16_t>(xo << 1), id};
}
// By the 10-bit extended opcode and the LK bit.
constexpr DecodeRow XoLk(uint8_t primary, uint16_t xo, uint16_t lk, InstructionId id) {
  // Fixes all eleven bits, so each row fills exactly one slot. The link bit has to be compared
  // here because the linking forms have identifiers of their own, on which isCall depends: 16 with
  // LK 0 gives 0x020, bclr, and with LK 1 gives 0x021, bclrl. Using Xo instead would merge the
  // two. The BO field lies above the low eleven bits, so conditional and unconditional returns
  // share an identifier and isConditionalBranch reads BO from the word.
  return {primary, 0x7FF, static_cast<uint16_t>((xo << 1) | lk), id};
}
// By the 5-bit A-form extended opcode, the Rc bit ignored.
constexpr DecodeRow A(uint8_t primary, uint16_t xo, InstructionId id) {
  // Bits 6 to 10 hold a register operand in this form, so they must stay free along with Rc; each
  // row fills 64 slots. Opcode 29 becomes 0x3A and gives fmadd under primary 63 and fmadds under
  // 59. Rows made with Xo under primary 63 share the table, so the low five bits of their extended
  // opcode must differ from every A-form opcode there. For fctid, 814 ends in 14, which no A row
  // uses.
  return {primary, 0x3E, static_cast<uint16_t>(xo << 1), id};
}
// By any mask of the low eleven bits (the vector encodings).
constexpr DecodeRow Masked(uint8_t primary, uint16_t mask, uint16_t value, InstructionId id) {
  // Takes the value exactly as it stands in the low bits of the word, without the shift that Xo
  // applies, so an extended opcode copied from an Xo row has to be doubled first. The mask may
  // leave scattered bits free: 0x7F3 frees bits 2 and 3, so the value 0x1C3 claims 0x1C3, 0x1C7,
  // 0x1CB and 0x1CF. Under primary 5, mask 0x3D0 frees bits 0 to 3, 5 and 10.
  return {primary, mask, value, id};
}

// The order carries no priority: a broad row cannot serve as a fallback behind a narrower one,
// since any shared slot stops the build. That is why 169 under primary 4 takes three exact rows,
// 0x003, 0x00B and 0x00F. One row with mask 0x7F3 would also claim 0x007, which belongs to 149. A
// new row must therefore be checked against the free bits of its neighbours under the same primary
// opcode. Encodings without a row, such as the whole of primary 43, decode as 0.
inline constexpr DecodeRow kDecodeRows[] = {
    Whole(3, 92), Whole(7, 53), Whole(8, 45), Whole(10, 79), Whole(11, 77), Whole(12, 42),
    Whole(13, 43), Whole(14, 40), Whole(15, 41),
    Low2(16, 0, 5), Low2(16, 2, 6), Low2(16, 1, 7), Low2(16, 3, 8),
    Whole(17, 90),
    Low2(18, 0, 1), Low2(18, 2, 2), Low2(18, 1, 3), Low2(18, 3, 4),
    XoLk(19, 16, 0, 9), XoLk(19, 16, 1, 10), XoLk(19, 528, 0, 11), XoLk(19, 528, 1, 12),
    Xo(19, 150, 89),
    Whole(21, 71), Whole(23, 72),
    Whole(24, 47), Whole(25, 48), Whole(26, 49), Whole(27, 50), Whole(28, 51), Whole(29, 52),
    Xo(31, 0, 76), Xo(31, 4, 91), Xo(31, 11, 56), Xo(31, 19, 82), Xo(31, 23, 23),
    Xo(31, 24, 67), Xo(31, 26, 73), Xo(31, 28, 59), Xo(31, 32, 78), Xo(31, 40, 44),
    Xo(31, 60, 64), Xo(31, 75, 55), Xo(31, 87, 15), Xo(31, 104, 46), Xo(31, 124, 63),
    Xo(31, 144, 83), Xo(31, 151, 35), Xo(31, 215, 29), Xo(31, 235, 54), Xo(31, 266, 39),
    Xo(31, 279, 18), Xo(31, 284, 66), Xo(31, 311, 20), Xo(31, 316, 61), Xo(31, 339, 80),
    Xo(31, 407, 32), Xo(31, 412, 65), Xo(31, 444, 60), Xo(31, 459, 58), Xo(31, 467, 81),
    Xo(31, 476, 62), Xo(31, 491, 57), Xo(31, 536, 68), Xo(31, 598, 88), Xo(31, 792, 69),
    Xo(31, 824, 70), Xo(31, 922, 75), Xo(31, 954, 74),
    Whole(32, 21), Whole(33, 22), Whole(34, 13), Whole(35, 14), Whole(36, 33), Whole(37, 34),
    Whole(38, 27), Whole(39, 28), Whole(40, 16), Whole(41, 17), Whole(42, 19),
    Whole(44, 30), Whole(45, 31),
    Whole(48, 97), Whole(49, 98), Whole(50, 100), Whole(51, 101), Whole(52, 103),
    Whole(53, 104), Whole(54, 106), Whole(55, 107),
    Low2(58, 0, 24), Low2(58, 1, 25),
    A(59, 18, 116), A(59, 20, 112), A(59, 21, 110), A(59, 22, 118), A(59, 24, 120),
    A(59, 25, 114), A(59, 26, 122), A(59, 28, 126), A(59, 29, 124), A(59, 30, 130),
    A(59, 31, 128),
    Low2(62, 0, 36), Low2(62, 1, 37),
    Xo(63, 0, 142), Xo(63, 12, 131), Xo(63, 14, 132), Xo(63, 15, 133), Xo(63, 32, 143),
    Xo(63, 40, 140), Xo(63, 72, 137), Xo(63, 136, 139), Xo(63, 264, 138), Xo(63, 583, 144),
    Xo(63, 711, 145), Xo(63, 814, 135), Xo(63, 815, 136), Xo(63, 846, 134),
    A(63, 18, 115), A(63, 20, 111), A(63, 21, 109), A(63, 22, 117), A(63, 23, 141),
    A(63, 24, 119), A(63, 25, 113), A(63, 26, 121), A(63, 28, 125), A(63, 29, 123),
    A(63, 30, 129), A(63, 31, 127),

    // Primary 4: VMX and the VMX128 loads and stores.
    Masked(4, 0x7FF, 0x000, 202), Masked(4, 0x7FF, 0x004, 303), Masked(4, 0x7FF, 0x006, 157),
    Masked(4, 0x7FF, 0x007, 149), Masked(4, 0x7FF, 0x008, 208), Masked(4, 0x7FF, 0x00A, 176),
    Masked(4, 0x7FF, 0x00C, 255), Masked(4, 0x7FF, 0x00D, 239), Masked(4, 0x7FF, 0x00E, 264),
    Masked(4, 0x7FF, 0x026, 158), Masked(4, 0x7FF, 0x027, 153), Masked(4, 0x7FF, 0x040, 203),
    Masked(4, 0x7FF, 0x044, 304), Masked(4, 0x7FF, 0x047, 154), Masked(4, 0x7FF, 0x048, 209),
    Masked(4, 0x7FF, 0x04A, 177), Masked(4, 0x7FF, 0x04C, 256), Masked(4, 0x7FF, 0x04E, 265),
    Masked(4, 0x7FF, 0x067, 149), Masked(4, 0x7FF, 0x080, 204), Masked(4, 0x7FF, 0x084, 305),
    Masked(4, 0x7FF, 0x087, 151), Masked(4, 0x7FF, 0x08C, 257), Masked(4, 0x7FF, 0x08D, 240),
    Masked(4, 0x7FF, 0x08E, 266), Masked(4, 0x7FF, 0x0A7, 155), Masked(4, 0x7FF, 0x0C7, 156),
    Masked(4, 0x7FF, 0x0CE, 267), Masked(4, 0x7FF, 0x0E7, 151), Masked(4, 0x7FF, 0x104, 294),
    Masked(4, 0x7FF, 0x108, 211), Masked(4, 0x7FF, 0x10A, 181), Masked(4, 0x7FF, 0x10C, 258),
    Masked(4, 0x7FF, 0x10D, 241), Masked(4, 0x7FF, 0x10E, 268), Masked(4, 0x7FF, 0x144, 295),
    Masked(4, 0x7FF, 0x148, 212), Masked(4, 0x7FF, 0x14A, 182), Masked(4, 0x7FF, 0x14C, 259),
    Masked(4, 0x7FF, 0x14E, 269), Masked(4, 0x7FF, 0x167, 150), Masked(4, 0x7FF, 0x184, 296),
    Masked(4, 0x7FF, 0x18A, 183), Masked(4, 0x7FF, 0x18C, 260), Masked(4, 0x7FF, 0x18D, 236),
    Masked(4, 0x7FF, 0x18E, 270), Masked(4, 0x7FF, 0x1C4, 306), Masked(4, 0x7FF, 0x1CA, 184),
    Masked(4, 0x7FF, 0x1CE, 271), Masked(4, 0x7FF, 0x1E7, 152), Masked(4, 0x7FF, 0x204, 297),
    Masked(4, 0x7FF, 0x20A, 314), Masked(4, 0x7FF, 0x20C, 286), Masked(4, 0x7FF, 0x20E, 272),
    Masked(4, 0x7FF, 0x244, 298), Masked(4, 0x7FF, 0x24A, 315), Masked(4, 0x7FF, 0x24C, 287),
    Masked(4, 0x7FF, 0x24E, 273), Masked(4, 0x7FF, 0x284, 299), Masked(4, 0x7FF, 0x28A, 316),
    Masked(4, 0x7FF, 0x28C, 288), Masked(4, 0x7FF, 0x28E, 274), Masked(4, 0x7FF, 0x2C4, 307),
    Masked(4, 0x7FF, 0x2CA, 317), Masked(4, 0x7FF, 0x2CE, 275), Masked(4, 0x7FF, 0x304, 300),
    Masked(4, 0x7FF, 0x30A, 310), Masked(4, 0x7FF, 0x30C, 289), Masked(4, 0x7FF, 0x344, 301),
    Masked(4, 0x7FF, 0x34A, 311), Masked(4, 0x7FF, 0x34C, 290), Masked(4, 0x7FF, 0x384, 302),
    Masked(4, 0x7FF, 0x38A, 312), Masked(4, 0x7FF, 0x38C, 291), Masked(4, 0x7FF, 0x38D, 237),
    Masked(4, 0x7FF, 0x3CA, 313), Masked(4, 0x7FF, 0x400, 205), Masked(4, 0x7FF, 0x402, 214),
    Masked(4, 0x7FF, 0x404, 217), Masked(4, 0x7FF, 0x40A, 185), Masked(4, 0x7FF, 0x40C, 308),
    Masked(4, 0x7FF, 0x40D, 242), Masked(4, 0x7FF, 0x440, 206), Masked(4, 0x7FF, 0x442, 215),
    Masked(4, 0x7FF, 0x444, 218), Masked(4, 0x7FF, 0x44A, 186), Masked(4, 0x7FF, 0x44C, 309),
    Masked(4, 0x7FF, 0x480, 207), Masked(4, 0x7FF, 0x482, 216), Masked(4, 0x7FF, 0x484, 219),
    Masked(4, 0x7FF, 0x4C4, 221), Masked(4, 0x7FF, 0x504, 222), Masked(4, 0x7FF, 0x58C, 234),
    Masked(4, 0x7FF, 0x58D, 238), Masked(4, 0x7FF, 0x604, 335), Masked(4, 0x7FF, 0x644, 336),
    Masked(4, 0x7FE, 0x48C, 243), Masked(4, 0x7FE, 0x50C, 244), Masked(4, 0x7FE, 0x60C, 245),
    Masked(4, 0x7FE, 0x68C, 246), Masked(4, 0x7FE, 0x70C, 247), Masked(4, 0x7FE, 0x78C, 235),
    Masked(4, 0x7F3, 0x1C3, 160), Masked(4, 0x7F3, 0x2C3, 172), Masked(4, 0x7F3, 0x303, 173),
    Masked(4, 0x7F3, 0x3C3, 174), Masked(4, 0x7F3, 0x403, 161), Masked(4, 0x7F3, 0x443, 162),
    Masked(4, 0x7F3, 0x503, 163), Masked(4, 0x7F3, 0x543, 164), Masked(4, 0x7F3, 0x603, 165),
    Masked(4, 0x7F3, 0x643, 166), Masked(4, 0x7F3, 0x703, 167), Masked(4, 0x7F3, 0x743, 168),
    Masked(4, 0x7FF, 0x003, 169), Masked(4, 0x7FF, 0x00B, 169), Masked(4, 0x7FF, 0x00F, 169),
    Masked(4, 0x7FF, 0x043, 170), Masked(4, 0x7FF, 0x04B, 170), Masked(4, 0x7FF, 0x04F, 170),
    Masked(4, 0x7FF, 0x083, 171), Masked(4, 0x7FF, 0x08B, 171), Masked(4, 0x7FF, 0x08F, 171),
    Masked(4, 0x7FF, 0x0C3, 159), Masked(4, 0x7FF, 0x0CB, 159), Masked(4, 0x7FF, 0x0CF, 159),
    Masked(4, 0x03F, 0x020, 178), Masked(4, 0x03F, 0x021, 179), Masked(4, 0x03F, 0x02B, 253),
    Masked(4, 0x03F, 0x02C, 223),
    Masked(4, 0x013, 0x013, 175),

    // Primary 5: VMX128 arithmetic.
    Masked(5, 0x3D0, 0x000, 254), Masked(5, 0x3D0, 0x010, 187), Masked(5, 0x3D0, 0x090, 180),
    Masked(5, 0x3D0, 0x0D0, 189), Masked(5, 0x3D0, 0x110, 190), Masked(5, 0x3D0, 0x150, 191),
    Masked(5, 0x3D0, 0x190, 200), Masked(5, 0x3D0, 0x1D0, 201), Masked(5, 0x3D0, 0x200, 276),
    Masked(5, 0x3D0, 0x210, 224), Masked(5, 0x3D0, 0x240, 277), Masked(5, 0x3D0, 0x250, 276),
    Masked(5, 0x3D0, 0x280, 278), Masked(5, 0x3D0, 0x2C0, 279), Masked(5, 0x3D0, 0x300, 280),
    Masked(5, 0x3D0, 0x310, 227), Masked(5, 0x3D0, 0x340, 281), Masked(5, 0x3D0, 0x350, 229),
    Masked(5, 0x3D0, 0x380, 282), Masked(5, 0x3D0, 0x390, 230), Masked(5, 0x3D0, 0x3C0, 283),
    Masked(5, 0x3D0, 0x3D0, 231),
    Masked(5, 0x3F0, 0x050, 328), Masked(5, 0x3F0, 0x070, 188), Masked(5, 0x3F0, 0x290, 225),
    Masked(5, 0x3F0, 0x2B0, 228), Masked(5, 0x3F0, 0x2D0, 278), Masked(5, 0x3F0, 0x2F0, 226),

    // Primary 6: VMX128 compares, conversions, permutes and the D3D packs.
    Masked(6, 0x7F0, 0x230, 318), Masked(6, 0x7F0, 0x270, 319), Masked(6, 0x7F0, 0x2B0, 320),
    Masked(6, 0x7F0, 0x2F0, 321), Masked(6, 0x7F0, 0x330, 322), Masked(6, 0x7F0, 0x370, 323),
    Masked(6, 0x7F0, 0x3B0, 324), Masked(6, 0x7F0, 0x3F0, 325), Masked(6, 0x7F0, 0x630, 194),
    Masked(6, 0x7F0, 0x670, 195), Masked(6, 0x7F0, 0x6B0, 196), Masked(6, 0x7F0, 0x6F0, 197),
    Masked(6, 0x7F0, 0x730, 292), Masked(6, 0x7F0, 0x770, 293), Masked(6, 0x7F0, 0x7B0, 333),
    Masked(6, 0x7F0, 0x7F0, 332),
    Masked(6, 0x3D0, 0x000, 248), Masked(6, 0x3D0, 0x040, 249), Masked(6, 0x3D0, 0x080, 250),
    Masked(6, 0x3D0, 0x0C0, 251), Masked(6, 0x3D0, 0x200, 252), Masked(6, 0x3D0, 0x280, 192),
    Masked(6, 0x3D0, 0x2C0, 193), Masked(6, 0x3D0, 0x300, 261), Masked(6, 0x3D0, 0x340, 262),
    Masked(6, 0x3F0, 0x0F0, 329), Masked(6, 0x3F0, 0x170, 331), Masked(6, 0x3F0, 0x1F0, 330),
    Masked(6, 0x070, 0x010, 263), Masked(6, 0x070, 0x050, 334),
};

}  // namespace zav::codegen::decoder_tables
